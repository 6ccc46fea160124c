/*
 * Reads the description block that ends a character file, either from bytes already in memory or
 * from the file by reading its last four bytes and then only the text before them. Both paths
 * check the length through TextLength before allocating or slicing anything.
 */
#include "text/DescriptionBlock.h"

#include "text/FileIo.h"
#include "text/Limits.h"

#include <cstdint>

namespace zuzu::text {
namespace {

// The text's length from the last four bytes, checked against the file's
// size before anything is allocated.
std::optional<std::size_t> TextLength(const char* last4, std::uint64_t fileSize) {
    const auto* p = reinterpret_cast<const unsigned char*>(last4);
    const std::int32_t n = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    // N counts its own four bytes, so N = 10 means 6 bytes of text. N below 4, a negative N from a
    // high top bit, N beyond the file's size or text over the limit all give nullopt.
    if (n < 4 || static_cast<std::uint64_t>(n) > fileSize ||
        static_cast<std::uint64_t>(n) - 4 > limits::kMaxDescriptionBytes) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(n) - 4;
}

} // namespace

std::optional<std::string> ExtractDescriptionBlock(std::string_view bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    const auto length = TextLength(bytes.data() + bytes.size() - 4, bytes.size());
    if (!length) {
        return std::nullopt;
    }
    // With 20 bytes and a length of 6, the text is taken from offset 20 - 4 - 6 = 10.
    return std::string(bytes.substr(bytes.size() - 4 - *length, *length));
}

std::optional<std::string> ReadDescriptionBlock(const std::filesystem::path& characterFile) {
    TOpenedFile file = OpenRegularFile(characterFile);
    if (file.status != TReadStatus::Ok || file.size < 4) {
        return std::nullopt;
    }
    char tail[4];
    // The file must still be as long as fstat reported; a file that shrank makes the read fail and
    // yields nullopt.
    if (!ReadExactlyAt(file.fd.Get(), tail, sizeof tail, file.size - 4)) {
        return std::nullopt;
    }
    const auto length = TextLength(tail, file.size);
    if (!length) {
        return std::nullopt;
    }
    std::string block(*length, '\0');
    if (!ReadExactlyAt(file.fd.Get(), block.data(), block.size(), file.size - 4 - *length)) {
        return std::nullopt;
    }
    return block;
}

} // namespace zuzu::text
