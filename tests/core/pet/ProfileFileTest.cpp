/*
 * Tests ParseProfileInt and TProfileFile. Sections and keys match without regard to case, and the
 * first occurrence wins. Writes keep the rest of the file byte for byte and replace the file
 * through a rename. Failures raise TProfileError or TProfileReadOnly and leave the file as it was.
 * Separate handles on one path, even on two threads, see each other's writes. A last group checks
 * the defaults that config::Read supplies for each known key.
 */
#include "core/pet/ProfileFile.h"

#include "PetTestSupport.h"
#include "core/pet/PetConfig.h"
#include "text/Limits.h"

#include <climits>
#include <gtest/gtest.h>
#include <thread>

namespace zuzu::pet {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Hex text is read as a 32-bit pattern, so "0xFFFFFFFF" gives -1 while "2147483648" in decimal
// overflows. Any trailing or inner character makes the whole text unreadable.
TEST(ProfileIntTest, ReadsSigned32BitDecimalAndHexElseNothing) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> want;
    };
    // A std::nullopt want means the text must be refused as a whole, never read up to its first
    // bad character.
    const Case cases[] = {
        {"12", 12},
        {"+7", 7},
        {"-5", -5},
        {"0x1F", 31},
        {"0XfF", 255},
        {"0xFFFFFFFF", -1},
        {"-0x10", -16},
        {"0x000000000000001", 1}, // leading zeros are no overflow
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0x100000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"0x", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseProfileInt(c.text), c.want) << c.text;
    }
}

// Each test gets a fresh temporary folder, and path names config.ini inside it; the file does not
// exist until a test writes it.
class ProfileFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir / "config.ini";
};

TEST_F(ProfileFileTest, NamesMatchWithoutCaseAndTheFirstOccurrenceCounts) {
    // The first section holds two spellings of the same key, and a section of the same name comes
    // again later, so first-occurrence lookup can be seen at both levels.
    WriteFile(path,
              "[Infomation]\r\nAge=5\r\nage=9\r\nFood = \"12\" \r\n[infomation]\r\nhappy=1\r\n"
              "[parameter]\r\nhalname=\xC0\xD6\xC0\xD6\r\n");
    TProfileFile f(path);
    EXPECT_EQ(f.ReadInteger("infomation", "age", 0), 5);
    EXPECT_EQ(f.ReadInteger("INFOMATION", "food", 0), 12);   // trimmed, quotes removed
    // The second [infomation] header is the same section by case, yet its keys stay unread, so the
    // caller's default of 77 comes back.
    EXPECT_EQ(f.ReadInteger("infomation", "happy", 77), 77); // second section is not read
    EXPECT_EQ(f.ReadString("PARAMETER", "HalName", ""), "\xC0\xD6\xC0\xD6");
    EXPECT_EQ(f.ReadString("parameter", "missing", "dflt"), "dflt");
    EXPECT_EQ(f.ReadInteger("infomation", "missing", -3), -3);

    // The update keeps the writer's spelling of the key it found.
    f.WriteInteger("infomation", "age", 6);
    // The write updated the first occurrence, Age=5, kept its capital letter and its CRLF line
    // ending, and left age=9 below it in place.
    EXPECT_NE(ReadFile(path).find("Age=6\r\n"), std::string::npos);
    EXPECT_EQ(f.ReadInteger("infomation", "AGE", 0), 6);
}

// A read on a missing file neither fails nor creates the file; the first write creates it with
// plain LF line endings.
TEST_F(ProfileFileTest, MissingFileReadsDefaultsAndTheFirstWriteCreatesIt) {
    TProfileFile f(path);
    EXPECT_EQ(config::Read(f, config::kFood), 200);
    EXPECT_FALSE(testing::fs::exists(path));
    f.WriteInteger("infomation", "food", 5);
    EXPECT_EQ(ReadFile(path), "[infomation]\nfood=5\n");
}

