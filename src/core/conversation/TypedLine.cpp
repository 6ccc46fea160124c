/*
 * Carries a typed line along its road. HandleTypedLine trims the line, tries OpenOrFind, and only
 * when nothing opened passes it to the answer callback. OpenOrFind asks the opener first and falls
 * back to the file index. OpenIndexedPath then chooses between opening as a program and opening as
 * a document by comparing the typed name with the found file's name.
 */
#include "core/conversation/TypedLine.h"

#include "core/fileindex/FileIndex.h"
#include "platform/Opener.h"
#include "text/Gbk.h"
#include "text/NoCase.h"

#include <exception>
#include <filesystem>

namespace zuzu::conversation {

bool OpenIndexedPath(std::string_view typedName, std::string_view path, platform::Opener& opener) {
    // Compared as GBK, the engine's text, where letter case folds safely.
    const std::string_view name = text::Trim(typedName);
    const std::filesystem::path file(path);
    // Index paths are UTF-8, so the name and stem are converted to GBK to be compared with the
    // typed text. For "C:/x/notepad.exe", typing "notepad" or "NOTEPAD.EXE" opens it as a program,
    // while "note" only opens it as a document.
    const std::string whole = text::Utf8ToGbk(file.filename().string());
    const std::string stem = text::Utf8ToGbk(file.stem().string());
    if (text::EqualsNoCase(name, whole) || text::EqualsNoCase(name, stem)) {
        return opener.OpenIndexedFile(path);
    }
    return opener.OpenIndexedDocument(path);
}

TOpenOutcome OpenOrFind(std::string_view text, platform::Opener& opener,
                        fileindex::IFileFinder* files) {
    if (opener.OpenCommand(text)) {
        return TOpenOutcome::Opened;
    }
    // A null index counts as no match and gives NotIndexed.
    const std::string path = files != nullptr ? files->FindFileByName(text) : std::string();
    if (path.empty()) {
        return TOpenOutcome::NotIndexed;
    }
    return OpenIndexedPath(text, path, opener) ? TOpenOutcome::OpenedFromIndex
                                               : TOpenOutcome::IndexedNotOpened;
}

TTypedLineResult HandleTypedLine(std::string_view typed, platform::Opener& opener,
                                 fileindex::IFileFinder* files, const TAnswer& answer) {
    TTypedLineResult result;
    const std::string_view line = text::Trim(typed);
    if (line.empty()) {
        return result;
    }
    // Only the answer call is inside the try, so anything OpenOrFind throws leaves this function.
    // IndexedNotOpened goes on to be answered, just as NotIndexed does.
    switch (OpenOrFind(line, opener, files)) {
    case TOpenOutcome::Opened:
        result.Outcome = TLineOutcome::Opened;
        return result;
    case TOpenOutcome::OpenedFromIndex:
        result.Outcome = TLineOutcome::OpenedFromIndex;
        return result;
    case TOpenOutcome::NotIndexed:
    case TOpenOutcome::IndexedNotOpened:
        break;
    }
    result.Outcome = TLineOutcome::Answered;
    try {
        result.Reply = answer(line);
    } catch (const std::exception& e) {
        // A reply partly built before the throw is dropped. Outcome stays Answered.
        result.Reply.clear();
        result.Error = e.what();
    }
    return result;
}

} // namespace zuzu::conversation
