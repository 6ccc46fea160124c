#include "core/engine/PatternMatcher.h"

#include "CapturingLog.h"
#include "core/engine/Log.h"
#include "core/engine/Memory.h"
#include "support/RowName.h"
#include "support/TempDir.h"
#include "text/Limits.h"
#include "text/NoCase.h"
#include "text/SimpleSubstituter.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace zuzu::engine;
using Stars = std::vector<std::string>;

namespace {

// Star texts of a section, leftmost wildcard first, as the star elements read them.
Stars StarsOf(const TMatch& m, int section) {
    Stars out;
    for (int i = 1; i <= m.StarCount(section); ++i) {
        out.push_back(m.GetStar(section, i));
    }
    return out;
}

struct Category {
    std::string path;
    std::string templ;
};

struct MatchCase {
    std::vector<Category> categories;
    std::string path;
    std::string templ;
    Stars input = {};
    Stars that = {};
    Stars topic = {};
};

class MatchPathTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchPathTest, FindsCategoryAndStars) {
    const MatchCase& c = GetParam();
    TPatternMatcher m;
    for (const Category& cat : c.categories) {
        m.AddCategory(cat.path, cat.templ);
    }
    const auto match = m.MatchPath(c.path);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->Template(), c.templ);
    EXPECT_EQ(StarsOf(*match, 0), c.input);
    EXPECT_EQ(StarsOf(*match, 1), c.that);
    EXPECT_EQ(StarsOf(*match, 2), c.topic);
}

const std::string kAny = " <that> * <topic> *";

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchPathTest,
    ::testing::Values(
        // Order of trial: underscore, literal, star.
        MatchCase{{{"_" + kAny, "u"}, {"HELLO" + kAny, "l"}, {"*" + kAny, "s"}},
                  "HELLO" + kAny,
                  "u",
                  {"HELLO "}},
        MatchCase{{{"HELLO * <that> * <topic> *", "s"}, {"HELLO THERE <that> * <topic> *", "l"}},
                  "hello there" + kAny,
                  "l",
                  {}},
        MatchCase{{{"I LIKE * AND * <that> * <topic> *", "t"}},
                  "I LIKE RED AND GREEN BLUE" + kAny,
                  "t",
                  {"RED ", "GREEN BLUE "}},
        // A that or topic of "*" is found by the literal step first, so it captures nothing.
        MatchCase{{{"HI <that> * <topic> *", "t"}}, "HI <that> * <topic> *", "t", {}},
        // The that section must hold exactly the that pattern's words.
        MatchCase{{{"YES <that> WHAT IS YOUR NAME <topic> *", "t"}},
                  "yes <that> what is your name <topic> *",
                  "t"},
        MatchCase{{{"YES <that> WHAT IS YOUR NAME <topic> *", "t"}},
                  "yes <that> what is her name <topic> *",
                  ""},
        // Backtracking: the first star must give words back for the literal.
        MatchCase{{{"* B C <that> * <topic> *", "t"}}, "A B B C" + kAny, "t", {"A B "}},
        // A wildcard takes at least one word.
        MatchCase{{{"A * <that> * <topic> *", "t"}}, "A" + kAny, ""},
        // A word <that> inside the sentence opens the that section there.
        MatchCase{{{"A <that> B <topic> *", "t"}}, "A <that> B <that> * <topic> *", ""},
        MatchCase{{{"A <that> B <topic> *", "t"}}, "A <THAT> B <topic> *", "t"},
        // An earlier section's marker is an ordinary word.
        MatchCase{{{"* <that> * <topic> *", "t"}},
                  "X <that> <input> <topic> *",
                  "t",
                  {"X "},
                  {"<input> "}},
        MatchCase{{{"_ <that> * <topic> *", "t"}}, "", ""}, MatchCase{{{"", "root"}}, "   ", ""},
        // Words are compared without regard to case, a Chinese character byte by byte.
        MatchCase{{{"\xC4\xE3 \xBA\xC3 <that> * <topic> *", "t"}},
                  "\xC4\xE3 \xBA\xC3 <that> * <topic> *",
                  "t",
                  {}},
        MatchCase{{{"HeLLo <that> * <topic> *", "t"}}, "hELLO <THAT> * <TOPIC> *", "t"},
        MatchCase{
            {{"A <that> * <topic> *", "t"}}, "A <that> B C <topic> D", "t", {}, {"B C "}, {"D "}}),
    [](const auto& row) { return zuzu::testing::RowName(row.param.path, row.index); });

