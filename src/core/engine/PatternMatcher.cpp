#include "core/engine/PatternMatcher.h"

#include "core/engine/Memory.h"
#include "text/Gbk.h"
#include "text/Limits.h"
#include "text/NoCase.h"
#include "text/SimpleSubstituter.h"
#include "text/StringTokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace zuzu::engine {

std::atomic<std::uint64_t> TPatternMatcher::nodeCount_{0};

namespace {

// Words with fixed numbers: the three section markers carry their section's
// number, and the wildcards sort first within every section.
constexpr std::uint32_t kMarkerInput = 0;
constexpr std::uint32_t kMarkerThat = 1;
constexpr std::uint32_t kMarkerTopic = 2;
constexpr std::uint32_t kUnderscore = 3;
constexpr std::uint32_t kStar = 4;
constexpr std::uint32_t kNoWord = UINT32_MAX;
constexpr std::uint32_t kNoNode = UINT32_MAX;
constexpr unsigned kSectionShift = 30;
constexpr std::uint32_t kMaxWords = (1u << kSectionShift) - 1;
// No section 3 exists, so no child ever has this key: it marks a free slot
// of a wide node's table.
constexpr std::uint32_t kFreeKey = UINT32_MAX;

// TPatternNode::Flags. A wildcard child always lies in its parent's own
// section (a section changes only at a marker word, and a marker is no
// wildcard), so one bit each says whether it exists; children of a later
// section are marker words only.
constexpr std::uint8_t kHasUnderscore = 1;
constexpr std::uint8_t kHasStar = 2;
constexpr std::uint8_t kSectionHasChildren = 4; // shifted left by the section
constexpr std::uint8_t kWide = 32;              // the block is a hash table
// A node whose only child was created right after it keeps no block:
// FirstChild holds the child's key and the child is the next node. Most
// nodes are such links of a chain (the tail of every new path).
constexpr std::uint8_t kInline = 64;
// Nearly every category takes any that and any topic: its path ends in the
// same four words, which would be four nodes of their own for each pattern
// (two thirds of a large graph). Instead the pattern's node is marked and
// holds the category's template itself; the search treats the mark as those
// four nodes. A marked node has no that-marker child of its own (the mark is
// turned back into nodes before one is added), so the four are all there is
// under it for a that section.
constexpr std::uint8_t kAnyTail = 128;
constexpr std::array<std::uint32_t, 4> kAnyTailIds = {kMarkerThat, kStar, kMarkerTopic, kStar};
// Up to this many children a node keeps a sorted block (a few cache lines
// to bisect); beyond it a table reached in one probe or two.
constexpr std::uint32_t kWideFrom = 16;

constexpr std::uint32_t ChildKey(unsigned section, std::uint32_t word) {
    return (static_cast<std::uint32_t>(section) << kSectionShift) | word;
}

struct ChildEntry {
    std::uint32_t key;
    std::uint32_t node;
};

// Slots of a wide node's table: a power of two at most two-thirds full.
constexpr std::uint32_t WideCapacity(std::uint32_t count) {
    return std::bit_ceil((count * 3 + 1) / 2);
}

inline std::uint32_t WideSlot(std::uint32_t key, std::uint32_t capacity) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >>
                                      32) &
           (capacity - 1);
}

constexpr std::array<unsigned char, 256> MakeUpper() {
    std::array<unsigned char, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        t[c] = static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
    }
    return t;
}
constexpr std::array<unsigned char, 256> kUpper = MakeUpper();

// Upper-cases the ASCII letters of eight ASCII bytes at once.
inline std::uint64_t UpperAscii8(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t fromA = x + ones * (0x80 - 'a');       // high bit: byte >= 'a'
    const std::uint64_t pastZ = x + ones * (0x80 - ('z' + 1)); // high bit: byte > 'z'
    return x ^ (((fromA & ~pastZ) & (ones * 0x80)) >> 2);
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Word scanning reads eight bytes at a time, so every text it reads lies in
// a buffer with at least kPad readable bytes after its end.
constexpr std::size_t kPad = 8;
static_assert(std::endian::native == std::endian::little, "byte order of the eight-byte reads");

// The text's bytes from p on, the first n of them (up to eight), zero after.
inline std::uint64_t Load8(const char* p, std::size_t n) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return n >= 8 ? x : x & ((std::uint64_t{1} << (8 * n)) - 1);
}

// Copies the text into the buffer with kPad zero bytes after it.
inline std::string_view Padded(std::string_view text, std::vector<char>& buffer) {
    buffer.resize(text.size() + kPad);
    if (!text.empty()) { // an empty view may hold no address to copy from
        std::memcpy(buffer.data(), text.data(), text.size());
    }
    std::memset(buffer.data() + text.size(), 0, kPad);
    return {buffer.data(), text.size()};
}

// Memory is taken from the system this much at a time while the graph
// grows. The first write to each fresh page costs a fault, which is dear in
// a virtual machine; asking for a run of pages at once takes them in one
// call, at the price of holding at most this much ahead of use.
constexpr std::size_t kPopulateBytes = 128u * 1024u;

