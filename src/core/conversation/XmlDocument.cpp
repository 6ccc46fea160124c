/*
 * TRawXmlDocument keeps a pugixml tree whose bytes are neither decoded nor escaped, so whatever is
 * not changed is written back as read. Load strips and remembers a UTF-8 byte order mark and
 * parses the rest with no conversion. It then demands exactly one root element and no text outside
 * it. Save re-quotes attributes, writes raw, parses its own output again as a check, and puts the
 * mark back. Root and Save work on whatever the last Load parsed.
 */
#include "core/conversation/XmlDocument.h"

#include "core/aiml/XmlParser.h"

#include <cstddef>

namespace zuzu::conversation {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// No decoding anywhere: references, line ends and attribute white space stay
// as written, so what is not changed is written back as it was read.
constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                 pugi::parse_declaration | pugi::parse_doctype;
// format_no_declaration only stops pugixml from adding a declaration; a declaration the file had
// is kept as a node and written back.
constexpr unsigned kSaveFlags =
    pugi::format_raw | pugi::format_no_escapes | pugi::format_no_declaration;

std::string Position(std::string_view bytes, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列";
}

struct StringWriter final : pugi::xml_writer {
    std::string* out;
    explicit StringWriter(std::string& o) : out(&o) {}
    void write(const void* data, std::size_t size) override {
        out->append(static_cast<const char*>(data), size);
    }
};

// Attribute values are kept as written, but pugixml writes every value in
// double quotes: a '"' that stood inside single quotes must become a
// reference. The walk is iterative, as documents may nest deeply.
void QuoteAttributes(pugi::xml_node top) {
    // A depth-first walk in document order. After a node with no children, it climbs until an
    // ancestor has a next sibling and stops on reaching top. A value such as a"b becomes a&quot;b.
    // A value that already holds &quot; contains no '"' and is left alone, so repeated saves do
    // not change it again.
    pugi::xml_node node = top.first_child();
    while (node) {
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view value = a.value();
            if (value.find('"') != std::string_view::npos) {
                std::string quoted;
                for (const char c : value) {
                    quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
                }
                a.set_value(quoted.c_str());
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != top) {
            node = node.parent();
        }
        if (!node || node == top) {
            break;
        }
        node = node.next_sibling();
    }
}

// pugixml passes over text outside the root element without a word; a
// rewrite would then drop it.
bool TextOutsideRoot(std::string_view bytes) {
    // depth counts open start tags. Text or CDATA met while no element is open lies outside the
    // root.
    aiml::TXmlParser parser;
    parser.OpenText(bytes);
    int depth = 0;
    while (parser.NextPart()) {
        switch (parser.PartKind()) {
        case aiml::TPartKind::StartTag:
            ++depth;
            break;
        case aiml::TPartKind::EndTag:
            --depth;
            break;
        case aiml::TPartKind::Text:
        case aiml::TPartKind::CData:
            if (depth <= 0) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

bool TRawXmlDocument::Load(std::string_view bytes, std::string& error) {
    // The mark is removed before parsing and added back by Save.
    byteOrderMark_ = bytes.starts_with(kByteOrderMark);
    if (byteOrderMark_) {
        bytes.remove_prefix(kByteOrderMark.size());
    }
    const pugi::xml_parse_result result =
        doc_.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_utf8);
    if (!result) {
        error = "不是格式正确的 XML（" + Position(bytes, static_cast<std::size_t>(result.offset)) +
                "：" + result.description() + "）";
        return false;
    }
    // Comments, processing instructions and the doctype are top-level siblings too, so only
    // element nodes are counted.
    int elements = 0;
    for (pugi::xml_node n = doc_.first_child(); n; n = n.next_sibling()) {
        elements += n.type() == pugi::node_element ? 1 : 0;
    }
    // The text check runs only when there is exactly one root. Zero or several roots get their own
    // message below.
    if (elements == 1 && TextOutsideRoot(bytes)) {
        error = "不是格式正确的 XML：根元素外面有文字";
        return false;
    }
    if (elements != 1) {
        error =
            elements == 0 ? "不是格式正确的 XML：没有根元素" : "不是格式正确的 XML：根元素不止一个";
        return false;
    }
    return true;
}

// QuoteAttributes changes the held tree itself, not a copy. When the check parse fails, out is
// left as it was.
bool TRawXmlDocument::Save(std::string& out, std::string& error) {
    QuoteAttributes(doc_);
    std::string text;
    StringWriter writer(text);
    doc_.save(writer, "", kSaveFlags, pugi::encoding_utf8);
    pugi::xml_document check;
    if (!check.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8)) {
        error = "写出的内容无法再读回，文件没有改动";
        return false;
    }
    out = byteOrderMark_ ? std::string(kByteOrderMark) + text : text;
    return true;
}

} // namespace zuzu::conversation
