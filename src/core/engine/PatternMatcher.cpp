#include "core/engine/PatternMatcher.h"

#include "core/Limits.h"
#include "core/engine/Memory.h"
#include "core/text/Gbk.h"
#include "core/text/NoCase.h"
#include "core/text/SimpleSubstituter.h"
#include "core/text/StringTokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace zuzu::engine {

std::atomic<std::uint64_t> TPatternMatcher::nodeCount_{0};

namespace {

// Words with fixed numbers: the three section markers carry their section's
// number, and the wildcards sort first within every section.
constexpr std::uint32_t kMarkerInput = 0;
constexpr std::uint32_t kMarkerTopic = 2;
constexpr std::uint32_t kUnderscore = 3;
constexpr std::uint32_t kStar = 4;
constexpr std::uint32_t kNoWord = UINT32_MAX;
constexpr std::uint32_t kNoNode = UINT32_MAX;
constexpr unsigned kSectionShift = 30;
constexpr std::uint32_t kMaxWords = (1u << kSectionShift) - 1;

constexpr std::uint32_t ChildKey(unsigned section, std::uint32_t word) {
    return (static_cast<std::uint32_t>(section) << kSectionShift) | word;
}

struct ChildEntry {
    std::uint32_t key;
    std::uint32_t node;
};

// Case-insensitive hash consistent with EqualsNoCase: ASCII letters fold,
// the bytes of a double-byte character are taken as they are.
std::uint64_t HashNoCase(std::string_view w) {
    std::uint64_t h = 1469598103934665603ull;
    bool trail = false;
    for (char ch : w) {
        auto c = static_cast<unsigned char>(ch);
        unsigned char f = c;
        if (!trail && c >= 'a' && c <= 'z') {
            f = static_cast<unsigned char>(c - 'a' + 'A');
        }
        h = (h ^ f) * 1099511628211ull;
        trail = !trail && text::IsLeadByte(c);
    }
    return h ^ (h >> 29);
}

// EqualsNoCase, inlined for the hot lookups.
inline bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    bool trail = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) {
            if (trail || ((ca | 0x20) != (cb | 0x20)) || (ca | 0x20) < 'a' || (ca | 0x20) > 'z') {
                return false;
            }
        }
        trail = !trail && text::IsLeadByte(ca);
    }
    return true;
}

// Every distinct word (without regard to case) once, numbered in order of
// first appearance.
class WordTable {
public:
    WordTable() {
        for (std::string_view w : {"<INPUT>", "<THAT>", "<TOPIC>", "_", "*"}) {
            Intern(w);
        }
    }

    std::uint32_t Find(std::string_view w) const {
        if (const std::uint32_t fixed = Fixed(w); fixed != kNoWord) {
            return fixed;
        }
        const std::size_t mask = slots_.size() - 1;
        const std::uint64_t h = HashNoCase(w);
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot s = slots_[i];
            if (s.id == 0) {
                return kNoWord;
            }
            if (s.hash == static_cast<std::uint32_t>(h) && SameWord(Word(s.id - 1), w)) {
                return s.id - 1;
            }
        }
    }

    // The words every path holds are known without hashing.
    static std::uint32_t Fixed(std::string_view w) {
        if (w.size() == 1) {
            return w[0] == '*' ? kStar : (w[0] == '_' ? kUnderscore : kNoWord);
        }
        if (w.size() == 6 && w[0] == '<' && SameWord(w, "<THAT>")) {
            return 1;
        }
        if (w.size() == 7 && w[0] == '<') {
            return SameWord(w, "<TOPIC>") ? kMarkerTopic
                                          : (SameWord(w, "<INPUT>") ? kMarkerInput : kNoWord);
        }
        return kNoWord;
    }

    std::uint32_t Intern(std::string_view w) {
        if (const std::uint32_t fixed = Fixed(w); fixed != kNoWord && words_.size() > kStar) {
            return fixed;
        }
        if ((words_.size() + 1) * 2 > slots_.size()) {
            Grow();
        }
        const std::size_t mask = slots_.size() - 1;
        const std::uint64_t h = HashNoCase(w);
        std::size_t i = h & mask;
        for (;; i = (i + 1) & mask) {
            const Slot s = slots_[i];
            if (s.id == 0) {
                break;
            }
            if (s.hash == static_cast<std::uint32_t>(h) && SameWord(Word(s.id - 1), w)) {
                return s.id - 1;
            }
        }
        const auto id = static_cast<std::uint32_t>(words_.size());
        words_.push_back({static_cast<std::uint32_t>(chars_.size()),
                          static_cast<std::uint32_t>(w.size()), static_cast<std::uint32_t>(h)});
        chars_.insert(chars_.end(), w.begin(), w.end());
        slots_[i] = Slot{id + 1, static_cast<std::uint32_t>(h)};
        return id;
    }

    std::size_t Count() const { return words_.size(); }
    std::size_t Bytes() const {
        return chars_.capacity() + words_.capacity() * sizeof(WordRef) +
               slots_.capacity() * sizeof(Slot);
    }

