/*
 * Turns a downloaded shared knowledge file into a GBK AIML file the pet can learn. Parse converts
 * GBK input to UTF-8, requires a single aiml root and reads each category through ReadCategory.
 * ReadCategory accepts only a text pattern, a random of text li answers and at most one cmd; any
 * other element is counted as skipped. ImportCommunityKnowledge refuses oversized or malformed
 * downloads and collects the question keys of the current file to count new questions. It then
 * writes every kept category back in a fixed layout, its texts converted to GBK and escaped.
 * Harmless and IsWebAddress keep answers and commands from carrying tags or anything but a web
 * address.
 */
#include "core/conversation/CommunityKnowledge.h"

#include "core/aiml/XmlParser.h"
#include "core/conversation/Teach.h"
#include "text/Gbk.h"
#include "text/Limits.h"

#include <optional>
#include <pugixml.hpp>
#include <set>
#include <vector>

namespace zuzu::conversation {
namespace {

// One accepted category in UTF-8. When ReadCategory returns it, Answers is never empty.
// CommandDropped marks a cmd that was refused, so it can be counted.
struct TCategory {
    std::string Pattern; // UTF-8, white space collapsed
    std::vector<std::string> Answers;
    std::string Command;
    bool CommandDropped = false;
};

bool IsBlank(std::string_view s) {
    for (const char c : s) {
        if (!aiml::IsXmlSpace(c)) {
            return false;
        }
    }
    return true;
}

// Drops leading and trailing white space and turns each inner run into one space: "  a \n b  "
// gives "a b".
std::string Collapse(std::string_view s) {
    std::string out;
    bool space = false;
    for (const char c : s) {
        if (aiml::IsXmlSpace(c)) {
            // The flag is set only once some text is out, so leading white space never yields a
            // space; trailing white space sets it but nothing follows.
            space = !out.empty();
        } else {
            if (space) {
                out += ' ';
                space = false;
            }
            out += c;
        }
    }
    return out;
}

// A reply's "<cmd>" and "<file>" tags are read from its text, so an answer
// must never hold an ASCII angle bracket; the full-width forms read the same.
std::string Harmless(std::string_view utf8) {
    std::string out;
    for (const char c : utf8) {
        if (c == '<') {
            out += "\xEF\xBC\x9C";
        } else if (c == '>') {
            out += "\xEF\xBC\x9E";
        } else {
            out += c;
        }
    }
    return out;
}

// The text of an element that holds nothing but text; nullopt otherwise.
std::optional<std::string> TextOnly(pugi::xml_node e) {
    std::string text;
    for (pugi::xml_node n = e.first_child(); n; n = n.next_sibling()) {
        // Text and CDATA pieces are joined and comments ignored; any element or other node makes
        // the content unusable.
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            text += n.value();
        } else if (n.type() != pugi::node_comment) {
            return std::nullopt;
        }
    }
    return text;
}

// Element children only; false when text other than white space (or
// anything else but comments) stands between them.
bool ElementsOnly(pugi::xml_node e) {
    for (pugi::xml_node n = e.first_child(); n; n = n.next_sibling()) {
        const pugi::xml_node_type t = n.type();
        // White space between elements is allowed; other text or nodes such as processing
        // instructions reject the element.
        if ((t == pugi::node_pcdata && !IsBlank(n.value())) ||
            (t != pugi::node_element && t != pugi::node_pcdata && t != pugi::node_comment)) {
            return false;
        }
    }
    return true;
}

std::optional<TCategory> ReadCategory(pugi::xml_node category) {
    if (!ElementsOnly(category)) {
        return std::nullopt;
    }
    TCategory c;
    bool havePattern = false;
    bool haveTemplate = false;
    for (pugi::xml_node part = category.first_child(); part; part = part.next_sibling()) {
        if (part.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = part.name();
        // A second pattern or template fails its own test and falls to the final else, so
        // duplicates reject the whole category.
        if (name == "pattern" && !havePattern) {
            auto text = TextOnly(part);
            if (!text) {
                return std::nullopt;
            }
            // Brackets are made harmless before collapsing; the pattern stays UTF-8 until Text
            // converts it on output.
            c.Pattern = Collapse(Harmless(*text));
            havePattern = true;
        } else if (name == "template" && !haveTemplate && ElementsOnly(part)) {
            haveTemplate = true;
            for (pugi::xml_node t = part.first_child(); t; t = t.next_sibling()) {
                if (t.type() != pugi::node_element) {
                    continue;
                }
                const std::string_view tn = t.name();
                // A random met after answers were already read fails this test and rejects the
                // category.
                if (tn == "random" && c.Answers.empty() && ElementsOnly(t)) {
                    for (pugi::xml_node li = t.first_child(); li; li = li.next_sibling()) {
                        if (li.type() != pugi::node_element) {
                            continue;
                        }
                        auto text = TextOnly(li);
                        // One li that is not plain text, or one child that is not li, rejects the
                        // whole category rather than losing a single answer.
                        if (std::string_view(li.name()) != "li" || !text) {
                            return std::nullopt;
                        }
                        c.Answers.push_back(Harmless(*text));
                    }
                } else if (tn == "cmd" && c.Command.empty() && !c.CommandDropped) {
                    auto text = TextOnly(t);
                    // A cmd with markup inside, or one that is not a web address, is dropped, but
                    // the category itself is kept. A second cmd fails the test above and rejects
                    // the category.
                    const std::string command = text ? Collapse(*text) : std::string();
                    if (text && IsWebAddress(command)) {
                        c.Command = command;
                    } else {
                        c.CommandDropped = true;
                    }
                } else {
                    return std::nullopt;
                }
            }
        } else {
            return std::nullopt;
        }
    }
    if (!havePattern || c.Answers.empty() || OnlyWildcards(c.Pattern)) {
        return std::nullopt;
    }
    return c;
}

// The key a question is compared by: its words, ASCII letters in upper case.
std::string QuestionKey(std::string_view pattern) {
    std::string key = Collapse(pattern);
    for (char& ch : key) {
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 'a' + 'A');
        }
    }
    return key;
}