TEST(PatternMatcher, FirstCategoryOfAPathWinsAndIsCountedOnce) {
    TPatternMatcher m;
    m.AddCategory("HELLO <that> * <topic> *", "first");
    m.AddCategory("  hello   <THAT> * <topic> *  ", "second");
    EXPECT_EQ(m.CategoryCount(), 1);
    EXPECT_EQ(m.MatchPath("HELLO <that> * <topic> *")->Template(), "first");

    // An empty template is counted but leaves the path free for a later one.
    m.AddCategory("BYE <that> * <topic> *", "");
    EXPECT_EQ(m.CategoryCount(), 2);
    EXPECT_EQ(m.MatchPath("BYE <that> * <topic> *")->Template(), "");
    m.AddCategory("BYE <that> * <topic> *", "later");
    EXPECT_EQ(m.CategoryCount(), 3);
    EXPECT_EQ(m.MatchPath("BYE <that> * <topic> *")->Template(), "later");
}

TEST(PatternMatcher, NodeCountGrowsWithEveryNodeAndNeverShrinks) {
    const auto before = TPatternMatcher::NodeCount();
    {
        TPatternMatcher m; // the root
        m.AddCategory("A B <that> * <topic> *", "t");
        m.AddCategory("A C <that> X <topic> *", "t");
        // Any that and any topic take no nodes of their own.
        EXPECT_EQ(m.GraphNodes(), 1u + 2u + 5u);
        // A that of its own under the first pattern turns its any-that into nodes.
        m.AddCategory("A B <that> Y <topic> *", "t");
        EXPECT_EQ(m.GraphNodes(), 1u + 2u + 5u + 4u + 3u);
    }
    EXPECT_EQ(TPatternMatcher::NodeCount(), before + 15);
}

TEST(Match, GetStarCountsFromTheLeftAndChecksItsIndex) {
    TMatch m;
    m.AddStar(1, "right ");
    m.AddStar(1, "left ");
    EXPECT_EQ(m.GetStar(1, 1), "left ");
    EXPECT_EQ(m.GetStar(1, 2), "right ");
    EXPECT_EQ(m.GetStar(1, 3), "");
    EXPECT_THROW(m.GetStar(1, 0), std::out_of_range);
    EXPECT_THROW(m.GetStar(3, 1), std::out_of_range);
    EXPECT_EQ(m.StarCount(0), 0);
}

// The recursive search as first described, over a plain tree, to check that
// the iterative search with its memory of failures finds the same category
// with the same stars.
struct RefNode {
    int section = 0;
    std::string templ;
    std::map<std::string, RefNode, zuzu::text::NoCaseLess> children[3];
};

