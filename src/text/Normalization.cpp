/*
 * Rewrites typed GBK text into the form patterns are written in. FullToHalfWidth decodes to UTF-16
 * only to find character boundaries, re-encodes each character with CharToGbk and swaps it for
 * ASCII when its GBK bytes match an entry of the fold table. The other steps work on GBK bytes
 * directly and rely on every byte of 0x80 or above opening a two-byte character.
 * NormalizeTypedLine chains the steps in a fixed order and skips them all for plain ASCII.
 */
#include "text/Normalization.h"

#include "text/Gbk.h"

#include <array>
#include <stdexcept>

namespace zuzu::text {
namespace {

// The GBK character that folds to each ASCII code from 32 to 126.
using FoldTable = std::array<std::string, 95>;

FoldTable MakeFoldTable() {
    FoldTable t;
    for (int c = 32; c <= 126; ++c) {
        std::string& e = t[static_cast<std::size_t>(c - 32)];
        switch (c) {
        case ' ':
            e = "\xA1\xA1";
            break;
        case '$':
            e = "\xA1\xE7";
            break;
        case '.':
            e = "\xA1\xA3";
            break;
        case '~':
            e = "\xA1\xAB";
            break;
        default:
            // Every other ASCII code c maps to A3 followed by c+0x80: 'A' (0x41) gives A3 C1.
            e = {'\xA3', static_cast<char>(c + 0x80)};
            break;
        }
    }
    return t;
}

const FoldTable& Table() {
    // Built once on first use; C++ initializes a function-local static only once even when threads
    // race to it.
    static const FoldTable table = MakeFoldTable();
    return table;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::string FullToHalfWidth(std::string_view text) {
    const std::u16string wide = GbkToUtf16(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = wide[i];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        if (IsHighSurrogate(wide[i]) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        std::string gbk = CharToGbk(cp);
        // A one-byte result, ASCII or the '?' of an unconvertible character, is kept; only
        // two-byte characters are looked up, by a linear search over the 95 entries.
        if (gbk.size() > 1) {
            const FoldTable& table = Table();
            for (std::size_t k = 0; k < table.size(); ++k) {
                if (table[k] == gbk) {
                    gbk.assign(1, static_cast<char>(32 + k));
                    break;
                }
            }
        }
        out += gbk;
    }
    return out;
}

std::string SpaceDoubleByteChars(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (IsLeadByte(static_cast<unsigned char>(c))) {
            out += text.substr(i, 2); // a lone lead byte at the end is taken alone
            out += ' ';
            i += 2;
        } else if (c == '@') {
            out += " @ ";
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string FullWidthAngleBrackets(std::string_view text) {
    // GBK trail bytes start at 0x40, so a '<' or '>' byte is always the ASCII
    // character itself.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '<') {
            out += "\xA3\xBC";
        } else if (c == '>') {
            out += "\xA3\xBE";
        } else {
            out += c;
        }
    }
    return out;
}

std::string ClauseBlanksToCommas(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // True when the last thing copied was a double-byte character. Example: two double-byte
    // characters separated by a space and a tab come out with one ',' between them, while "a  "
    // before a double-byte character keeps its spaces because 'a' is ASCII.
    bool afterDoubleByte = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            std::size_t end = i;
            while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) {
                ++end;
            }
            const bool beforeDoubleByte =
                end < text.size() && IsLeadByte(static_cast<unsigned char>(text[end]));
            if (afterDoubleByte && beforeDoubleByte) {
                out += ',';
            } else {
                out.append(text.substr(i, end - i));
            }
            i = end;
            afterDoubleByte = false;
        } else if (IsLeadByte(static_cast<unsigned char>(c))) {
            out.append(text.substr(i, 2));
            i += 2;
            afterDoubleByte = true;
        } else {
            out += c;
            ++i;
            afterDoubleByte = false;
        }
    }
    return out;
}

std::string NormalizeTypedLine(std::string_view text) {
    // Most lines typed in English need none of the steps: ASCII has nothing
    // to fold or to space, and only '<', '>' and '@' would change.
    bool plain = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '<' || c == '>' || c == '@') {
            plain = false;
            break;
        }
    }
    if (plain) {
        return std::string(text);
    }
    // The order matters: folding first turns full-width blanks and brackets into ASCII ones, so
    // the blank rule sees them and the bracket step makes a folded '<' full-width again; spacing
    // comes last so the spaces it adds never become commas.
    return SpaceDoubleByteChars(
        FullWidthAngleBrackets(ClauseBlanksToCommas(FullToHalfWidth(text))));
}

std::string StripTrailingPunctuation(std::string_view text) {
    const std::u16string wide = GbkToUtf16(text);
    if (wide.empty()) {
        throw std::out_of_range("StripTrailingPunctuation: empty text");
    }
    const std::string last = CharToGbk(wide.back());
    const auto b = static_cast<unsigned char>(last.empty() ? '\0' : last[0]);
    // Tests the first GBK byte of the last character; a double-byte character starts at 0x80 or
    // above and never matches, so only ASCII punctuation is removed.
    if ((b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40)) {
        // The rest is re-encoded from UTF-16, so bytes that did not decode earlier in the text
        // come back as '?' rather than as they were.
        return Utf16ToGbk(std::u16string_view(wide).substr(0, wide.size() - 1));
    }
    return std::string(text);
}

} // namespace zuzu::text
