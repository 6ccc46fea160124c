#pragma once
// An ordered list of find-and-replace pairs applied to a text, finding
// without regard to case.

#include <string>
#include <string_view>
#include <vector>

namespace zuzu::text {

class TSimpleSubstituter {
public:
    void AddSubstitution(std::string find, std::string replacement);

    // Applies every pair in the order added, each to the result of the one
    // before. Occurrences are found left to right without regard to case; the
    // replacement goes in unchanged and is not scanned again by its own pair.
    std::string Substitute(std::string_view text) const;

    std::size_t Count() const { return finds_.size(); }

private:
    std::vector<std::string> finds_;
    std::vector<std::string> replacements_;
};

} // namespace zuzu::text
