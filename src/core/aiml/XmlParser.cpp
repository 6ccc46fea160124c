/*
 * A pull parser for template and knowledge-file XML: each NextPart call steps to the next text,
 * tag, comment, CDATA section, declaration or processing instruction, found either by scanning the
 * document or, after OpenReplay, by reading a TXmlPartList that ReadParts built from an earlier
 * scan. The document is held as a view or as an owned copy, and its encoding is settled when it is
 * opened, from a leading bom and the XML declaration. The current part's name, text and attributes
 * are kept as source offsets behind pending flags and are built only when asked for, decoding
 * references and converting UTF-8 to GBK at that point. Scanning is forgiving: unclosed markup
 * runs to the end and a stray "<" stays text.
 */
#include "core/aiml/XmlParser.h"

#include "text/FileIo.h"
#include "text/Gbk.h"
#include "text/Limits.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace zuzu::aiml {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

constexpr bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Element names may hold GBK or UTF-8 characters, so every byte of 0x80 or
// above may start one.
// Byte classes, looked up rather than computed: the scanner asks for every
// byte of every tag name.
enum : unsigned char { kNameStart = 1, kNameStop = 2 };

// The stop bytes are the ones that can follow a name in markup; since none of them is a letter or
// a byte of 0x80 and up, NameEnd runs over every byte of a GBK or UTF-8 name.
constexpr std::array<unsigned char, 256> MakeByteClasses() {
    std::array<unsigned char, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if (IsAsciiLetter(c) || c == '_' || c == ':' || b >= 0x80) {
            classes[static_cast<std::size_t>(b)] |= kNameStart;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == '=' ||
            c == '"' || c == '\'' || c == '?' || c == '<' || c == '[') {
            classes[static_cast<std::size_t>(b)] |= kNameStop;
        }
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kByteClasses = MakeByteClasses();

bool IsNameStart(char c) {
    return (kByteClasses[static_cast<unsigned char>(c)] & kNameStart) != 0;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Only ASCII letters fold, so bytes of 0x80 and up must match exactly.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// Eight bytes at a time: every template of a UTF-8 file is asked this.
bool AllAscii(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        if ((x & 0x8080808080808080ull) != 0) {
            return false;
        }
    }
    return std::none_of(p, p + n, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Trims and collapses white space in place.
void NormaliseSpaces(std::string& s) {
    // A space is written only before a following non-space byte and only once something is
    // written, so runs at both ends vanish: "  a \n b  " becomes "a b".
    std::size_t w = 0;
    bool pendingSpace = false;
    for (char c : s) {
        if (IsXmlSpace(c)) {
            pendingSpace = w > 0;
        } else {
            if (pendingSpace) {
                s[w++] = ' ';
                pendingSpace = false;
            }
            s[w++] = c;
        }
    }
    s.resize(w);
}

struct NamedEntity {
    std::string_view name;
    char value;
};

// Only the five entities XML predefines; any other name is kept as written.
constexpr NamedEntity kNamedEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'},
};

// Anything beyond Unicode collapses to this, which has no GBK form.
constexpr char32_t kBeyondUnicode = 0x110000;

} // namespace

// ---------------------------------------------------------------------------
// TXmlAttributes

const std::pair<std::string, std::string>* TXmlAttributes::Find(std::string_view name) const {
    // Names compare case-sensitively, and of duplicate names the first wins, since ParseAttributes
    // keeps every occurrence.
    for (const auto& item : items_) {
        if (item.first == name) {
            return &item;
        }
    }
    return nullptr;
}

std::string TXmlAttributes::Value(std::string_view name) const {
    // A missing attribute and one given empty both give the empty text; Has tells them apart.
    const auto* item = Find(name);
    return item ? item->second : std::string();
}

bool TXmlAttributes::Has(std::string_view name) const {
    return Find(name) != nullptr;
}

// ---------------------------------------------------------------------------
// Opening and positioning

TXmlParser::TXmlParser() {
    Reset();
}

void TXmlParser::OpenText(std::string_view text) {
    replay_ = nullptr;
    // The copy frees the parser from the caller's buffer; if it cannot be made, the parser opens
    // an empty document instead of raising.
    try {
        owned_.assign(text);
    } catch (...) {
        std::string().swap(owned_);
    }
    doc_ = owned_;
    Reset();
}

void TXmlParser::OpenView(std::string_view text) {
    replay_ = nullptr;
    // Only a view is kept, so the caller's text must outlive every use of the parser; owned_ is
    // released because it no longer backs doc_.
    std::string().swap(owned_);
    doc_ = text;
    Reset();
}

void TXmlParser::OpenReplay(std::string_view text, const TXmlPartList& parts) {
    // A list ReadParts declined falls back to scanning; a usable one supplies start_ and utf8_, so
    // it must have been read from this same text.
    if (!parts.usable_) {
        OpenView(text);
        return;
    }
    std::string().swap(owned_);
    doc_ = text;
    replay_ = &parts;
    // The encoding was found when the list was made.
    gt_ = {'>', kNone, 0};
    markupAt_ = kNone;
    start_ = parts.start_;
    utf8_ = parts.utf8_;
    // Restart rather than Reset, so the encoding taken from the list is not detected a second
    // time.
    Restart();
}

TXmlPartList TXmlParser::ReadParts(std::string_view text) {
    // The whole text is scanned once and every part recorded as 16-bit offsets; a text over
    // kMaxDocumentBytes, or whose changed texts exceed it in total, gives a default list that
    // OpenReplay refuses.
    TXmlPartList list;
    if (text.size() > TXmlPartList::kMaxDocumentBytes) {
        return list;
    }
    TXmlParser parser;
    parser.OpenView(text);
    list.start_ = static_cast<std::uint16_t>(parser.start_);
    list.utf8_ = parser.utf8_;
    auto u16 = [](std::size_t value) { return static_cast<std::uint16_t>(value); };
    // nameView_ points into doc_, so the pointer difference is the name's offset in the document.
    auto nameEnd = [&] {
        return u16(static_cast<std::size_t>(parser.nameView_.data() - parser.doc_.data()) +
                   parser.nameView_.size());
    };
    while (parser.NextPart()) {
        TXmlPartList::Part part{u16(parser.begin_), u16(parser.end_), 0, 0, 0, parser.kind_, false};
        switch (parser.kind_) {
        case TPartKind::Text:
        case TPartKind::CData: {
            // PartText decodes, normalises and converts now, so the list holds each text exactly
            // as a scan would return it.
            const std::string& decoded = parser.PartText();
            // Most texts are a stretch of the source as they stand, short of
            // the white space around them. Decoding never lengthens a text,
            // so the changed ones fit in 16 bits too.
            const std::size_t first = std::min<std::size_t>(
                text.find_first_not_of(" \t\r\n", parser.begin_), parser.end_ + std::size_t{1});
            if (parser.kind_ == TPartKind::CData) {
                // 9 is the length of "<![CDATA[", so a is where the content begins; the content is
                // kept raw, as the scan keeps it.
                part.a = decoded.empty() ? part.begin : u16(parser.begin_ + 9);
            } else if (text.substr(first, decoded.size()) == decoded) {
                part.a = u16(first);
            } else if (list.texts_.size() + decoded.size() <= TXmlPartList::kMaxDocumentBytes) {
                part.ownText = true;
                part.a = u16(list.texts_.size());
                list.texts_ += decoded;
            } else {
                // A fresh default list rather than the partial one, so the caller finds it
                // unusable.
                return TXmlPartList();
            }
            part.b = u16(decoded.size());
            break;
        }
        case TPartKind::StartTag:
        case TPartKind::EmptyTag:
        case TPartKind::XmlDeclaration:
            // Replay rebuilds the name from the tag's begin up to a and the attribute range from a
            // to b.
            part.a = nameEnd();
            part.b = u16(parser.pendingAttributesEnd_);
            break;
        case TPartKind::EndTag:
        case TPartKind::ProcessingInstruction:
        case TPartKind::DocTypeDeclaration:
            // These kinds keep only the name end; their attributes are never parsed.
            part.a = nameEnd();
            break;
        default:
            break;
        }
        list.parts_.push_back(part);
    }
    list.parts_.shrink_to_fit();
    list.texts_.shrink_to_fit();
    // Set last, so every early return above leaves usable_ false.
    list.usable_ = true;
    return list;
}

bool TXmlParser::ReplayNext() {
    // Restores what a scan would leave: the name, text or attribute range as pending, then the
    // kind and bounds through SetPart, which also moves the cursor past the part; nextPart_
    // indexes the next entry and currentPart_ the one returned.
    const auto& parts = replay_->parts_;
    if (nextPart_ >= parts.size()) {
        // At the end the cursor also goes to the document's end, as a finished scan leaves it.
        cursor_ = doc_.size();
        currentPart_ = SIZE_MAX;
        return false;
    }
    currentPart_ = nextPart_;
    const TXmlPartList::Part& p = parts[nextPart_++];
    // Each kind sets what scanning it sets and leaves the rest alone.
    switch (p.kind) {
    case TPartKind::Text:
    case TPartKind::CData:
        SetTextView(p.ownText ? std::string_view(replay_->texts_).substr(p.a, p.b)
                              : doc_.substr(p.a, p.b));
        break;
    case TPartKind::StartTag:
    case TPartKind::EmptyTag:
        // The name begins one byte after "<" in a tag, and two after "</", "<?" or "<!".
        SetPendingName(std::size_t{p.begin} + 1, p.a);
        SetPendingAttributes(p.a, p.b);
        break;
    case TPartKind::XmlDeclaration:
        SetPendingName(std::size_t{p.begin} + 2, p.a);
        SetPendingAttributes(p.a, p.b);
        break;
    case TPartKind::EndTag:
        SetPendingName(std::size_t{p.begin} + 2, p.a);
        attributesPending_ = false;
        attributes_.items_.clear();
        break;
    case TPartKind::ProcessingInstruction:
    case TPartKind::DocTypeDeclaration:
        SetPendingName(std::size_t{p.begin} + 2, p.a);
        break;
    default:
        break;
    }
    SetPart(p.kind, p.begin, p.end);
    return true;
}

void TXmlParser::ReplayPartEnd(std::size_t pos) {
    // Used when a handler repositions the parser; if pos is the end of a listed part, replay goes
    // on from the entry after it.
    const auto& parts = replay_->parts_;
    currentPart_ = SIZE_MAX;
    if (pos >= doc_.size()) {
        nextPart_ = parts.size();
        return;
    }
    // Part ends only grow, so the part that ends at pos is found by bisection;
    // scanning on from the byte after it gives the parts listed after it.
    const auto it =
        std::lower_bound(parts.begin(), parts.end(), pos,
                         [](const TXmlPartList::Part& p, std::size_t at) { return p.end < at; });
    // Example: parts ending at 4, 9 and 15 with pos 9 resume at the third entry; pos 7 matches
    // none and ends the replay.
    if (it != parts.end() && it->end == pos) {
        nextPart_ = static_cast<std::size_t>(it - parts.begin()) + 1;
        return;
    }
    // From here NextPart scans from the cursor SetPartEnd set; markupAt_ was cleared when the
    // replay opened, so no earlier scan result is reused.
    replay_ = nullptr; // somewhere else: scanned from there
}

bool TXmlParser::OpenFile(const std::filesystem::path& path, std::string* why) {
    replay_ = nullptr;
    std::string().swap(owned_);
    bool ok = false;
    try {
        // The file is read up to limits::kMaxXmlFileBytes; on failure false is returned with a
        // reason in why when it is given, and an exception gives "out of memory".
        text::TReadResult read = text::ReadWholeFile(path, limits::kMaxXmlFileBytes);
        ok = read.Ok();
        owned_.swap(read.bytes);
        if (!ok && why != nullptr) {
            *why = read.status == text::TReadStatus::TooLarge
                       ? "larger than " + std::to_string(limits::kMaxXmlFileBytes >> 20) + " MiB"
                       : text::Describe(read.status);
            if (read.status == text::TReadStatus::Failed && read.error != 0) {
                *why += std::string(": ") + std::strerror(read.error);
            }
        }
    } catch (...) {
        ok = false;
        if (why != nullptr) {
            *why = "out of memory";
        }
    }
    doc_ = owned_;
    // Runs in every case, so the encoding and start are detected for whatever bytes owned_ now
    // holds.
    Reset();
    return ok;
}

void TXmlParser::ClearDocument() {
    replay_ = nullptr;
    std::string().swap(owned_);
    doc_ = owned_;
    Reset();
}

void TXmlParser::Reset() {
    // The cached search for ">" and markupAt_ refer to positions of the old document, so both are
    // cleared; DetectEncoding must run before Restart because it sets start_.
    gt_ = {'>', kNone, 0};
    markupAt_ = kNone;
    DetectEncoding();
    Restart();
}

void TXmlParser::Restart() {
    // Rewinds to start_, past any bom, and drops every pending value so nothing of an earlier part
    // leaks into the next.
    cursor_ = start_;
    kind_ = TPartKind::None;
    name_.clear();
    namePending_ = false;
    text_.clear();
    attributes_.items_.clear();
    textPending_ = false;
    textIsView_ = false;
    attributesPending_ = false;
    begin_ = start_;
    end_ = start_;
    nextPart_ = 0;
    currentPart_ = SIZE_MAX;
}

void TXmlParser::SetPartEnd(std::size_t pos) {
    // pos at or past the end ends the document; otherwise the cursor goes to the byte after pos
    // but never before start_, e.g. pos 10 of a 20-byte document puts it at 11.
    end_ = std::min(pos, doc_.size());
    cursor_ = pos >= doc_.size() ? doc_.size() : std::max(pos + 1, start_);
    if (replay_ != nullptr) {
        ReplayPartEnd(pos);
    }
}

std::string_view TXmlParser::RawSource(std::size_t begin, std::size_t end) const {
    // Both bounds are clamped, so any pair gives a valid, possibly empty, view.
    end = std::min(end, doc_.size());
    begin = std::min(begin, end);
    return doc_.substr(begin, end - begin);
}

std::string TXmlParser::SourceText(std::size_t begin, std::size_t end) const {
    const std::string_view raw = RawSource(begin, end);
    try {
        // ASCII needs no conversion even in a UTF-8 document; a failed conversion gives the empty
        // text.
        return utf8_ && !AllAscii(raw) ? text::Utf8ToGbk(raw) : std::string(raw);
    } catch (...) {
        return std::string();
    }
}

void TXmlParser::DetectEncoding() {
    // A bom alone means UTF-8 and moves the start past it. A declaration decides otherwise:
    // without an encoding pseudo-attribute it means UTF-8, and with one only "UTF-8" in any case,
    // after trimming, does, so encoding="gbk" leaves utf8_ false and bytes pass through
    // unconverted. No bom and no declaration also leave utf8_ false.
    utf8_ = false;
    const bool bom = doc_.size() >= 3 && doc_.compare(0, 3, "\xEF\xBB\xBF") == 0;
    start_ = bom ? 3 : 0;

    // A declaration is only honoured at the start; blank lines before it are
    // tolerated because editors leave them.
    std::size_t i = start_;
    while (i < doc_.size() && IsXmlSpace(doc_[i])) {
        ++i;
    }
    // The byte after "<?xml" must be white space or "?", so a name such as "<?xml-stylesheet" is
    // not taken as the declaration.
    const bool declared = doc_.compare(i, 5, "<?xml") == 0 && i + 5 < doc_.size() &&
                          (IsXmlSpace(doc_[i + 5]) || doc_[i + 5] == '?');
    if (!declared) {
        utf8_ = bom;
        return;
    }
    std::size_t close = FindText("?>", i + 5);
    if (close == kNone) {
        // An unclosed declaration is read to the document's end.
        close = doc_.size();
    }
    TXmlAttributes pseudo;
    try {
        ParseAttributes(i + 5, close, pseudo);
    } catch (...) {
        // A failed parse leaves utf8_ false, whether or not a bom was present.
        return;
    }
    const auto* encoding = pseudo.Find("encoding");
    if (!encoding) {
        utf8_ = true;
        return;
    }
    std::string_view name = encoding->second;
    while (!name.empty() && IsXmlSpace(name.front())) {
        name.remove_prefix(1);
    }
    while (!name.empty() && IsXmlSpace(name.back())) {
        name.remove_suffix(1);
    }
    utf8_ = EqualsAsciiNoCase(name, "UTF-8");
}

// ---------------------------------------------------------------------------
// Scanning

bool TXmlParser::NextPart() {
    if (replay_ != nullptr) {
        return ReplayNext();
    }
    // A thrown scan moves the cursor to the end, so later calls return false as well.
    try {
        return Scan();
    } catch (...) {
        // Only allocation or a missing code page converter can get here; the
        // document ends rather than the caller failing.
        cursor_ = doc_.size();
        return false;
    }
}

std::size_t TXmlParser::FindCharSlow(CharCache& cache, std::size_t from) {
    // Past the end the result is kNone without a search.
    cache.from = from;
    cache.found = from < doc_.size() ? doc_.find(cache.c, from) : kNone;
    return cache.found;
}

std::size_t TXmlParser::FindText(std::string_view what, std::size_t from) const {
    return from < doc_.size() ? doc_.find(what, from) : kNone;
}

std::size_t TXmlParser::NameEnd(std::size_t pos) const {
    const std::size_t size = doc_.size();
    const char* data = doc_.data();
    // Only stop bytes end the name; whether it starts with a name byte is for the callers to test.
    while (pos < size && (kByteClasses[static_cast<unsigned char>(data[pos])] & kNameStop) == 0) {
        ++pos;
    }
    return pos;
}

bool TXmlParser::StartsMarkup(std::size_t pos) {
    // A "<" as the document's last byte is text.
    if (pos + 1 >= doc_.size() || doc_[pos] != '<') {
        return false;
    }
    const char next = doc_[pos + 1];
    const bool nameFollows = pos + 2 < doc_.size() && IsNameStart(doc_[pos + 2]);
    switch (next) {
    case '!':
        // Comment, CDATA section or declaration: every "<!" begins markup.
        return true;
    case '?':
        return nameFollows;
    case '/':
        // A tag that never closes is text, so "a <b" stays readable.
        return nameFollows && FindChar(gt_, pos) != kNone;
    default:
        // Example: "a < b" and "1<2" stay text because " " and "2" cannot start a name.
        return IsNameStart(next) && FindChar(gt_, pos) != kNone;
    }
}

void TXmlParser::SetPart(TPartKind kind, std::size_t begin, std::size_t last) {
    // last is the index of the part's final byte, inclusive, so the cursor goes to the byte after
    // it.
    kind_ = kind;
    begin_ = begin;
    end_ = last;
    cursor_ = last + 1;
}

bool TXmlParser::Scan() {
    // Each pass returns one part or skips a text run that normalisation empties; false only once
    // the cursor reaches the end.
    while (cursor_ < doc_.size()) {
        const std::size_t pos = cursor_;
        // A text part that ended at markup has already looked at it.
        if (pos != markupAt_ && !StartsMarkup(pos)) {
            // Text runs up to the next "<" that begins markup.
            std::size_t end = pos;
            for (;;) {
                // A "<" that starts no markup, as in "a < b", is passed over and the text goes on.
                end = doc_.find('<', end + 1);
                if (end == kNone) {
                    end = doc_.size();
                    break;
                }
                if (StartsMarkup(end)) {
                    markupAt_ = end;
                    break;
                }
            }
            if (normalise_) {
                // Whether normalisation leaves anything is known from the raw
                // bytes, unless a reference may decode to white space.
                const std::string_view raw = doc_.substr(pos, end - pos);
                if (std::all_of(raw.begin(), raw.end(), IsXmlSpace)) {
                    cursor_ = end;
                    continue;
                }
                // Example: "&#32;" is not white space as written but decodes to a space that
                // normalisation removes, so it is decoded now and skipped when empty.
                if (raw.find('&') != std::string_view::npos) {
                    SetPendingText(pos, end);
                    DecodePendingText();
                    if (text_.empty()) {
                        cursor_ = end;
                        continue;
                    }
                } else {
                    // With no "&" the raw bytes already prove something is left, so decoding waits
                    // until the text is asked for.
                    SetPendingText(pos, end);
                }
            } else {
                SetPendingText(pos, end);
            }
            // The text ends one byte before the "<" of the markup, or at the last byte.
            SetPart(TPartKind::Text, pos, end - 1);
            return true;
        }

        const char next = doc_[pos + 1];
        if (next == '!') {
            if (doc_.compare(pos, 4, "<!--") == 0) {
                const std::size_t close = FindText("-->", pos + 4);
                // close + 2 is the ">" of "-->"; an unclosed comment runs to the last byte.
                SetPart(TPartKind::Comment, pos, close == kNone ? doc_.size() - 1 : close + 2);
            } else if (doc_.compare(pos, 9, "<![CDATA[") == 0) {
                const std::size_t close = FindText("]]>", pos + 9);
                const std::size_t contentEnd = close == kNone ? doc_.size() : close;
                // CDATA content is kept raw, with no reference decoding or normalisation, and with
                // nothing pending the text is returned as assigned.
                textPending_ = false;
                text_.assign(doc_, pos + 9, contentEnd - (pos + 9));
                SetPart(TPartKind::CData, pos, close == kNone ? doc_.size() - 1 : close + 2);
            } else {
                ScanDeclaration(pos);
            }
        } else if (next == '?') {
            ScanProcessingInstruction(pos);
        } else if (next == '/') {
            // StartsMarkup has already found a ">" after pos, so the position passed here is not
            // kNone.
            ScanEndTag(pos, FindChar(gt_, pos));
        } else {
            ScanTag(pos, FindChar(gt_, pos));
        }
        return true;
    }
    return false;
}

void TXmlParser::ScanTag(std::size_t pos, std::size_t gt) {
    // Example: "<br />" gives the name "br", loses its trailing space and "/" from the attribute
    // range and becomes an EmptyTag; "<a x='1>'>" ends at the second ">" because the first is
    // quoted.
    const std::size_t nameEnd = NameEnd(pos + 1);
    SetPendingName(pos + 1, nameEnd);

    // The tag ends at the first ">" outside quotes. A quoted value cannot hold
    // "<", so a "<" outside a closed value means the tag is broken: then the
    // first ">" after the "<" ends it. This also keeps every scan short of
    // the next "<", so hostile input stays linear.
    std::size_t last = gt;
    for (std::size_t i = nameEnd; i < doc_.size(); ++i) {
        const char c = doc_[i];
        if (c == '>') {
            last = i;
            break;
        }
        if (c == '<') {
            break;
        }
        if (IsQuote(c)) {
            std::size_t close = i + 1;
            while (close < doc_.size() && doc_[close] != c && doc_[close] != '<') {
                ++close;
            }
            if (close >= doc_.size() || doc_[close] == '<') {
                break;
            }
            i = close;
        }
    }

    std::size_t attrEnd = last;
    while (attrEnd > nameEnd && IsXmlSpace(doc_[attrEnd - 1])) {
        --attrEnd;
    }
    // The test stays after the name; "<br/>" still works because "/" is a stop byte, so the name
    // ends before it.
    const bool empty = attrEnd > nameEnd && doc_[attrEnd - 1] == '/';
    if (empty) {
        --attrEnd;
    }
    SetPendingAttributes(nameEnd, attrEnd);
    SetPart(empty ? TPartKind::EmptyTag : TPartKind::StartTag, pos, last);
}

void TXmlParser::ScanEndTag(std::size_t pos, std::size_t gt) {
    // Any text between the name and ">" is ignored, and attributes left from the previous part are
    // cleared since an end tag has none.
    const std::size_t nameEnd = NameEnd(pos + 2);
    SetPendingName(pos + 2, nameEnd);
    attributesPending_ = false;
    attributes_.items_.clear();
    SetPart(TPartKind::EndTag, pos, gt);
}

void TXmlParser::ScanProcessingInstruction(std::size_t pos) {
    // "?>" closes it, with last on its ">"; an unclosed one runs to the end. Only a name of "xml"
    // in any case gets its pseudo-attributes parsed, up to the "?".
    const std::size_t nameEnd = NameEnd(pos + 2);
    SetPendingName(pos + 2, nameEnd);
    const std::size_t close = FindText("?>", nameEnd);
    const std::size_t contentEnd = close == kNone ? doc_.size() : close;
    const std::size_t last = close == kNone ? doc_.size() - 1 : close + 1;
    if (EqualsAsciiNoCase(PartNameView(), "xml")) {
        SetPendingAttributes(nameEnd, contentEnd);
        SetPart(TPartKind::XmlDeclaration, pos, last);
    } else {
        SetPart(TPartKind::ProcessingInstruction, pos, last);
    }
}

void TXmlParser::ScanDeclaration(std::size_t pos) {
    const std::size_t nameEnd = NameEnd(pos + 2);
    SetPendingName(pos + 2, nameEnd);
    if (pos + 2 >= doc_.size() || !IsNameStart(doc_[pos + 2])) {
        // Markup such as "<![cdata[x]]>" or "<! x>" names no keyword: it is
        // a declaration up to the next ">" (the end when none follows), and
        // like any declaration it gives no text.
        SetPendingName(pos + 2, pos + 2);
        const std::size_t gt = FindChar(gt_, pos);
        SetPart(TPartKind::DocTypeDeclaration, pos, gt == kNone ? doc_.size() - 1 : gt);
        return;
    }

    // A document type may carry an internal subset in brackets, with quoted
    // literals and comments that can hold ">" of their own. Iterative, with a
    // counter for the brackets: the depth never drives recursion.
    std::size_t last = doc_.size() - 1;
    std::size_t depth = 0;
    std::size_t i = nameEnd;
    while (i < doc_.size()) {
        const char c = doc_[i];
        if (IsQuote(c)) {
            // Quotes count at any depth, so a ">" or "[" inside a literal neither ends nor nests;
            // an unclosed quote runs the declaration to the end.
            const std::size_t close = doc_.find(c, i + 1);
            if (close == kNone) {
                break;
            }
            i = close + 1;
        } else if (c == '<' && depth > 0 && doc_.compare(i, 4, "<!--") == 0) {
            const std::size_t close = FindText("-->", i + 4);
            if (close == kNone) {
                break;
            }
            i = close + 3;
        } else if (c == '[') {
            ++depth;
            ++i;
        } else if (c == ']') {
            // A stray "]" cannot push the depth below zero.
            depth -= depth > 0 ? 1 : 0;
            ++i;
        } else if (c == '>' && depth == 0) {
            last = i;
            break;
        } else {
            ++i;
        }
    }
    SetPart(TPartKind::DocTypeDeclaration, pos, last);
}

// ---------------------------------------------------------------------------
// Attributes, references and encoding

void TXmlParser::MaterialiseName() const noexcept {
    // Called from const accessors, so the fields it sets are mutable; a failed allocation leaves
    // the name empty rather than raising.
    namePending_ = false;
    try {
        name_.assign(nameView_);
    } catch (...) {
        name_.clear(); // memory failed
    }
}

void TXmlParser::SetPendingText(std::size_t begin, std::size_t end) {
    pendingTextBegin_ = begin;
    pendingTextEnd_ = end;
    // Copied so the part keeps the setting it was scanned with even if normalise_ changes before
    // its text is read.
    pendingNormalise_ = normalise_;
    textPending_ = true;
    textIsView_ = false;
}

void TXmlParser::SetPendingAttributes(std::size_t begin, std::size_t end) {
    pendingAttributesBegin_ = begin;
    pendingAttributesEnd_ = end;
    attributesPending_ = true;
}

void TXmlParser::DecodePendingText() const noexcept {
    textPending_ = false;
    try {
        // A view part is already in final form, so it is only copied, without decoding or
        // normalising.
        if (textIsView_) {
            textIsView_ = false;
            text_.assign(textView_);
            return;
        }
        Decode(pendingTextBegin_, pendingTextEnd_, false, text_);
        if (pendingNormalise_) {
            NormaliseSpaces(text_);
        }
    } catch (...) {
        text_.clear(); // memory or the code page converter failed
    }
}

void TXmlParser::ParsePendingAttributes() const noexcept {
    // A list that fails to parse is left empty, never partly filled.
    attributesPending_ = false;
    try {
        ParseAttributes(pendingAttributesBegin_, pendingAttributesEnd_, attributes_);
    } catch (...) {
        attributes_.items_.clear();
    }
}

void TXmlParser::ParseAttributes(std::size_t begin, std::size_t end, TXmlAttributes& into) const {
    // Forgiving: for ` a = "x" b c='y' ` the items are a = x, b with the empty value, and c = y,
    // in that order.
    into.items_.clear();
    std::size_t i = begin;
    // The matching quote before end, or end when it is unclosed; memchr keeps long values cheap.
    auto quotedEnd = [&](std::size_t open) {
        const void* hit = std::memchr(doc_.data() + open + 1, doc_[open], end - open - 1);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - doc_.data()) : end;
    };
    while (i < end) {
        const char c = doc_[i];
        // Stray "=", "/" and white space between attributes are passed over.
        if (IsXmlSpace(c) || c == '=' || c == '/') {
            ++i;
            continue;
        }
        if (IsQuote(c)) { // a value without a name: pass over it whole
            i = std::min(quotedEnd(i) + 1, end);
            continue;
        }
        std::size_t nameEnd = i;
        while (nameEnd < end) {
            const char n = doc_[nameEnd];
            if (IsXmlSpace(n) || n == '=' || n == '/' || IsQuote(n)) {
                break;
            }
            ++nameEnd;
        }
        auto& item = into.items_.emplace_back();
        item.first.assign(doc_, i, nameEnd - i);

        std::size_t k = nameEnd;
        while (k < end && IsXmlSpace(doc_[k])) {
            ++k;
        }
        if (k >= end || doc_[k] != '=') {
            // Example: in `checked name="x"`, checked is kept with the empty value.
            i = nameEnd; // a bare name is present with an empty value
            continue;
        }
        ++k;
        while (k < end && IsXmlSpace(doc_[k])) {
            ++k;
        }
        if (k < end && IsQuote(doc_[k])) {
            const std::size_t close = quotedEnd(k);
            // Decoded as an attribute, so tabs and line breaks written in the value become spaces.
            Decode(k + 1, close, true, item.second);
            i = std::min(close + 1, end);
        } else {
            std::size_t valueEnd = k;
            // An unquoted value runs to white space or a quote; index=2 gives "2".
            while (valueEnd < end && !IsXmlSpace(doc_[valueEnd]) && !IsQuote(doc_[valueEnd])) {
                ++valueEnd;
            }
            Decode(k, valueEnd, true, item.second);
            i = valueEnd;
        }
    }
}

