/*
 * Turns the teach dialogue's boxes into a new category appended to a knowledge file. It also
 * builds the upload address for that category and the element tree the dialogue shows.
 * TTeacher::Teach checks the form, makes the pattern with PatternText and refuses one made only of
 * wildcards. It then reads the file, has AppendCategory rewrite it through TRawXmlDocument,
 * replaces the file and finally drives the site's callbacks. Its only state is lastTaught_, which
 * is set only after a save succeeds. ElementTree and ElementTreeOfFile both hand a TXmlParser to
 * ElementTreeOf, which links each node to its parent by index.
 */
#include "core/conversation/Teach.h"

#include "core/aiml/XmlParser.h"
#include "core/conversation/XmlDocument.h"
#include "text/FileIo.h"
#include "text/Gbk.h"
#include "text/Limits.h"
#include "text/Markup.h"
#include "text/NoCase.h"
#include "text/Normalization.h"

#include <cstring>
#include <pugixml.hpp>

namespace zuzu::conversation {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// A line break followed by two blanks per level; Indent(2) is "\r\n" and four spaces. The document
// is saved raw, so this text is the only layout the new category gets.
std::string Indent(int level) {
    return std::string(kCrLf) + std::string(static_cast<std::size_t>(level) * 2, ' ');
}

void AppendWhiteSpace(pugi::xml_node parent, const std::string& blanks) {
    parent.append_child(pugi::node_pcdata).set_value(blanks.c_str());
}

// An element holding only text, already escaped and in the document's
// encoding (the document is written without escaping).
void AppendTextElement(pugi::xml_node parent, const char* name, const std::string& escaped) {
    // An empty text adds no child, so the element is written with no content.
    pugi::xml_node e = parent.append_child(name);
    if (!escaped.empty()) {
        e.append_child(pugi::node_pcdata).set_value(escaped.c_str());
    }
}

// current is the index of the innermost open start tag. Attributes and text are added under it,
// and an end tag moves it back to that node's Parent. For "<a x='1'>hi</a>" the result is: node 0
// Element "a" (parent -1), node 1 the attribute (parent 0), node 2 "hi" (parent 0).
std::vector<TTreeNode> ElementTreeOf(aiml::TXmlParser& parser) {
    std::vector<TTreeNode> nodes;
    int current = -1;
    auto add = [&](int parent, std::string text) {
        nodes.push_back({parent, std::move(text)});
        return static_cast<int>(nodes.size()) - 1;
    };
    parser.SetNormalise(true);
    parser.Restart();
    while (nodes.size() < limits::kMaxTeachTreeNodes && parser.NextPart()) {
        switch (parser.PartKind()) {
        case aiml::TPartKind::StartTag: {
            current = add(current, "Element \"" + parser.PartName() + "\"");
            const aiml::TXmlAttributes& attributes = parser.PartAttributes();
            // The cap is checked here too, so an element with many attributes cannot push the tree
            // past kMaxTeachTreeNodes.
            for (std::size_t i = 0;
                 i < attributes.Count() && nodes.size() < limits::kMaxTeachTreeNodes; ++i) {
                add(current, "  * Attribute " + attributes.Name(i) + "=" + attributes.ValueAt(i));
            }
            break;
        }
        case aiml::TPartKind::EndTag:
            // An end tag with no open element leaves current at -1 rather than indexing node -1.
            if (current >= 0) {
                current = nodes[static_cast<std::size_t>(current)].Parent;
            }
            break;
        case aiml::TPartKind::Text:
            add(current, parser.PartText());
            break;
        // Other part kinds add no node.
        default:
            break;
        }
    }
    return nodes;
}

} // namespace

std::string TrimmedQuestion(std::string_view question) {
    return std::string(text::Trim(question));
}

std::string PatternText(std::string_view question) {
    // Typed lines get their "<" and ">" made full-width before they are
    // matched, so a pattern keeps the same shape or it could never match.
    return text::SpaceDoubleByteChars(text::FullWidthAngleBrackets(
        text::StripTrailingPunctuation(text::FullToHalfWidth(question))));
}

