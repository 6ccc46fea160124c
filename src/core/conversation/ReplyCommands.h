#pragma once
// What a reply's command and file tags make the pet do: open a program,
// address or document, find a scanned file, or say that it found nothing.
// Text is GBK; paths from the index are UTF-8.

#include <string>
#include <string_view>

namespace zuzu::platform {
class Opener;
}
namespace zuzu::fileindex {
class IFileFinder;
}

namespace zuzu::conversation {

enum class TNotFound {
    // A: the file index knew a path, but it would not open.
    OpenFailed,
    // B: a command that neither opened nor is in the index.
    NoCommand,
    // C: a file name the index does not hold.
    NoFile,
};

// The language a not-found message is told in: the typed line's own.
enum class TReplyLanguage {
    Chinese,
    English,
};

// English when the GBK line holds no Chinese character, or when its English
// words are more than two and outnumber its Chinese ones (an English sentence
// quoting a Chinese word); full-width marks and symbols alone (？！) do not
// make a line Chinese.
TReplyLanguage LanguageOfLine(std::string_view gbkLine);

// The reply that replaces the whole reply when x could not be opened.
std::string NotFoundMessage(TNotFound kind, std::string_view x,
                            TReplyLanguage language = TReplyLanguage::Chinese);

// Handles the command tag, then the file tag, of an evaluated reply and
// returns the reply to show. A command takes the typed line's first steps
// (OpenOrFind); a file name is only ever looked up. A file tag with no name in
// it looks nothing up. files may be null: no index, nothing is found. A
// not-found message is told in language, the typed line's.
std::string HandleReplyTags(std::string reply, platform::Opener& opener,
                            fileindex::IFileFinder* files,
                            TReplyLanguage language = TReplyLanguage::Chinese);

} // namespace zuzu::conversation
