/*
 * Drives the AIML loader through the AimlEngine harness. Each test writes knowledge files into the
 * engine's working folder, calls LoadFiles with a name or wildcard, then inspects three things:
 * what the pattern matcher holds, the loader's log lines, and the Unusable list. Stored reads a
 * matched category's raw template, so checks see the source as kept, while Reply evaluates it. The
 * Loader fixture sets a bot property before any load because patterns naming bot properties are
 * resolved as categories are entered. Tests also cover name resolution, GBK conversion, size
 * limits, progress logging, background reading and a sweep over broken files.
 */
#include "AimlTestSupport.h"
#include "text/Gbk.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zuzu::aiml;
using zuzu::testing::AimlEngine;
namespace fs = std::filesystem;

namespace {

const std::string kDataDir = ZUZU_TEST_DATA_DIR;

class Loader : public ::testing::Test {
protected:
    // Gives color the value BLUE before any load, so a pattern naming that bot property has a
    // value to take.
    Loader() { e.engine.Memory->SetBotProperty("color", "BLUE"); }

    // Loads the AIML text as a file of the working folder.
    void Load(const std::string& aiml, const std::string& name = "t.aiml") {
        // The file is written and loaded under the same relative name, so log lines show that
        // name, as in Loading t.aiml.
        e.dir.Write(name, aiml);
        e.engine.AIMLLoader->LoadFiles(name);
    }
    // The template stored for the input, that and topic ("" when none).
    std::string Stored(const std::string& input, const std::string& that = "*",
                       const std::string& topic = "*") {
        return e.engine.PatternMatcher->Match(input, that, topic)->Template();
    }
    // Keeps only the loader's lines, recognised by their prefix. It cuts the 12 characters of
    // "aimlloader: " so expectations read as the loader wrote them.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : e.Log->Lines) {
            if (line.rfind("aimlloader: ", 0) == 0) {
                lines.push_back(line.substr(12));
            }
        }
        return lines;
    }
    int Count() const { return e.engine.PatternMatcher->CategoryCount(); }

    AimlEngine e;
};

// Categories may give template before pattern, and a topic's name applies only to the categories
// inside it. A that holding only blanks and a comment counts as none, so EMPTY THAT matches after
// any reply. The three HELLO categories differ in topic or that, so none replaces another, giving
// five in all.
TEST_F(Loader, ReadsCategoriesTopicsAndThats) {
    Load("<aiml><category><pattern>HELLO</pattern><template>Hi <star/></template></category>"
         "<topic name=\"GAMES\"><category><pattern>HELLO</pattern><template>game</template>"
         "</category></topic>"
         "<category><template>again</template><pattern>AGAIN</pattern></category>"
         "<category><pattern>HELLO</pattern><that>WHAT IS YOUR NAME</that>"
         "<template>named</template></category>"
         "<category><pattern>EMPTY THAT</pattern><that> <!-- c --> </that>"
         "<template>e</template></category></aiml>");
    EXPECT_EQ(Stored("HELLO"), "Hi <star/>");
    EXPECT_EQ(Stored("HELLO", "*", "GAMES"), "game");
    EXPECT_EQ(Stored("AGAIN"), "again"); // after the topic's end the topic is * again
    EXPECT_EQ(Stored("HELLO", "WHAT IS YOUR NAME"), "named");
    EXPECT_EQ(Stored("EMPTY THAT", "ANYTHING"), "e");
    EXPECT_EQ(Count(), 5);
}

TEST_F(Loader, PatternParts) {
    Load("<aiml>"
         "<category><pattern>DO YOU LIKE <bot name=\"color\"/></pattern><template>1</template>"
         "</category>"
         "<category><pattern>HOW OLD <bot name=\"age\"/></pattern><template>2</template>"
         "</category>"
         "<category><pattern>NEXT</pattern><template>3</template></category>"
         "<category><pattern>I AM <set name=\"x\">*</set></pattern><template>4</template>"
         "</category>"
         "<category><pattern>HI <!-- greeting --> THERE</pattern><template>5</template>"
         "</category>"
         "<category><pattern>A</pattern><that>B <bot name=\"color\"/></that><template>6</template>"
         "</category>"
         "<category><pattern>PI <?x y?></pattern><template>7</template></category>"
         "<category><pattern>CD <![CDATA[x]]></pattern><template>8</template></category>"
         "</aiml>");
    // A bot property with a value is replaced in the pattern and a comment is dropped. The rest
    // are rejected: an unset property, a set element, any markup in that (even a bot property), a
    // processing instruction and a CDATA section. Only categories 1, 3 and 5 count.
    EXPECT_EQ(Stored("DO YOU LIKE BLUE"), "1");
    EXPECT_EQ(Stored("HOW OLD"), "");
    EXPECT_EQ(Stored("NEXT"), "3");
    EXPECT_EQ(Stored("I AM X"), "");
    EXPECT_EQ(Stored("HI THERE"), "5");
    EXPECT_EQ(Count(), 3);
}

