#pragma once
// A forgiving XML pull parser for knowledge files, startup.xml and template
// fragments. It hands out one part at a time (tag, text, comment, ...) and
// never builds a tree, so nesting costs nothing and broken markup is simply
// reported as the tags it contains.
//
// Positions are byte offsets into the document buffer (Document()), so code
// on top can slice the source between two parts and rewind by setting
// PartEnd. Nothing here throws: unreadable files and hostile input give an
// empty document or plain text parts.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuzu::aiml {

// The only white space the engine knows: tab, line feed, carriage return and
// space.
inline bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

enum class TPartKind {
    None, // before the first part, or after Restart
    XmlDeclaration,
    Comment,
    ProcessingInstruction,
    DocTypeDeclaration, // <!DOCTYPE ...> and any other <!NAME ...> declaration
    StartTag,
    EmptyTag,
    EndTag,
    Text,
    CData,
};

// The attributes of the current tag, in document order. Names compare
// exactly; with a name written twice, the first occurrence wins.
class TXmlAttributes {
public:
    // The value, or the empty text when the attribute is absent.
    std::string Value(std::string_view name) const;
    bool Has(std::string_view name) const;
    std::size_t Count() const { return items_.size(); }
    const std::string& Name(std::size_t index) const { return items_.at(index).first; }
    const std::string& ValueAt(std::size_t index) const { return items_.at(index).second; }

private:
    friend class TXmlParser;
    const std::pair<std::string, std::string>* Find(std::string_view name) const;

    std::vector<std::pair<std::string, std::string>> items_;
};

class TXmlParser {
public:
    TXmlParser();

    // Parses a private copy of the text.
    void OpenText(std::string_view text);
    // Reads a whole file. False when it cannot be read, is not a regular file
    // or is larger than limits::kMaxXmlFileBytes; the parser then holds an
    // empty document, and why (if given) says what is wrong, in English.
    bool OpenFile(const std::filesystem::path& path, std::string* why = nullptr);
    // Positions the parser before the first part.
    void Restart();
    // Advances to the next part; false at the end of the document.
    bool NextPart();
    // Drops the document; the parser is as new, apart from Normalise.
    void ClearDocument();

    // On by default: text parts are trimmed, inner runs of white space become
    // one space, and text parts that end up empty are passed over.
    bool Normalise() const { return normalise_; }
    void SetNormalise(bool on) { normalise_ = on; }

    TPartKind PartKind() const { return kind_; }
    // Element name of the last tag (target of a processing instruction,
    // keyword of a declaration such as "DOCTYPE"), as written. Text, comments and CDATA leave it
    // alone.
    const std::string& PartName() const { return name_; }
    // Text of the last text part (references resolved, normalised, converted
    // to GBK for UTF-8 documents) or content of the last CDATA section as
    // written. Other parts leave it alone.
    const std::string& PartText() const {
        if (textPending_) {
            DecodePendingText();
        }
        return text_;
    }
    // Attributes of the last tag; an end tag has none. The XML declaration
    // carries its pseudo-attributes. Other parts leave them alone.
    const TXmlAttributes& PartAttributes() const {
        if (attributesPending_) {
            ParsePendingAttributes();
        }
        return attributes_;
    }

    // Offsets of the current part's first and last bytes (its "<" and ">" for
    // a tag). Before the first part both are DocumentStart().
    std::size_t PartBegin() const { return begin_; }
    std::size_t PartEnd() const { return end_; }
    // The next NextPart begins at the byte after pos. Positions past the end
    // leave nothing more to read.
    void SetPartEnd(std::size_t pos);

    // Offset of the document's first character: 0, or 3 after a UTF-8 byte
    // order mark.
    std::size_t DocumentStart() const { return start_; }
    // One past the last byte of the document.
    std::size_t DocumentEnd() const { return doc_.size(); }
    // The whole buffer, byte order mark included; positions index into it.
    std::string_view Document() const { return doc_; }
    // The bytes in [begin, end) exactly as written (clamped to the buffer).
    std::string_view RawSource(std::size_t begin, std::size_t end) const;
    // The same bytes as GBK text: converted from UTF-8 when IsUtf8(), else as
    // written. Markup and references are kept; this is how a loader keeps
    // template source from a UTF-8 file.
    std::string SourceText(std::size_t begin, std::size_t end) const;

    // True when the document's text is UTF-8: its XML declaration names
    // UTF-8 or no encoding, or it starts with a UTF-8 byte order mark and has
    // no declaration. Text parts and attribute values are then converted to
    // GBK; without a declaration (or with another encoding) bytes pass as
    // they are.
    bool IsUtf8() const { return utf8_; }

private:
    struct CharCache { // memoised forward search, so hostile input stays linear
        char c;
        std::size_t from;
        std::size_t found;
    };

    void Reset();
    void DetectEncoding();
    bool Scan();
    bool StartsMarkup(std::size_t pos);
    std::size_t FindChar(CharCache& cache, std::size_t from) {
        if (cache.from <= from && from <= cache.found && cache.from != std::string::npos) {
            return cache.found;
        }
        return FindCharSlow(cache, from);
    }
    std::size_t FindCharSlow(CharCache& cache, std::size_t from);
    std::size_t FindText(std::string_view what, std::size_t from) const;
    std::size_t NameEnd(std::size_t pos) const;
    void ScanTag(std::size_t pos, std::size_t gt);
    void ScanEndTag(std::size_t pos, std::size_t gt);
    void ScanProcessingInstruction(std::size_t pos);
    void ScanDeclaration(std::size_t pos);
    void ScanText(std::size_t pos, std::size_t end);
    void SetPart(TPartKind kind, std::size_t begin, std::size_t last);
    void ParseAttributes(std::size_t begin, std::size_t end, TXmlAttributes& into) const;
    void Decode(std::size_t begin, std::size_t end, bool attribute, std::string& out) const;
    void AppendRaw(std::string_view raw, bool attribute, std::string& out) const;
    std::size_t AppendReference(std::size_t amp, std::size_t end, std::string& out) const;

    std::string doc_;
    std::size_t start_ = 0;
    bool utf8_ = false;
    bool normalise_ = true;

    std::size_t cursor_ = 0; // where the next part begins
    TPartKind kind_ = TPartKind::None;
    std::string name_;
    // Text and attributes are decoded when first asked for: a loader that
    // only looks for the end of a template never pays for what lies inside.
    void DecodePendingText() const noexcept;
    void ParsePendingAttributes() const noexcept;
    void SetPendingText(std::size_t begin, std::size_t end);
    void SetPendingAttributes(std::size_t begin, std::size_t end);

    mutable std::string text_;
    mutable TXmlAttributes attributes_;
    mutable bool textPending_ = false;
    bool pendingNormalise_ = true;
    mutable bool attributesPending_ = false;
    std::size_t pendingTextBegin_ = 0;
    std::size_t pendingTextEnd_ = 0;
    std::size_t pendingAttributesBegin_ = 0;
    std::size_t pendingAttributesEnd_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;

    CharCache gt_{'>', 0, 0};
};

} // namespace zuzu::aiml