struct TParsed {
    bool Ok = false;
    std::string Error;
    std::vector<TCategory> Categories;
    std::size_t Skipped = 0;
};

TParsed Parse(std::string_view bytes) {
    TParsed parsed;
    // pugixml reads UTF-8; a GBK file (the server's) is converted first.
    aiml::TXmlParser probe;
    probe.OpenText(bytes);
    // UTF-8 input is copied as it is; otherwise the copy starts empty and is replaced by the GBK
    // conversion below.
    std::string utf8(probe.IsUtf8() ? bytes : std::string_view());
    if (!probe.IsUtf8()) {
        utf8 = text::GbkToUtf8(bytes);
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result r =
        doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        parsed.Error = std::string("不是格式正确的 XML：") + r.description();
        return parsed;
    }
    // Counting every top-level element makes sure the aiml element found next is the only one.
    int elements = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        elements += n.type() == pugi::node_element ? 1 : 0;
    }
    const pugi::xml_node root = doc.document_element();
    if (elements != 1 || std::string_view(root.name()) != "aiml") {
        parsed.Error = "不是知识库文件：根元素必须是唯一的 aiml";
        return parsed;
    }
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) {
            continue;
        }
        // Elements other than category, such as a topic, count as skipped like malformed
        // categories.
        auto c = std::string_view(n.name()) == "category" ? ReadCategory(n) : std::nullopt;
        if (c) {
            parsed.Categories.push_back(std::move(*c));
        } else {
            ++parsed.Skipped;
        }
    }
    parsed.Ok = true;
    return parsed;
}

std::string Text(std::string_view utf8) {
    // Converted to GBK first, so the escaped bytes match the GBK declaration in the written
    // header.
    return XmlEscape(text::Utf8ToGbk(utf8));
}

} // namespace

std::string KnowledgeAddress(std::string_view server) {
    std::string address(server);
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address + std::string(kKnowledgePath);
}

bool IsWebAddress(std::string_view command) {
    auto startsWith = [command](std::string_view prefix) {
        if (command.size() < prefix.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = command[i];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            if (c != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    std::size_t scheme = 0;
    if (startsWith("http://")) {
        scheme = 7;
    } else if (startsWith("https://")) {
        scheme = 8;
    } else {
        return false;
    }
    if (command.size() == scheme || command[scheme] == '/') {
        return false;
    }
    for (const char ch : command) {
        const auto c = static_cast<unsigned char>(ch);
        // The whole command is checked, scheme included. The bytes are compared unsigned, so
        // non-ASCII bytes pass while controls, space and DEL do not.
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>') {
            return false;
        }
    }
    return true;
}

TCommunityImport ImportCommunityKnowledge(std::string_view download, std::string_view current) {
    TCommunityImport result;
    // The size is checked before any parsing, so an oversized download is never converted or
    // parsed.
    if (download.size() > limits::kMaxCommunityKnowledgeBytes) {
        result.Error = "下载的知识文件太大（超过 " +
                       std::to_string(limits::kMaxCommunityKnowledgeBytes / (1024 * 1024)) +
                       " MB），没有保存";
        return result;
    }
    TParsed parsed = Parse(download);
    if (!parsed.Ok) {
        result.Error = "下载的知识文件" + parsed.Error + "，没有保存";
        return result;
    }
    std::set<std::string> known;
    // Errors in the current file are ignored; only the categories it yields supply known
    // questions.
    if (!current.empty()) {
        for (const TCategory& c : Parse(current).Categories) {
            known.insert(QuestionKey(c.Pattern));
        }
    }
    // The layout is fixed with CRLF line ends; the encoding named here matches the GBK that Text
    // writes.
    std::string out = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<aiml version=\"1.0\">\r\n";
    std::set<std::string> counted;
    for (const TCategory& c : parsed.Categories) {
        const std::string key = QuestionKey(c.Pattern);
        // Only distinct keys missing from the current file count. With download "hi", "HI", "bye"
        // and current "bye", NewQuestions is 1 while all three categories are written.
        if (known.count(key) == 0 && counted.insert(key).second) {
            ++result.NewQuestions;
        }
        result.DroppedCommands += c.CommandDropped ? 1 : 0;
        out += "  <category>\r\n    <pattern>" + Text(c.Pattern) +
               "</pattern>\r\n    <template>\r\n      <random>\r\n";
        for (const std::string& answer : c.Answers) {
            out += "        <li>" + Text(answer) + "</li>\r\n";
        }
        out += "      </random>\r\n";
        if (!c.Command.empty()) {
            out += "      <cmd>" + Text(c.Command) + "</cmd>\r\n";
        }
        out += "    </template>\r\n  </category>\r\n";
    }
    out += "</aiml>\r\n";
    // Counts every kept category, duplicates and already-known questions included.
    result.Categories = parsed.Categories.size();
    result.SkippedCategories = parsed.Skipped;
    result.Document = std::move(out);
    result.Ok = true;
    return result;
}

} // namespace zuzu::conversation
