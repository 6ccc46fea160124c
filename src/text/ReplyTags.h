#pragma once
// The markup a reply uses to do something: "<cmd>...</cmd>" names a program,
// document or address to open, "<file>...</file>" a file to find in the index.

#include <string>
#include <string_view>

namespace zuzu::text {

// The text between the first "<cmd>" and the first "</cmd>"; empty when there
// is no "</cmd>" or it comes first.
std::string ExtractCmd(std::string_view reply);

// The text before the first "<cmd>"; empty when there is none.
std::string TextBeforeCmd(std::string_view reply);

// The text between the first "<file>" and the first "</file>" with every space
// (0x20) removed; empty when either tag is missing or "</file>" comes first.
std::string ExtractFileName(std::string_view reply);

// The reply without its first "<file>" and then its first "</file>"; empty
// when there is no "</file>".
std::string RemoveFileTags(std::string_view reply);

// Appends the line and CR LF to the file, creating it if needed, and closes
// it again. Throws std::ios_base::failure when the file cannot be opened,
// written, flushed or closed.
void AppendLine(const std::string& fileName, std::string_view line);

} // namespace zuzu::text
