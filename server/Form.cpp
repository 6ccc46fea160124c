/*
 * Turns URL-encoded text into a Form. The text is split on "&", each side of "=" is
 * percent-decoded, and each result passes through DecodeClientText, which yields UTF-8 with
 * control bytes blanked. The helpers after it read other client input the same cautious way: blank
 * trimming, character counting, bounded decimal parsing and cookie lookup. Every parser here
 * signals bad input with an empty optional instead of a partial result.
 */
#include "Form.h"

#include "text/Gbk.h"

namespace zuzu::server {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Any byte that is not a hex digit gives -1, which PercentDecode treats as a malformed escape.
    return -1;
}

std::optional<std::string> PercentDecode(std::string_view s, bool plusIsBlank) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // A "%" needs two characters after it: "%4" or a lone "%" at the end fails the whole
            // decode.
            if (i + 2 >= s.size()) {
                return std::nullopt;
            }
            int hi = HexValue(s[i + 1]);
            int lo = HexValue(s[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            // Any byte value can come out of an escape, including control bytes; DecodeClientText
            // blanks those afterwards.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::optional<std::string> Form::Get(std::string_view key) const {
    // A linear scan, so with duplicate keys the first one sent wins.
    for (const auto& [k, v] : fields_) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

std::optional<Form> Form::Parse(std::string_view encoded, bool plusIsBlank) {
    Form form;
    while (!encoded.empty()) {
        auto amp = encoded.find('&');
        std::string_view piece = encoded.substr(0, amp);
        encoded = amp == std::string_view::npos ? std::string_view() : encoded.substr(amp + 1);
        // Empty pieces, from "&&" or a trailing "&", are skipped and do not count toward the field
        // limit.
        if (piece.empty()) {
            continue;
        }
        // The limit is checked before a field is added, so the 33rd non-empty piece makes the
        // whole parse fail.
        if (form.fields_.size() == kMaxFormFields) {
            return std::nullopt;
        }
        auto eq = piece.find('=');
        // Key and value are split before decoding, so an escaped "&" or "=" stays data. A piece
        // with no "=" such as "flag" gives the key "flag" with an empty value.
        auto key = PercentDecode(piece.substr(0, eq), plusIsBlank);
        auto value = PercentDecode(
            eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1), plusIsBlank);
        if (!key || !value) {
            return std::nullopt;
        }
        form.fields_.emplace_back(DecodeClientText(*key), DecodeClientText(*value));
    }
    return form;
}

std::string DecodeClientText(std::string_view bytes) {
    std::string text = text::IsValidUtf8(bytes) ? std::string(bytes) : text::GbkToUtf8(bytes);
    // Only bytes below 0x20 and 0x7F change; bytes of 0x80 and up are untouched, so multi-byte
    // UTF-8 characters survive intact.
    for (char& c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = ' ';
        }
    }
    return text;
}

std::string Trim(std::string_view text) {
    // Only the blank is trimmed: tabs and newlines have already become blanks in DecodeClientText.
    auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::size_t CharCount(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) {
        // Counts every byte that is not a continuation byte (10xxxxxx), so "你好", which is 6 bytes,
        // counts as 2.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::optional<std::int32_t> ParseWhole(std::string_view text) {
    // At most 10 digits keeps the running value below 10^10, so the 64-bit accumulator cannot
    // overflow. There is no sign, so negatives fail, while "007" gives 7.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    // "2147483648" has ten digits but exceeds the 32-bit range, so it is refused here.
    if (value > 2147483647) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        auto semi = header.find(';');
        std::string_view piece = header.substr(0, semi);
        header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
        auto start = piece.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            continue;
        }
        piece.remove_prefix(start);
        auto eq = piece.find('=');
        // Names are matched exactly and case-sensitively. Pieces without "=" are skipped, and the
        // first matching cookie is returned; "a=" yields an empty value.
        if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
            auto value = piece.substr(eq + 1);
            while (!value.empty() && value.back() == ' ') {
                value.remove_suffix(1);
            }
            return std::string(value);
        }
    }
    return std::nullopt;
}

} // namespace zuzu::server