// Makes the whole pages of [begin, end) resident and writable in one call.
// Only a hint: where the system does not offer it, the pages fault in one by
// one as before.
inline void PopulateAhead(const void* begin, const void* end) {
#ifdef MADV_POPULATE_WRITE
    static const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (from < to) {
        (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
#else
    (void)begin;
    (void)end;
#endif
}

// Folds the take (up to eight) bytes of x; trail says whether the first of
// them is the second byte of a double-byte character.
inline std::uint64_t FoldChunk(std::uint64_t x, std::size_t take, bool& trail) {
    if ((x & kHighBits) == 0 && !trail) {
        return UpperAscii8(x);
    }
    std::array<unsigned char, 8> b;
    std::memcpy(b.data(), &x, 8);
    for (std::size_t j = 0; j < take; ++j) {
        const unsigned char c = b[j];
        if (c < 0x80) {
            b[j] = trail ? c : kUpper[c];
            trail = false;
        } else {
            trail = !trail && text::IsLeadByte(c);
        }
    }
    std::memcpy(&x, b.data(), 8);
    return x;
}

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t x) {
    h = (h ^ x) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

// A word with its ASCII letters upper-cased, except the second bytes of
// double-byte characters (as EqualsNoCase has it): two words are equal
// without regard to case exactly when their folded forms are equal byte for
// byte. Head is the first eight folded bytes; the whole folded text is only
// written out (into the buffer) for a longer word.
struct FoldedWord {
    std::uint64_t head;
    std::uint32_t hash;
    std::string_view text; // words over eight bytes only
};

inline FoldedWord Fold(std::string_view w, std::vector<char>& buffer) {
    const std::size_t n = w.size();
    bool trail = false;
    const std::uint64_t head = FoldChunk(Load8(w.data(), n), std::min<std::size_t>(n, 8), trail);
    std::uint64_t h = Mix(n * 0x9E3779B97F4A7C15ull, head);
    if (n <= 8) {
        return {head, static_cast<std::uint32_t>(h ^ (h >> 32)), {}};
    }
    if (buffer.size() < n + 8) {
        buffer.resize(std::bit_ceil(n + 8)); // room for the last whole chunk
    }
    char* out = buffer.data();
    std::memcpy(out, &head, 8);
    for (std::size_t i = 8; i < n; i += 8) {
        const std::size_t take = std::min<std::size_t>(8, n - i);
        const std::uint64_t x = FoldChunk(Load8(w.data() + i, take), take, trail);
        std::memcpy(out + i, &x, 8);
        h = Mix(h, x);
    }
    return {head, static_cast<std::uint32_t>(h ^ (h >> 32)), std::string_view(out, n)};
}

// Splits at spaces exactly as TStringTokenizer::Split does with the space as
// its only delimiter (a byte inside a double-byte character never splits),
// starting at a word boundary; onWord(begin, end) returns false to stop. The
// text is padded (kPad).
template <typename F>
void SplitWords(std::string_view text, std::size_t from, F&& onWord) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::size_t n = text.size();
    const char* s = text.data();
    std::size_t i = from;
    while (i < n) {
        while (i < n && s[i] == ' ') {
            ++i;
        }
        if (i >= n) {
            return;
        }
        const std::size_t start = i;
        for (;;) {
            // Up to the first space or non-ASCII byte, eight bytes at a time;
            // no double-byte character can be open inside a run of ASCII.
            for (;;) {
                std::uint64_t x;
                std::memcpy(&x, s + i, 8);
                const std::uint64_t spaces = x ^ (ones * ' ');
                const std::uint64_t stop =
                    ((spaces - ones) & ~spaces & kHighBits) | (x & kHighBits);
                if (stop != 0) {
                    i += static_cast<std::size_t>(std::countr_zero(stop)) / 8;
                    break;
                }
                i += 8;
                if (i >= n) {
                    break;
                }
            }
            if (i >= n) {
                i = n; // the padding holds no stop, so the word runs to the end
                break;
            }
            if (s[i] == ' ') {
                break;
            }
            // A lead byte takes the byte after it, whatever it is.
            i += (text::IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < n) ? 2u : 1u;
        }
        if (!onWord(start, i)) {
            return;
        }
    }
}

// Every distinct word (without regard to case) once, numbered in order of
// first appearance. A slot holds a word's first eight folded bytes, so most
// words are found without a second memory access; only longer words keep
// their folded text. Words passed in lie in padded buffers (kPad).
class WordTable {
public:
    WordTable() {
        std::vector<char> padded;
        for (std::string_view w : {"<INPUT>", "<THAT>", "<TOPIC>", "_", "*"}) {
            Intern(Padded(w, padded));
        }
    }

    std::uint32_t Find(std::string_view w) {
        if (const std::uint32_t fixed = Fixed(w); fixed != kNoWord) {
            return fixed;
        }
        const FoldedWord f = Fold(w, buffer_);
        const Slot probe = MakeSlot(f, w.size());
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Home(probe.hash) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.id == 0) {
                return kNoWord;
            }
            if (Same(s, probe, f.text)) {
                return s.id - 1;
            }
        }
    }

    // The words every path holds are known without hashing.
    static std::uint32_t Fixed(std::string_view w) {
        if (w.size() == 1) {
            return w[0] == '*' ? kStar : (w[0] == '_' ? kUnderscore : kNoWord);
        }
        if ((w.size() != 6 && w.size() != 7) || w[0] != '<') {
            return kNoWord;
        }
        std::uint64_t x = Load8(w.data(), w.size());
        if ((x & kHighBits) != 0) {
            return kNoWord;
        }
        x = UpperAscii8(x);
        char u[8];
        std::memcpy(u, &x, 8);
        if (w.size() == 6) {
            return std::memcmp(u, "<THAT>", 6) == 0 ? kMarkerThat : kNoWord;
        }
        return std::memcmp(u, "<TOPIC>", 7) == 0   ? kMarkerTopic
               : std::memcmp(u, "<INPUT>", 7) == 0 ? kMarkerInput
                                                   : kNoWord;
    }

    std::uint32_t Intern(std::string_view w) {
        if (const std::uint32_t fixed = Fixed(w); fixed != kNoWord && count_ > kStar) {
            return fixed;
        }
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        const FoldedWord f = Fold(w, buffer_);
        Slot probe = MakeSlot(f, w.size());
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = Home(probe.hash) & mask;
        for (;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.id == 0) {
                break;
            }
            if (Same(s, probe, f.text)) {
                return s.id - 1;
            }
        }
        const auto id = static_cast<std::uint32_t>(count_++);
        if (w.size() > 8) {
            longWords_.push_back({id, static_cast<std::uint32_t>(chars_.size()),
                                  static_cast<std::uint32_t>(w.size())});
            chars_.insert(chars_.end(), f.text.begin(), f.text.end());
        }
        probe.id = id + 1;
        slots_[i] = probe;
        return id;
    }

    // Room for this many words in all, so the table is not rebuilt as it
    // fills.
    void Reserve(std::size_t count) {
        count = std::min<std::size_t>(count, kMaxWords);
        if ((count + 1) * 2 > slots_.size()) {
            Rebuild(std::bit_ceil((count + 1) * 2));
        }
    }

    std::size_t Count() const { return count_; }
    std::size_t Bytes() const {
        return chars_.capacity() + longWords_.capacity() * sizeof(LongWord) +
               slots_.capacity() * sizeof(Slot) + buffer_.capacity();
    }

