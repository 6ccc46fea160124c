/*
 * Keeps the tag-name-to-handler pairs in two vectors that hold the same names sorted two ways:
 * without regard to case, and by bytes. GetElement tries a byte-exact binary search first, falls
 * back to a case-blind one, and then falls back to the default handler.
 */
#include "core/aiml/ElementFactory.h"

#include "text/NoCase.h"

#include <algorithm>
#include <stdexcept>

namespace zuzu::aiml {
namespace {

using Entry = std::pair<std::string, TTemplateElement*>;

bool EntryBefore(const Entry& entry, std::string_view name) {
    return text::CompareNoCase(entry.first, name) < 0;
}

} // namespace

void TElementFactory::RegisterElement(std::string_view name, TTemplateElement& handler) {
    // The duplicate test is case-blind, so registering 'SRAI' after 'srai' adds to neither vector,
    // and the two vectors stay in step.
    const auto at = std::lower_bound(elements_.begin(), elements_.end(), name, EntryBefore);
    if (at != elements_.end() && text::CompareNoCase(at->first, name) == 0) {
        return;
    }
    elements_.insert(at, Entry(std::string(name), &handler));
    const auto exact =
        std::lower_bound(exact_.begin(), exact_.end(), name,
                         [](const Entry& e, std::string_view n) { return e.first < n; });
    exact_.insert(exact, Entry(std::string(name), &handler));
}

void TElementFactory::SetDefaultElement(TTemplateElement& handler) {
    default_ = &handler;
}

TTemplateElement& TElementFactory::GetElement(std::string_view name) const {
    // Templates mostly write a name as it was registered; names are unique
    // without regard to case, so such a name can only be found as itself.
    const auto exact =
        std::lower_bound(exact_.begin(), exact_.end(), name,
                         [](const Entry& e, std::string_view n) { return e.first < n; });
    if (exact != exact_.end() && exact->first == name) {
        return *exact->second;
    }
    // For example, 'Srai' misses the exact search and is found here under 'srai'.
    const auto at = std::lower_bound(elements_.begin(), elements_.end(), name, EntryBefore);
    if (at != elements_.end() && text::CompareNoCase(at->first, name) == 0) {
        return *at->second;
    }
    if (default_ == nullptr) {
        throw std::logic_error("TElementFactory: no default element");
    }
    return *default_;
}

std::vector<std::string> TElementFactory::Names() const {
    std::vector<std::string> names;
    names.reserve(elements_.size());
    for (const auto& entry : elements_) {
        names.push_back(entry.first);
    }
    return names;
}

} // namespace zuzu::aiml