TEST_F(Loader, KeepsTheTemplateSourceAsWritten) {
    Load("<aiml><category><pattern>X</pattern><template>  Hi &amp; bye <!-- c --> </template>"
         "</category></aiml>");
    // The template source keeps its leading and trailing blanks, its entities undecoded and its
    // comments.
    EXPECT_EQ(Stored("X"), "  Hi &amp; bye <!-- c --> ");
}

// Only categories inside an aiml element are read, so OUTSIDE, OUTSIDE TOO and those in the
// never-closed last aiml element are lost. Dropped too: a missing pattern or template, an empty
// pattern or template, and an unclosed pattern. A nameless topic leaves its category at topic *,
// and a self-closed topic wraps nothing, so AFTER, NAMELESS and ONE remain.
TEST_F(Loader, RejectsAndSkipsMalformedCategories) {
    Load("<category><pattern>OUTSIDE</pattern><template>o</template></category>"
         "<aiml>"
         "<category><pattern>NO TEMPLATE</pattern></category>"
         "<category><template>no pattern</template></category>"
         "<category><pattern/><template>empty pattern</template></category>"
         "<category><pattern>EMPTY TEMPLATE</pattern><template/></category>"
         // The pattern is never closed; the end of the category must not
         // take the next category with it.
         "<category><pattern>UNCLOSED</category>"
         "<category><pattern>AFTER</pattern><template>after</template></category>"
         "<topic><category><pattern>NAMELESS</pattern><template>n</template></category></topic>"
         "<topic name=\"T\"/><category><pattern>ONE</pattern><template>1</template></category>"
         "</aiml>"
         "<category><pattern>OUTSIDE TOO</pattern><template>o</template></category>"
         "<aiml><category><pattern>TAIL</pattern><template>never closed");
    EXPECT_EQ(Stored("OUTSIDE"), "");
    EXPECT_EQ(Stored("OUTSIDE TOO"), "");
    EXPECT_EQ(Stored("AFTER"), "after");
    EXPECT_EQ(Stored("NAMELESS"), "n");
    EXPECT_EQ(Stored("ONE"), "1");
    EXPECT_EQ(Stored("TAIL"), "");
    EXPECT_EQ(Count(), 3);
}

// A category left out is never silent: its file, its line and why.
TEST_F(Loader, LogsEachRejectedCategoryWithItsLine) {
    Load("<aiml>\n"
         "<category><pattern>GOOD</pattern><template>g</template></category>\n"
         "<category><pattern>NO TEMPLATE</pattern></category>\n"
         "\n"
         "<category><template>no pattern</template></category>\n"
         "<category><pattern>BAD <x/></pattern><template>t</template></category>\n"
         "<category><pattern>X</pattern><that>A <b/></that><template>t</template></category>\n"
         "</aiml>\n");
    const std::string rejected = "Warning: t.aiml line ";
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "Loading t.aiml", rejected + "3: category rejected: no template",
                  rejected + "5: category rejected: no pattern",
                  rejected + "6: category rejected: unreadable pattern (markup other than a "
                             "known bot property, or unclosed)",
                  rejected + "7: category rejected: unreadable that (markup, or unclosed)",
                  "Done, loaded 1 categories"}));
}