private:
    struct Slot {
        std::uint32_t id;     // id + 1; 0 is free
        std::uint32_t hash;   // the low byte holds the length, up to 255
        std::uint64_t head{}; // the first eight folded bytes, zero after the word
    };
    struct LongWord {
        std::uint32_t id;
        std::uint32_t offset;
        std::uint32_t length;
    };

    static Slot MakeSlot(const FoldedWord& f, std::size_t length) {
        return Slot{
            0, (f.hash & ~0xFFu) | static_cast<std::uint32_t>(std::min<std::size_t>(length, 255)),
            f.head};
    }

    // The slot to start from: the length byte is the worst part to start with.
    static std::size_t Home(std::uint32_t hash) { return std::rotr(hash, 8); }

    // Slots built from the same length and bytes; words longer than the head
    // are compared in full.
    bool Same(const Slot& s, const Slot& probe, std::string_view folded) const {
        if (s.hash != probe.hash || s.head != probe.head) {
            return false;
        }
        return folded.empty() || LongText(s.id - 1) == folded;
    }

    // Long words are kept in order of their numbers, so bisection finds one.
    std::string_view LongText(std::uint32_t id) const {
        const auto it =
            std::lower_bound(longWords_.begin(), longWords_.end(), id,
                             [](const LongWord& l, std::uint32_t i) { return l.id < i; });
        if (it == longWords_.end() || it->id != id) {
            return {};
        }
        return {chars_.data() + it->offset, it->length};
    }

    void Grow() { Rebuild(std::max<std::size_t>(64, slots_.size() * 2)); }

    // The table with this many slots (a power of two), the words kept.
    void Rebuild(std::size_t size) {
        std::vector<Slot> slots;
        slots.reserve(size);
        // A large table is taken from the system in one call, not a page at
        // a time as it is cleared.
        PopulateAhead(slots.data(), slots.data() + size);
        slots.assign(size, Slot{0, 0});
        const std::size_t mask = slots.size() - 1;
        for (const Slot& s : slots_) {
            if (s.id != 0) {
                std::size_t i = Home(s.hash) & mask;
                while (slots[i].id != 0) {
                    i = (i + 1) & mask;
                }
                slots[i] = s;
            }
        }
        slots_.swap(slots);
    }

    std::size_t count_ = 0;
    std::vector<char> chars_;
    std::vector<LongWord> longWords_;
    std::vector<Slot> slots_ = std::vector<Slot>(64, Slot{0, 0});
    std::vector<char> buffer_; // scratch for folding
};

// Template texts, each stored once in large blocks that never move, so a
// view taken under the lock stays valid while later categories are added.
class TextArena {
public:
    std::string_view Store(std::string_view s) {
        if (s.size() > kBlock) {
            // an outsize text alone
            large_.push_back(std::make_unique_for_overwrite<char[]>(s.size()));
            bytes_ += s.size();
            std::memcpy(large_.back().get(), s.data(), s.size());
            return {large_.back().get(), s.size()};
        }
        if (blocks_.empty() || s.size() > kBlock - used_) {
            // Every block is filled, so its pages are all taken at once.
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            PopulateAhead(blocks_.back().get(), blocks_.back().get() + kBlock);
            bytes_ += kBlock;
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, s.data(), s.size());
        used_ += s.size();
        return {at, s.size()};
    }
    std::size_t Bytes() const { return bytes_; }

private:
    static constexpr std::size_t kBlock = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::unique_ptr<char[]>> large_;
    std::size_t used_ = 0;
    std::size_t bytes_ = 0;
};

// Per-search memory of wildcard children whose every take from some
// position on has failed. Whether a node completes the path depends only on
// the node and the position, so such takes are never tried again; cleared in
// constant time by bumping the generation.
class FailedFrom {
public:
    void Clear() {
        if (++generation_ == 0) {
            std::fill(slots_.begin(), slots_.end(), Slot{});
            generation_ = 1;
        }
        used_ = 0;
    }
    // The lowest position known to fail for every take of the wildcard node;
    // none (UINT32_MAX) when nothing is known.
    std::uint32_t Get(std::uint32_t node) const {
        if (used_ == 0) {
            return UINT32_MAX;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Mix(node) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.generation != generation_) {
                return UINT32_MAX;
            }
            if (s.node == node) {
                return s.from;
            }
        }
    }
    void Set(std::uint32_t node, std::uint32_t from) {
        if ((used_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Mix(node) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.generation != generation_) {
                s = {node, from, generation_};
                ++used_;
                return;
            }
            if (s.node == node) {
                s.from = std::min(s.from, from);
                return;
            }
        }
    }
    std::size_t Bytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    struct Slot {
        std::uint32_t node = 0;
        std::uint32_t from = 0;
        std::uint32_t generation = 0;
    };
    static std::size_t Mix(std::uint32_t x) { return (x * 2654435761u) >> 4; }
    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        const std::uint32_t gen = generation_;
        used_ = 0;
        for (const Slot& s : old) {
            if (s.generation == gen) {
                Set(s.node, s.from);
            }
        }
    }

    std::vector<Slot> slots_ = std::vector<Slot>(64);
    std::uint32_t generation_ = 1;
    std::size_t used_ = 0;
};

// A growing array of plain records: adding one is a compare and a store,
// with the growth (by doubling, through realloc) kept out of line.
template <typename T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    T& operator[](std::size_t i) { return data_.get()[i]; }
    const T& operator[](std::size_t i) const { return data_.get()[i]; }

    void push_back(const T& value) {
        if (size_ == ready_) [[unlikely]] {
            MakeRoom(1);
        }
        data_.get()[size_++] = value;
    }
    // Appends count records of value.
    void append(std::size_t count, const T& value) {
        if (count > ready_ - size_) {
            MakeRoom(count);
        }
        std::fill(data_.get() + size_, data_.get() + size_ + count, value);
        size_ += count;
    }
    // Room for this many records in all: a large block is mapped by the
    // system and its pages are only taken as records reach them, so a
    // generous estimate costs address space, not memory.
    // Knowledge comes one file at a time, each asking for a little more:
    // past the first request the block at least doubles, so the records are
    // moved a few times in a load rather than once per file.
    void reserve(std::size_t count) {
        if (count > capacity_) {
            Grow(capacity_ == 0 ? count : std::max(count, capacity_ * 2));
            ready_ = std::min(ready_, size_); // the block may have moved: populate anew
        }
    }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };

    // Room for count more records: the block grown when full, and the pages
    // ahead of the last record taken a run at a time (see PopulateAhead).
    [[gnu::noinline]] void MakeRoom(std::size_t count) {
        if (count > capacity_ - size_) {
            Grow(std::max(capacity_ * 2, size_ + count));
        }
        const std::size_t want = size_ + std::max(count, kPopulateBytes / sizeof(T));
        const std::size_t to = std::min(capacity_, want);
        PopulateAhead(data_.get() + size_, data_.get() + to);
        ready_ = to;
    }

    // Growth goes through realloc, which moves a large block by remapping
    // its pages rather than copying them beside the old ones.
    void Grow(std::size_t wanted) {
        const std::size_t grown = std::max<std::size_t>(wanted, 1024);
        if (grown > SIZE_MAX / sizeof(T)) {
            throw std::bad_alloc();
        }
        void* p = std::realloc(data_.get(), grown * sizeof(T));
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        (void)data_.release(); // realloc has taken the old block over
        data_.reset(static_cast<T*>(p));
        capacity_ = grown;
    }

    std::unique_ptr<T, Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t ready_ = 0; // records that fit before MakeRoom is needed
};

