#pragma once
// File-name wildcards as a Windows user typed them: "*" any run, "?" one
// character, ASCII letters without regard to case. Names and patterns are
// UTF-8, the file system's encoding; a character is never split.

#include <string_view>

namespace zuzu::text {

// Backtracks only to the last "*", so the cost stays within name length
// times pattern length whatever the input.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

} // namespace zuzu::text
