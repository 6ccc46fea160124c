#pragma once
// An ordered list of find-and-replace pairs applied to a text, finding
// without regard to case.

#include <array>
#include <cstdint>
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

    std::size_t Count() const { return pairs_.size(); }

private:
    // The set of byte values a text holds, one bit per value.
    using ByteSet = std::array<std::uint64_t, 4>;

    struct Pair {
        std::string Find;
        std::string Replacement;
        std::string UpperFind; // as UpperCase gives it: trail bytes stay as they are
        ByteSet Bytes{};       // of UpperFind
    };

    std::vector<Pair> pairs_;
};

} // namespace zuzu::text
