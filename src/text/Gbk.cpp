/*
 * Converts text between GBK (iconv's CP936) and UTF-8 or UTF-16, replacing what cannot be
 * converted instead of failing. Each direction keeps one iconv descriptor per thread, and the
 * public functions call Converter::Run repeatedly: where it stops they emit one replacement, skip
 * the offending bytes and resume. Utf8SeqLen is the one UTF-8 validator behind IsValidUtf8,
 * Utf8ToCodePoints and the skipping in Utf8ToGbk, and MalformedLen decides how many bytes a bad
 * sequence takes with it. The UTF-16 conversions go through UTF-8 and code points rather than
 * asking iconv for UTF-16.
 */
#include "text/Gbk.h"

#include "text/Raii.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace zuzu::text {
namespace {

// Opening a converter loads a gconv module; keep one per direction and thread.
class Converter {
public:
    // Throws when iconv lacks the conversion; because the converters are thread_local statics, a
    // later call on the same thread tries to construct one again.
    Converter(const char* to, const char* from) : cd_(to, from) {
        if (!cd_.Valid()) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }

    // Converts as much as possible. Returns the number of input bytes consumed;
    // stops at the first sequence iconv rejects (or at an incomplete tail).
    std::size_t Run(const char* in, std::size_t inLen, std::string& out) {
        // Clears any shift state left by an earlier run that stopped in the middle of a sequence.
        iconv(cd_.Get(), nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in);
        std::size_t inLeft = inLen;
        char buf[4096];
        while (inLeft > 0) {
            char* outPtr = buf;
            std::size_t outLeft = sizeof buf;
            std::size_t r = iconv(cd_.Get(), &inPtr, &inLeft, &outPtr, &outLeft);
            // Appended before the error check, so output made before a full buffer or a rejected
            // sequence is kept; E2BIG only means the 4096-byte buffer filled, and conversion goes
            // on from where it stood.
            out.append(buf, static_cast<std::size_t>(outPtr - buf));
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) {
                    continue;
                }
                break; // EILSEQ or EINVAL: the caller decides what to replace
            }
        }
        return inLen - inLeft;
    }

private:
    TIconv cd_;
};

Converter& GbkToUtf8Conv() {
    // One per thread because an iconv descriptor carries conversion state and cannot serve two
    // threads at once; each is created on its thread's first call.
    thread_local Converter c("UTF-8", "CP936");
    return c;
}

Converter& Utf8ToGbkConv() {
    thread_local Converter c("CP936", "UTF-8");
    return c;
}

// ASCII bytes mean the same in GBK and UTF-8, so such text is returned as it is and iconv is not
// used.
bool AllAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 if malformed.
std::size_t Utf8SeqLen(std::string_view s, std::size_t i, char32_t* cpOut = nullptr) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t len;
    char32_t cp;
    if (c < 0x80) {
        if (cpOut) {
            *cpOut = c;
        }
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, values past U+10FFFF and surrogates: E0 80 80
    // decodes to 0 and ED A0 80 to U+D800, and both give 0.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    if (cpOut) {
        *cpOut = cp;
    }
    return len;
}

// Bytes to skip for a malformed sequence at s[i]: a lead byte takes the
// continuation bytes after it along, so a truncated character is one "?".
std::size_t MalformedLen(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    // Only a lead byte (0xC0 and up) takes continuation bytes along, at most three; a stray
    // continuation byte or another bad byte is skipped alone. Example: E4 B8 followed by 'a' gives
    // 2, so one '?' stands for the cut character and 'a' survives.
    if (c >= 0xC0) {
        while (n < 4 && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) {
            ++n;
        }
    }
    return n;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk) {
    if (AllAscii(gbk)) {
        return std::string(gbk);
    }
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    std::size_t pos = 0;
    while (pos < gbk.size()) {
        pos += GbkToUtf8Conv().Run(gbk.data() + pos, gbk.size() - pos, out);
        // Run stopped at a byte iconv rejected or at an incomplete tail: one U+FFFD stands for
        // that one byte and conversion resumes after it, so a lone 0x81 at the end becomes EF BF
        // BD.
        if (pos < gbk.size()) {
            out += "\xEF\xBF\xBD";
            ++pos;
        }
    }
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    if (AllAscii(utf8)) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        pos += Utf8ToGbkConv().Run(utf8.data() + pos, utf8.size() - pos, out);
        if (pos < utf8.size()) {
            out += '?';
            // Skips the whole rejected character, so a valid character that GBK lacks becomes one
            // '?', not one per byte.
            std::size_t len = Utf8SeqLen(utf8, pos);
            pos += len == 0 ? MalformedLen(utf8, pos) : len;
        }
    }
    return out;
}

std::string CodePointToUtf8(char32_t cp) {
    std::string out;
    // Out-of-range values and surrogates are encoded as U+FFFD. Example for U+4E2D: 0xE0|4,
    // 0x80|0x38 and 0x80|0x2D give E4 B8 AD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::u32string Utf8ToCodePoints(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        std::size_t len = Utf8SeqLen(utf8, i, &cp);
        if (len == 0) {
            out += U'\xFFFD';
            i += MalformedLen(utf8, i);
        } else {
            out += cp;
            i += len;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = Utf8SeqLen(text, i);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::u16string GbkToUtf16(std::string_view gbk) {
    std::u16string out;
    // Code points above U+FFFF become surrogate pairs: U+1F600 less 0x10000 is 0xF600, giving
    // 0xD800+0x3D and 0xDC00+0x200, that is D83D DE00.
    for (char32_t cp : Utf8ToCodePoints(GbkToUtf8(gbk))) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    std::string utf8;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // Joins a high surrogate with the low one right after it; any other unit is taken on its
        // own.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        utf8 += CodePointToUtf8(cp); // lone surrogates become U+FFFD, then "?"
    }
    return Utf8ToGbk(utf8);
}

std::string CharToGbk(char32_t codePoint) {
    // A character GBK lacks, and a lone surrogate, come back as '?'.
    return Utf8ToGbk(CodePointToUtf8(codePoint));
}

} // namespace zuzu::text
