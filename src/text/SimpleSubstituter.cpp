#include "text/SimpleSubstituter.h"

#include "text/Gbk.h"
#include "text/NoCase.h"

namespace zuzu::text {
namespace {

// Every input runs through all pairs, and most pairs do not occur in it, so
// a pass starts from the text's upper-cased copy and the set of bytes in it:
// a pair whose find holds a byte the text lacks is passed over at once, and
// the others are searched for with a plain byte search. Comparing the
// upper-cased copies byte for byte at a character start is the same as
// comparing without regard to case: folding keeps bytes of 0x80 and above as
// they are, so the two sides agree on which bytes are trail bytes for as
// long as they agree at all.
struct Scanned {
    std::string Upper;
    std::array<std::uint64_t, 4> Bytes{};

    void Rescan(std::string_view text) {
        // In place, as UpperCase does it, so the copy's buffer is reused.
        Upper.assign(text);
        Bytes = {};
        bool trail = false;
        for (char& c : Upper) {
            auto b = static_cast<unsigned char>(c);
            if (!trail && b >= 'a' && b <= 'z') {
                b = static_cast<unsigned char>(b - 'a' + 'A');
                c = static_cast<char>(b);
            }
            trail = !trail && IsLeadByte(b);
            Bytes[b >> 6] |= std::uint64_t{1} << (b & 63);
        }
    }

    bool MayHold(const std::array<std::uint64_t, 4>& find) const {
        return ((find[0] & ~Bytes[0]) | (find[1] & ~Bytes[1]) | (find[2] & ~Bytes[2]) |
                (find[3] & ~Bytes[3])) == 0;
    }
};

// Walks character starts forward, once per pass, only as far as the
// candidates that the byte search turns up.
class Boundaries {
public:
    explicit Boundaries(std::string_view text) : text_(text) {}

    // Candidates must come in increasing order.
    bool IsStart(std::size_t pos) {
        while (next_ < pos) {
            next_ += IsLeadByte(static_cast<unsigned char>(text_[next_])) ? 2u : 1u;
        }
        return next_ == pos;
    }

private:
    std::string_view text_;
    std::size_t next_ = 0;
};

// The next occurrence at or after `from` that begins at a character start.
std::size_t FindAt(std::string_view upper, std::string_view find, std::size_t from,
                   Boundaries& starts) {
    for (std::size_t at = upper.find(find, from); at != std::string_view::npos;
         at = upper.find(find, at + 1)) {
        if (starts.IsStart(at)) {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

void TSimpleSubstituter::AddSubstitution(std::string find, std::string replacement) {
    Pair pair;
    pair.UpperFind = UpperCase(find);
    for (const char c : pair.UpperFind) {
        const auto b = static_cast<unsigned char>(c);
        pair.Bytes[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    pair.Find = std::move(find);
    pair.Replacement = std::move(replacement);
    pairs_.push_back(std::move(pair));
}

std::string TSimpleSubstituter::Substitute(std::string_view text) const {
    std::string current(text);
    // Scratch kept by each thread, so a reply's substitution allocates only
    // its result once the buffers have grown.
    thread_local std::string next;
    thread_local Scanned scanned;
    scanned.Rescan(current);
    for (const Pair& pair : pairs_) {
        const std::string_view find = pair.UpperFind;
        if (find.empty() || find.size() > current.size() || !scanned.MayHold(pair.Bytes)) {
            continue;
        }
        Boundaries starts(current);
        std::size_t at = FindAt(scanned.Upper, find, 0, starts);
        if (at == std::string_view::npos) {
            continue;
        }
        next.clear();
        std::size_t from = 0;
        while (at != std::string_view::npos) {
            next.append(current, from, at - from);
            next += pair.Replacement;
            from = at + find.size();
            at = FindAt(scanned.Upper, find, from, starts);
        }
        next.append(current, from, std::string::npos);
        current.swap(next);
        scanned.Rescan(current);
    }
    return current;
}

} // namespace zuzu::text