class Reference {
public:
    void Add(const std::string& path, const std::string& templ) {
        RefNode* node = &root_;
        int section = 0;
        for (const std::string& w : Words(path)) {
            for (int s = 0; s < 3; ++s) {
                if (zuzu::text::EqualsNoCase(w, kMarkers[s])) {
                    section = s;
                }
            }
            node = &node->children[section][w];
            node->section = section;
        }
        if (node->templ.empty()) {
            node->templ = templ;
        }
    }
    std::pair<std::string, std::array<Stars, 3>> Match(const std::string& path) {
        words_ = Words(path);
        stars_ = {};
        const RefNode* found = words_.empty() ? nullptr : Search(root_, 0);
        std::array<Stars, 3> leftToRight;
        for (std::size_t s = 0; s < 3; ++s) {
            leftToRight[s].assign(stars_[s].rbegin(), stars_[s].rend());
        }
        return {found ? found->templ : "", found ? leftToRight : std::array<Stars, 3>{}};
    }

private:
    static constexpr const char* kMarkers[3] = {"<INPUT>", "<THAT>", "<TOPIC>"};
    static std::vector<std::string> Words(const std::string& path) {
        std::vector<std::string> out;
        std::string w;
        for (char c : path + " ") {
            if (c == ' ') {
                if (!w.empty()) {
                    out.push_back(w);
                }
                w.clear();
            } else {
                w += c;
            }
        }
        return out;
    }
    const RefNode* Child(const RefNode& n, int s, const std::string& w) {
        auto it = n.children[s].find(w);
        return it == n.children[s].end() ? nullptr : &it->second;
    }
    const RefNode* Wildcard(const RefNode& n, const RefNode& c, std::size_t p) {
        const std::size_t count = words_.size();
        for (std::size_t k = 1; p + k <= count; ++k) {
            const RefNode* r =
                p + k <= count - 1 ? Search(c, p + k) : (c.templ.empty() ? nullptr : &c);
            if (r) {
                std::string text;
                for (std::size_t i = p; i < p + k; ++i) {
                    text += words_[i] + " ";
                }
                stars_[static_cast<std::size_t>(n.section)].push_back(text);
                return r;
            }
        }
        return nullptr;
    }
    const RefNode* Search(const RefNode& n, std::size_t p) {
        int s = n.section;
        for (int t = s; t < 3; ++t) {
            if (zuzu::text::EqualsNoCase(words_[p], kMarkers[t])) {
                s = t;
                break;
            }
        }
        if (const RefNode* c = Child(n, s, "_")) {
            if (const RefNode* r = Wildcard(n, *c, p)) {
                return r;
            }
        }
        if (const RefNode* c = Child(n, s, words_[p])) {
            const RefNode* r =
                p < words_.size() - 1 ? Search(*c, p + 1) : (c->templ.empty() ? nullptr : c);
            if (r) {
                return r;
            }
        }
        if (const RefNode* c = Child(n, s, "*")) {
            return Wildcard(n, *c, p);
        }
        return nullptr;
    }

    RefNode root_;
    std::vector<std::string> words_;
    std::array<Stars, 3> stars_;
};

// Adds the categories as a load on two threads does: a second thread numbers
// the paths' words and stores the templates while this one adds them, in
// order.
void AddInBulk(TPatternMatcher& m, const std::vector<Category>& categories) {
    TPatternMatcher::TBulkAdd bulk(m);
    const std::size_t n = categories.size();
    std::vector<std::vector<std::uint32_t>> ids(n);
    std::vector<std::string_view> kept(n);
    std::vector<char> numbered(n);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t ready = 0;
    std::thread numberer([&] {
        for (std::size_t i = 0; i < n; ++i) {
            numbered[i] = bulk.Intern(categories[i].path, ids[i]) ? 1 : 0;
            kept[i] = bulk.Keep(categories[i].templ);
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready = i + 1;
            }
            changed.notify_one();
        }
    });
    for (std::size_t i = 0; i < n; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return ready > i; });
        }
        ASSERT_TRUE(numbered[i]);
        bulk.Add(ids[i].data(), ids[i].size(), kept[i]);
    }
    numberer.join();
}

// The matcher finds what the reference finds, with the same stars; counts
// the path in matched when a category was found.
void MatchLikeTheReference(TPatternMatcher& m, Reference& ref, const std::string& path,
                           int& matched) {
    const auto got = m.MatchPath(path);
    const auto [templ, stars] = ref.Match(path);
    ASSERT_EQ(got->Template(), templ) << path;
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(StarsOf(*got, s), stars[static_cast<std::size_t>(s)]) << path;
    }
    matched += templ.empty() ? 0 : 1;
}