TEST_F(ProfileFileTest, WritesKeepCommentsUnknownKeysOrderAndLineEndings) {
    // A GBK section name whose trail byte is "]" (0x5D) stays one name.
    const std::string before = "; pet state\r\n[\xB5\x5D]\r\nx=1\r\n\r\n[infomation]\r\n"
                               "Compliment=3\r\n; keep me\r\nfood=10\r\n\r\n[rinfo]\r\nid=7\r\n";
    WriteFile(path, before);
    TProfileFile f(path);
    // Lookup of the section whose name holds a 0x5D byte proves the header is parsed as a whole
    // name, not cut at that byte.
    EXPECT_EQ(f.ReadInteger("\xB5\x5D", "x", 0), 1);
    f.WriteInteger("infomation", "food", 11);
    // A new key goes after the section's last entry and before its trailing blank line, which
    // keeps the blank line between sections.
    f.WriteInteger("infomation", "sleepy", 12);      // new key: after the section's last entry
    // Every CR and every LF in a value becomes a space: "a\r\nb\nc" is stored as "a  b c", two
    // spaces for the CRLF pair.
    f.WriteString("parameter", "memo", "a\r\nb\nc"); // new section at the end, one line
    EXPECT_EQ(ReadFile(path), "; pet state\r\n[\xB5\x5D]\r\nx=1\r\n\r\n[infomation]\r\n"
                              "Compliment=3\r\n; keep me\r\nfood=11\r\nsleepy=12\r\n\r\n[rinfo]\r\n"
                              "id=7\r\n\r\n[parameter]\r\nmemo=a  b c\r\n");
    // A value cannot plant another key.
    f.WriteString("parameter", "halname", "x\n[rinfo]\nid=99");
    // Because the line breaks became spaces, the injected text stays inside halname's value, and
    // [rinfo] id keeps its 7.
    EXPECT_EQ(f.ReadInteger("rinfo", "id", 0), 7);
    // Names that would break the line format are refused with std::invalid_argument before
    // anything is written: a "]" in a section name, an "=" in a key.
    EXPECT_THROW(f.WriteString("a]b", "k", "v"), std::invalid_argument);
    EXPECT_THROW(f.WriteString("s", "k=v", "v"), std::invalid_argument);
}

TEST_F(ProfileFileTest, HandlesSeeEachOthersWritesAndBackslashesReadAsSlashes) {
    TProfileFile a(path);
    // The backslash form of the same path is normalised, so FileName() equals the slash form and
    // both handles act on one file.
    TProfileFile b(dir.Path().string() + "\\config.ini");
    EXPECT_EQ(b.FileName(), path);
    a.WriteString("parameter", "halname", "Lele");
    EXPECT_EQ(b.ReadString("parameter", "HALNAME", ""), "Lele");
    b.WriteInteger("rinfo", "id", 42);
    EXPECT_EQ(a.ReadInteger("rinfo", "id", 0), 42);
    EXPECT_EQ(a.ReadString("parameter", "halname", ""), "Lele");
}

// The hard link keeps the old inode. If writes went into that inode in place, old-name would show
// the new values.
TEST_F(ProfileFileTest, WritesGoThroughARenameAndLeaveNoTemporaryFile) {
    WriteFile(path, "[infomation]\nfood=1\n");
    // A second name for the old file shows it is replaced, never rewritten in place.
    testing::fs::create_hard_link(path, dir / "old-name");
    TProfileFile f(path);
    for (int i = 0; i < 5; ++i) {
        f.WriteInteger("infomation", "food", i);
    }
    EXPECT_EQ(ReadFile(dir / "old-name"), "[infomation]\nfood=1\n");
    EXPECT_EQ(f.ReadInteger("infomation", "food", 0), 4);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : testing::fs::directory_iterator(dir.Path())) {
        ++entries;
    }
    // Exactly two entries, config.ini and old-name, so none of the five writes left a temporary
    // file behind.
    EXPECT_EQ(entries, 2);
}

