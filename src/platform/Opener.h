#pragma once
// Opening a text with the desktop, in place of the shell's "open": a web
// address goes to the browser, a path to its default application, the name
// of an installed application or of a well-known Windows command starts that
// application. The caller says where the text came from, because that
// decides how far it is trusted.

#include <string>
#include <string_view>

namespace zuzu::platform {

enum class OpenOrigin {
    // A typed line or a reply's command tag: GBK text from the engine. May be
    // a web address, a path, an installed application or a Windows command.
    Command,
    // A path from the file index or the scan window, in the file system's own
    // bytes (UTF-8). Opened as a document; run only where the desktop itself
    // would trust it as a program.
    IndexedFile,
    // A path the file index found for a fragment of a name. Opened as a
    // document or folder only: two typed letters must never pick a program.
    IndexedDocument,
};

// Results in the manner of the shell: 32 or more is success.
inline constexpr int kOpenOk = 42;
inline constexpr int kOpenLaunchFailed = 0;
inline constexpr int kOpenFileNotFound = 2;
inline constexpr int kOpenAccessDenied = 5;
inline constexpr int kOpenNoAssociation = 31;

inline bool OpenSucceeded(int result) {
    return result >= 32;
}

class Opener {
public:
    virtual ~Opener() = default;
    // Starts what the text names, detached, and returns at once.
    virtual int Open(OpenOrigin origin, std::string_view text) = 0;

    bool OpenCommand(std::string_view gbkText) {
        return OpenSucceeded(Open(OpenOrigin::Command, gbkText));
    }
    bool OpenIndexedFile(std::string_view path) {
        return OpenSucceeded(Open(OpenOrigin::IndexedFile, path));
    }
    bool OpenIndexedDocument(std::string_view path) {
        return OpenSucceeded(Open(OpenOrigin::IndexedDocument, path));
    }
};

// GBK -> UTF-8 as the opener reads command text; bytes that form no GBK
// character become U+FFFD. Defined in zuzu_platform.
std::string CommandTextToUtf8(std::string_view gbk);

} // namespace zuzu::platform
