#pragma once
// The result of one match: the texts each wildcard captured, per section
// (0 input, 1 that, 2 topic), and the matched category's template (empty when
// nothing matched). Owned by whoever asked for the match.

#include <array>
#include <string>
#include <vector>

namespace zuzu::engine {

class TMatch {
public:
    // Captures arrive deepest wildcard first, so each list is in right-to-left
    // order of the pattern; GetStar turns that round.
    void AddStar(int section, std::string text);
    int StarCount(int section) const;
    // The index-th wildcard (1 = leftmost) of the section; the empty text above
    // StarCount. An index below 1 or a section outside 0..2 throws
    // std::out_of_range.
    std::string GetStar(int section, int index) const;

    const std::string& Template() const { return template_; }
    void SetTemplate(std::string templ) { template_ = std::move(templ); }

private:
    const std::vector<std::string>& List(int section) const;

    std::array<std::vector<std::string>, 3> stars_;
    std::string template_;
};

} // namespace zuzu::engine
