#pragma once
// Teaching the pet a question: the category the teach dialogue appends to a
// knowledge file, the address of its upload, and the element tree the
// dialogue shows. Everything here is decided without a screen; the window
// only carries the boxes in and the outcome out.
//
// Texts typed into the boxes are GBK, as the engine keeps them. File names
// are in the file system's encoding (UTF-8). Messages for the owner are
// UTF-8.

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::conversation {

// The seven boxes, as typed (not trimmed).
struct TTeachForm {
    std::string Question;
    std::array<std::string, 5> Answers;
    std::string Command;
};

inline constexpr std::string_view kMessageMissingInput = "输入信息";
inline constexpr std::string_view kMessageNoTargetFile = "先选择要编辑的文件。";
inline constexpr std::string_view kMessageOnlyWildcards =
    "问题里要有字或词，不能只有 * 和 _：那样的问题会盖过精灵所有别的回答。";

// The path on the upload server that takes a taught pair.
inline constexpr std::string_view kUploadPath = "/Zuzu/upload/fill.php";

// The question with leading and trailing blanks and control characters
// removed: what a repeated press of the button is compared by.
std::string TrimmedQuestion(std::string_view question);

// The pattern a question is written as: full-width forms folded, one
// trailing ASCII punctuation mark dropped, "<" and ">" made full-width as in
// every typed line, and every double-byte character a word of its own.
// The question must not be empty.
std::string PatternText(std::string_view question);

// True when the pattern has no word but the wildcards "*" and "_" (or no
// word at all): such a category would answer every line the pet hears.
bool OnlyWildcards(std::string_view pattern);

// Text as XML character data: "&", "<" and ">" escaped.
std::string XmlEscape(std::string_view text);

// Percent-encodes UTF-8 bytes for a query value: everything but letters,
// digits and "-._~".
std::string PercentEncode(std::string_view utf8);

// The upload address: server (such as "http://127.0.0.1:8080", a trailing
// "/" allowed) + kUploadPath + "?qu=" pattern, "&an1=" answer 1 trimmed,
// "&an2=" to "&an5=" for each answer whose trimmed text is not empty,
// "&an6=" the trimmed command when not empty. Values are sent as UTF-8,
// percent-encoded, so "&", "=", "#", blanks and Chinese arrive intact.
std::string UploadAddress(std::string_view server, std::string_view pattern,
                          const TTeachForm& form);

struct TAppendResult {
    bool Ok = false;
    std::string Document; // the whole new file when Ok
    std::string Error;    // UTF-8, for the message box, when not Ok
};

// Appends one category to an XML document held in memory: the document is
// read without the white space that only separates elements and written
// back whole, the new category laid out with CR LF and two blanks a level,
// as the last child of the root. New text is GBK and is written in the
// encoding the document's declaration names (UTF-8 documents get UTF-8),
// so the engine reads it back as typed. A document that is not well-formed
// is refused with the reader's error.
TAppendResult AppendCategory(std::string_view document, std::string_view pattern,
                             const TTeachForm& form);

// One node of the element tree; nodes come in document order, each after
// its parent.
struct TTreeNode {
    int Parent = -1;  // index of the parent node; -1 at the top level
    std::string Text; // GBK
};

// The tree of a document: "Element "name"" for each start tag, a child
// "  * Attribute name=value" for each of its attributes, and the normalised
// text of each content part. Empty-element tags, CDATA, comments,
// processing instructions and declarations are not shown. At most
// limits::kMaxTeachTreeNodes nodes.
std::vector<TTreeNode> ElementTree(std::string_view document);
// The same for a file; empty when it cannot be read.
std::vector<TTreeNode> ElementTreeOfFile(const std::filesystem::path& file);

// What the dialogue does around a category written; the window implements
// it, tests record it.
class ITeachSite {
public:
    virtual ~ITeachSite() = default;
    virtual void ShowMessage(const std::string& utf8) = 0;
    // The file changed: rebuild the element tree from it and put the
    // keyboard focus into the question box.
    virtual void FileChanged(const std::filesystem::path& file) = 0;
    virtual void LoadKnowledgeFile(const std::filesystem::path& file) = 0;
    // Puts the question (as typed) into the main window's input line.
    virtual void PutIntoInputLine(const std::string& gbkQuestion) = 0;
    // Sends the upload request and gives the experience for it.
    virtual void Upload(const std::string& address) = 0;
};

enum class TTeachOutcome {
    MissingInput,  // "输入信息"
    NoTargetFile,  // "先选择要编辑的文件。"
    SameAsLast,    // nothing happens
    OnlyWildcards, // refused with a message
    WriteFailed,   // not well-formed, unreadable or unwritable; message shown
    Taught,
};

// TeachCategory with the last question taught. One per dialogue.
class TTeacher {
public:
    // Runs the whole teach of one press of a teach button. The upload goes
    // to uploadServer when upload is true.
    TTeachOutcome Teach(const TTeachForm& form, const std::filesystem::path& targetFile,
                        bool upload, std::string_view uploadServer, ITeachSite& site);

    const std::string& LastTaughtQuestion() const { return lastTaught_; }

private:
    std::string lastTaught_;
};

} // namespace zuzu::conversation