enum class Stage : std::uint8_t { Underscore, Literal, LiteralTried, Star, Exhausted, AnyTail };

constexpr std::uint32_t kNotLooked = UINT32_MAX - 1;

// One level of the search: node N at word position p, and where in the
// order underscore, literal, star it stands.
struct Frame {
    std::uint32_t node;
    std::uint32_t pos;
    std::uint32_t child;   // the wildcard child being tried, kNoNode before the stage starts
    std::uint32_t take;    // words the wildcard has taken so far
    std::uint32_t literal; // the child for w[p], kNotLooked until looked up
    std::uint8_t section;
    Stage stage;
};

} // namespace

struct TPatternMatcher::Graph {
    PodArray<TPatternNode> nodes;
    PodArray<ChildEntry> pool;
    std::array<std::vector<std::uint32_t>, 32> freeBlocks; // by log2 of the capacity
    WordTable words;
    TextArena templateText;
    PodArray<std::string_view> templates;
    std::uint64_t newNodes = 0; // created but not yet added to nodeCount_

    // The words of the last path added and the node each word led to.
    std::vector<std::uint32_t> lastIds;
    std::vector<std::uint32_t> lastNodes;
    std::vector<std::uint32_t> pathIdsToAdd;
    // The last path numbered (trimmed and padded), where each of its words
    // ends and its number; the buffer for the next path.
    std::vector<char> internLast;
    std::size_t internLastSize = 0;
    std::vector<char> internNext;
    std::vector<std::uint32_t> internEnds;
    std::vector<std::uint32_t> internIds;

    // Scratch of one search, kept to avoid allocating per match.
    std::vector<char> matchPath; // padded
    std::vector<std::string_view> pathWords;
    std::vector<std::uint32_t> pathIds;
    std::vector<Frame> frames;
    FailedFrom failed;

    static std::uint32_t Capacity(std::uint32_t count) {
        return count == 0 ? 0 : std::bit_ceil(count);
    }

    std::uint32_t FindChild(std::uint32_t node, std::uint32_t key) const {
        const TPatternNode& n = nodes[node];
        if ((n.Flags & kInline) != 0) {
            return n.FirstChild == key ? node + 1 : kNoNode;
        }
        const ChildEntry* first = pool.data() + n.FirstChild;
        if ((n.Flags & kWide) != 0) {
            const std::uint32_t mask = WideCapacity(n.ChildTotal) - 1;
            for (std::uint32_t i = WideSlot(key, mask + 1);; i = (i + 1) & mask) {
                if (first[i].key == key) {
                    return first[i].node;
                }
                if (first[i].key == kFreeKey) {
                    return kNoNode;
                }
            }
        }
        std::uint32_t count = n.ChildTotal;
        while (count > 0) {
            const std::uint32_t half = count / 2;
            if (first[half].key < key) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        const ChildEntry* last = pool.data() + n.FirstChild + n.ChildTotal;
        return (first != last && first->key == key) ? first->node : kNoNode;
    }

    // A wildcard child exists only in the node's own section; in a sorted
    // block only marker words can come before it.
    std::uint32_t FindWildcard(std::uint32_t node, unsigned section, std::uint32_t wildcard) const {
        const TPatternNode& n = nodes[node];
        const std::uint8_t flag = wildcard == kStar ? kHasStar : kHasUnderscore;
        if ((n.Flags & flag) == 0 || section != n.Section) {
            return kNoNode;
        }
        const std::uint32_t key = ChildKey(section, wildcard);
        if ((n.Flags & (kWide | kInline)) != 0) {
            return FindChild(node, key);
        }
        const ChildEntry* e = pool.data() + n.FirstChild;
        for (std::uint32_t i = 0; i < n.ChildTotal; ++i) {
            if (e[i].key == key) {
                return e[i].node;
            }
        }
        return kNoNode;
    }

    std::uint32_t AllocateBlock(std::uint32_t capacity) {
        auto& list = freeBlocks[static_cast<std::size_t>(std::countr_zero(capacity))];
        if (!list.empty()) {
            const std::uint32_t at = list.back();
            list.pop_back();
            return at;
        }
        const auto at = static_cast<std::uint32_t>(pool.size());
        if (capacity == 1) {
            pool.push_back(ChildEntry{});
        } else {
            pool.append(capacity, ChildEntry{});
        }
        return at;
    }

    static std::uint8_t FlagsFor(std::uint32_t key, std::uint8_t section, std::uint8_t own) {
        auto flags = static_cast<std::uint8_t>(kSectionHasChildren << section);
        if (section == own) {
            const std::uint32_t word = key & kMaxWords;
            flags |= word == kUnderscore ? kHasUnderscore : (word == kStar ? kHasStar : 0);
        }
        return flags;
    }

    void FreeBlock(std::uint32_t at, std::uint32_t capacity) {
        if (capacity != 0) {
            freeBlocks[static_cast<std::size_t>(std::countr_zero(capacity))].push_back(at);
        }
    }

    // A wide node's table of the given size holding the entries.
    std::uint32_t BuildTable(const ChildEntry* entries, std::uint32_t count,
                             std::uint32_t capacity) {
        const std::uint32_t at = AllocateBlock(capacity);
        ChildEntry* table = pool.data() + at;
        std::fill(table, table + capacity, ChildEntry{kFreeKey, 0});
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t i = WideSlot(entries[k].key, capacity);
            while (table[i].key != kFreeKey) {
                i = (i + 1) & (capacity - 1);
            }
            table[i] = entries[k];
        }
        return at;
    }

