/*
 * Holds one match's wildcard captures in three per-section lists and the matched template. The
 * template is either an owned string or a view into the matcher, copied into the owned string the
 * first time Template asks for it.
 */
#include "core/engine/Match.h"

#include <stdexcept>

namespace zuzu::engine {

// The only check of the section; AddStar, StarCount and StarView all pass through it.
const std::vector<std::string>& TMatch::List(int section) const {
    if (section < 0 || section > 2) {
        throw std::out_of_range("TMatch: section " + std::to_string(section));
    }
    return stars_[static_cast<std::size_t>(section)];
}

void TMatch::AddStar(int section, std::string text) {
    List(section); // validates the section
    stars_[static_cast<std::size_t>(section)].push_back(std::move(text));
}

int TMatch::StarCount(int section) const {
    return static_cast<int>(List(section).size());
}

std::string TMatch::GetStar(int section, int index) const {
    return std::string(StarView(section, index));
}

// Captures are stored deepest first, so index 1 reads from the list's end: for ["c","b","a"],
// index 1 gives list[2], "a".
std::string_view TMatch::StarView(int section, int index) const {
    const std::vector<std::string>& list = List(section);
    if (index < 1) {
        throw std::out_of_range("TMatch: star index " + std::to_string(index));
    }
    if (static_cast<std::size_t>(index) > list.size()) {
        return std::string_view("", 0); // empty, yet with an address to copy from
    }
    return list[list.size() - static_cast<std::size_t>(index)];
}

// Runs in a const method through the mutable members; after the copy, TemplateView returns the
// owned text too.
const std::string& TMatch::Template() const {
    if (!owned_) {
        text_.assign(view_);
        owned_ = true;
    }
    return text_;
}

// Number 0 and a null source mark a template set by hand.
void TMatch::SetTemplate(std::string templ) {
    text_ = std::move(templ);
    owned_ = true;
    view_ = {};
    number_ = 0;
    source_ = nullptr;
}

void TMatch::SetMatchedTemplate(std::string_view templ, std::uint32_t number, const void* matcher) {
    view_ = templ;
    text_.clear();
    owned_ = false;
    number_ = number;
    source_ = matcher;
}

} // namespace zuzu::engine
