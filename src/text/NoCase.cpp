#include "text/NoCase.h"

#include "text/Gbk.h"

namespace zuzu::text {
namespace {

inline unsigned char Fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

template <typename F>
std::string MapAscii(std::string_view s, F f) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c)) {
            ++i; // the trail byte belongs to the character and may look like a letter
        } else {
            out[i] = static_cast<char>(f(c));
        }
    }
    return out;
}

} // namespace

int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // While the two texts agree, their character boundaries agree too, so one
    // flag tracks whether the next byte is a trail byte for both.
    bool trail = false;
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        unsigned char fa = trail ? ca : Fold(ca);
        unsigned char fb = trail ? cb : Fold(cb);
        if (fa != fb) {
            return fa < fb ? -1 : 1;
        }
        trail = !trail && IsLeadByte(ca);
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::string UpperCase(std::string_view s) {
    return MapAscii(s, [](unsigned char c) { return Fold(c); });
}

std::string LowerCase(std::string_view s) {
    return MapAscii(s, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    });
}

std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t pos) {
    if (needle.empty()) {
        return pos <= hay.size() ? pos : std::string_view::npos;
    }
    // Walk character starts from the beginning so a match never begins on a trail byte.
    // The first byte is checked here, so the full comparison runs only where
    // a match can start (the input substitutions call this for every pair).
    const unsigned char first = Fold(static_cast<unsigned char>(needle[0]));
    std::size_t i = 0;
    while (i < hay.size()) {
        const auto c = static_cast<unsigned char>(hay[i]);
        if (i >= pos && Fold(c) == first && hay.size() - i >= needle.size() &&
            CompareNoCase(hay.substr(i, needle.size()), needle) == 0) {
            return i;
        }
        i += IsLeadByte(c) ? 2u : 1u;
    }
    return std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) {
        --e;
    }
    return s.substr(b, e - b);
}

} // namespace zuzu::text
