/*
 * Matches a name against a "*"/"?" pattern in one forward pass that remembers only the last star.
 * A mismatch after a star retries with that star absorbing one more UTF-8 character of the name.
 * Letters fold only in the ASCII range.
 */
#include "text/Wildcard.h"

namespace zuzu::text {
namespace {

unsigned char Fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Index of the character after the one starting at i (UTF-8), so "?" and the
// retries of "*" never split a character.
std::size_t NextChar(std::string_view s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) {
        ++i;
    }
    return i;
}

} // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        // The star first matches nothing: starName marks where the name stood, and starPattern
        // marks the pattern index just after the star. For "abbc" and "a*c", the star starts at
        // name index 1, fails twice on "b" and grows until "c" matches at index 3.
        if (m < pattern.size() && pattern[m] == '*') {
            starPattern = ++m;
            starName = n;
        } else if (m < pattern.size() && pattern[m] == '?') {
            n = NextChar(name, n);
            ++m;
        } else if (m < pattern.size() && Fold(static_cast<unsigned char>(pattern[m])) ==
                                             Fold(static_cast<unsigned char>(name[n]))) {
            ++m;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            starName = NextChar(name, starName);
            n = starName;
            m = starPattern;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest of the name.
    while (m < pattern.size() && pattern[m] == '*') {
        ++m;
    }
    return m == pattern.size();
}

} // namespace zuzu::text
