/*
 * Round-trips an in-memory character through WriteAgt and ParseAgt. It then checks that invalid
 * sources are refused by the writer and that damaged or cut files are refused by the reader. It
 * also covers the length-suffixed description block at the end of the file and the file size limit
 * on reading.
 */
#include "character/AgtFormat.h"

#include "character/AgtLimits.h"
#include "support/TempDir.h"
#include "text/DescriptionBlock.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace zuzu::character {
namespace {

namespace fs = std::filesystem;

// A source that passes every writer rule. Each action is a name, a repeat count and steps of frame
// index and duration in milliseconds.
AgtSource SmallSource() {
    AgtSource s;
    s.width = 8;
    s.height = 6;
    s.pixelRatio = 2;
    s.anchorX = 3;
    s.anchorY = 2;
    s.framePngs = {"first-image", "second"};
    s.actions = {{"idle", 0, {{0, 400}, {1, 60}}}, {"wave", 3, {{1, 100}}}};
    s.description = "[BaseInfo]\r\nintro=\xC4\xE3\xBA\xC3\r\n"; // GBK text
    return s;
}

// EXPECT rather than ASSERT, so a refused write reports its error and the caller goes on with an
// empty string.
std::string Write(const AgtSource& s) {
    std::string out, error;
    EXPECT_TRUE(WriteAgt(s, out, error)) << error;
    return out;
}

TEST(AgtFormat, WrittenFileReadsBackWithItsDescriptionLast) {
    const AgtSource src = SmallSource();
    const std::string bytes = Write(src);

    AgtParseResult r = ParseAgt(bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.file.width, 8);
    EXPECT_EQ(r.file.height, 6);
    EXPECT_EQ(r.file.pixelRatio, 2);
    EXPECT_EQ(r.file.anchorX, 3);
    EXPECT_EQ(r.file.anchorY, 2);
    ASSERT_EQ(r.file.frames.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(bytes.substr(r.file.frames[i].offset, r.file.frames[i].length), src.framePngs[i]);
    ASSERT_EQ(r.file.actions.size(), 2u);
    EXPECT_EQ(r.file.actions[1].name, "wave");
    EXPECT_EQ(r.file.actions[1].repeat, 3);
    EXPECT_EQ(r.file.actions[0].steps[1].frame, 1);
    EXPECT_EQ(r.file.actions[0].steps[1].durationMs, 60);

    // The block as the program reads it: the last four bytes are N (signed,
    // little-endian), the description's length plus four, and the N - 4
    // bytes before them are the description.
    const std::size_t n = src.description.size() + 4;
    // Here the description is 24 bytes, so N is 28, which fits in the low byte.
    const std::string tail = bytes.substr(bytes.size() - 4);
    EXPECT_EQ(tail, std::string({static_cast<char>(n), 0, 0, 0}));
    EXPECT_EQ(bytes.substr(bytes.size() - n, n - 4), src.description);
    EXPECT_EQ(text::ExtractDescriptionBlock(bytes), src.description);
}

TEST(AgtFormat, EmptyDescriptionStillEndsWithItsLength) {
    AgtSource src = SmallSource();
    src.description.clear();
    const std::string bytes = Write(src);
    // With no description, N is just the four bytes of its own length field.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string({4, 0, 0, 0}));
    EXPECT_TRUE(ParseAgt(bytes).ok);
}

TEST(AgtFormat, ActionsAreFoundWithoutRegardToCase) {
    const AgtParseResult r = ParseAgt(Write(SmallSource()));
    EXPECT_EQ(FindAction(r.file, "WAVE"), 1);
    EXPECT_EQ(FindAction(r.file, "idle"), 0);
    // A prefix of a name is not a match, and neither is the empty name.
    EXPECT_EQ(FindAction(r.file, "wav"), -1);
    EXPECT_EQ(FindAction(r.file, ""), -1);
}

TEST(AgtFormat, WriterRefusesWhatAReaderWouldRefuse) {
    struct Case {
        const char* what;
        void (*spoil)(AgtSource&);
    };
    // Each case starts from the valid source and breaks exactly one rule. "name twice" shows that
    // names clash without regard to case.
    const Case cases[] = {
        {"no frames", [](AgtSource& s) { s.framePngs.clear(); }},
        {"zero width", [](AgtSource& s) { s.width = 0; }},
        {"ratio too high", [](AgtSource& s) { s.pixelRatio = limits::kMaxPixelRatio + 1; }},
        {"anchor outside", [](AgtSource& s) { s.anchorX = s.width; }},
        {"step frame missing", [](AgtSource& s) { s.actions[0].steps[0].frame = 2; }},
        {"step too short", [](AgtSource& s) { s.actions[0].steps[0].durationMs = 1; }},
        {"name too long",
         [](AgtSource& s) { s.actions[0].name.assign(limits::kMaxActionNameBytes + 1, 'a'); }},
        {"name twice", [](AgtSource& s) { s.actions[1].name = "IDLE"; }},
        {"empty image", [](AgtSource& s) { s.framePngs[1].clear(); }},
    };
    for (const Case& c : cases) {
        AgtSource s = SmallSource();
        c.spoil(s);
        std::string out, error;
        EXPECT_FALSE(WriteAgt(s, out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Every broken file is refused with a reason, and nothing it claims is
// allocated: the sanitizer build runs this too.
TEST(AgtFormat, BrokenFilesAreRefused) {
    const fs::path dir = fs::path(ZUZU_TEST_DATA_DIR) / "broken" / "parse";
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string bytes, error;
        ASSERT_TRUE(ReadFileBounded(entry.path().string(), bytes, error)) << error;
        const AgtParseResult r = ParseAgt(bytes);
        EXPECT_FALSE(r.ok) << entry.path().filename();
        EXPECT_FALSE(r.error.empty()) << entry.path().filename();
        ++seen;
    }
    // Guards against an empty or missing-data directory passing with no checks at all.
    EXPECT_GT(seen, 0);
}

TEST(AgtFormat, FilesWithUnusableImagesStillParse) {
    // Their structure is sound; the images fail later, when decoded.
    const fs::path dir = fs::path(ZUZU_TEST_DATA_DIR) / "broken" / "decode";
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string bytes, error;
        ASSERT_TRUE(ReadFileBounded(entry.path().string(), bytes, error));
        EXPECT_TRUE(ParseAgt(bytes).ok) << entry.path().filename();
    }
    std::string bytes, error;
    ASSERT_TRUE(ReadFileBounded(std::string(ZUZU_TEST_DATA_DIR) + "/good.agt", bytes, error));
    EXPECT_TRUE(ParseAgt(bytes).ok);
}

TEST(AgtFormat, EveryTruncationOfAGoodFileIsHandled) {
    const std::string bytes = Write(SmallSource());
    // Tries every proper prefix of the file, from zero bytes upward.
    for (std::size_t len = 0; len < bytes.size(); ++len) {
        const AgtParseResult r = ParseAgt(std::string_view(bytes).substr(0, len));
        // Cutting only the description keeps the character usable.
        if (r.ok) {
            // A prefix may parse only if it lost no more than the description and its length
            // field.
            EXPECT_GE(len, bytes.size() - SmallSource().description.size() - 4);
        }
    }
}

TEST(AgtFormat, DescriptionBlockThatDoesNotFitIsRejected) {
    // In order: too short to hold N, N of 3, N of 7 in a 6-byte input, and N of -1 read as signed.
    const std::string cases[] = {
        std::string(""),
        std::string("\x03\x00\x00", 3),
        std::string("\x03\x00\x00\x00", 4),   // N below 4
        std::string("ab\x07\x00\x00\x00", 6), // N beyond the file
        std::string("ab\xFF\xFF\xFF\xFF", 6), // negative N
    };
    for (const std::string& c : cases)
        EXPECT_FALSE(text::ExtractDescriptionBlock(c)) << c.size();
    // N of exactly 4 yields a present but empty description, which differs from the refusals
    // above.
    EXPECT_EQ(text::ExtractDescriptionBlock(std::string("ab\x04\x00\x00\x00", 6)), "");
}

TEST(AgtFormat, OversizedFileIsNotRead) {
    const zuzu::testing::TempDir dir;
    const fs::path path = dir / "oversized.agt";
    {
        std::ofstream out(path, std::ios::binary);
        // Seeking to the limit and writing one byte makes the file one byte larger than
        // kMaxFileBytes.
        out.seekp(static_cast<std::streamoff>(limits::kMaxFileBytes));
        out.put('x');
    }
    std::string bytes, error;
    EXPECT_FALSE(ReadFileBounded(path.string(), bytes, error));
    // A refused read leaves the output empty.
    EXPECT_TRUE(bytes.empty());
    fs::remove(path);
    // A missing file is refused as well.
    EXPECT_FALSE(ReadFileBounded(path.string(), bytes, error));
}

} // namespace
} // namespace zuzu::character
