#pragma once
// The graph of every category's path and the search that finds the category
// fitting a sentence best. A path is the input pattern, "<that>", the that
// pattern, "<topic>", the topic pattern; "_" and "*" match one or more words,
// "_" before and "*" after the literal word, with full backtracking and the
// shortest take that completes the path winning.
//
// Adding and matching exclude each other through one mutex; a template is
// evaluated after the lock is released, so srai may match again freely.

#include "core/engine/Match.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::text {
class TSimpleSubstituter;
}

namespace zuzu::engine {

class TMemory;

// One node per distinct path prefix, kept by index in the matcher. Its
// children, over all three sections, lie in one block of the matcher's child
// pool: sorted by (section, word) and bisected while the node is narrow, an
// open-addressed table once it is wide. A node whose one child was created
// right after it has no block. Words are interned without regard to case, so
// a lookup compares integers only. A category for any that and any topic ends
// at its pattern's node, marked, rather than at four nodes of its own.
struct TPatternNode {
    std::uint32_t FirstChild = 0; // offset of the child block (the child's key without one)
    std::uint32_t ChildTotal = 0; // children in all sections
    std::uint32_t Template = 0;   // 0: no category ends here; else 1 + template number
    std::uint8_t Section = 0;     // section of the word that leads here
    std::uint8_t Flags = 0;       // which kinds of children exist, and the block's form
};

class TPatternMatcher {
public:
    TPatternMatcher();
    ~TPatternMatcher();
    TPatternMatcher(const TPatternMatcher&) = delete;
    TPatternMatcher& operator=(const TPatternMatcher&) = delete;

    // Inserts the path; the first template given for a path stays. A category
    // with an empty template is counted but leaves the node free.
    void AddCategory(std::string_view path, std::string_view templ);

    // Adds many categories on two threads. While it lives it holds the
    // matcher, so nothing else adds or matches; one other thread at a time
    // numbers the paths' words (Intern) and stores the templates (Keep)
    // while the thread that made it adds the categories so prepared (Add),
    // in the order they are to win. Intern and Keep touch only the words and
    // the template store, Add only the graph, so the two run side by side.
    // A template kept for a path that already has one stays unused.
    class TBulkAdd {
    public:
        explicit TBulkAdd(TPatternMatcher& matcher);
        ~TBulkAdd();
        TBulkAdd(const TBulkAdd&) = delete;
        TBulkAdd& operator=(const TBulkAdd&) = delete;

        // Appends the numbers of the path's words to ids; false when the
        // matcher can tell no more distinct words apart (pass null to Add).
        bool Intern(std::string_view path, std::vector<std::uint32_t>& ids);
        // The template stored for the matcher's life; empty stays empty.
        std::string_view Keep(std::string_view templ);
        // As AddCategory, for the path Intern numbered and the template Keep
        // returned; ids null throws as AddCategory would for that path.
        void Add(const std::uint32_t* ids, std::size_t count, std::string_view kept);

    private:
        TPatternMatcher& matcher_;
        std::unique_lock<std::mutex> lock_;
    };

    // Makes room for the graph that knowledge files of this many bytes are
    // likely to add, so a load does not move the arrays as they grow.
    // Address space only, memory being taken as the graph reaches it; but
    // the table of words is made at its full size (about 1 MiB for 12 MB of
    // files), so it is never rebuilt while the words come in.
    void ReserveFor(std::uintmax_t knowledgeBytes);

    // Always returns a match; its template is empty when nothing fits, or when
    // the path has more than limits::kMaxPathWords words.
    std::unique_ptr<TMatch> MatchPath(std::string_view path);

    // sentence + " <that> " + that + " <topic> " + topic; the caller supplies
    // "*" for an empty that or topic.
    std::unique_ptr<TMatch> Match(std::string_view sentence, std::string_view that,
                                  std::string_view topic);

    // Matches the text as it stands with the variables "that" and "topic"
    // ("*" when empty). For srai and sr.
    std::unique_ptr<TMatch> MatchInContext(std::string_view text, const TMemory& memory);

    // Matches the variable "input": substituted (with a space at each end),
    // split at the sentence splitters; returns the match of the last
    // non-empty sentence, or null when no sentence was left. (Each sentence
    // matched in turn would give the same: matching changes nothing.)
    // The splitters of the first call are kept for the matcher's life; with
    // none, the input is split at spaces.
    std::unique_ptr<TMatch> MatchInput(const TMemory& memory,
                                       const text::TSimpleSubstituter& substituter,
                                       std::string_view sentenceSplitters);

    int CategoryCount() const { return categoryCount_.load(std::memory_order_relaxed); }

    // Pattern nodes created in this process, by every matcher; never decreases.
    static std::uint64_t NodeCount() { return nodeCount_.load(std::memory_order_relaxed); }

    // Nodes of this matcher's graph, the root included.
    std::size_t GraphNodes() const;
    // Bytes the graph holds (nodes, child blocks, words, templates, scratch).
    std::size_t MemoryBytes() const;

private:
    struct Graph;

    void CountCategory();
    // Searches the path the graph has split, under the lock, and records the
    // result in the match.
    void SearchSplitPath(TMatch& match);

    std::unique_ptr<Graph> graph_;
    mutable std::mutex busy_;
    std::atomic<int> categoryCount_{0};
    std::once_flag splittersTaken_;
    std::string sentenceSplitters_;

    static std::atomic<std::uint64_t> nodeCount_;
};

} // namespace zuzu::engine
