#pragma once
// Comparison "without regard to case" as the engine uses it everywhere:
// ASCII letters fold, the two bytes of a double-byte GBK character are
// compared as they are and never split (a trail byte may look like a letter).

#include <string>
#include <string_view>

namespace zuzu::text {

// <0, 0, >0 like strcmp; a total order consistent with EqualsNoCase, so it
// can keep sorted maps searched by bisection.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Change ASCII letters only; bytes of double-byte characters stay as they are.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Position of the first occurrence of needle in hay at or after pos, compared
// without regard to case and only at character boundaries; npos if none.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t pos = 0);

// Trim ASCII blanks (space, tab, CR, LF and other control bytes <= 0x20) from both ends.
std::string_view Trim(std::string_view s);

struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return CompareNoCase(a, b) < 0;
    }
};

} // namespace zuzu::text
