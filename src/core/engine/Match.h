#pragma once
// The result of one match: the texts each wildcard captured, per section
// (0 input, 1 that, 2 topic), and the matched category's template (empty when
// nothing matched). Owned by whoever asked for the match.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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
    // The same text without a copy, valid while the match lives unchanged.
    std::string_view StarView(int section, int index) const;

    // The template as its own string (copied out of the matcher when first
    // asked for).
    const std::string& Template() const;
    // The same text without a copy. A matched template lies in its matcher,
    // which must outlive the view.
    std::string_view TemplateView() const { return owned_ ? std::string_view(text_) : view_; }
    void SetTemplate(std::string templ);

    // Set by the matcher: the template's number there (never 0) and the
    // matcher itself, so a template evaluated often can be prepared once per
    // matcher. A template set by hand has number 0.
    void SetMatchedTemplate(std::string_view templ, std::uint32_t number, const void* matcher);
    std::uint32_t TemplateNumber() const { return number_; }
    const void* TemplateSource() const { return source_; }

private:
    const std::vector<std::string>& List(int section) const;

    std::array<std::vector<std::string>, 3> stars_;
    std::string_view view_;
    mutable std::string text_;
    mutable bool owned_ = true;
    std::uint32_t number_ = 0;
    const void* source_ = nullptr;
};

} // namespace zuzu::engine
