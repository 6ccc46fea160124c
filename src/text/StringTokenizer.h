#pragma once
// Splits a text into words or sentences at single-byte delimiter characters.
// A byte that belongs to a double-byte GBK character is never a delimiter,
// so the halves of a Chinese character are never split off.

#include <string>
#include <string_view>
#include <vector>

namespace zuzu::text {

class TStringTokenizer {
public:
    explicit TStringTokenizer(std::string delimiters = {});

    // Fills Tokens with the non-empty runs between delimiter positions. With
    // no delimiters the tokenizer splits on spaces, and keeps doing so.
    void Tokenize(std::string_view text);

    const std::vector<std::string>& Tokens() const { return tokens_; }
    int Count() const { return static_cast<int>(tokens_.size()); }
    const std::string& Delimiters() const { return delimiters_; }
    const std::string& Text() const { return text_; }

    // The same split without a tokenizer and without copying: calls
    // onToken(std::string_view) for each token; returning false stops early.
    template <typename F>
    static void Split(std::string_view text, std::string_view delimiters, F&& onToken);

private:
    std::vector<std::string> tokens_;
    std::string delimiters_;
    std::string text_;
};

// A GBK lead byte in the sense of the tokenizer (0x81 to 0xFE); 0x80 stands alone.
inline bool IsGbkLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

template <typename F>
void TStringTokenizer::Split(std::string_view text, std::string_view delimiters, F&& onToken) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    // One delimiter (the word splitter's space) is by far the common case.
    const bool single = delimiters.size() == 1;
    const char only = single ? delimiters[0] : '\0';
    auto isDelimiter = [&](std::size_t pos, bool trail) {
        const char c = text[pos];
        if (trail || IsGbkLeadByte(static_cast<unsigned char>(c))) {
            return false;
        }
        return single ? c == only : delimiters.find(c) != std::string_view::npos;
    };
    bool trail = false; // whether text[i] is the second byte of a double-byte character
    while (i < n) {
        while (i < n && isDelimiter(i, trail)) {
            ++i; // a delimiter is never a lead byte, so trail stays false
        }
        if (i >= n) {
            return;
        }
        const std::size_t start = i;
        while (i < n && !isDelimiter(i, trail)) {
            trail = !trail && IsGbkLeadByte(static_cast<unsigned char>(text[i]));
            ++i;
        }
        if (!onToken(text.substr(start, i - start))) {
            return;
        }
    }
}

} // namespace zuzu::text