// Extensions match without regard to case (b.AIML), but hidden files, other extensions and a
// folder named dir.aiml are passed over. A backslash acts as a folder separator, Sub is found from
// sub, and the log shows the name as given with forward slashes. Totals add up across loads; a
// wildcard matching nothing logs a warning; reloading a.aiml by full path adds nothing, since its
// pattern is taken.
TEST_F(Loader, LogsEachFileAndTheTotal) {
    e.dir.Write("a.aiml", "<aiml><category><pattern>A</pattern><template>a</template></category>"
                          "</aiml>");
    e.dir.Write("b.AIML", "<aiml><category><pattern>B</pattern><template>b</template></category>"
                          "</aiml>");
    e.dir.Write(".hidden.aiml", "<aiml><category><pattern>H</pattern><template>h</template>"
                                "</category></aiml>");
    e.dir.Write("c.txt", "<aiml><category><pattern>C</pattern><template>c</template>"
                         "</category></aiml>");
    fs::create_directories(e.dir / "Sub" / "dir.aiml");
    e.dir.Write("Sub/d.aiml", "<aiml><category><pattern>D</pattern><template>d</template>"
                              "</category></aiml>");
    e.engine.AIMLLoader->LoadFiles("*.aiml");
    e.engine.AIMLLoader->LoadFiles("sub\\*.aiml");
    e.engine.AIMLLoader->LoadFiles("nothing*.aiml");
    e.engine.AIMLLoader->LoadFiles((e.dir.Path() / "a.aiml").string()); // again: nothing new
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "Loading a.aiml", "Loading b.AIML", "Done, loaded 2 categories",
                  "Loading sub/d.aiml", "Done, loaded 3 categories",
                  "Warning: nothing*.aiml names no file", "Done, loaded 3 categories",
                  "Loading " + (e.dir.Path() / "a.aiml").string(), "Done, loaded 3 categories"}));
}

// When the exact path is missing, each folder and the file name are looked up ignoring case, and
// wildcards still work in the last part. An unmatched name, an absent folder and a specification
// ending in a slash all list nothing.
TEST_F(Loader, ResolvesNamesWithoutRegardToCaseWhenTheExactOneIsMissing) {
    fs::create_directories(e.dir / "Know" / "Deep");
    e.dir.Write("Know/Deep/Hi.aiml",
                "<aiml><category><pattern>HI</pattern><template>hi</template></category></aiml>");
    e.engine.AIMLLoader->LoadFiles("know\\DEEP\\hi.AIML");
    EXPECT_EQ(Stored("HI"), "hi");
    EXPECT_TRUE(e.engine.AIMLLoader->ListFiles("know/deep/other.aiml").empty());
    EXPECT_TRUE(e.engine.AIMLLoader->ListFiles("none/hi.aiml").empty());
    EXPECT_TRUE(e.engine.AIMLLoader->ListFiles("know/deep/").empty());
    EXPECT_EQ(e.engine.AIMLLoader->ListFiles("KNOW/deep/H?.aiml").size(), 1u);
}

// The specification is read as GBK and converted to UTF-8 to find the file on disk, while the log
// keeps the specification's own bytes.
TEST_F(Loader, GbkSpecificationsNameUtf8Files) {
    const std::string gbkName = "\xD6\xAA\xCA\xB6.aiml"; // 知识.aiml
    e.dir.Write(zuzu::text::GbkToUtf8(gbkName),
                "<aiml><category><pattern>K</pattern><template>k</template></category></aiml>");
    e.engine.AIMLLoader->LoadFiles(gbkName);
    EXPECT_EQ(Stored("K"), "k");
    EXPECT_EQ(LogLines().front(), "Loading " + gbkName);
}

TEST_F(Loader, ConvertsUtf8DocumentsToGbk) {
    e.engine.Memory->SetBotProperty("name", "Zuzu");
    fs::copy_file(kDataDir + "/utf8.aiml", e.dir / "utf8.aiml");
    fs::copy_file(kDataDir + "/gbk.aiml", e.dir / "gbk.aiml");
    e.engine.AIMLLoader->LoadFiles("*.aiml");
    // Patterns and templates are kept as GBK whichever encoding the file used, so expectations are
    // GBK bytes. A bot property in a pattern is still substituted after conversion.
    EXPECT_EQ(Stored("\xC4\xE3\xBA\xC3"), "\xC4\xE3\xBA\xC3\xA3\xAC<bot name=\"name\"/>"
                                          "\xD4\xDA\xD5\xE2\xC0\xEF &amp; \xB5\xC8\xC4\xE3");
    EXPECT_EQ(Stored("HI Zuzu", "\xC4\xE3 \xCA\xC7 \xCB\xAD"),
              "<random><li>\xE0\xCB</li><li>\xC4\xFA\xBA\xC3</li></random>");
    EXPECT_EQ(Count(), 3);
}