void TXmlParser::Decode(std::size_t begin, std::size_t end, bool attribute,
                        std::string& out) const {
    // out is replaced, not appended to; the text is split at each "&", raw runs go through
    // AppendRaw and each "&" through AppendReference, which returns where to go on.
    out.clear();
    std::size_t i = begin;
    while (i < end) {
        const void* hit = std::memchr(doc_.data() + i, '&', end - i);
        const std::size_t amp =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - doc_.data()) : end;
        AppendRaw(doc_.substr(i, amp - i), attribute, out);
        if (amp >= end) {
            break;
        }
        i = AppendReference(amp, end, out);
    }
}

void TXmlParser::AppendRaw(std::string_view raw, bool attribute, std::string& out) const {
    // Only the bytes this call appends are changed, so a line break written as "&#10;" is added by
    // AppendReference and stays a line break.
    const std::size_t from = out.size();
    if (utf8_ && !AllAscii(raw)) {
        out += text::Utf8ToGbk(raw);
    } else {
        out.append(raw);
    }
    if (attribute) {
        for (std::size_t k = from; k < out.size(); ++k) {
            if (out[k] == '\t' || out[k] == '\n' || out[k] == '\r') {
                out[k] = ' ';
            }
        }
    }
}

std::size_t TXmlParser::AppendReference(std::size_t amp, std::size_t end, std::string& out) const {
    // Returns the index after the reference, or amp + 1 when it is not one, so the rest is then
    // read as ordinary text.
    std::size_t p = amp + 1;
    if (p < end && doc_[p] == '#') {
        ++p;
        const bool hex = p < end && (doc_[p] == 'x' || doc_[p] == 'X');
        if (hex) {
            ++p;
        }
        const std::size_t digitsBegin = p;
        char32_t value = 0;
        for (; p < end; ++p) {
            const char c = doc_[p];
            unsigned digit;
            if (IsDigit(c)) {
                digit = static_cast<unsigned>(c - '0');
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                break;
            }
            // Saturate: a reference of any length names no character beyond
            // Unicode, and the arithmetic never overflows.
            if (value < kBeyondUnicode) {
                value = value * (hex ? 16u : 10u) + digit;
                value = std::min(value, kBeyondUnicode);
            }
        }
        // Example: "&#;", "&#12a;" and "&#12" at the range's end keep their "&" and the bytes
        // after it as text.
        if (p == digitsBegin || p >= end || doc_[p] != ';') {
            out += '&'; // not a reference: kept as written
            return amp + 1;
        }
        // Values up to 0xFF are written as that single byte, e.g. "&#65;" gives "A".
        if (value <= 0xFF) {
            out += static_cast<char>(static_cast<unsigned char>(value));
        } else {
            out += text::CharToGbk(value); // "?" when GBK has no such character
        }
        return p + 1;
    }

    for (const auto& entity : kNamedEntities) {
        const std::size_t nameEnd = p + entity.name.size();
        // nameEnd < end keeps the ";" inside the range; "&nbsp;" matches no entry and keeps its
        // "&".
        if (nameEnd < end && doc_[nameEnd] == ';' &&
            doc_.substr(p, entity.name.size()) == entity.name) {
            out += entity.value;
            return nameEnd + 1;
        }
    }
    out += '&';
    return amp + 1;
}

} // namespace zuzu::aiml