    std::uint32_t NewNode(std::uint8_t section) {
        const auto child = static_cast<std::uint32_t>(nodes.size());
        nodes.push_back(TPatternNode{0, 0, 0, section, 0});
        ++newNodes;
        return child;
    }

    // Adds the entry (its key absent) to a wide node's table.
    void AddWide(std::uint32_t node, ChildEntry entry) {
        const std::uint32_t count = nodes[node].ChildTotal;
        const std::uint32_t capacity = WideCapacity(count);
        const std::uint32_t grown = WideCapacity(count + 1);
        if (grown != capacity) {
            std::vector<ChildEntry> all;
            all.reserve(count + 1);
            const ChildEntry* old = pool.data() + nodes[node].FirstChild;
            for (std::uint32_t i = 0; i < capacity; ++i) {
                if (old[i].key != kFreeKey) {
                    all.push_back(old[i]);
                }
            }
            all.push_back(entry);
            const std::uint32_t from = nodes[node].FirstChild;
            nodes[node].FirstChild = BuildTable(all.data(), count + 1, grown);
            FreeBlock(from, capacity);
        } else {
            ChildEntry* table = pool.data() + nodes[node].FirstChild;
            std::uint32_t i = WideSlot(entry.key, capacity);
            while (table[i].key != kFreeKey) {
                i = (i + 1) & (capacity - 1);
            }
            table[i] = entry;
        }
        nodes[node].ChildTotal = count + 1;
    }

    // The child for the key, created (with the given section) if absent.
    std::uint32_t GetOrAddChild(std::uint32_t node, std::uint32_t key, std::uint8_t section) {
        if ((nodes[node].Flags & kInline) != 0) {
            TPatternNode& n = nodes[node];
            if (n.FirstChild == key) {
                return node + 1;
            }
            // A second child: the first one moves into a block.
            const std::uint32_t at = AllocateBlock(1);
            pool[at] = ChildEntry{nodes[node].FirstChild, node + 1};
            nodes[node].FirstChild = at;
            nodes[node].Flags &= static_cast<std::uint8_t>(~kInline);
        }
        const TPatternNode parent = nodes[node];
        const std::uint32_t count = parent.ChildTotal;
        if (count == 0) {
            // Past the first new word of a path every node is new: no search,
            // no block to move.
            const bool chain = node + 1 == nodes.size();
            const std::uint32_t child = NewNode(section);
            std::uint32_t first = key;
            if (!chain) {
                first = AllocateBlock(1);
                pool[first] = ChildEntry{key, child};
            }
            TPatternNode& n = nodes[node];
            n.FirstChild = first;
            n.ChildTotal = 1;
            n.Flags |= static_cast<std::uint8_t>(FlagsFor(key, section, n.Section) |
                                                 (chain ? kInline : 0));
            return child;
        }
        std::uint32_t index = 0;
        if ((parent.Flags & kWide) != 0) {
            if (const std::uint32_t found = FindChild(node, key); found != kNoNode) {
                return found;
            }
        } else {
            const ChildEntry* begin = pool.data() + parent.FirstChild;
            const ChildEntry* it =
                std::lower_bound(begin, begin + count, key,
                                 [](const ChildEntry& e, std::uint32_t k) { return e.key < k; });
            index = static_cast<std::uint32_t>(it - begin);
            if (index < count && it->key == key) {
                return it->node;
            }
        }
        const std::uint32_t child = NewNode(section);
        TPatternNode& n = nodes[node];
        n.Flags |= FlagsFor(key, section, n.Section);
        if ((n.Flags & kWide) != 0) {
            AddWide(node, ChildEntry{key, child});
            return child;
        }
        const std::uint32_t first = n.FirstChild;
        if (count == kWideFrom) {
            std::array<ChildEntry, kWideFrom + 1> all;
            std::copy(pool.data() + first, pool.data() + first + count, all.begin());
            all[count] = ChildEntry{key, child};
            n.FirstChild = BuildTable(all.data(), count + 1, WideCapacity(count + 1));
            n.Flags |= kWide;
            n.ChildTotal = count + 1;
            FreeBlock(first, Capacity(count));
            return child;
        }
        const std::uint32_t capacity = Capacity(count);
        if (count == capacity) {
            const std::uint32_t grown = capacity == 0 ? 1 : capacity * 2;
            const std::uint32_t to = AllocateBlock(grown);
            ChildEntry* dst = pool.data() + to;
            const ChildEntry* src = pool.data() + first;
            std::copy(src, src + index, dst);
            std::copy(src + index, src + count, dst + index + 1);
            FreeBlock(first, capacity);
            nodes[node].FirstChild = to;
        } else {
            ChildEntry* base = pool.data() + first;
            std::copy_backward(base + index, base + count, base + count + 1);
        }
        pool[nodes[node].FirstChild + index] = ChildEntry{key, child};
        nodes[node].ChildTotal = count + 1;
        return child;
    }

