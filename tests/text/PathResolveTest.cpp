/*
 * Tests ResolvePath, which maps a written path with backslashes and any letter case onto the real
 * names under a base folder. An exact name, even one holding a backslash, is taken before a
 * case-insensitive match. When several names match, the byte-order smallest wins. When a component
 * is not found, the rest is joined as written and found is false. Empty, "." and trailing
 * separators are dropped, so "./data//SUB/" gives "./Data/Sub".
 */
#include "text/PathResolve.h"

#include "support/TempDir.h"
#include "text/Limits.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace zuzu::text;
using zuzu::testing::TempDir;

// With both options false nothing is matched across case, so only the exact spelling is found. For
// "FOLDER", the second option picks the folder; without it, the file "Folder" wins because 'F'
// (0x46) sorts before 'f' (0x66).
TEST(ResolvePath, OneRuleForBackslashesAndLetterCase) {
    TempDir dir;
    fs::create_directories(dir / "AGT");
    fs::create_directories(dir / "agt"); // smaller in byte order: "AGT" wins
    fs::create_directories(dir / "Data" / "Sub");
    dir.Write("AGT/Peedy.agt", "");
    dir.Write("agt/peedy.agt", "");
    dir.Write("Data/Sub/Notes.TXT", "");
    dir.Write("back\\slash", ""); // a Linux name may hold a backslash
    dir.Write("Folder", "");      // a file, not a folder
    fs::create_directories(dir / "folder");

    struct Case {
        std::string written;
        TResolveOptions options;
        std::string expected; // relative to the folder
        bool found;
    };
    // clang-format off
    const Case cases[] = {
        {"AGT\\Peedy.agt",         {},              "AGT/Peedy.agt",      true},
        {"agt\\peedy.agt",         {},              "agt/peedy.agt",      true},
        {"Agt\\PEEDY.AGT",         {},              "AGT/Peedy.agt",      true},
        {"data/sub\\notes.txt",    {},              "Data/Sub/Notes.TXT", true},
        {"back\\slash",            {},              "back\\slash",        true},
        {"data\\none\\x.txt",      {},              "Data/none/x.txt",    false},
        {"Agt\\PEEDY.AGT",         {false, false},  "Agt/PEEDY.AGT",      false},
        {"agt\\peedy.agt",         {false, false},  "agt/peedy.agt",      true},
        {"FOLDER",                 {true, true},    "folder",             true},
        {"FOLDER",                 {true, false},   "Folder",             true},
        {"./data//SUB/",           {true, true},    "./Data/Sub",         true},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Expected paths are relative, so each is joined to the folder before comparing.
        const TResolvedPath r = ResolvePath(c.written, dir.Path(), c.options);
        EXPECT_EQ(r.path, dir / c.expected) << c.written;
        EXPECT_EQ(r.found, c.found) << c.written;
    }
    // An absolute path ignores the base.
    const TResolvedPath abs = ResolvePath((dir / "data\\SUB\\notes.txt").string(), "/nowhere");
    EXPECT_EQ(abs.path, dir / "Data/Sub/Notes.TXT");
}

TEST(ResolvePath, BoundsWhatItLooksUp) {
    TempDir dir;
    std::string deep;
    // The loop runs kMaxPathComponents + 1 times, giving one component over the bound. The byte
    // case below is likewise one over kMaxPathBytes; both, and an empty path, must come back not
    // found.
    for (int i = 0; i <= zuzu::limits::kMaxPathComponents; ++i) {
        deep += "a/";
    }
    EXPECT_FALSE(ResolvePath(deep, dir.Path()).found);
    EXPECT_FALSE(ResolvePath(std::string(zuzu::limits::kMaxPathBytes + 1, 'a'), dir.Path()).found);
    EXPECT_FALSE(ResolvePath("", dir.Path()).found);
}
