#include "text/ReplyTags.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ios>
#include <system_error>

namespace zuzu::text {
namespace {

constexpr std::string_view kCmdOpen = "<cmd>";
constexpr std::string_view kCmdClose = "</cmd>";
constexpr std::string_view kFileOpen = "<file>";
constexpr std::string_view kFileClose = "</file>";

// The text between the first open tag and the first close tag, or nothing.
std::string_view Between(std::string_view s, std::string_view open, std::string_view close) {
    const std::size_t q = s.find(close);
    const std::size_t p = s.find(open);
    // The close tag must start at or after the end of the open tag. For "hi<cmd>notepad</cmd>", p
    // is 2 and q is 14, which gives the 7 bytes from index 7.
    if (q == std::string_view::npos || p == std::string_view::npos || q < p + open.size()) {
        return {};
    }
    return s.substr(p + open.size(), q - p - open.size());
}

[[noreturn]] void ThrowIo(const std::string& what, int err) {
    throw std::ios_base::failure(what, std::error_code(err, std::generic_category()));
}

} // namespace

std::string ExtractCmd(std::string_view reply) {
    return std::string(Between(reply, kCmdOpen, kCmdClose));
}

std::string TextBeforeCmd(std::string_view reply) {
    const std::size_t p = reply.find(kCmdOpen);
    return p == std::string_view::npos ? std::string() : std::string(reply.substr(0, p));
}

std::string ExtractFileName(std::string_view reply) {
    std::string name;
    for (char c : Between(reply, kFileOpen, kFileClose)) {
        if (c != ' ') {
            name += c;
        }
    }
    return name;
}

std::string RemoveFileTags(std::string_view reply) {
    if (reply.find(kFileClose) == std::string_view::npos) {
        return {};
    }
    std::string out(reply);
    // The open tag is erased first, so the close tag is then searched for in the shortened string.
    if (const std::size_t p = out.find(kFileOpen); p != std::string::npos) {
        out.erase(p, kFileOpen.size());
    }
    if (const std::size_t q = out.find(kFileClose); q != std::string::npos) {
        out.erase(q, kFileClose.size());
    }
    return out;
}

void AppendLine(const std::string& fileName, std::string_view line) {
    std::FILE* f = std::fopen(fileName.c_str(), "ab");
    if (f == nullptr) {
        ThrowIo("Cannot open " + fileName, errno);
    }
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size() &&
                         std::fwrite("\r\n", 1, 2, f) == 2 && std::fflush(f) == 0;
    // Saved before fclose, which may set errno itself, so a failed write or flush reports its own
    // error and not the one from the close.
    const int err = errno;
    if (std::fclose(f) != 0 || !written) {
        ThrowIo("Cannot write " + fileName, written ? errno : err);
    }
}

} // namespace zuzu::text
