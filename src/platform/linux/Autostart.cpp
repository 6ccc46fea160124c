/*
 * Computes where the per-user autostart desktop entry lives, reports whether it is switched on,
 * and writes or removes it. SetAutostart quotes each command argument with ExecArgument, escapes
 * the joined line again as a string value, and then replaces the file in one write.
 * AutostartEnabled reads that same file back and looks only at its Hidden key.
 */
#include "platform/Autostart.h"

#include "text/FileIo.h"
#include "text/Limits.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace zuzu::platform {
namespace fs = std::filesystem;

// Returns an empty path when neither variable holds an absolute folder, and SetAutostart treats
// that as an error. A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config.
fs::path AutostartEntryPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    fs::path folder;
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else if (home != nullptr && home[0] == '/') {
        folder = fs::path(home) / ".config";
    } else {
        return {};
    }
    return folder / "autostart" / "zuzu.desktop";
}

// An absent, unreadable or oversized file counts as off, and a file with no Hidden line counts as
// on. The first line starting with Hidden= decides, in whatever group it sits, and only the exact
// value true turns autostart off.
bool AutostartEnabled(const fs::path& entry) {
    const text::TReadResult read = text::ReadWholeFile(entry, limits::kMaxDesktopFileBytes);
    if (!read.Ok()) {
        return false;
    }
    std::istringstream lines(read.bytes);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Hidden=", 0) == 0) {
            return line.substr(7) != "true";
        }
    }
    return true;
}

std::string ExecArgument(const std::string& argument) {
    std::string escaped;
    bool quote = argument.empty();
    for (char c : argument) {
        if (c == '%') {
            escaped += "%%";
            continue;
        }
        if (std::strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr) {
            quote = true;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return quote ? "\"" + escaped + "\"" : escaped;
}

bool SetAutostart(const fs::path& entry, bool enabled, const std::vector<std::string>& command,
                  std::string& error) {
    if (entry.empty()) {
        error = "neither XDG_CONFIG_HOME nor HOME names a folder";
        return false;
    }
    std::error_code ec;
    if (!enabled) {
        // fs::remove returns false without an error code when the file is already gone, and that
        // counts as success.
        if (!fs::remove(entry, ec) && ec) {
            error = "cannot remove " + entry.string() + ": " + ec.message();
            return false;
        }
        return true;
    }
    fs::create_directories(entry.parent_path(), ec);
    if (ec) {
        error = "cannot create " + entry.parent_path().string() + ": " + ec.message();
        return false;
    }
    std::string quoted;
    for (const std::string& argument : command) {
        quoted += (quoted.empty() ? "" : " ") + ExecArgument(argument);
    }
    // The value is a string of the entry too, whose own escapes come first.
    std::string exec;
    // For example, the argument C:\x is first quoted to "C:\\x" and then written here as
    // "C:\\\\x", so a reader that undoes both layers gets the single backslash back.
    for (char c : quoted) {
        switch (c) {
        case '\\':
            exec += "\\\\";
            break;
        case '\n':
            exec += "\\n";
            break;
        case '\r':
            exec += "\\r";
            break;
        case '\t':
            exec += "\\t";
            break;
        default:
            exec += c;
        }
    }
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Zuzu\n"
                             "Name[zh_CN]=乐乐雀\n"
                             "Comment=Starts the chatting desktop pet with the session\n"
                             "Exec=" +
                             exec +
                             "\n"
                             "Icon=zuzu\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";
    // A read-only status gets its own wording in the message, and any other failure reports the
    // text of its errno.
    const text::TWriteResult written = text::ReplaceFileAtomically(entry, text);
    if (!written.Ok()) {
        error = "cannot write " + entry.string() + ": " +
                (written.status == text::TWriteStatus::ReadOnly ? std::string("read-only")
                                                                : std::strerror(written.error));
        return false;
    }
    return true;
}

} // namespace zuzu::platform
