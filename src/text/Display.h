#pragma once
// The form in which the pet shows and speaks a reply. The engine works on
// spaced text (every Chinese character a word of its own), and a reply that
// echoes the user's words carries those spaces; people do not write Chinese
// that way. Only what is shown changes: variables, logs and redirections keep
// the spaced form, so patterns still match them.

#include <string>
#include <string_view>

namespace zuzu::text {

// Drops every run of ASCII blanks (space, tab) that stands between two
// double-byte characters; blanks next to ASCII text stay ("我叫 Tom").
// Text is GBK bytes.
std::string DisplayForm(std::string_view gbk);

} // namespace zuzu::text