// Splits on XML white space and fails on the first word that is neither "*" nor "_". An empty or
// blank pattern therefore returns true, "* _" returns true, and "*hi" is one word and returns
// false.
bool OnlyWildcards(std::string_view pattern) {
    std::size_t i = 0;
    while (i < pattern.size()) {
        while (i < pattern.size() && aiml::IsXmlSpace(pattern[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < pattern.size() && !aiml::IsXmlSpace(pattern[end])) {
            ++end;
        }
        const std::string_view word = pattern.substr(i, end - i);
        if (!word.empty() && word != "*" && word != "_") {
            return false;
        }
        i = end;
    }
    return true;
}

std::string XmlEscape(std::string_view text) {
    return text::EscapeMarkup(text);
}

// Each byte outside the unreserved set becomes "%" and its high and low nibbles as uppercase hex:
// a blank gives "%20" and byte 0xE4 gives "%E4". Three bytes per input byte is the worst case,
// hence the reserve.
std::string PercentEncode(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string UploadAddress(std::string_view server, std::string_view pattern,
                          const TTeachForm& form) {
    std::string address(server);
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    address += kUploadPath;
    auto add = [&](std::string_view piece, std::string_view gbk) {
        address += piece;
        address += PercentEncode(text::GbkToUtf8(gbk));
    };
    // Values are converted from GBK to UTF-8 before they are encoded. an1 is sent even when its
    // trimmed text is empty.
    add("?qu=", pattern);
    add("&an1=", text::Trim(form.Answers[0]));
    // The number is the box position i + 1, so an empty box leaves a gap instead of shifting later
    // answers down: boxes 1 and 3 filled give an1 and an3.
    for (std::size_t i = 1; i < form.Answers.size(); ++i) {
        const std::string_view answer = text::Trim(form.Answers[i]);
        if (!answer.empty()) {
            add("&an" + std::to_string(i + 1) + "=", answer);
        }
    }
    const std::string_view command = text::Trim(form.Command);
    if (!command.empty()) {
        add("&an6=", command);
    }
    return address;
}

// When Load refuses the document, the result keeps Ok false and carries the reader's Error. A
// second parser reads the same bytes only to learn the declared encoding. New text is converted
// first and escaped after, so the escapes are in the document's encoding.
TAppendResult AppendCategory(std::string_view document, std::string_view pattern,
                             const TTeachForm& form) {
    TAppendResult result;
    TRawXmlDocument raw;
    if (!raw.Load(document, result.Error)) {
        return result;
    }
    // New text takes the encoding the engine will read the file in.
    aiml::TXmlParser parser;
    parser.OpenText(document);
    const bool utf8 = parser.IsUtf8();
    auto encode = [utf8](std::string_view gbk) {
        return XmlEscape(utf8 ? text::GbkToUtf8(gbk) : std::string(gbk));
    };

    pugi::xml_node root = raw.Root();
    // An empty root gets a line break and one indent before the category; a root that already has
    // children gets two blanks.
    AppendWhiteSpace(root, root.first_child() ? "  " : Indent(1));
    pugi::xml_node category = root.append_child("category");
    AppendWhiteSpace(category, Indent(2));
    AppendTextElement(category, "pattern", encode(pattern));
    AppendWhiteSpace(category, Indent(2));
    pugi::xml_node templ = category.append_child("template");
    AppendWhiteSpace(templ, Indent(3));
    pugi::xml_node random = templ.append_child("random");
    for (std::size_t i = 0; i < form.Answers.size(); ++i) {
        // The first answer is always written. Later ones are skipped only when empty as typed, so
        // a box holding only blanks still gets an li here, though UploadAddress drops it after
        // trimming.
        if (i == 0 || !form.Answers[i].empty()) {
            AppendWhiteSpace(random, Indent(4));
            AppendTextElement(random, "li", encode(form.Answers[i]));
        }
    }
    AppendWhiteSpace(random, Indent(3));
    if (!form.Command.empty()) {
        AppendWhiteSpace(templ, Indent(3));
        AppendTextElement(templ, "cmd", encode(form.Command));
    }
    AppendWhiteSpace(templ, Indent(2));
    AppendWhiteSpace(category, Indent(1));
    // Puts the root's end tag on a line of its own.
    AppendWhiteSpace(root, std::string(kCrLf));

    if (!raw.Save(result.Document, result.Error)) {
        return result;
    }
    result.Ok = true;
    return result;
}

std::vector<TTreeNode> ElementTree(std::string_view document) {
    aiml::TXmlParser parser;
    parser.OpenText(document);
    return ElementTreeOf(parser);
}

std::vector<TTreeNode> ElementTreeOfFile(const std::filesystem::path& file) {
    aiml::TXmlParser parser;
    if (!parser.OpenFile(file)) {
        return {};
    }
    return ElementTreeOf(parser);
}

// The checks run in a fixed order: missing input, no target file, same as last (silent, no
// message), then wildcards only. A read, append or write failure all end as WriteFailed with a
// UTF-8 message naming the file. The site calls follow only a successful save.
TTeachOutcome TTeacher::Teach(const TTeachForm& form, const std::filesystem::path& targetFile,
                              bool upload, std::string_view uploadServer, ITeachSite& site) {
    if (form.Question.empty() || form.Answers[0].empty()) {
        site.ShowMessage(std::string(kMessageMissingInput));
        return TTeachOutcome::MissingInput;
    }
    if (targetFile.empty()) {
        site.ShowMessage(std::string(kMessageNoTargetFile));
        return TTeachOutcome::NoTargetFile;
    }
    const std::string question = TrimmedQuestion(form.Question);
    // Comparing trimmed text means "hi " after "hi" does nothing. This check comes before the file
    // is read.
    if (question == lastTaught_) {
        return TTeachOutcome::SameAsLast;
    }
    const std::string pattern = PatternText(form.Question);
    if (OnlyWildcards(pattern)) {
        site.ShowMessage(std::string(kMessageOnlyWildcards));
        return TTeachOutcome::OnlyWildcards;
    }

    const std::string name = targetFile.string();
    const text::TReadResult read = text::ReadWholeFile(targetFile, limits::kMaxXmlFileBytes);
    if (!read.Ok()) {
        site.ShowMessage("无法读取 " + name + "：" + text::Describe(read.status));
        return TTeachOutcome::WriteFailed;
    }
    const TAppendResult appended = AppendCategory(read.bytes, pattern, form);
    if (!appended.Ok) {
        site.ShowMessage(name + "：" + appended.Error);
        return TTeachOutcome::WriteFailed;
    }
    // The file on disk is touched only here, after the new text has been built and read back by
    // Save. A read-only file gets its own message; any other failure uses strerror of the reported
    // error.
    const text::TWriteResult written = text::ReplaceFileAtomically(targetFile, appended.Document);
    if (!written.Ok()) {
        site.ShowMessage("无法保存 " + name + "：" +
                         (written.status == text::TWriteStatus::ReadOnly
                              ? std::string("文件是只读的")
                              : std::string(std::strerror(written.error))));
        return TTeachOutcome::WriteFailed;
    }
    // Only a saved category blocks the same question: a failed save must
    // leave the owner free to try again.
    lastTaught_ = question;

    site.FileChanged(targetFile);
    site.LoadKnowledgeFile(targetFile);
    // The question goes in as typed, not trimmed. The upload comes last, so its result cannot
    // change the outcome.
    site.PutIntoInputLine(form.Question);
    if (upload) {
        site.Upload(UploadAddress(uploadServer, pattern, form));
    }
    return TTeachOutcome::Taught;
}

} // namespace zuzu::conversation
