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
#include <cstdint>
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

enum class TPartKind : std::uint8_t {
    None, // before the first part, or after Restart
    XmlDeclaration,
    Comment,
    ProcessingInstruction,
    DocTypeDeclaration, // <!DOCTYPE ...>, and any other <! that is no comment or CDATA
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

// Every part of one document, as a parser reads it from the start, kept so
// the same document can be read again without scanning it
// (TXmlParser::OpenReplay). Positions are those of the document it was made
// from; a list made from another text reads nothing sensible. Positions are
// kept in 16 bits, so only documents of up to kMaxDocumentBytes have a
// usable list.
class TXmlPartList {
public:
    static constexpr std::size_t kMaxDocumentBytes = UINT16_MAX;

    // False for a document too large to list: replaying it scans instead.
    bool Usable() const { return usable_; }
    std::size_t Size() const { return parts_.size(); }
    // Bytes the list holds.
    std::size_t Bytes() const {
        return sizeof(*this) + parts_.capacity() * sizeof(Part) + texts_.capacity();
    }

private:
    friend class TXmlParser;
    struct Part {
        std::uint16_t begin;
        std::uint16_t end;
        // Tags, declarations and processing instructions: the end of the name
        // and of the attributes. Text and CDATA: where the text begins (in the
        // document or in texts_) and its length.
        std::uint16_t a;
        std::uint16_t b;
        std::uint16_t mark; // for whoever owns the list (TXmlParser::PartMark)
        TPartKind kind;
        bool ownText; // the text lies in texts_
    };
    mutable std::vector<Part> parts_;
    std::string texts_; // texts that normalising or references changed
    std::uint16_t start_ = 0;
    bool utf8_ = false;
    bool usable_ = false;
};

class TXmlParser {
public:
    TXmlParser();
    // Positions and views point into the parser's own buffer, so it is
    // neither copied nor moved.
    TXmlParser(const TXmlParser&) = delete;
    TXmlParser& operator=(const TXmlParser&) = delete;

    // Parses a private copy of the text.
    void OpenText(std::string_view text);
    // Parses the text where it lies, without a copy; it must outlive the
    // parser's use of it (until the next Open or ClearDocument).
    void OpenView(std::string_view text);
    // Reads the parts of a text from beginning to end, as NextPart gives them
    // with normalising on, into a list for OpenReplay; a list that is not
    // usable for a text beyond TXmlPartList::kMaxDocumentBytes.
    static TXmlPartList ReadParts(std::string_view text);
    // Parses the text where it lies (as OpenView) from the list ReadParts
    // made of it: each NextPart hands out the next listed part without
    // scanning, with the same kind, positions, name, text and attributes. A
    // SetPartEnd that lands on no listed part's end goes on scanning from
    // there. Both must outlive the parser's use of them; normalising must
    // stay on. With a list that is not usable, the same as OpenView.
    void OpenReplay(std::string_view text, const TXmlPartList& parts);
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
    const std::string& PartName() const {
        if (namePending_) {
            MaterialiseName();
        }
        return name_;
    }
    // The same name, as a view that stays valid while the document does.
    std::string_view PartNameView() const { return namePending_ ? nameView_ : name_; }
    // Text of the last text part (references resolved, normalised, converted
    // to GBK for UTF-8 documents) or content of the last CDATA section as
    // written. Other parts leave it alone.
    const std::string& PartText() const {
        if (textPending_) {
            DecodePendingText();
        }
        return text_;
    }
    // The same text as a view, copied nowhere when the part was replayed; it
    // stays valid until the next part.
    std::string_view PartTextView() const {
        if (textPending_) {
            if (textIsView_) {
                return textView_;
            }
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

    // A mark of the list being replayed that belongs to the current part,
    // where its owner may note what it has worked out about the part (0 at
    // first); null when the part was scanned.
    std::uint16_t* PartMark() const {
        return replay_ != nullptr && currentPart_ < replay_->parts_.size()
                   ? &replay_->parts_[currentPart_].mark
                   : nullptr;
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

    std::string owned_;    // the document, unless it is viewed where it lies
    std::string_view doc_; // the document
    std::size_t start_ = 0;
    bool utf8_ = false;
    bool normalise_ = true;

    std::size_t cursor_ = 0; // where the next part begins
    TPartKind kind_ = TPartKind::None;
    // The name is copied out only when asked for as a string: scanning and
    // the loaders compare it where it lies.
    void SetPendingName(std::size_t begin, std::size_t end) {
        nameView_ = doc_.substr(begin, end - begin);
        namePending_ = true;
    }
    void MaterialiseName() const noexcept;
    mutable std::string name_;
    std::string_view nameView_;
    mutable bool namePending_ = false;
    // Text and attributes are decoded when first asked for: a loader that
    // only looks for the end of a template never pays for what lies inside.
    void DecodePendingText() const noexcept;
    void ParsePendingAttributes() const noexcept;
    void SetPendingText(std::size_t begin, std::size_t end);
    void SetTextView(std::string_view text) {
        textView_ = text;
        textIsView_ = true;
        textPending_ = true;
    }
    bool ReplayNext();
    void ReplayPartEnd(std::size_t pos);
    void SetPendingAttributes(std::size_t begin, std::size_t end);

    mutable std::string text_;
    mutable TXmlAttributes attributes_;
    mutable bool textPending_ = false;
    mutable bool textIsView_ = false; // the pending text is textView_, else a range to decode
    std::string_view textView_;
    bool pendingNormalise_ = true;
    mutable bool attributesPending_ = false;
    std::size_t pendingTextBegin_ = 0;
    std::size_t pendingTextEnd_ = 0;
    std::size_t pendingAttributesBegin_ = 0;
    std::size_t pendingAttributesEnd_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;

    const TXmlPartList* replay_ = nullptr; // parts handed out instead of scanning
    std::size_t nextPart_ = 0;             // the listed part the next NextPart gives
    std::size_t currentPart_ = SIZE_MAX;   // the listed part last given, while it is current

    CharCache gt_{'>', 0, 0};
    std::size_t markupAt_ = std::string_view::npos; // known to begin markup
};

} // namespace zuzu::aiml
