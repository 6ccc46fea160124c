/*
 * Keeps find strings and replacements in two parallel vectors filled by AddSubstitution.
 * Substitute applies each pair in turn, building the result in a second buffer and swapping it in.
 */
#include "core/text/SimpleSubstituter.h"

#include "core/text/NoCase.h"

namespace zuzu::text {

void TSimpleSubstituter::AddSubstitution(std::string find, std::string replacement) {
    finds_.push_back(std::move(find));
    replacements_.push_back(std::move(replacement));
}

std::string TSimpleSubstituter::Substitute(std::string_view text) const {
    std::string current(text);
    std::string next;
    for (std::size_t k = 0; k < finds_.size(); ++k) {
        const std::string& find = finds_[k];
        // An empty find would match at every position, so it is skipped.
        if (find.empty()) {
            continue;
        }
        std::size_t at = FindNoCase(current, find);
        if (at == std::string::npos) {
            continue;
        }
        next.clear();
        std::size_t from = 0;
        while (at != std::string::npos) {
            next.append(current, from, at - from);
            next += replacements_[k];
            from = at + find.size();
            // The search resumes in current, past the match, never in next, so an inserted
            // replacement is not matched again: "a"→"aa" on "aA" gives "aaaa".
            at = FindNoCase(current, find, from);
        }
        next.append(current, from, std::string::npos);
        current.swap(next);
    }
    return current;
}

} // namespace zuzu::text
