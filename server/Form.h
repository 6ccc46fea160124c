#pragma once
// Reading what a client sends: query strings and form bodies, whole numbers,
// the owner cookie. Nothing here trusts its input.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuzu::server {

// Bounds on what one request may carry.
inline constexpr std::size_t kMaxFieldChars = 256;
inline constexpr std::size_t kMaxRequestBytes = 16 * 1024;
inline constexpr std::size_t kMaxFormFields = 32;

// Decoded fields in the order sent. Values are UTF-8: bytes that are not
// valid UTF-8 are read as GBK (older clients send it), and control
// characters become blanks, so no value can break a page, a database text
// or the knowledge file.
class Form {
public:
    // The first value sent under the key, if any.
    std::optional<std::string> Get(std::string_view key) const;
    bool Has(std::string_view key) const { return Get(key).has_value(); }
    bool Empty() const { return fields_.empty(); }
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

    // Parses "a=1&b=2". In a query a "+" is itself (the pet writes its
    // text into the address unescaped); in a form body it is a blank.
    // Fails on a malformed escape or too many fields.
    static std::optional<Form> Parse(std::string_view encoded, bool plusIsBlank);

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

// The bytes read as UTF-8 if they are that, else as GBK; control characters
// become blanks.
std::string DecodeClientText(std::string_view bytes);

// Leading and trailing blanks removed.
std::string Trim(std::string_view text);

// Characters (code points) in UTF-8 text.
std::size_t CharCount(std::string_view utf8);

// A whole number from 0 to 2^31-1 written in decimal digits only.
std::optional<std::int32_t> ParseWhole(std::string_view text);

// The value of one cookie in a Cookie header.
std::optional<std::string> CookieValue(std::string_view header, std::string_view name);

} // namespace zuzu::server