TEST_F(ProfileFileTest, AFailedWriteNamesTheFileAndKeepsIt) {
    TProfileFile nowhere(dir / "no-such-folder/config.ini");
    try {
        nowhere.WriteInteger("infomation", "food", 1);
        FAIL() << "no error";
    } catch (const TProfileError& e) {
        // The error text holds the path that failed, so a log shows which profile could not be
        // written.
        EXPECT_NE(std::string(e.what()).find("no-such-folder/config.ini"), std::string::npos);
    }

    // A file too large to be a profile is neither read nor replaced.
    std::string huge = "[infomation]\nfood=5\n" + std::string(limits::kMaxProfileFileBytes, ';');
    WriteFile(path, huge);
    TProfileFile f(path);
    EXPECT_EQ(f.ReadInteger("infomation", "food", 200), 200);
    // The write throws, and the unchanged file size shows the oversized file was not replaced.
    EXPECT_THROW(f.WriteInteger("infomation", "food", 1), TProfileError);
    EXPECT_EQ(testing::fs::file_size(path), huge.size());

    // Nor is something that is not a file.
    testing::fs::create_directory(dir / "config-dir.ini");
    // A folder in place of the file reads as missing, giving the default 9, yet a write through it
    // fails.
    TProfileFile d(dir / "config-dir.ini");
    EXPECT_EQ(d.ReadInteger("infomation", "food", 9), 9);
    EXPECT_THROW(d.WriteInteger("infomation", "food", 1), TProfileError);
}

TEST_F(ProfileFileTest, AFileTheUserMadeReadOnlyIsKept) {
    WriteFile(path, "[infomation]\nfood=1\n");
    testing::fs::permissions(path, testing::fs::perms::owner_write,
                             testing::fs::perm_options::remove);
    TProfileFile f(path);
    // A file without owner write permission raises the narrower TProfileReadOnly, and its old
    // value stays readable.
    EXPECT_THROW(f.WriteInteger("infomation", "food", 2), TProfileReadOnly);
    EXPECT_EQ(f.ReadInteger("infomation", "food", 0), 1);
}

TEST_F(ProfileFileTest, AStartingFileIsWrittenWholeOnlyWhenThereIsNone) {
    TProfileText starting;
    starting.Write("parameter", "halname", "Pet");
    starting.Write("parameter", "username", "Owner");
    TProfileFile f(path);
    // CreateIfMissing writes the whole starting text and returns true only when no file exists.
    EXPECT_TRUE(f.CreateIfMissing(starting));
    EXPECT_EQ(ReadFile(path), "[parameter]\nhalname=Pet\nusername=Owner\n");

    // An existing file stays as it is, however few keys it holds; a missing
    // key reads as its default.
    WriteFile(path, "[parameter]\nhalname=Kept\n");
    // With a file present it returns false and adds none of the starting keys; missing ones read
    // as config defaults, such as "username".
    EXPECT_FALSE(f.CreateIfMissing(starting));
    EXPECT_EQ(config::Read(f, config::kPetNameForView), "Kept");
    EXPECT_EQ(config::Read(f, config::kUserName), "username");
}