    // Appends the numbers of the trimmed path's words (split at spaces) to
    // ids; false when the table can take no more distinct words.
    bool InternPath(std::string_view path, std::vector<std::uint32_t>& ids) {
        path = Padded(text::Trim(path), internNext);
        // Related categories stand together, so a path usually begins with
        // words of the one before, written alike: their numbers are known. A
        // word of the last path is shared when the bytes up to its end are
        // the same and the word ends there in this path too.
        const std::string_view last(internLast.data(), internLastSize);
        std::size_t same = 0;
        const std::size_t shorter = std::min(path.size(), last.size());
        while (same < shorter) {
            // Eight bytes at a time: both texts are padded.
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, path.data() + same, 8);
            std::memcpy(&b, last.data() + same, 8);
            if (a != b) {
                same += static_cast<std::size_t>(std::countr_zero(a ^ b)) / 8;
                break;
            }
            same += 8;
        }
        same = std::min(same, shorter);
        std::size_t shared = 0;
        while (shared < internEnds.size()) {
            const std::size_t end = internEnds[shared];
            if (end > same || (end == same && end != path.size())) {
                break;
            }
            ++shared;
        }
        ids.insert(ids.end(), internIds.begin(),
                   internIds.begin() + static_cast<std::ptrdiff_t>(shared));
        const std::size_t from = shared == 0 ? 0 : internEnds[shared - 1];
        internEnds.resize(shared);
        internIds.resize(shared);
        internLast.swap(internNext); // path now lies in internLast; its view stays valid
        internLastSize = path.size();
        bool ok = true;
        SplitWords(path, from, [&](std::size_t b, std::size_t e) {
            const std::uint32_t id = words.Intern(path.substr(b, e - b));
            ok = id <= kMaxWords;
            if (ok) {
                ids.push_back(id);
                internEnds.push_back(static_cast<std::uint32_t>(e));
                internIds.push_back(id);
            }
            return ok;
        });
        return ok;
    }

    // Adds the path of these word numbers; the first template given for a
    // path stays. False when a category already ended there.
    bool AddIds(const std::uint32_t* ids, std::size_t count, std::string_view templ,
                bool stored = false) {
        const bool anyTail =
            count > kAnyTailIds.size() &&
            std::equal(kAnyTailIds.begin(), kAnyTailIds.end(), ids + count - kAnyTailIds.size());
        const std::size_t walk = anyTail ? count - kAnyTailIds.size() : count;
        // Knowledge files list related categories together, so a path usually
        // shares its first words with the one before; those steps are known.
        std::size_t shared = 0;
        const std::size_t common = std::min(walk, lastIds.size());
        while (shared < common && lastIds[shared] == ids[shared]) {
            ++shared;
        }
        std::uint32_t node = shared == 0 ? 0 : lastNodes[shared - 1];
        std::uint8_t section = shared == 0 ? 0 : nodes[node].Section;
        lastIds.resize(shared);
        lastNodes.resize(shared);
        const auto step = [&](std::size_t i) {
            const std::uint32_t id = ids[i];
            if (id <= kMarkerTopic) {
                section = static_cast<std::uint8_t>(id);
            }
            if (id == kMarkerThat && (nodes[node].Flags & kAnyTail) != 0) {
                ExpandAnyTail(node);
            }
            node = GetOrAddChild(node, ChildKey(section, id), section);
            lastIds.push_back(id);
            lastNodes.push_back(node);
        };
        for (std::size_t i = shared; i < walk; ++i) {
            step(i);
        }
        if (anyTail) {
            TPatternNode& n = nodes[node];
            if ((n.Flags & kAnyTail) != 0) {
                return false; // the earlier category wins
            }
            if (n.Section == 0 && n.Template == 0 &&
                (n.Flags & (kSectionHasChildren << kMarkerThat)) == 0) {
                if (!templ.empty()) {
                    n.Template = KeepTemplate(templ, stored);
                    n.Flags |= kAnyTail;
                }
                return true;
            }
            for (std::size_t i = walk; i < count; ++i) {
                step(i);
            }
        }
        if ((nodes[node].Flags & kAnyTail) != 0) {
            ExpandAnyTail(node);
        }
        if (nodes[node].Template != 0) {
            return false; // the earlier category wins
        }
        if (!templ.empty()) {
            nodes[node].Template = KeepTemplate(templ, stored);
        }
        return true;
    }

    std::uint32_t KeepTemplate(std::string_view templ, bool stored) {
        templates.push_back(stored ? templ : templateText.Store(templ));
        return static_cast<std::uint32_t>(templates.size());
    }

    // Turns the mark back into the four nodes it stands for.
    void ExpandAnyTail(std::uint32_t node) {
        const std::uint32_t templ = nodes[node].Template;
        nodes[node].Template = 0;
        nodes[node].Flags &= static_cast<std::uint8_t>(~kAnyTail);
        std::uint8_t section = 0;
        for (const std::uint32_t id : kAnyTailIds) {
            if (id <= kMarkerTopic) {
                section = static_cast<std::uint8_t>(id);
            }
            node = GetOrAddChild(node, ChildKey(section, id), section);
        }
        nodes[node].Template = templ;
    }

    // Adds what the process-wide node count has not yet counted: it is
    // shared by every matcher, so it is updated once per path, not per node.
    struct CountNodes {
        Graph& g;
        ~CountNodes() {
            if (g.newNodes != 0) {
                nodeCount_.fetch_add(g.newNodes, std::memory_order_relaxed);
                g.newNodes = 0;
            }
        }
    };

    bool HasTemplate(std::uint32_t node) const {
        return nodes[node].Template != 0 && (nodes[node].Flags & kAnyTail) == 0;
    }

    // Where the marked four nodes would find the that section (from pos, the
    // that marker) and the topic section: {that begin, that end, topic begin,
    // topic end}, an empty range where a "*" is taken as a word, as the
    // literal step takes it before the wildcard. False when they would fail.
    bool AnyTailStars(std::uint32_t pos, std::array<std::uint32_t, 4>& out) const {
        const auto n = static_cast<std::uint32_t>(pathIds.size());
        // The that wildcard's node is entered at the word after the marker,
        // and a topic marker there would leave it no section to search.
        if (pos + 1 >= n || pathIds[pos + 1] == kMarkerTopic) {
            return false;
        }
        std::uint32_t topic = pos + 2;
        if (pathIds[pos + 1] == kStar && topic < n && pathIds[topic] == kMarkerTopic &&
            topic + 1 < n) {
            out[0] = out[1] = pos + 1;
        } else {
            while (topic < n && pathIds[topic] != kMarkerTopic) {
                ++topic;
            }
            if (topic + 1 >= n) {
                return false;
            }
            out[0] = pos + 1;
            out[1] = topic;
        }
        const bool literal = topic + 2 == n && pathIds[topic + 1] == kStar;
        out[2] = literal ? n : topic + 1;
        out[3] = n;
        return true;
    }

    // Splits the trimmed path at spaces into pathWords and their word
    // numbers into pathIds; false when it has more words than any search is
    // allowed.
    bool SplitPath(std::string_view path) {
        return SplitPadded(Padded(text::Trim(path), matchPath));
    }

    // sentence + " <that> " + that + " <topic> " + topic, trimmed and padded
    // in matchPath, built there at once rather than joined and copied.
    std::string_view JoinPath(std::string_view sentence, std::string_view that,
                              std::string_view topic) {
        constexpr std::string_view kThat = " <that> ";
        constexpr std::string_view kTopic = " <topic> ";
        const std::size_t size =
            sentence.size() + kThat.size() + that.size() + kTopic.size() + topic.size();
        matchPath.resize(size + kPad);
        char* out = matchPath.data();
        for (const std::string_view piece : {sentence, kThat, that, kTopic, topic}) {
            if (!piece.empty()) { // an empty view may hold no address at all
                std::memcpy(out, piece.data(), piece.size());
                out += piece.size();
            }
        }
        const std::string_view trimmed = text::Trim(std::string_view(matchPath.data(), size));
        const std::size_t from = static_cast<std::size_t>(trimmed.data() - matchPath.data());
        if (from > 0) {
            std::memmove(matchPath.data(), trimmed.data(), trimmed.size());
        }
        std::memset(matchPath.data() + trimmed.size(), 0, kPad);
        return {matchPath.data(), trimmed.size()};
    }

    // SplitPath of a path already trimmed and padded.
    bool SplitPadded(std::string_view path) {
        pathWords.clear();
        pathIds.clear();
        bool withinLimit = true;
        SplitWords(path, 0, [&](std::size_t b, std::size_t e) {
            if (pathWords.size() >= limits::kMaxPathWords) {
                withinLimit = false;
                return false;
            }
            const std::string_view w = path.substr(b, e - b);
            pathWords.push_back(w);
            pathIds.push_back(words.Find(w));
            return true;
        });
        return withinLimit;
    }

    // The frame for node at pos, or none (false) when the node has no child
    // that could take w[pos]: such a frame would fail at once.
    bool Enter(std::uint32_t node, std::uint32_t pos, Frame& out) const {
        // A marker of this section or a later one switches to its section; an
        // earlier one is an ordinary word.
        const TPatternNode& n = nodes[node];
        std::uint8_t s = n.Section;
        const std::uint32_t id = pathIds[pos];
        if (id == kMarkerThat && (n.Flags & kAnyTail) != 0) {
            std::array<std::uint32_t, 4> stars{};
            out = Frame{node, pos, kNoNode, 0, kNoNode, kMarkerThat, Stage::AnyTail};
            return AnyTailStars(pos, stars);
        }
        if (id <= kMarkerTopic && id >= s) {
            s = static_cast<std::uint8_t>(id);
        }
        if ((n.Flags & (kSectionHasChildren << s)) == 0) {
            return false;
        }
        std::uint32_t literal = kNotLooked;
        if (s != n.Section || (n.Flags & (kHasUnderscore | kHasStar)) == 0) {
            literal = id == kNoWord ? kNoNode : FindChild(node, ChildKey(s, id));
            if (literal == kNoNode) {
                return false;
            }
        }
        out = Frame{node, pos, kNoNode, 0, literal, s, Stage::Underscore};
        return true;
    }

    // Depth-first search with an explicit stack, in the order underscore,
    // literal, star, shortest take first. Returns the node reached or kNoNode;
    // on success frames holds the chosen way down.
    std::uint32_t Search() {
        const auto n = static_cast<std::uint32_t>(pathWords.size());
        frames.clear();
        failed.Clear();
        Frame next;
        if (n == 0 || !Enter(0, 0, next)) {
            return kNoNode;
        }
        frames.push_back(next);
        while (!frames.empty()) {
            Frame& f = frames.back();
            switch (f.stage) {
            case Stage::Underscore:
            case Stage::Star: {
                if (f.child == kNoNode) {
                    const std::uint32_t wildcard = f.stage == Stage::Star ? kStar : kUnderscore;
                    f.child = FindWildcard(f.node, f.section, wildcard);
                    f.take = 0;
                    if (f.child == kNoNode) {
                        f.stage = f.stage == Stage::Star ? Stage::Exhausted : Stage::Literal;
                        break;
                    }
                }
                const std::uint32_t failsFrom = failed.Get(f.child);
                bool pushed = false;
                for (;;) {
                    const std::uint32_t q = f.pos + ++f.take;
                    if (q >= failsFrom) {
                        break;
                    }
                    if (q < n) {
                        if (Enter(f.child, q, next)) {
                            pushed = true;
                            break;
                        }
                        continue;
                    }
                    if (HasTemplate(f.child)) {
                        return f.child;
                    }
                    break;
                }
                if (pushed) {
                    frames.push_back(next); // f is invalid from here
                    break;
                }
                // Every take from f.pos + 1 on has failed for this wildcard.
                failed.Set(f.child, f.pos + 1);
                f.child = kNoNode;
                f.stage = f.stage == Stage::Star ? Stage::Exhausted : Stage::Literal;
                break;
            }
            case Stage::Literal: {
                f.stage = Stage::Star;
                std::uint32_t child = f.literal;
                if (child == kNotLooked) {
                    const std::uint32_t id = pathIds[f.pos];
                    child = id == kNoWord ? kNoNode : FindChild(f.node, ChildKey(f.section, id));
                }
                if (child == kNoNode) {
                    break;
                }
                if (f.pos + 1 < n) {
                    if (Enter(child, f.pos + 1, next)) {
                        f.stage = Stage::LiteralTried;
                        frames.push_back(next); // f is invalid from here
                    }
                    break;
                }
                if (HasTemplate(child)) {
                    f.stage = Stage::LiteralTried;
                    return child;
                }
                break;
            }
            case Stage::LiteralTried:
                f.stage = Stage::Star;
                break;
            case Stage::Exhausted:
                frames.pop_back();
                break;
            case Stage::AnyTail:
                return f.node;
            }
        }
        return kNoNode;
    }

    // Stars are recorded as the recursive search records them on its way
    // back: deepest wildcard first, into the list of the node's section.
    void RecordStars(TMatch& match) const {
        if (!frames.empty() && frames.back().stage == Stage::AnyTail) {
            std::array<std::uint32_t, 4> stars{};
            (void)AnyTailStars(frames.back().pos, stars);
            AddStar(match, kMarkerTopic, stars[2], stars[3]);
            AddStar(match, kMarkerThat, stars[0], stars[1]);
        }
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            if (it->stage == Stage::Underscore || it->stage == Stage::Star) {
                AddStar(match, nodes[it->node].Section, it->pos, it->pos + it->take);
            }
        }
    }

    // The words [from, to) as a star of the section; none for an empty range.
    void AddStar(TMatch& match, std::uint32_t section, std::uint32_t from, std::uint32_t to) const {
        if (from == to) {
            return;
        }
        std::size_t length = 0;
        for (std::uint32_t i = from; i < to; ++i) {
            length += pathWords[i].size() + 1;
        }
        std::string capture;
        capture.reserve(length);
        for (std::uint32_t i = from; i < to; ++i) {
            capture.append(pathWords[i]).push_back(' ');
        }
        match.AddStar(static_cast<int>(section), std::move(capture));
    }
};