TEST_F(Loader, LogsEveryFiveThousandCategories) {
    std::string aiml = "<aiml>";
    for (int i = 0; i < 5000; ++i) {
        aiml += "<category><pattern>P" + std::to_string(i) +
                "</pattern><template>t</template>"
                "</category>";
    }
    // The two tail categories repeat P0, which loses to the first one read, and hold a rejected
    // pattern. The final total therefore stays at 5000 and P0 keeps template t.
    aiml += "<category><pattern>P0</pattern><template>dup</template></category>"
            "<category><pattern>BAD <x/></pattern><template>t</template></category></aiml>";
    Load(aiml);
    const auto lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "5000 categories..."), 3);
    EXPECT_EQ(lines.back(), "Done, loaded 5000 categories");
    EXPECT_EQ(Stored("P0"), "t");
}

// A large load reads on a second thread and enters categories on the
// calling one; what it adds, which template wins and what it logs, line for
// line, are those of a load on one thread.
TEST_F(Loader, NamesEachFileItCouldNotUseAndWhy) {
    // An empty file and one without markup are listed as unusable, as is a wildcard in an absent
    // folder. A single missing file named alone is only logged, not listed.
    e.dir.Write("empty.aiml", "");
    e.dir.Write("words.aiml", "only words, no markup");
    e.dir.Write("good.aiml", "<aiml><category><pattern>A</pattern><template>a</template>"
                             "</category></aiml>");
    e.engine.AIMLLoader->LoadFiles("*.aiml");
    e.engine.AIMLLoader->LoadFiles("missing.aiml");
    e.engine.AIMLLoader->LoadFiles("no-folder/*.aiml");
    EXPECT_EQ(e.engine.AIMLLoader->Unusable(),
              (std::vector<std::string>{"empty.aiml (holds no <aiml> element)",
                                        "words.aiml (holds no <aiml> element)",
                                        "no-folder/*.aiml (names no file)"}));
    EXPECT_EQ(Count(), 1);
    // The log has each, and a file named alone that is missing too.
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Warning: missing.aiml not found"),
              lines.end());
}

