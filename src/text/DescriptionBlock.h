#pragma once
// The description block that ends a character file: the description text in
// profile-file form (GBK), then a little-endian i32 N = the text's length + 4
// as the file's last four bytes. The program reads it to fill agt.ini; the
// character library reads it from a file it holds in memory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zuzu::text {

// The description from a whole file's bytes; nullopt when the block is
// missing, does not fit the file or is larger than
// limits::kMaxDescriptionBytes.
std::optional<std::string> ExtractDescriptionBlock(std::string_view fileBytes);

// The same, read from the file's end without reading the rest; nullopt also
// when the file cannot be read or is not a regular file.
std::optional<std::string> ReadDescriptionBlock(const std::filesystem::path& characterFile);

} // namespace zuzu::text