// Random graphs from the vocabulary, matched by the matcher and by the
// reference; counts the queries that found a category. In bulk, the matcher
// is built as a load on two threads builds it.
void CompareWithReference(const std::vector<std::string>& vocabulary, int categories,
                          std::size_t maxWords, int& matched, bool bulk = false) {
    std::mt19937 rng(12345);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    auto randomPath = [&](std::size_t longest, std::size_t vocab) {
        std::string path;
        const std::size_t n = 1 + pick(longest);
        for (std::size_t i = 0; i < n; ++i) {
            path += vocabulary[pick(vocab)] + " ";
        }
        return path;
    };
    matched = 0;
    for (int graph = 0; graph < 200; ++graph) {
        TPatternMatcher m;
        Reference ref;
        std::vector<Category> added;
        for (int i = 0; i < categories; ++i) {
            const std::string path = randomPath(maxWords, vocabulary.size());
            const std::string templ = "t" + std::to_string(i);
            if (bulk) {
                added.push_back({path, templ});
            } else {
                m.AddCategory(path, templ);
            }
            ref.Add(path, templ);
        }
        if (bulk) {
            AddInBulk(m, added);
        }
        for (int q = 0; q < 30; ++q) {
            ASSERT_NO_FATAL_FAILURE(MatchLikeTheReference(
                m, ref, randomPath(maxWords + 2, vocabulary.size()), matched));
        }
    }
}

TEST(PatternMatcher, AgreesWithTheRecursiveSearchOnRandomGraphs) {
    const std::vector<std::string> vocabulary = {"a", "B", "c", "_", "*", "<that>", "<topic>"};
    int matched = 0;
    CompareWithReference(vocabulary, 30, 7, matched);
    EXPECT_GT(matched, 500); // the comparison is not vacuous
}

// Many words under one node (a node with many children keeps them in a hash
// table), words that differ only in case, long words, double-byte characters
// whose second byte looks like a letter, and every marker in mixed case.
// Knowledge as it is written: most categories take any that and any topic,
// some a that or topic of their own, some paths are added twice, and what is
// matched has stray markers, "*" and "_" as words, and empty sections.
TEST(PatternMatcher, AgreesWithTheRecursiveSearchOnCategoriesForAnyThatAndTopic) {
    const std::vector<std::string> words = {"a", "B", "c", "_", "*"};
    const std::vector<std::string> sections = {"<that>", "<topic>", "<input>"};
    std::mt19937 rng(777);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    auto some = [&](std::size_t most, bool markers) {
        std::string out;
        for (std::size_t i = 0, n = 1 + pick(most); i < n; ++i) {
            out += markers && pick(6) == 0 ? sections[pick(3)] : words[pick(words.size())];
            out += ' ';
        }
        return out;
    };
    int matched = 0;
    for (int graph = 0; graph < 300; ++graph) {
        TPatternMatcher m;
        Reference ref;
        for (int i = 0; i < 25; ++i) {
            std::string path = some(3, pick(8) == 0);
            switch (pick(6)) {
            case 0:
                path += "<that> " + some(2, false) + "<topic> *";
                break;
            case 1:
                path += "<that> * <topic> " + some(2, false);
                break;
            case 2:
                path += pick(2) == 0 ? "" : "<topic> *";
                break;
            default:
                path += "<that> * <topic> *";
            }
            const std::string templ = "t" + std::to_string(i);
            m.AddCategory(path, templ);
            ref.Add(path, templ);
        }
        for (int q = 0; q < 40; ++q) {
            std::string path = some(4, pick(6) == 0);
            if (pick(8) != 0) {
                path += "<that> " + (pick(3) == 0 ? std::string() : some(3, pick(4) == 0)) +
                        "<topic> " + (pick(5) == 0 ? std::string() : some(2, pick(4) == 0));
            }
            ASSERT_NO_FATAL_FAILURE(MatchLikeTheReference(m, ref, path, matched));
        }
    }
    EXPECT_GT(matched, 2000);
}

