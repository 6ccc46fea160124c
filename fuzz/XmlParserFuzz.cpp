// Feeds arbitrary bytes to the XML pull parser in both text modes, reads
// every accessor the loaders and the template processor use, rewinds into
// recorded tags as the random element does, and traps when a part leaves
// the document or the parts stop tiling it, or when replaying the parts read
// once gives anything a scan would not.

#include "core/aiml/XmlParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using zuzu::aiml::IsXmlSpace;
using zuzu::aiml::TPartKind;
using zuzu::aiml::TXmlAttributes;
using zuzu::aiml::TXmlParser;
using zuzu::aiml::TXmlPartList;

namespace {

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

std::size_t Touch(const TXmlParser& p) {
    std::size_t sum = p.PartName().size() + p.PartText().size();
    const auto& attributes = p.PartAttributes();
    for (std::size_t i = 0; i < attributes.Count(); ++i) {
        sum += attributes.Value(attributes.Name(i)).size() + attributes.ValueAt(i).size();
        Check(attributes.Has(attributes.Name(i)));
    }
    sum += p.SourceText(p.PartBegin(), p.PartEnd() + 1).size();
    return sum;
}

void Run(std::string_view doc, bool normalise) {
    TXmlParser p;
    p.SetNormalise(normalise);
    p.OpenText(doc);
    Check(p.DocumentEnd() == doc.size());
    Check(p.DocumentStart() <= p.DocumentEnd());

    std::vector<std::size_t> tagEnds;
    std::size_t next = p.DocumentStart();
    volatile std::size_t sink = 0;
    while (p.NextPart()) {
        Check(p.PartBegin() <= p.PartEnd() && p.PartEnd() < p.DocumentEnd());
        // Without normalisation nothing is passed over: the parts tile the
        // document. With it, only white space may lie between them.
        Check(normalise ? p.PartBegin() >= next : p.PartBegin() == next);
        if (normalise && p.PartKind() == TPartKind::Text) {
            const std::string& t = p.PartText();
            Check(!t.empty() && !IsXmlSpace(t.front()) && !IsXmlSpace(t.back()));
        }
        if (p.PartKind() == TPartKind::StartTag && tagEnds.size() < 8) {
            tagEnds.push_back(p.PartEnd());
        }
        sink = sink + Touch(p);
        next = p.PartEnd() + 1;
    }

    // Rewind into each recorded tag and read a few parts from there.
    for (std::size_t end : tagEnds) {
        p.SetPartEnd(end);
        for (int i = 0; i < 4 && p.NextPart(); ++i) {
            Check(p.PartBegin() > end);
            sink = sink + Touch(p);
        }
    }
    p.Restart();
    Check(p.PartKind() == TPartKind::None);
    p.ClearDocument();
    Check(!p.NextPart());
}

// What a reader sees of the current part is the same in both parsers. Only
// what the part sets is compared by content (the name where it lies), so a
// long text or tag left alone by many later parts costs nothing per part.
bool Same(const TXmlParser& a, const TXmlParser& b) {
    if (a.PartKind() != b.PartKind() || a.PartBegin() != b.PartBegin() ||
        a.PartEnd() != b.PartEnd() || a.PartNameView().size() != b.PartNameView().size() ||
        (!a.PartNameView().empty() && a.PartNameView().data() != b.PartNameView().data())) {
        return false;
    }
    switch (a.PartKind()) {
    case TPartKind::Text:
    case TPartKind::CData:
        return a.PartText() == b.PartTextView() && b.PartText() == a.PartText();
    case TPartKind::StartTag:
    case TPartKind::EmptyTag:
    case TPartKind::EndTag:
    case TPartKind::XmlDeclaration: {
        const TXmlAttributes& x = a.PartAttributes();
        const TXmlAttributes& y = b.PartAttributes();
        if (x.Count() != y.Count()) {
            return false;
        }
        for (std::size_t i = 0; i < x.Count(); ++i) {
            if (x.Name(i) != y.Name(i) || x.ValueAt(i) != y.ValueAt(i)) {
                return false;
            }
        }
        return true;
    }
    default:
        return true;
    }
}

// The scanned and the replayed parser agree part by part, from the start
// and after a rewind to each of a few positions (part ends or not).
void Replay(std::string_view doc) {
    const TXmlPartList parts = TXmlParser::ReadParts(doc);
    TXmlParser scanned;
    TXmlParser replayed;
    std::vector<std::size_t> rewinds = {0};
    scanned.OpenView(doc);
    replayed.OpenReplay(doc, parts);
    while (true) {
        const bool more = scanned.NextPart();
        Check(replayed.NextPart() == more);
        if (!more) {
            break;
        }
        Check(Same(scanned, replayed));
        if (rewinds.size() < 6) {
            rewinds.push_back(scanned.PartEnd());
            rewinds.push_back(scanned.PartBegin() + 1);
        }
    }
    for (const std::size_t pos : rewinds) {
        scanned.SetPartEnd(pos);
        replayed.SetPartEnd(pos);
        for (int i = 0; i < 4; ++i) {
            const bool more = scanned.NextPart();
            Check(replayed.NextPart() == more);
            if (!more) {
                break;
            }
            Check(Same(scanned, replayed));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view doc(reinterpret_cast<const char*>(data), size);
    Run(doc, true);
    Run(doc, false);
    Replay(doc);
    return 0;
}