// Files are read into memory kept from one file to the next: a shorter file
// after a longer one shows nothing of it, and a file past the size bound is
// refused without being read.
TEST_F(Loader, ReadsEachFileWholeWhateverCameBefore) {
    // c.aiml is twice as long as a.aiml, and b.aiml is short with text after its aiml element.
    // Each must be read whole, with no leftover bytes from the file before and the trailing text
    // ignored. d.aiml is one byte over 64 MiB, so it is refused by size.
    const std::string longText(100'000, 'x');
    e.dir.Write("a.aiml", "<aiml><category><pattern>A</pattern><template>" + longText +
                              "</template></category></aiml>");
    e.dir.Write("b.aiml", "<aiml><category><pattern>B</pattern><template>b</template>"
                          "</category></aiml><!-- after -->");
    e.dir.Write("c.aiml", "<aiml><category><pattern>C</pattern><template>" + longText + longText +
                              "</template></category></aiml>");
    e.dir.Write("d.aiml", "");
    fs::resize_file(e.dir / "d.aiml", 64u * 1024u * 1024u + 1u); // sparse: nothing is written
    e.engine.AIMLLoader->LoadFiles("*.aiml");
    EXPECT_EQ(Stored("A"), longText);
    EXPECT_EQ(Stored("B"), "b");
    EXPECT_EQ(Stored("C"), longText + longText);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(e.engine.AIMLLoader->Unusable(),
              (std::vector<std::string>{"d.aiml (larger than 64 MiB)"}));
}

// Loads the same files twice, once without and once with the background reader, and requires
// identical log lines, Unusable lists, replies and category counts. The three generated files each
// hold 4000 patterns starting 1500 apart, so they overlap and the file read first keeps a shared
// pattern.
TEST(LoaderInBackground, AddsAndLogsAsOneThreadDoes) {
    std::vector<std::string> logs[2];
    std::vector<std::string> replies[2];
    std::vector<std::string> unusable[2];
    for (int background = 0; background < 2; ++background) {
        AimlEngine e;
        e.engine.Memory->SetBotProperty("name", "Zuzu");
        for (const auto& entry : fs::directory_iterator(kDataDir + "/broken")) {
            fs::copy_file(entry.path(), e.dir / ("broken-" + entry.path().filename().string()));
        }
        fs::copy_file(kDataDir + "/utf8.aiml", e.dir / "utf8.aiml");
        fs::copy_file(kDataDir + "/gbk.aiml", e.dir / "gbk.aiml");
        for (int file = 0; file < 3; ++file) {
            std::string aiml = "<aiml>";
            for (int i = file * 1500; i < file * 1500 + 4000; ++i) {
                aiml += "<category><pattern>P" + std::to_string(i) + " *</pattern><template>" +
                        std::to_string(file) + "<star/></template></category>\n";
                // Every thousandth pattern also gets a topic copy and a rejected category, so both
                // passes must log the same rejections.
                if (i % 1000 == 0) {
                    aiml += "<topic name=\"T\"><category><pattern>P" + std::to_string(i) +
                            " *</pattern><template>topic</template></category></topic>"
                            "<category><pattern>BAD <x/></pattern><template>t</template>"
                            "</category>\n";
                }
            }
            e.dir.Write("k" + std::to_string(file) + ".aiml", aiml + "</aiml>");
        }
        // Zero and UINTMAX_MAX are the two extremes of the background-read threshold, so the two
        // passes take the two reading paths.
        e.engine.AIMLLoader->SetBackgroundReadFrom(background ? 0 : UINTMAX_MAX);
        e.engine.AIMLLoader->LoadFiles("*.aiml");
        for (const std::string& line : e.Log->Lines) {
            if (line.rfind("aimlloader: ", 0) == 0) {
                logs[background].push_back(line);
            }
        }
        // Replies for every seventh pattern number up to 6993 give 1000 entries. Index 216 is
        // P1512, held by the first two files; index 999 is P6993, held only by the third, whose
        // templates begin with 2.
        for (int i = 0; i < 7000; i += 7) {
            replies[background].push_back(e.Reply("P" + std::to_string(i) + " X"));
        }
        replies[background].push_back(e.Reply("HI Zuzu"));
        replies[background].push_back(std::to_string(e.engine.PatternMatcher->CategoryCount()));
        unusable[background] = e.engine.AIMLLoader->Unusable();
    }
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(unusable[1], unusable[0]);
    EXPECT_FALSE(unusable[0].empty()); // some broken files hold no aiml at all
    EXPECT_EQ(replies[1], replies[0]);
    EXPECT_EQ(replies[0][216], "0X"); // P1512: the first file's template wins
    EXPECT_EQ(replies[0][999], "2X");
    EXPECT_GE(std::count(logs[0].begin(), logs[0].end(), "aimlloader: 5000 categories..."), 1);
}

// Whatever a knowledge file holds, loading it raises nothing, and the
// categories it does add evaluate without anything but template errors.
class BrokenFiles : public ::testing::TestWithParam<std::string> {};

// Each broken fixture is loaded as k.aiml and then given a few inputs. A TTemplateError from a
// reply is accepted; any other exception fails the test.
TEST_P(BrokenFiles, LoadWithoutRaising) {
    AimlEngine e;
    e.engine.Memory->SetBotProperty("name", "Zuzu");
    fs::copy_file(fs::path(kDataDir) / "broken" / GetParam(), e.dir / "k.aiml");
    EXPECT_NO_THROW(e.engine.AIMLLoader->LoadFiles("k.aiml"));
    for (const char* input : {"A", "HELLO", "X", "LOOP", "TAIL", "*"}) {
        try {
            e.Reply(input);
        } catch (const TTemplateError&) {
        }
    }
}

// Sorted so the parameter order, and with it the generated test names, do not depend on directory
// iteration order.
std::vector<std::string> BrokenNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kDataDir + "/broken")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Aiml, BrokenFiles, ::testing::ValuesIn(BrokenNames()), [](const auto& row) {
        // GoogleTest names allow only letters, digits and underscores, so every other character of
        // the file name, such as the dot, becomes an underscore.
        std::string name = row.param;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

} // namespace