TEST(PatternMatcher, AgreesWithTheRecursiveSearchOnWideGraphsAndMixedWords) {
    std::vector<std::string> vocabulary = {"_",
                                           "*",
                                           "<that>",
                                           "<TOPIC>",
                                           "<Input>",
                                           "<Topic>",
                                           "Hello",
                                           "hELLO",
                                           "abcdefgh",
                                           "ABCDEFGHI",
                                           "abcdefghijklmnopq",
                                           "ABCDEFGHIJKLMNOPR",
                                           "\xC4\xE3",
                                           "\xC4\x61",
                                           "\xC4\x41",
                                           "a\xC4\x61"
                                           "b"};
    for (char c = 'a'; c <= 'z'; ++c) {
        vocabulary.push_back(std::string(1, c) + "x");
    }
    int matched = 0;
    CompareWithReference(vocabulary, 400, 4, matched);
    EXPECT_GT(matched, 500);
}

TEST(PatternMatcher, ABulkLoadOnTwoThreadsBuildsWhatAddingOneByOneBuilds) {
    int matched = 0;
    CompareWithReference({"a", "B", "c", "_", "*", "<that>", "<topic>"}, 30, 7, matched, true);
    EXPECT_GT(matched, 500);
    CompareWithReference({"_", "*", "<that>", "<TOPIC>", "Hello", "hELLO", "abcdefgh", "ABCDEFGHI",
                          "abcdefghijklmnopq", "\xC4\xE3", "\xC4\x61", "\xC4\x41", "ax", "bx"},
                         100, 4, matched, true);
    EXPECT_GT(matched, 500);

    // Paths that share bytes but not words with the one before, spaced
    // freely; the first template of a path wins, an empty one leaves it free.
    const std::vector<Category> categories = {
        {"A <that> * <topic> *", "1"},        {"AB <that> * <topic> *", "2"},
        {"  ab   <THAT> * <topic> *  ", "x"}, {"A B <that> * <topic> *", ""},
        {"A B <that> * <topic> *", "3"},      {"A <that> * <topic> *", "y"},
        {"A <that> * <topic> * Z", "4"}};
    TPatternMatcher one;
    for (const Category& c : categories) {
        one.AddCategory(c.path, c.templ);
    }
    TPatternMatcher bulk;
    AddInBulk(bulk, categories);
    for (const char* path : {"A <that> * <topic> *", "AB <that> * <topic> *",
                             "A B <that> * <topic> *", "A <that> * <topic> * Z"}) {
        EXPECT_EQ(bulk.MatchPath(path)->Template(), one.MatchPath(path)->Template()) << path;
    }
    EXPECT_EQ(bulk.MatchPath("AB <that> * <topic> *")->Template(), "2");
    EXPECT_EQ(bulk.MatchPath("A B <that> * <topic> *")->Template(), "3");
    EXPECT_EQ(bulk.CategoryCount(), one.CategoryCount());
    EXPECT_EQ(bulk.GraphNodes(), one.GraphNodes());

    // A path whose words could not be numbered fails as AddCategory would.
    TPatternMatcher::TBulkAdd add(bulk);
    EXPECT_THROW(add.Add(nullptr, 0, "t"), std::length_error);
}

std::string Repeat(const std::string& word, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += word + " ";
    }
    return out;
}

