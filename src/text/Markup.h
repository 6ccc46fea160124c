#pragma once
// Text placed inside XML or HTML: the characters markup would read escaped
// as entities. Bytes are passed through otherwise, so GBK and UTF-8 both
// survive (neither uses these bytes inside a character).

#include <string>
#include <string_view>

namespace zuzu::text {

// "&", "<" and ">" as entities; with quotes, also '"' and "'" (for
// attribute values and HTML pages).
std::string EscapeMarkup(std::string_view text, bool quotes = false);

} // namespace zuzu::text
