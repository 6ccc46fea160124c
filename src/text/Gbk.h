#pragma once
// Conversions between the engine's GBK text and UTF-8 / UTF-16. Inside the
// core, text stays GBK bytes; these run only at the edges and where
// characters are judged one by one.

#include <string>
#include <string_view>

namespace zuzu::text {

// A byte of 0x80 or above starts a double-byte character.
inline bool IsLeadByte(unsigned char c) {
    return c >= 0x80;
}

// GBK -> UTF-8. Bytes that do not form a GBK character become U+FFFD, so the
// result is always valid UTF-8.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 -> GBK. A character that GBK cannot hold, or a malformed UTF-8
// sequence, becomes "?".
std::string Utf8ToGbk(std::string_view utf8);

// GBK <-> UTF-16, with the same replacement rules.
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

// One UTF-16 code unit (or a surrogate pair) converted on its own.
std::string CharToGbk(char32_t codePoint);

// True when the text is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view text);

// Unicode scalar values <-> UTF-8.
std::string CodePointToUtf8(char32_t cp);
std::u32string Utf8ToCodePoints(std::string_view utf8); // malformed -> U+FFFD

} // namespace zuzu::text