TEST_F(ProfileFileTest, SeveralValuesLandInOneReplacementOrNotAtAll) {
    WriteFile(path, "[infomation]\nage=7\nfood=3\n");
    testing::fs::create_hard_link(path, dir / "old-name");
    TProfileFile f(path);
    // All four values go through one replacement: the hard link still shows the old content, so
    // the file was swapped once, not edited.
    f.WriteValues({{"parameter", "ID", "{A}"},
                   {"infomation", "Age", "0"},
                   {"parameter", "memo", "two\nlines"},
                   {"infomation", "FoodInStore", "20"}});
    // Existing keys keep their spelling, new ones follow in the given order.
    EXPECT_EQ(ReadFile(path), "[infomation]\nage=0\nfood=3\nFoodInStore=20\n\n"
                              "[parameter]\nID={A}\nmemo=two lines\n");
    EXPECT_EQ(ReadFile(dir / "old-name"), "[infomation]\nage=7\nfood=3\n");

    // A name that cannot stand in the file stops the whole write.
    const std::string before = ReadFile(path);
    // The bad key is second in the list, yet the first value {B} is not written either, so every
    // name is checked before the file changes.
    EXPECT_THROW(f.WriteValues({{"parameter", "ID", "{B}"}, {"parameter", "bad=key", "1"}}),
                 std::invalid_argument);
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(ProfileFileTest, IncrementReadsAddsAndSaturates) {
    TProfileFile f(path);
    EXPECT_EQ(f.IncrementInteger("infomation", "Experience", 0, 1), 1);
    EXPECT_EQ(f.IncrementInteger("infomation", "experience", 0, 5), 6);
    f.WriteString("infomation", "age", "old");
    // An unreadable stored value counts as the default 0, so the increment gives 0 + 1 = 1.
    EXPECT_EQ(f.IncrementInteger("infomation", "age", 0, 1), 1); // malformed: the default
    f.WriteInteger("infomation", "age", INT_MAX);
    // Adding 1 to INT_MAX stays at INT_MAX rather than wrapping, and that saturated value is what
    // gets stored.
    EXPECT_EQ(f.IncrementInteger("infomation", "age", 0, 1), INT_MAX);
    EXPECT_EQ(f.ReadInteger("infomation", "age", 0), INT_MAX);
}

// The life thread and the user-interface thread write config.ini through
// separate handles; no write and no increment may be lost.
TEST_F(ProfileFileTest, TwoThreadsWritingThroughSeparateHandlesLoseNothing) {
    // Each thread writes its own key 60 times and bumps the shared Experience 60 times, so a lost
    // read-modify-write would leave it below 120.
    constexpr int kRounds = 60;
    auto writer = [&](const char* key) {
        TProfileFile own(path);
        for (int i = 1; i <= kRounds; ++i) {
            own.WriteInteger("infomation", key, i);
            own.IncrementInteger("infomation", "Experience", 0, 1);
        }
    };
    std::thread life(writer, "age");
    std::thread ui(writer, "food");
    life.join();
    ui.join();
    TProfileFile f(path);
    EXPECT_EQ(f.ReadInteger("infomation", "age", 0), kRounds);
    EXPECT_EQ(f.ReadInteger("infomation", "food", 0), kRounds);
    EXPECT_EQ(f.ReadInteger("infomation", "Experience", 0), 2 * kRounds);
}

TEST_F(ProfileFileTest, EachReaderUsesItsOwnDefault) {
    TProfileFile none(path);
    EXPECT_EQ(config::Read(none, config::kFood), 200);
    EXPECT_EQ(config::Read(none, config::kSleepy), 200);
    EXPECT_EQ(config::Read(none, config::kHappy), 200);
    // Each known key carries its own default: kFoodInStore gives 10 while kFeedStore gives 200,
    // though both read the same stored key below.
    EXPECT_EQ(config::Read(none, config::kFoodInStore), 10);
    EXPECT_EQ(config::Read(none, config::kFeedStore), 200);
    EXPECT_EQ(config::Read(none, config::kPetNameForView), "Zuzuling");
    EXPECT_EQ(config::Read(none, config::kPetNameForBoard), "Petname");
    EXPECT_EQ(config::Read(none, config::kExperienceText), "0");
    EXPECT_EQ(config::Read(none, config::kFoodInStoreText), "0");
    EXPECT_EQ(config::Read(none, config::kAgtPath), "");

    // "FoodInStore" and "foodInStore", "Age" and "age" are one key each.
    WriteFile(path, "[infomation]\nfoodInStore=3\nAge=5\nfood=abc\n");
    EXPECT_EQ(config::Read(none, config::kFoodInStore), 3);
    EXPECT_EQ(config::Read(none, config::kFeedStore), 3);
    // Age=5 divided by kAgeUnitsPerYear yields 0 years, so five units make less than one year.
    EXPECT_EQ(config::Read(none, config::kAge) / config::kAgeUnitsPerYear, 0);
    // food=abc cannot be parsed, so the default 200 comes back instead of 0.
    EXPECT_EQ(config::Read(none, config::kFood), 200);
}

} // namespace
} // namespace zuzu::pet