TEST(PatternMatcher, LongInputNeitherCrashesNorHangs) {
    TPatternMatcher m;
    m.AddCategory("_ * * END <that> * <topic> *", "end");
    m.AddCategory("* <that> * <topic> *", "any");

    // Three wildcards against 5,000 words would try about 2 * 10^10 splits
    // without remembering failures; the answer is that of a short line.
    const std::string longLine = Repeat("WORD", 5000);
    const auto noEnd = m.MatchPath(longLine + "<that> * <topic> *");
    EXPECT_EQ(noEnd->Template(), "any");
    EXPECT_EQ(noEnd->GetStar(0, 1), longLine);
    EXPECT_EQ(m.MatchPath("A B C <that> * <topic> *")->Template(), "any");

    const auto withEnd = m.MatchPath(longLine + "END <that> * <topic> *");
    EXPECT_EQ(withEnd->Template(), "end");
    EXPECT_EQ(StarsOf(*withEnd, 0), (Stars{"WORD ", "WORD ", Repeat("WORD", 4998)}));

    // Beyond the word limit there is no match, and no deep recursion.
    const std::string tooLong = Repeat("W", zuzu::limits::kMaxPathWords + 1);
    EXPECT_EQ(m.MatchPath(tooLong)->Template(), "");
    const std::string atLimit = Repeat("W", zuzu::limits::kMaxPathWords - 4) + "<that> * <topic> *";
    EXPECT_EQ(m.MatchPath(atLimit)->Template(), "any");
}

TEST(PatternMatcher, AddingAndMatchingFromTwoThreads) {
    TPatternMatcher m;
    m.AddCategory("* <that> * <topic> *", "any");
    std::thread adder([&] {
        for (int i = 0; i < 2000; ++i) {
            m.AddCategory("W" + std::to_string(i) + " <that> * <topic> *", "t" + std::to_string(i));
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const auto r = m.MatchPath("W" + std::to_string(i) + " <that> * <topic> *");
        EXPECT_TRUE(r->Template() == "any" || r->Template() == "t" + std::to_string(i));
    }
    adder.join();
    EXPECT_EQ(m.CategoryCount(), 2001);
}

class ContextTest : public ::testing::Test {
protected:
    zuzu::testing::TempDir dir_;
    TLog log_{zuzu::testing::StillClock(), zuzu::testing::FixedFormats()};
    TMemory memory_{log_, dir_.Path()};
    TPatternMatcher matcher_;
    zuzu::text::TSimpleSubstituter substituter_;
};

TEST_F(ContextTest, MatchInContextUsesThatAndTopic) {
    matcher_.AddCategory("YES <that> DO YOU LIKE * <topic> *", "likes");
    matcher_.AddCategory("YES <that> * <topic> MUSIC", "music");
    memory_.SetVar("that", "do you like cats");
    EXPECT_EQ(matcher_.MatchInContext("yes", memory_)->Template(), "likes");
    memory_.SetVar("that", "");
    memory_.SetVar("topic", "Music");
    EXPECT_EQ(matcher_.MatchInContext("yes", memory_)->Template(), "music");
}

TEST_F(ContextTest, MatchInputAnswersTheLastSentenceAfterSubstitution) {
    matcher_.AddCategory("\xD4\xD9 \xBC\xFB <that> * <topic> *", "bye");
    matcher_.AddCategory("\xC4\xE3 \xBA\xC3 <that> * <topic> *", "hello");
    matcher_.AddCategory("I DO NOT KNOW <that> * <topic> *", "unsure");
    substituter_.AddSubstitution(" DONT ", " DO NOT ");

    memory_.SetVar("input", "\xC4\xE3 \xBA\xC3 . \xD4\xD9 \xBC\xFB ");
    auto r = matcher_.MatchInput(memory_, substituter_, ".");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Template(), "bye");

    memory_.SetVar("input", "i dont know");
    EXPECT_EQ(matcher_.MatchInput(memory_, substituter_, "?!")->Template(), "unsure");

    memory_.SetVar("input", " . . ");
    EXPECT_EQ(matcher_.MatchInput(memory_, substituter_, ".,"), nullptr);
}

TEST_F(ContextTest, WithoutSplittersOnlyTheLastWordIsMatched) {
    matcher_.AddCategory("KNOW <that> * <topic> *", "last word");
    memory_.SetVar("input", "i do not know");
    EXPECT_EQ(matcher_.MatchInput(memory_, substituter_, "")->Template(), "last word");
    // The splitters of the first call stay.
    EXPECT_EQ(matcher_.MatchInput(memory_, substituter_, ".")->Template(), "last word");
}

} // namespace
