/*
 * Copies the text and stores each token that Split reports as an owned string.
 */
#include "text/StringTokenizer.h"

namespace zuzu::text {

TStringTokenizer::TStringTokenizer(std::string delimiters) : delimiters_(std::move(delimiters)) {}

void TStringTokenizer::Tokenize(std::string_view text) {
    text_.assign(text);
    // Split treats an empty delimiter set as a single token.
    if (delimiters_.empty()) {
        delimiters_ = " ";
    }
    tokens_.clear();
    Split(text_, delimiters_, [this](std::string_view token) {
        tokens_.emplace_back(token);
        return true;
    });
}

} // namespace zuzu::text