private:
    struct Slot {
        std::uint32_t id; // id + 1; 0 is free
        std::uint32_t hash;
    };
    struct WordRef {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t hash; // low bits, enough to rehash
    };

    std::string_view Word(std::uint32_t id) const {
        const WordRef& r = words_[id];
        return {chars_.data() + r.offset, r.length};
    }

    void Grow() {
        std::vector<Slot> slots(std::max<std::size_t>(64, slots_.size() * 2), Slot{0, 0});
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t id = 0; id < words_.size(); ++id) {
            std::size_t i = words_[id].hash & mask;
            while (slots[i].id != 0) {
                i = (i + 1) & mask;
            }
            slots[i] = Slot{id + 1, words_[id].hash};
        }
        slots_.swap(slots);
    }

    std::vector<char> chars_;
    std::vector<WordRef> words_;
    std::vector<Slot> slots_ = std::vector<Slot>(64, Slot{0, 0});
};

// Template texts, each stored once in large blocks that never move, so a
// view taken under the lock stays valid while later categories are added.
class TextArena {
public:
    std::string_view Store(std::string_view s) {
        if (s.size() > kBlock) {
            large_.push_back(std::make_unique<char[]>(s.size())); // an outsize text alone
            bytes_ += s.size();
            std::memcpy(large_.back().get(), s.data(), s.size());
            return {large_.back().get(), s.size()};
        }
        if (blocks_.empty() || s.size() > kBlock - used_) {
            blocks_.push_back(std::make_unique<char[]>(kBlock));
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

enum class Stage : std::uint8_t { Underscore, Literal, LiteralTried, Star, Exhausted };

// One level of the search: node N at word position p, and where in the
// order underscore, literal, star it stands.
struct Frame {
    std::uint32_t node;
    std::uint32_t pos;
    std::uint32_t child; // the wildcard child being tried, kNoNode before the stage starts
    std::uint32_t take;  // words the wildcard has taken so far
    std::uint8_t section;
    Stage stage;
};

} // namespace

struct TPatternMatcher::Graph {
    std::vector<TPatternNode> nodes;
    std::vector<ChildEntry> pool;
    std::array<std::vector<std::uint32_t>, 32> freeBlocks; // by log2 of the capacity
    WordTable words;
    TextArena templateText;
    std::vector<std::string_view> templates;

    // The last path added, its words and the node each word led to.
    std::string lastPath;
    std::vector<std::string_view> lastWords;
    std::vector<std::uint32_t> lastNodes;

    // Scratch of one search, kept to avoid allocating per match.
    std::vector<std::string_view> pathWords;
    std::vector<std::uint32_t> pathIds;
    std::vector<Frame> frames;
    FailedFrom failed;

    static std::uint32_t Capacity(std::uint32_t count) {
        return count == 0 ? 0 : std::bit_ceil(count);
    }

    std::uint32_t FindChild(std::uint32_t node, std::uint32_t key) const {
        const TPatternNode& n = nodes[node];
        const ChildEntry* first = pool.data() + n.FirstChild;
        const ChildEntry* last = first + n.ChildTotal;
        const ChildEntry* it = std::lower_bound(
            first, last, key, [](const ChildEntry& e, std::uint32_t k) { return e.key < k; });
        return (it != last && it->key == key) ? it->node : kNoNode;
    }

    // The wildcards sort right after the markers within their section, so
    // unless an earlier section's children come first they are among the
    // first five entries.
    std::uint32_t FindWildcard(std::uint32_t node, unsigned section, std::uint32_t wildcard) const {
        const TPatternNode& n = nodes[node];
        const ChildEntry* e = pool.data() + n.FirstChild;
        const std::uint32_t key = ChildKey(section, wildcard);
        if (n.ChildTotal == 0 || e[0].key < ChildKey(section, 0)) {
            return n.ChildTotal == 0 ? kNoNode : FindChild(node, key);
        }
        const std::uint32_t scan = std::min<std::uint32_t>(n.ChildTotal, kStar + 1);
        for (std::uint32_t i = 0; i < scan && e[i].key <= key; ++i) {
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
        pool.resize(pool.size() + capacity);
        return at;
    }

    // The child for the key, created (with the given section) if absent.
    std::uint32_t GetOrAddChild(std::uint32_t node, std::uint32_t key, std::uint8_t section) {
        const std::uint32_t first = nodes[node].FirstChild;
        const std::uint32_t count = nodes[node].ChildTotal;
        const ChildEntry* begin = pool.data() + first;
        const ChildEntry* it =
            std::lower_bound(begin, begin + count, key,
                             [](const ChildEntry& e, std::uint32_t k) { return e.key < k; });
        const auto index = static_cast<std::uint32_t>(it - begin);
        if (index < count && it->key == key) {
            return it->node;
        }
        const auto child = static_cast<std::uint32_t>(nodes.size());
        nodes.push_back(TPatternNode{0, 0, 0, section});
        nodeCount_.fetch_add(1, std::memory_order_relaxed);

        const std::uint32_t capacity = Capacity(count);
        if (count == capacity) {
            const std::uint32_t grown = capacity == 0 ? 1 : capacity * 2;
            const std::uint32_t to = AllocateBlock(grown);
            ChildEntry* dst = pool.data() + to;
            const ChildEntry* src = pool.data() + first;
            std::copy(src, src + index, dst);
            std::copy(src + index, src + count, dst + index + 1);
            if (capacity != 0) {
                freeBlocks[static_cast<std::size_t>(std::countr_zero(capacity))].push_back(first);
            }
            nodes[node].FirstChild = to;
        } else {
            ChildEntry* base = pool.data() + first;
            std::copy_backward(base + index, base + count, base + count + 1);
        }
        pool[nodes[node].FirstChild + index] = ChildEntry{key, child};
        nodes[node].ChildTotal = count + 1;
        return child;
    }

    bool HasTemplate(std::uint32_t node) const { return nodes[node].Template != 0; }

    // Splits the trimmed path at spaces into pathWords; false when it has
    // more words than any search is allowed.
    bool SplitPath(std::string_view path) {
        pathWords.clear();
        bool withinLimit = true;
        text::TStringTokenizer::Split(text::Trim(path), " ", [&](std::string_view w) {
            if (pathWords.size() >= limits::kMaxPathWords) {
                withinLimit = false;
                return false;
            }
            pathWords.push_back(w);
            return true;
        });
        return withinLimit;
    }

    Frame Enter(std::uint32_t node, std::uint32_t pos) const {
        // A marker of this section or a later one switches to its section; an
        // earlier one is an ordinary word.
        std::uint8_t s = nodes[node].Section;
        const std::uint32_t id = pathIds[pos];
        if (id <= kMarkerTopic && id >= s) {
            s = static_cast<std::uint8_t>(id);
        }
        return Frame{node, pos, kNoNode, 0, s, Stage::Underscore};
    }

    // Depth-first search with an explicit stack, in the order underscore,
    // literal, star, shortest take first. Returns the node reached or kNoNode;
    // on success frames holds the chosen way down.
    std::uint32_t Search() {
        const auto n = static_cast<std::uint32_t>(pathWords.size());
        frames.clear();
        failed.Clear();
        if (n == 0) {
            return kNoNode;
        }
        frames.push_back(Enter(0, 0));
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
                const std::uint32_t q = f.pos + ++f.take;
                if (q < failed.Get(f.child)) {
                    if (q < n) {
                        const std::uint32_t child = f.child;
                        frames.push_back(Enter(child, q)); // f is invalid from here
                        break;
                    }
                    if (HasTemplate(f.child)) {
                        return f.child;
                    }
                }
                // Every take from f.pos + 1 on has failed for this wildcard.
                failed.Set(f.child, f.pos + 1);
                f.child = kNoNode;
                f.stage = f.stage == Stage::Star ? Stage::Exhausted : Stage::Literal;
                break;
            }
            case Stage::Literal: {
                f.stage = Stage::Star;
                const std::uint32_t id = pathIds[f.pos];
                if (id == kNoWord) {
                    break;
                }
                const std::uint32_t child = FindChild(f.node, ChildKey(f.section, id));
                if (child == kNoNode) {
                    break;
                }
                if (f.pos + 1 < n) {
                    f.stage = Stage::LiteralTried;
                    const std::uint32_t next = f.pos + 1;
                    frames.push_back(Enter(child, next));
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
            }
        }
        return kNoNode;
    }

    // Stars are recorded as the recursive search records them on its way
    // back: deepest wildcard first, into the list of the node's section.
    void RecordStars(TMatch& match) const {
        std::string capture;
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            if (it->stage != Stage::Underscore && it->stage != Stage::Star) {
                continue;
            }
            capture.clear();
            for (std::uint32_t i = it->pos; i < it->pos + it->take; ++i) {
                capture.append(pathWords[i]).push_back(' ');
            }
            match.AddStar(nodes[it->node].Section, capture);
        }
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
    g.pathWords.clear();
    text::TStringTokenizer::Split(text::Trim(path), " ", [&](std::string_view w) {
        g.pathWords.push_back(w);
        return true;
    });
    // Knowledge files list related categories together, so a path usually
    // shares its first words with the one before; those steps are known.
    std::size_t shared = 0;
    while (shared < g.pathWords.size() && shared < g.lastWords.size() &&
           g.pathWords[shared] == g.lastWords[shared]) {
        ++shared;
    }
    std::uint32_t node = shared == 0 ? 0 : g.lastNodes[shared - 1];
    std::uint8_t section = shared == 0 ? 0 : g.nodes[node].Section;
    g.lastNodes.resize(g.pathWords.size());
    for (std::size_t i = shared; i < g.pathWords.size(); ++i) {
        const std::uint32_t id = g.words.Intern(g.pathWords[i]);
        if (id > kMaxWords) {
            throw std::length_error("TPatternMatcher: too many distinct words");
        }
        if (id <= kMarkerTopic) {
            section = static_cast<std::uint8_t>(id);
        }
        node = g.GetOrAddChild(node, ChildKey(section, id), section);
        g.lastNodes[i] = node;
    }
    g.lastPath.assign(path);
    g.lastWords.clear();
    for (std::string_view w : g.pathWords) {
        g.lastWords.push_back(
            std::string_view(g.lastPath)
                .substr(static_cast<std::size_t>(w.data() - path.data()), w.size()));
    }
    if (g.nodes[node].Template != 0) {
        return; // the earlier category wins
    }
    if (!templ.empty()) {
        g.templates.push_back(g.templateText.Store(templ));
        g.nodes[node].Template = static_cast<std::uint32_t>(g.templates.size());
    }
    categoryCount_.fetch_add(1, std::memory_order_relaxed);
}

std::unique_ptr<TMatch> TPatternMatcher::MatchPath(std::string_view path) {
    auto match = std::make_unique<TMatch>();
    std::string_view templ;
    {
        std::lock_guard<std::mutex> lock(busy_);
        Graph& g = *graph_;
        if (!g.SplitPath(path)) {
            return match;
        }
        g.pathIds.resize(g.pathWords.size());
        for (std::size_t i = 0; i < g.pathWords.size(); ++i) {
            g.pathIds[i] = g.words.Find(g.pathWords[i]);
        }
        const std::uint32_t found = g.Search();
        if (found == kNoNode) {
            return match;
        }
        g.RecordStars(*match);
        templ = g.templates[g.nodes[found].Template - 1]; // stays put: the arena never moves
    }
    match->SetTemplate(std::string(templ));
    return match;
}

std::unique_ptr<TMatch> TPatternMatcher::Match(std::string_view sentence, std::string_view that,
                                               std::string_view topic) {
    std::string path;
    path.reserve(sentence.size() + that.size() + topic.size() + 18);
    path.append(sentence).append(" <that> ").append(that).append(" <topic> ").append(topic);
    return MatchPath(path);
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
    const std::string input = substituter.Substitute(" " + memory.GetVar("input") + " ");
    std::vector<std::string_view> sentences;
    text::TStringTokenizer::Split(text::Trim(input), sentenceSplitters_, [&](std::string_view s) {
        sentences.push_back(s);
        return true;
    });
    std::unique_ptr<TMatch> result;
    for (std::string_view sentence : sentences) {
        const std::string that = memory.GetVar("that");
        const std::string topic = memory.GetVar("topic");
        sentence = text::Trim(sentence);
        if (sentence.empty()) {
            continue;
        }
        result = Match(sentence, that.empty() ? "*" : that, topic.empty() ? "*" : topic);
    }
    return result;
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