TPatternMatcher::TPatternMatcher() : graph_(std::make_unique<Graph>()) {
    graph_->nodes.push_back(TPatternNode{});
    nodeCount_.fetch_add(1, std::memory_order_relaxed);
}

TPatternMatcher::~TPatternMatcher() = default;

void TPatternMatcher::AddCategory(std::string_view path, std::string_view templ) {
    std::lock_guard<std::mutex> lock(busy_);
    Graph& g = *graph_;
    const Graph::CountNodes countNodes{g};
    g.pathIdsToAdd.clear();
    if (!g.InternPath(path, g.pathIdsToAdd)) {
        throw std::length_error("TPatternMatcher: too many distinct words");
    }
    if (g.AddIds(g.pathIdsToAdd.data(), g.pathIdsToAdd.size(), templ)) {
        CountCategory();
    }
}

void TPatternMatcher::CountCategory() {
    // Every writer holds the lock, so no read-modify-write is needed.
    categoryCount_.store(categoryCount_.load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
}

TPatternMatcher::TBulkAdd::TBulkAdd(TPatternMatcher& matcher)
    : matcher_(matcher), lock_(matcher.busy_) {}

TPatternMatcher::TBulkAdd::~TBulkAdd() = default;

bool TPatternMatcher::TBulkAdd::Intern(std::string_view path, std::vector<std::uint32_t>& ids) {
    return matcher_.graph_->InternPath(path, ids);
}

std::string_view TPatternMatcher::TBulkAdd::Keep(std::string_view templ) {
    return templ.empty() ? std::string_view() : matcher_.graph_->templateText.Store(templ);
}

void TPatternMatcher::TBulkAdd::Add(const std::uint32_t* ids, std::size_t count,
                                    std::string_view kept) {
    if (ids == nullptr) {
        throw std::length_error("TPatternMatcher: too many distinct words");
    }
    Graph& g = *matcher_.graph_;
    const Graph::CountNodes countNodes{g};
    if (g.AddIds(ids, count, kept, true)) {
        matcher_.CountCategory();
    }
}

void TPatternMatcher::ReserveFor(std::uintmax_t knowledgeBytes) {
    // The public A.L.I.C.E. set made a node of about 19 bytes of its files
    // (before categories for any that and topic took no nodes of their own),
    // a child entry of about 55 and a category of about 116; a little more
    // is asked for, so the arrays are not moved while a load runs. Room not
    // used costs address space only.
    const std::size_t bytes = static_cast<std::size_t>(
        std::min<std::uintmax_t>(knowledgeBytes, limits::kMaxXmlFileBytes * 4));
    std::lock_guard<std::mutex> lock(busy_);
    Graph& g = *graph_;
    g.nodes.reserve(g.nodes.size() + bytes / 16);
    g.pool.reserve(g.pool.size() + bytes / 48);
    g.templates.reserve(g.templates.size() + bytes / 96);
    // ... and a distinct word of about 440 bytes.
    g.words.Reserve(g.words.Count() + bytes / 512);
}

std::unique_ptr<TMatch> TPatternMatcher::MatchPath(std::string_view path) {
    auto match = std::make_unique<TMatch>();
    std::lock_guard<std::mutex> lock(busy_);
    if (graph_->SplitPath(path)) {
        SearchSplitPath(*match);
    }
    return match;
}

void TPatternMatcher::SearchSplitPath(TMatch& match) {
    Graph& g = *graph_;
    const std::uint32_t found = g.Search();
    if (found == kNoNode) {
        return;
    }
    g.RecordStars(match);
    // Viewed, not copied: the arena never moves a template and lives as long
    // as the matcher.
    const std::uint32_t number = g.nodes[found].Template;
    match.SetMatchedTemplate(g.templates[number - 1], number, this);
}

std::unique_ptr<TMatch> TPatternMatcher::Match(std::string_view sentence, std::string_view that,
                                               std::string_view topic) {
    auto match = std::make_unique<TMatch>();
    std::lock_guard<std::mutex> lock(busy_);
    Graph& g = *graph_;
    if (g.SplitPadded(g.JoinPath(sentence, that, topic))) {
        SearchSplitPath(*match);
    }
    return match;
}

std::unique_ptr<TMatch> TPatternMatcher::MatchInContext(std::string_view text,
                                                        const TMemory& memory) {
    std::string that = memory.GetVar("that");
    std::string topic = memory.GetVar("topic");
    return Match(text, that.empty() ? "*" : that, topic.empty() ? "*" : topic);
}

std::unique_ptr<TMatch> TPatternMatcher::MatchInput(const TMemory& memory,
                                                    const text::TSimpleSubstituter& substituter,
                                                    std::string_view sentenceSplitters) {
    std::call_once(splittersTaken_, [&] {
        sentenceSplitters_ =
            sentenceSplitters.empty() ? std::string(" ") : std::string(sentenceSplitters);
    });
    std::string input = memory.GetVar("input");
    input.insert(input.begin(), ' ');
    input += ' ';
    input = substituter.Substitute(input);
    // Matching changes nothing that a later sentence's match reads, and only
    // the last sentence's match is returned, so the others are not matched.
    std::string_view last;
    text::TStringTokenizer::Split(text::Trim(input), sentenceSplitters_, [&](std::string_view s) {
        s = text::Trim(s);
        if (!s.empty()) {
            last = s;
        }
        return true;
    });
    if (last.empty()) {
        return nullptr;
    }
    const std::string that = memory.GetVar("that");
    const std::string topic = memory.GetVar("topic");
    return Match(last, that.empty() ? "*" : that, topic.empty() ? "*" : topic);
}

std::size_t TPatternMatcher::GraphNodes() const {
    std::lock_guard<std::mutex> lock(busy_);
    return graph_->nodes.size();
}

std::size_t TPatternMatcher::MemoryBytes() const {
    std::lock_guard<std::mutex> lock(busy_);
    const Graph& g = *graph_;
    std::size_t bytes = sizeof(Graph) + g.nodes.capacity() * sizeof(TPatternNode) +
                        g.pool.capacity() * sizeof(ChildEntry) + g.words.Bytes() +
                        g.templateText.Bytes() + g.templates.capacity() * sizeof(std::string_view) +
                        g.failed.Bytes() + g.frames.capacity() * sizeof(Frame);
    for (const auto& list : g.freeBlocks) {
        bytes += list.capacity() * sizeof(std::uint32_t);
    }
    return bytes;
}

} // namespace zuzu::engine
