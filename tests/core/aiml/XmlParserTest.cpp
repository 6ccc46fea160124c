/*
 * Tests pin down how TXmlParser reads a document as a flat sequence of parts, one per NextPart
 * call, with no check that tags nest or match. Describe turns the current part into a short token,
 * and Parts and Trace join those tokens, so each case compares a whole part sequence with one
 * expected line. A parser is opened with OpenText, OpenView, OpenFile or OpenReplay and then read
 * with NextPart. PartKind, PartName, PartText, PartBegin, PartEnd and PartAttributes describe the
 * part just read, and SetPartEnd and Restart move the read position. Further cases cover
 * references resolved into GBK, UTF-8 detection and conversion, the file size limit, and deep or
 * repetitive input.
 */
#include "core/aiml/XmlParser.h"

#include "support/TempDir.h"
#include "text/Limits.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace zuzu::aiml;
namespace fs = std::filesystem;

namespace {

// Set by the build; the knowledge files opened below (utf8.aiml, gbk.aiml, nodecl-gbk.aiml,
// broken.xml) are read from this folder.
const std::string kDataDir = ZUZU_TEST_DATA_DIR;

// "你好" in GBK.
const std::string kNiHaoGbk = "\xC4\xE3\xBA\xC3";

// One token per part: what the loaders and the processor look at.
std::string Describe(TXmlParser& p) {
    // The letters are D for a declaration, C for a comment, P for a processing instruction, ! for
    // a doctype or other <! markup, S for a start tag, M for an empty-element tag, E for an end
    // tag, X for text and A for CDATA. Text and CDATA show their text in brackets, so a space
    // inside the brackets belongs to the text. The other kinds show their name in parentheses.
    switch (p.PartKind()) {
    case TPartKind::XmlDeclaration:
        return "D(" + p.PartName() + ")";
    case TPartKind::Comment:
        return "C";
    case TPartKind::ProcessingInstruction:
        return "P(" + p.PartName() + ")";
    case TPartKind::DocTypeDeclaration:
        return "!(" + p.PartName() + ")";
    case TPartKind::StartTag:
        return "S(" + p.PartName() + ")";
    case TPartKind::EmptyTag:
        return "M(" + p.PartName() + ")";
    case TPartKind::EndTag:
        return "E(" + p.PartName() + ")";
    case TPartKind::Text:
        return "X[" + p.PartText() + "]";
    case TPartKind::CData:
        return "A[" + p.PartText() + "]";
    // None is what PartKind reports after Restart, before any part is read; it falls through to
    // "?".
    case TPartKind::None:
        break;
    }
    return "?";
}

// Reads doc from its first part to its last and joins the tokens with single spaces, so an empty
// document gives an empty string. normalise goes to SetNormalise before the text is opened, and
// the cases below expect it on unless false is passed.
std::string Parts(std::string_view doc, bool normalise = true) {
    TXmlParser p;
    p.SetNormalise(normalise);
    p.OpenText(doc);
    // The other helpers call NextPart straight after opening, so Restart here only makes the start
    // position explicit.
    p.Restart();
    std::string out;
    while (p.NextPart()) {
        // A separator goes before every token except the first.
        out += out.empty() ? "" : " ";
        out += Describe(p);
    }
    return out;
}

// Text of the single text part of a fragment.
std::string TextOf(std::string_view doc) {
    TXmlParser p;
    p.OpenText(doc);
    // Only the first text part is returned. A fragment with no text part gives the marker string,
    // so a failed expectation shows why.
    while (p.NextPart()) {
        if (p.PartKind() == TPartKind::Text) {
            return p.PartText();
        }
    }
    return "<no text part>";
}

// name labels a failing row, in is the document, and out is the expected token line or text.
struct Case {
    const char* name;
    std::string in;
    std::string out;
};

TEST(XmlParser, ReportsPartsOfDocumentsAndFragments) {
    // The expected strings show that tags are reported as written, with no check that end tags
    // match start tags. Markup that never closes either falls back to text or runs to the end of
    // the document, depending on its kind.
    const Case cases[] = {
        {"category",
         "<aiml><category><pattern>HELLO</pattern><template>Hi <star/></template></category>"
         "</aiml>",
         "S(aiml) S(category) S(pattern) X[HELLO] E(pattern) S(template) X[Hi] M(star) "
         "E(template) E(category) E(aiml)"},
        {"prolog kinds",
         "<?xml version=\"1.0\"?><!DOCTYPE aiml><?style x?><!-- c --><a/><![CDATA[ <b> ]]>",
         "D(xml) !(DOCTYPE) P(style) C M(a) A[ <b> ]"},
        {"several top-level elements and stray text", "a<br/>b<x>c</x> d",
         "X[a] M(br) X[b] S(x) X[c] E(x) X[d]"},
        {"unbalanced and unknown markup", "</x></x><y><cmd>notepad</cmd>",
         "E(x) E(x) S(y) S(cmd) X[notepad] E(cmd)"},
        {"white space between tags is not a part", "<a>\r\n\t <b/>  \n</a>", "S(a) M(b) E(a)"},
        {"names keep their case, end tag text after the name is ignored", "<THINK>x</THINK  junk>",
         "S(THINK) X[x] E(THINK)"},
        {"a < that starts no markup is text", "a < b <3 c<", "X[a < b <3 c<]"},
        {"a tag that never closes is text", "x <b and more", "X[x <b and more]"},
        {"an end tag that never closes is text", "<a>x</a", "S(a) X[x</a]"},
        {"quoted > stays inside the tag", "<a b=\"x>y\" c='>'>t</a>", "S(a) X[t] E(a)"},
        {"an unclosed quote ends at the first >", "<a b=\"x>text</a>", "S(a) X[text] E(a)"},
        {"empty-element tag with space and attributes", "<get name=\"x\" />", "M(get)"},
        {"slash inside a quoted value is not an empty tag", "<a href=\"/\">", "S(a)"},
        {"doctype internal subset may hold > in literals and comments",
         "<!DOCTYPE a [ <!ENTITY e \"x > y\"> <!-- ] > --> ]><a/>", "!(DOCTYPE) M(a)"},
        {"comment, CDATA, PI and doctype without an end run to the end", "<a/><!-- x <b/>",
         "M(a) C"},
        {"unterminated CDATA", "<![CDATA[ x <b/>", "A[ x <b/>]"},
        {"unterminated PI", "<?pi <b/>", "P(pi)"},
        {"unterminated doctype", "<!DOCTYPE a [ <b/>", "!(DOCTYPE)"},
        {"CDATA and comments are known in exact case only; other <! runs to the next >",
         "a<![cdata[zz]]>b<![CData[x>y]]>c<!-x->d<! e>f<!>g",
         "X[a] !() X[b] !() X[y]]>c] !() "
         "X[d] !() X[f] !() X[g]"},
        {"a <! without a > runs to the end", "a<![cdata[ <b/>", "X[a] !()"},
        {"GBK names and text pass byte for byte", "<\xC4\xE3>\xC4\xE3 \xBA\xC3</\xC4\xE3>",
         "S(\xC4\xE3) X[\xC4\xE3 \xBA\xC3] E(\xC4\xE3)"},
        {"empty document", "", ""},
    };
    // Each row is checked on its own, so one failure does not hide the rest.
    for (const auto& c : cases) {
        EXPECT_EQ(Parts(c.in), c.out) << c.name;
    }
}

TEST(XmlParser, NormalisesTextOnlyWhenAsked) {
    // With normalisation on, leading and trailing white space is dropped and each inner run of
    // spaces, tabs and line breaks becomes one space.
    EXPECT_EQ(Parts("<a>  Hi \t\r\n  there  </a>"), "S(a) X[Hi there] E(a)");
    // With normalisation off, the text is kept byte for byte. A part made only of white space
    // inside an element is then still a text part, unlike the white space between tags in the
    // default mode.
    EXPECT_EQ(Parts("<a>  Hi \t there  </a><b> </b>", false),
              "S(a) X[  Hi \t there  ] E(a) S(b) X[ ] E(b)");
    // Normalisation works on the resolved text, so a space written as a
    // reference is trimmed like any other.
    EXPECT_EQ(Parts("<a>&#32;x&#10;&#10;y&#9;</a>"), "S(a) X[x y] E(a)");
}

TEST(XmlParser, PartNameAndPartTextSurviveOtherParts) {
    // PartName and PartText each keep their last value. A tag updates only the name, and a text
    // part only the text, so a comment leaves both as they were.
    TXmlParser p;
    p.OpenText("<learn>a.aiml</learn><!-- c -->more<x/>");
    ASSERT_TRUE(p.NextPart());
    ASSERT_TRUE(p.NextPart());
    ASSERT_TRUE(p.NextPart()); // </learn>
    EXPECT_EQ(p.PartKind(), TPartKind::EndTag);
    EXPECT_EQ(p.PartText(), "a.aiml"); // a tag leaves the last text alone
    ASSERT_TRUE(p.NextPart());         // comment
    EXPECT_EQ(p.PartName(), "learn");
    ASSERT_TRUE(p.NextPart()); // text
    EXPECT_EQ(p.PartName(), "learn");
    EXPECT_EQ(p.PartText(), "more");
    ASSERT_TRUE(p.NextPart());
    EXPECT_EQ(p.PartName(), "x");
    EXPECT_FALSE(p.NextPart());
}

// Everything a reader can ask after each part, to the end of the document.
std::string Trace(TXmlParser& p) {
    // Each part gives one line: its token, its byte range, PartName, PartText, PartTextView and
    // every attribute in order. Two parsers therefore compare equal only if every accessor agrees
    // at every step.
    std::string out;
    while (p.NextPart()) {
        out += Describe(p) + "@" + std::to_string(p.PartBegin()) + "-" +
               std::to_string(p.PartEnd()) + " n=" + p.PartName() + " t=" + p.PartText() + " [" +
               std::string(p.PartTextView()) + "]";
        const TXmlAttributes& attributes = p.PartAttributes();
        for (std::size_t i = 0; i < attributes.Count(); ++i) {
            out += " " + attributes.Name(i) + "=" + attributes.ValueAt(i);
        }
        out += "\n";
    }
    return out;
}

// A replayed document reads exactly as a scanned one: from the start, and
// after a rewind to any position, a part's end or not.
TEST(XmlParser, ReplaysPartsExactlyAsScanned) {
    // Documents from the other tests, plus an empty one and an all-blank one, so replay is checked
    // on every shape of part.
    const std::string docs[] = {
        "<template>  Hi &amp; <random><li>one</li><li>two <b/></li></random> </template>",
        "Hi <get name=\"x\"/>,  you said \t<input index='1, 2'/> &lt;ok&gt;.<br/>",
        "<?xml version=\"1.0\"?><!DOCTYPE aiml><?style x?><!-- c --><a/><![CDATA[ <b> ]]>",
        "<condition name=\"mood\"><li value=\"happy\">  yay </li><li>meh</li></condition>",
        "a<![cdata[zz]]>b<![CData[x>y]]>c<!-x->d<! e>f<!>g<![CDATA[]]>",
        "a < b <3 c<  </x></x><y><cmd>notepad</cmd>x <b and more",
        "<a b=\"x>y\" c='>'>t</a><a b=\"x>text</a><get name=\"x\" />&#32;x&#10;&#10;y&#9;",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>\xE4\xBD\xA0 x</t>",
        "<\xC4\xE3>\xC4\xE3 \xBA\xC3</\xC4\xE3>  <srai>  A   B </srai>",
        "",
        "   ",
    };
    for (const std::string& doc : docs) {
        // ReadParts scans doc once into a list, and OpenReplay is given that list together with
        // the same document.
        const TXmlPartList parts = TXmlParser::ReadParts(doc);
        TXmlParser scanned;
        TXmlParser replayed;
        // pos runs to size() + 1, so SetPartEnd(pos - 1) is tried at every byte offset from 0 to
        // one past the last byte. For "<a/>" that is 0 to 4, while pos 0 makes no SetPartEnd call
        // at all.
        for (std::size_t pos = 0; pos <= doc.size() + 1; ++pos) {
            // Both parsers are reopened every round, so no rewind carries over from an earlier
            // position.
            scanned.OpenView(doc);
            replayed.OpenReplay(doc, parts);
            if (pos > 0) {
                scanned.SetPartEnd(pos - 1);
                replayed.SetPartEnd(pos - 1);
            }
            ASSERT_EQ(Trace(replayed), Trace(scanned)) << doc << " from " << pos;
        }
        // Restart reads the list again from its first part.
        scanned.Restart();
        replayed.OpenReplay(doc, parts);
        const std::string first = Trace(replayed);
        replayed.Restart();
        EXPECT_EQ(Trace(replayed), first);
        EXPECT_EQ(first, Trace(scanned));
    }
}

TEST(XmlParser, ResolvesReferences) {
    const Case cases[] = {
        {"predefined entities", "&lt;b&gt; &amp; &apos;&quot;", "<b> & '\""},
        {"decimal and hexadecimal below 256 give one byte", "&#65;&#x42;&#X43;&#233;", "ABC\xE9"},
        {"hexadecimal above 255 gives the GBK character", "&#x4F60;&#22909;", kNiHaoGbk},
        {"euro sign has a GBK byte", "&#8364;", "\x80"},
        {"no GBK form", "a&#x1F600;b", "a?b"},
        {"surrogate", "&#xD800;", "?"},
        {"huge decimal does not overflow", "&#99999999999999999999999999999;", "?"},
        {"huge hexadecimal does not overflow", "&#xFFFFFFFFFFFFFFFFFFFFFFFF;", "?"},
        {"not references stay as written", "&#; &#x; &#12 &#1a; &bogus; &amp &",
         "&#; &#x; &#12 "
         "&#1a; &bogus; "
         "&amp &"},
        {"a reference does not reach past the text", "&am", "&am"},
    };
    // Each input is wrapped in an element so it reads as one text part. Characters above 255 come
    // out as GBK bytes, and anything with no GBK form, or too large to be a character, becomes a
    // single '?'.
    for (const auto& c : cases) {
        EXPECT_EQ(TextOf("<a>" + c.in + "</a>"), c.out) << c.name;
    }
}

TEST(XmlParser, ReadsAttributes) {
    TXmlParser p;
    // One tag holds a double-quoted value and a single-quoted one, a tab and a line break inside a
    // value, references, a name with no value, an unquoted value ending in a slash, and a repeated
    // name.
    p.OpenText("<set name=\"x\" Name='Y' v=\" a\tb\r\nc&amp;&#x4F60; \" bare u=unq/ n=\"1\" "
               "name=\"second\"/></set>");
    ASSERT_TRUE(p.NextPart());
    EXPECT_EQ(p.PartKind(), TPartKind::EmptyTag);
    const TXmlAttributes& a = p.PartAttributes();
    EXPECT_EQ(a.Value("name"), "x"); // the first of two wins
    EXPECT_EQ(a.Value("Name"), "Y"); // names compare exactly
    // Inside a value, each tab, CR and LF becomes one space, so "\r\n" gives two spaces.
    // References resolve as in text, and the value is not trimmed.
    EXPECT_EQ(a.Value("v"), " a b  c&\xC4\xE3 ");
    EXPECT_TRUE(a.Has("bare"));
    EXPECT_EQ(a.Value("bare"), "");
    // The slash of u=unq/ stays in the value; the tag is still an empty-element tag because of its
    // final "/>".
    EXPECT_EQ(a.Value("u"), "unq/");
    EXPECT_FALSE(a.Has("absent"));
    EXPECT_EQ(a.Value("absent"), "");
    // Count is 7: name, Name, v, bare, u, n and the second name. The repeated name is stored, but
    // lookup by name returns the first.
    EXPECT_EQ(a.Count(), 7u);
    // Name(i) follows document order and counts from zero.
    EXPECT_EQ(a.Name(2), "v");

    ASSERT_TRUE(p.NextPart());
    EXPECT_EQ(p.PartKind(), TPartKind::EndTag);
    // An end tag reports no attributes, even though the tag read before it had seven.
    EXPECT_EQ(p.PartAttributes().Count(), 0u);
}

TEST(XmlParser, PositionsSliceTheSourceAndRewind) {
    // What the loader does with a template: the source between the start
    // tag and the end tag, exactly as written.
    const std::string doc =
        "<template>  Hi &amp; <random><li>one</li><li>two <b/></li></random> </template>";
    TXmlParser p;
    p.OpenText(doc);
    // Offsets count bytes of the document as opened; DocumentStart is 0 here because there is no
    // byte order mark.
    EXPECT_EQ(p.DocumentStart(), 0u);
    ASSERT_TRUE(p.NextPart());
    EXPECT_EQ(p.PartBegin(), 0u);
    // PartEnd is the index of the tag's closing '>', not one past it, so the body begins at
    // PartEnd() + 1.
    EXPECT_EQ(p.PartEnd(), doc.find('>'));
    const std::size_t bodyBegin = p.PartEnd() + 1;

    std::size_t secondItem = 0;
    int items = 0;
    while (p.NextPart() && !(p.PartKind() == TPartKind::EndTag && p.PartName() == "template")) {
        // ++items counts li start tags, and only the second one has its '>' offset remembered.
        if (p.PartKind() == TPartKind::StartTag && p.PartName() == "li" && ++items == 2) {
            secondItem = p.PartEnd();
        }
        if (p.PartKind() == TPartKind::EmptyTag) {
            // The default element copies a tag as written.
            EXPECT_EQ(p.RawSource(p.PartBegin(), p.PartEnd() + 1), "<b/>");
            // PartBegin is the '<' itself; the byte before <b/> is the space after "two".
            EXPECT_EQ(doc[p.PartBegin() - 1], ' ');
        }
    }
    ASSERT_EQ(p.PartName(), "template");
    // From the body start up to the end tag's '<', markup and references stay as written.
    // SourceText equals RawSource here because the document is not UTF-8.
    EXPECT_EQ(p.RawSource(bodyBegin, p.PartBegin()),
              "  Hi &amp; <random><li>one</li><li>two <b/></li></random> ");
    EXPECT_EQ(p.SourceText(bodyBegin, p.PartBegin()), p.RawSource(bodyBegin, p.PartBegin()));
    EXPECT_EQ(p.PartEnd(), doc.size() - 1);
    EXPECT_FALSE(p.NextPart());

    // Rewinding into the chosen item, as random does.
    p.SetPartEnd(secondItem);
    ASSERT_TRUE(p.NextPart());
    EXPECT_EQ(Describe(p), "X[two]");
    ASSERT_TRUE(p.NextPart());
    EXPECT_EQ(Describe(p), "M(b)");

    // An end past the document leaves nothing to read. Restart then puts the kind back to None and
    // reading begins again at the first tag.
    p.SetPartEnd(doc.size() + 100);
    EXPECT_FALSE(p.NextPart());
    p.Restart();
    EXPECT_EQ(p.PartKind(), TPartKind::None);
    ASSERT_TRUE(p.NextPart());
    EXPECT_EQ(Describe(p), "S(template)");

    // Out-of-range slices are clamped, never read past the buffer.
    EXPECT_EQ(p.RawSource(doc.size() - 1, doc.size() + 5), ">");
    EXPECT_EQ(p.RawSource(50, 10), "");
}

TEST(XmlParser, ConvertsUtf8DocumentsToGbk) {
    const std::string body = "<a t=\"你好\">你好 &#x4F60; \xF0\x9F\x98\x80</a>";
    // Expected text of a UTF-8 document: the two literal characters, a space, the reference as
    // GBK, a space, and '?' for the last, four-byte character.
    const std::string gbkText = kNiHaoGbk + " \xC4\xE3 ?";
    struct EncodingCase {
        const char* name;
        std::string prefix;
        bool utf8;
    };
    // A document counts as UTF-8 when it declares UTF-8 in either case, has a declaration without
    // an encoding, or starts with a byte order mark and declares nothing else. With no
    // declaration, or with another encoding declared, it is read as GBK and left unconverted.
    const EncodingCase cases[] = {
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", true},
        {"declared utf-8 in lower case", "<?xml version='1.0' encoding='utf-8'?>", true},
        {"declaration without encoding", "<?xml version=\"1.0\"?>", true},
        {"blank line before the declaration", "\r\n<?xml version=\"1.0\"?>", true},
        {"byte order mark without declaration", "\xEF\xBB\xBF", true},
        {"no declaration", "", false},
        {"declared GBK", "<?xml version=\"1.0\" encoding=\"GBK\"?>", false},
        {"declared other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
        {"byte order mark and GBK declared",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"gb2312\"?>", false},
    };
    for (const auto& c : cases) {
        TXmlParser p;
        p.OpenText(c.prefix + body);
        EXPECT_EQ(p.IsUtf8(), c.utf8) << c.name;
        std::string text;
        std::string attr;
        std::size_t tagBegin = 0;
        while (p.NextPart()) {
            if (p.PartKind() == TPartKind::StartTag) {
                attr = p.PartAttributes().Value("t");
                tagBegin = p.PartBegin();
            } else if (p.PartKind() == TPartKind::Text) {
                text = p.PartText();
            }
        }
        // The character reference gives GBK either way; only raw bytes differ.
        EXPECT_EQ(text, c.utf8 ? gbkText : "你好 \xC4\xE3 \xF0\x9F\x98\x80") << c.name;
        EXPECT_EQ(attr, c.utf8 ? kNiHaoGbk : "你好") << c.name;
        // Source slices keep markup and references, converted like the text.
        const std::string source = p.SourceText(tagBegin, p.DocumentEnd());
        EXPECT_EQ(source,
                  c.utf8 ? "<a t=\"" + kNiHaoGbk + "\">" + kNiHaoGbk + " &#x4F60; ?</a>" : body)
            << c.name;
    }

    TXmlParser bom;
    // The three-byte mark is skipped, so DocumentStart and the first part's begin are both 3, not
    // 0.
    bom.OpenText("\xEF\xBB\xBF<a/>");
    EXPECT_EQ(bom.DocumentStart(), 3u);
    ASSERT_TRUE(bom.NextPart());
    EXPECT_EQ(bom.PartBegin(), 3u);
}

TEST(XmlParser, ReadsKnowledgeFilesInTheirEncoding) {
    struct FileCase {
        const char* file;
        bool utf8;
        std::string pattern;
        std::string tail; // last text part of the first template
    };
    // pattern is the first text part of the file and tail is the last text part before the first
    // </template>. Both are GBK bytes in every case, since UTF-8 files are converted on reading.
    const FileCase cases[] = {
        {"utf8.aiml", true, kNiHaoGbk, "\xD4\xDA\xD5\xE2\xC0\xEF & \xB5\xC8\xC4\xE3"},
        {"gbk.aiml", false, "\xBD\xF1\xCC\xEC \xCC\xEC\xC6\xF8", "\xD3\xEA"},
        {"nodecl-gbk.aiml", false, "\xD4\xE7\xC9\xCF \xBA\xC3", "notepad"},
    };
    for (const auto& c : cases) {
        TXmlParser p;
        ASSERT_TRUE(p.OpenFile(kDataDir + "/" + c.file)) << c.file;
        EXPECT_EQ(p.IsUtf8(), c.utf8) << c.file;
        std::string pattern;
        std::string last;
        while (p.NextPart() && !(p.PartKind() == TPartKind::EndTag && p.PartName() == "template")) {
            // The first text part fills pattern, and each later one overwrites last.
            if (p.PartKind() == TPartKind::Text) {
                (pattern.empty() ? pattern : last) = p.PartText();
            }
        }
        EXPECT_EQ(pattern, c.pattern) << c.file;
        EXPECT_EQ(last, c.tail) << c.file;
    }

    // The template source of a UTF-8 file, kept for later evaluation, is GBK
    // with its markup and references as written.
    TXmlParser p;
    ASSERT_TRUE(p.OpenFile(kDataDir + "/utf8.aiml"));
    // bodyBegin is the byte after the template start tag's '>'. The loop stops at the matching end
    // tag, so PartBegin then marks where the body ends.
    std::size_t bodyBegin = 0;
    while (p.NextPart()) {
        if (p.PartKind() == TPartKind::StartTag && p.PartName() == "template") {
            bodyBegin = p.PartEnd() + 1;
        } else if (p.PartKind() == TPartKind::EndTag && p.PartName() == "template") {
            break;
        }
    }
    EXPECT_EQ(p.SourceText(bodyBegin, p.PartBegin()),
              kNiHaoGbk + "\xA3\xAC<bot name=\"name\"/>\xD4\xDA\xD5\xE2\xC0\xEF &amp; "
                          "\xB5\xC8\xC4\xE3");
}

TEST(XmlParser, UnreadableFilesGiveAnEmptyDocument) {
    const zuzu::testing::TempDir temp;
    const fs::path& dir = temp.Path();
    {
        // Sparse: one byte over the bound without writing 64 MB.
        std::ofstream(dir / "huge.aiml") << "<a>";
        // resize_file extends the three-byte file to one byte past kMaxXmlFileBytes, so only the
        // size bound can reject it.
        fs::resize_file(dir / "huge.aiml", zuzu::limits::kMaxXmlFileBytes + 1);
    }
    // A missing file, a folder and an oversized file must all fail to open.
    const fs::path unreadable[] = {dir / "missing.aiml", dir, dir / "huge.aiml"};
    for (const auto& path : unreadable) {
        TXmlParser p;
        // A document is opened first, so the checks show that a failed OpenFile leaves nothing of
        // it to read.
        p.OpenText("<left-over/>");
        EXPECT_FALSE(p.OpenFile(path)) << path;
        EXPECT_EQ(p.DocumentEnd(), 0u) << path;
        EXPECT_FALSE(p.NextPart()) << path;
    }

    TXmlParser p;
    ASSERT_TRUE(p.OpenFile(kDataDir + "/gbk.aiml"));
    // After ClearDocument there are no parts, DocumentEnd is zero and the UTF-8 flag is off.
    p.ClearDocument();
    EXPECT_EQ(p.DocumentEnd(), 0u);
    EXPECT_FALSE(p.IsUtf8());
    EXPECT_FALSE(p.NextPart());
}

TEST(XmlParser, SurvivesHostileInput) {
    // Deep nesting costs nothing: the parser keeps no stack.
    const int depth = 200'000;
    std::string deep;
    for (int i = 0; i < depth; ++i) {
        deep += "<a>";
    }
    TXmlParser p;
    p.OpenText(deep);
    // Each "<a>" is one start tag with no end, so the part count equals the depth.
    int parts = 0;
    while (p.NextPart()) {
        ++parts;
    }
    EXPECT_EQ(parts, depth);

    // Shapes that would make a naive scanner quadratic or read past the end.
    const std::string shapes[] = {"<a b=\"",          "<a b='>", "<a<", "&#", "<!D",
                                  "<![CDATA[",        "<?x",     "</a", "<",  "&",
                                  "<a b=\"x\" c='>' "};
    // Each shape is repeated 20,000 times. The checks require every part to lie inside the
    // document with begin <= end, and the parts to move forward without overlap.
    for (const auto& shape : shapes) {
        std::string doc;
        for (int i = 0; i < 20'000; ++i) {
            doc += shape;
        }
        p.OpenText(doc);
        std::size_t last = 0;
        while (p.NextPart()) {
            EXPECT_LE(p.PartBegin(), p.PartEnd());
            EXPECT_LT(p.PartEnd(), doc.size());
            EXPECT_TRUE(p.PartBegin() >= last) << shape;
            // The next part may not begin before the byte after this part's end.
            last = p.PartEnd() + 1;
        }
    }

    // Opening the file replaces the fragment read above; Document() hands the loaded text to
    // Parts, which reads it with a fresh parser.
    ASSERT_TRUE(p.OpenFile(kDataDir + "/broken.xml"));
    EXPECT_EQ(Parts(p.Document()),
              "!(DOCTYPE) S(aiml) S(category) S(pattern) X[A < B] E(pattern) S(template) X[x] "
              "S(y) X[\xC4\xE3?&bogus; &amp] E(template) E(category) S(category) S(pattern) "
              "X[TAIL] S(template) X[unterminated] A[ cdata <a> ] P(pi) S(b) E(aiml) C");
}

} // namespace
