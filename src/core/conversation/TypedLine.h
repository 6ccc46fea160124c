#pragma once
// The road of a line typed in the main window's input line: open it as
// typed, else open the most-used indexed file whose name contains it, else
// answer it. The desktop program and zuzu-console --typed take this one road;
// the reply's command tag shares its first two steps (OpenOrFind).
// Text is GBK; paths from the index are UTF-8.

#include <functional>
#include <string>
#include <string_view>

namespace zuzu::platform {
class Opener;
}
namespace zuzu::fileindex {
class IFileFinder;
}

namespace zuzu::conversation {

enum class TOpenOutcome {
    Opened,           // opened as written
    OpenedFromIndex,  // the index knew a path, and it opened
    NotIndexed,       // neither opened nor in the index
    IndexedNotOpened, // the index knew a path, but it would not open
};

// Asks the opener to open the text; failing that, looks it up in the index
// (files may be null: no index, nothing is found) and opens what it names.
// A failed open is no error; what the opener or the index throws propagates.
TOpenOutcome OpenOrFind(std::string_view text, platform::Opener& opener,
                        fileindex::IFileFinder* files);

// Opens a path the index found for a typed name: as a program only when the
// name names the file whole (its file name, with or without the extension,
// in any letter case), else as a document or folder only.
bool OpenIndexedPath(std::string_view typedName, std::string_view path, platform::Opener& opener);

enum class TLineOutcome {
    Ignored,         // blank: nothing happened
    Opened,          // opened as typed
    OpenedFromIndex, // an indexed file opened
    Answered,        // went to the conversation; Reply holds the answer
};

struct TTypedLineResult {
    TLineOutcome Outcome = TLineOutcome::Ignored;
    // The filled reply; empty when nothing matched or answering failed.
    std::string Reply;
    // Why answering failed (a template error, say); empty when it did not.
    // The line still ends its road, with the empty reply.
    std::string Error;
};

// The reply to a line, placeholders filled (Respond, then FillPlaceholders).
using TAnswer = std::function<std::string(std::string_view gbkLine)>;

// Takes a typed line (GBK) down its road. The line is trimmed of ASCII
// blanks first; a blank line is ignored. Failures to open or to look up
// propagate (the window reports them as "Speak Error !"); a failure to answer
// is caught into Error, as the window then carries on with the empty reply.
TTypedLineResult HandleTypedLine(std::string_view typed, platform::Opener& opener,
                                 fileindex::IFileFinder* files, const TAnswer& answer);

} // namespace zuzu::conversation
