// Every page through real HTTP on loopback, against the back end chosen by
// the environment (SQLite unless the PostgreSQL script runs us).

#include "ServerTestSupport.h"
#include "text/Gbk.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zuzu::server {
namespace {

using testing::Encode;
using testing::FakeClock;
using testing::OwnerCookie;
using testing::TestDatabase;
using testing::TestServer;

const std::string kNihao = "\xE4\xBD\xA0\xE5\xA5\xBD"; // 你好

// The pet's number as read from the registration page, and its owner cookie value. The id stays 0
// when the page had no IDfield.
struct Pet {
    std::int64_t id = 0;
    std::string cookie;
};

// Each test gets a new TestDatabase chosen by the environment, a FakeClock it can advance, a
// storage on that database and a server on loopback.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }

    // The old server is reset first, because the TestServer was built on *storage_ and must not
    // outlive it. Start(options) restarts with new limits on the same database.
    void Start(ServerOptions options) {
        server_.reset();
        storage_ = OpenStorage(db_.Location());
        server_ = std::make_unique<TestServer>(*storage_, clock_, options);
    }

    // Each call uses a new client. The Cookie header is sent only when a cookie is given.
    httplib::Result Get(const std::string& path, const std::string& cookie = {}) {
        auto c = server_->Client();
        httplib::Headers h;
        if (!cookie.empty()) {
            h.emplace("Cookie", std::string(kOwnerCookie) + "=" + cookie);
        }
        return c.Get(path, h);
    }

    // Every POST in these tests goes to logon.php as a form body. This covers both registration
    // (Name, Petname) and a score update (_login).
    httplib::Result Post(const std::string& body, const std::string& cookie = {}) {
        auto c = server_->Client();
        httplib::Headers h;
        if (!cookie.empty()) {
            h.emplace("Cookie", std::string(kOwnerCookie) + "=" + cookie);
        }
        return c.Post("/Zuzu/addrecord/logon.php", h, body, "application/x-www-form-urlencoded");
    }

    // Angel, Devil and Age are fixed at 1, 2 and 3. EXPECT is used instead of ASSERT so the helper
    // can still return; a page with no IDfield yields id 0.
    Pet Register(const std::string& owner, const std::string& pet, int exp = 0) {
        auto r = Post("Name=" + Encode(owner) + "&Petname=" + Encode(pet) +
                      "&Exp=" + std::to_string(exp) + "&Angel=1&Devil=2&Age=3");
        EXPECT_TRUE(r);
        if (!r) {
            return {};
        }
        EXPECT_EQ(r->status, 200) << r->body;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(r->body, m, std::regex("name=\"IDfield\" value=\"(\\d+)\"")))
            << r->body;
        return {m.empty() ? 0 : std::stoll(m[1]), OwnerCookie(r)};
    }

    // Teaching goes through GET on fill.php. qu is the question and an1 to an6 are the answer
    // fields.
    httplib::Result Upload(const std::string& query, const std::string& cookie = {}) {
        return Get("/Zuzu/upload/fill.php?" + query, cookie);
    }

    std::string Knowledge() {
        auto r = Get("/Zuzu/upload/knowledge.aiml");
        EXPECT_TRUE(r);
        EXPECT_EQ(r ? r->status : 0, 200);
        return r ? r->body : std::string();
    }

    // Members are destroyed in reverse order: server_, then storage_, then clock_, then db_. So
    // the server never outlives the storage or the clock it was given.
    TestDatabase db_;
    FakeClock clock_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<TestServer> server_;
};

TEST_F(ServerTest, RegistrationPageCarriesThePetsFieldsAndAStrictPolicy) {
    auto r = Get("/Zuzu/addrecord/logon.php");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    for (const char* field : {"Name", "Petname", "Exp", "Angel", "Devil", "Age"}) {
        EXPECT_NE(r->body.find(std::string("name=\"") + field + "\""), std::string::npos) << field;
    }
    EXPECT_NE(r->body.find("type=\"submit\""), std::string::npos);
    EXPECT_NE(r->body.find("<form method=\"post\""), std::string::npos);
    auto csp = r->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
    // The page must not allow any script at all, whatever its source.
    EXPECT_EQ(csp.find("script-src"), std::string::npos) << "no script is ever allowed";
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
}

TEST_F(ServerTest, RegistrationGivesANumberAndAnOwnerCookieAndShowsOnTheChart) {
    auto r = Post("Name=" + Encode("小明") + "&Petname=" + Encode("乐乐") +
                  "&Exp=120&Angel=3&Devil=1&Age=30");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r->body, m, std::regex("name=\"IDfield\" value=\"(\\d+)\"")));
    const auto first = std::stoll(m[1]);
    EXPECT_GE(first, 1);
    EXPECT_NE(r->body.find(m[1].str() + "</strong>"), std::string::npos) << "the message shows it";

    auto cookie = r->get_header_value("Set-Cookie");
    // The secret is 64 lowercase hex characters, followed by the cookie attributes.
    EXPECT_TRUE(std::regex_search(cookie, std::regex("^zuzu_owner=[0-9a-f]{64}; ")));
    for (const char* attr : {"Path=/", "HttpOnly", "SameSite=Strict", "Max-Age="}) {
        EXPECT_NE(cookie.find(attr), std::string::npos) << attr;
    }

    auto second = Register("b", "b");
    EXPECT_GT(second.id, first);
    EXPECT_NE(second.cookie, OwnerCookie(r)) << "every owner gets a secret of their own";

    auto chart = Get("/Zuzu/addrecord/chart.php");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->status, 200);
    EXPECT_NE(chart->body.find("乐乐"), std::string::npos);
    EXPECT_NE(chart->body.find("<svg"), std::string::npos);
    // Registration sent Exp=120, Angel=3, Devil=1 and Age=30. The chart lists them as experience,
    // age, angel, devil.
    EXPECT_NE(chart->body.find("<td class=\"n\">120</td><td class=\"n\">30</td>"
                               "<td class=\"n\">3</td><td class=\"n\">1</td>"),
              std::string::npos)
        << "experience, age, angel, devil";
}

TEST_F(ServerTest, OnlyTheRegisteringBrowserMayChangeTheScores) {
    auto mine = Register("me", "mine", 10);
    auto other = Register("you", "yours", 5);

    // A GET with id and scores returns a login form filled with those scores, ready to post with
    // the owner cookie.
    auto form = Get("/Zuzu/addrecord/logon.php?id=" + std::to_string(mine.id) +
                    "&Exp=120&Angel=3&Devil=1&Age=30");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find("name=\"_login\""), std::string::npos);
    EXPECT_NE(form->body.find("name=\"Exp\" value=\"120\""), std::string::npos);

    const std::string scores = "&Exp=999&Angel=3&Devil=1&Age=30";
    const std::string login = "_login=" + std::to_string(mine.id);
    struct Case {
        std::string body;
        std::string cookie;
        int status;
    };
    // A missing, foreign or made-up cookie gives 403. An unknown pet number gives 404. Number 0 or
    // a negative Exp gives 400. Each refusal still returns a page with a heading.
    const Case cases[] = {
        {login + scores, "", 403},                   // no cookie at all
        {login + scores, other.cookie, 403},         // another owner's cookie
        {login + scores, std::string(64, 'a'), 403}, // a made-up secret
        {"_login=99999" + scores, mine.cookie, 404},
        {"_login=0" + scores, mine.cookie, 400},
        {login + "&Exp=-5&Angel=3&Devil=1&Age=30", mine.cookie, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body + " / " + c.cookie);
        auto r = Post(c.body, c.cookie);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_NE(r->body.find("<h1>"), std::string::npos) << "a clear page, not a bare code";
    }
    // Mine, at 10, ranks above the other pet at 5. The top row still reading 10 shows that no
    // refused post changed it.
    EXPECT_EQ(storage_->Chart(0, 1).front().scores.exp, 10) << "nothing was changed";

    auto ok = Post(login + scores, mine.cookie);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    auto top = storage_->Chart(0, 2);
    EXPECT_EQ(top.front().id, mine.id);
    EXPECT_EQ(top.front().scores.exp, 999);
    EXPECT_EQ(top.back().scores.exp, 5) << "the other pet is untouched";
}

TEST_F(ServerTest, HostileNamesAreEscapedAndQuotesReachTheDatabaseAsText) {
    const std::string script = "<script>alert(1)</script>";
    // The text is shaped like a quote that ends an SQL string, followed by a DROP. It must be
    // stored and shown as plain text.
    const std::string quotes = "O'Brien\"); DROP TABLE pets;--";
    Register(script, quotes, 50);
    Register("plain", "pet", 40);
    for (const char* path : {"/Zuzu/addrecord/chart.php", "/phpBB/index.php"}) {
        auto r = Get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body.find("<script"), std::string::npos) << path;
        EXPECT_NE(r->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << path;
        EXPECT_NE(r->body.find("O&#39;Brien&quot;); DROP TABLE pets;--"), std::string::npos)
            << path;
    }
    // Two pets still counted means the pets table survived. The top pet's name reads back byte for
    // byte.
    EXPECT_EQ(storage_->PetCount(), 2);
    EXPECT_EQ(storage_->Chart(0, 1).front().petName, quotes);

    auto up = Upload("qu=" + Encode(script) + "&an1=" + Encode(quotes));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->status, 200);
    EXPECT_EQ(up->body.find("<script"), std::string::npos);
}

TEST_F(ServerTest, MalformedOversizeAndOutOfRangeRequestsAreRefused) {
    const std::string okRest = "&Exp=1&Angel=1&Devil=1&Age=1";
    struct Case {
        std::string body;
        int status;
    };
    // The Exp value 2147483648 is one past the largest whole number. 257 raw bytes in Name is one
    // character too many. 257 / 3 * 3 is 255, so the Encode'd name stays under the limit. A broken
    // UTF-8 start followed by plain letters is still accepted. An empty Name or a missing Age is
    // refused.
    const Case posts[] = {
        {"Name=a&Petname=b&Exp=2147483648&Angel=1&Devil=1&Age=1", 400},
        {"Name=a&Petname=b&Exp=1.5&Angel=1&Devil=1&Age=1", 400},
        {"Name=a&Petname=b&Exp=&Angel=1&Devil=1&Age=1", 400},
        {"Name=a&Petname=b&Exp=1&Angel=1&Devil=1", 400},
        {"Name=&Petname=b" + okRest, 400},
        {"Name=" + std::string(257, 'x') + "&Petname=b" + okRest, 400},
        {"Name=" + Encode(std::string(257 / 3 * 3, 'x')) + "&Petname=b" + okRest, 200},
        {"Name=%E4%BD" + std::string(84, 'x') + "&Petname=b" + okRest, 200},
        {"Name=%GG&Petname=b" + okRest, 400},
        {"Name=a&Petname=b&Exp=2147483647&Angel=0&Devil=0&Age=0", 200},
    };
    for (const auto& c : posts) {
        SCOPED_TRACE(c.body.substr(0, 80));
        auto r = Post(c.body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
    }
    // 256 characters of Chinese is fine, one more is not.
    std::string name;
    // Each "好" is three bytes in UTF-8, so 256 of them are 768 bytes. They pass because the limit
    // counts characters, not bytes.
    for (int i = 0; i < 256; ++i) {
        name += "好";
    }
    auto r = Post("Name=" + Encode(name) + "&Petname=b" + okRest);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    r = Post("Name=" + Encode(name + "好") + "&Petname=b" + okRest);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);

    // A body over 17 KiB gets 413, a status of its own distinct from the 400 for bad fields.
    auto big = Post("Name=a&Petname=b" + okRest + "&pad=" + std::string(17 * 1024, 'x'));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    auto longQuery = Get("/Zuzu/upload/fill.php?qu=a&an1=b&pad=" + std::string(7000, 'x'));
    ASSERT_TRUE(longQuery);
    EXPECT_EQ(longQuery->status, 400) << "a field past 256 characters";

    // Pages start at 1, so 0, negatives and non-numbers are refused. A page past the end is still
    // 200. A login without all four scores, a bad escape, or an upload missing qu or an1 gives
    // 400.
    const std::pair<std::string, int> gets[] = {
        {"/Zuzu/addrecord/chart.php?page=0", 400},
        {"/Zuzu/addrecord/chart.php?page=-1", 400},
        {"/Zuzu/addrecord/chart.php?page=abc", 400},
        {"/Zuzu/addrecord/chart.php?page=99999", 200},
        {"/Zuzu/addrecord/logon.php?id=abc&Exp=1&Angel=1&Devil=1&Age=1", 400},
        {"/Zuzu/addrecord/logon.php?id=5&Exp=1", 400},
        {"/Zuzu/upload/fill.php?qu=%ZZ&an1=a", 400},
        {"/Zuzu/upload/fill.php?qu=a", 400},
        {"/Zuzu/upload/fill.php?an1=a", 400},
    };
    for (const auto& [path, status] : gets) {
        auto g = Get(path);
        ASSERT_TRUE(g) << path;
        EXPECT_EQ(g->status, status) << path;
    }
    // The first argument of SharedPairs is the least number of teachers a pair needs, as the
    // concurrency test below shows. Even with one required, nothing was found.
    EXPECT_EQ(storage_->SharedPairs(1, 0, 10).size(), 0u) << "no refused upload was stored";
}

TEST_F(ServerTest, NoRequestPathReachesTheFileSystem) {
    // Plain, dotted and percent-encoded traversals, the database file's own name, and bare
    // directories must neither succeed nor show passwd content.
    for (const char* path :
         {"/etc/passwd", "/../../../../etc/passwd", "/Zuzu/upload/../../../../etc/passwd",
          "/Zuzu/upload/%2e%2e/%2e%2e/etc/passwd", "/zuzu.db", "/Zuzu/", "/phpBB/"}) {
        auto r = Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_NE(r->status, 200) << path;
        EXPECT_EQ(r->body.find("root:"), std::string::npos) << path;
    }
}

TEST_F(ServerTest, Utf8AndGbkUploadsAreOnePairAndTwoTeachersShareIt) {
    auto a = Register("a", "a");
    auto b = Register("b", "b");
    // Pet a sends UTF-8, pet b an older client's GBK bytes.
    auto r1 = Upload("qu=" + Encode(kNihao + " ") + "&an1=" + Encode("早上好"), a.cookie);
    auto r2 = Upload("qu=" + Encode(text::Utf8ToGbk(kNihao)) +
                         "&an1=" + Encode(text::Utf8ToGbk("早上好")),
                     b.cookie);
    ASSERT_TRUE(r1);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r1->status, 200);
    EXPECT_EQ(r2->status, 200);
    EXPECT_NE(r1->body.find("谢谢"), std::string::npos);
    // Two teachers are required, and one pair matches. Its question has lost the trailing blank
    // and reads as UTF-8 whatever encoding was sent.
    auto shared = storage_->SharedPairs(2, 0, 10);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].pair.question, kNihao);
    EXPECT_EQ(shared[0].pair.answers, std::vector<std::string>{"早上好"});
    EXPECT_NE(Knowledge().find(text::Utf8ToGbk("<pattern>你好</pattern>")), std::string::npos);
}

TEST_F(ServerTest, KnowledgeHoldsOnlyPairsOfTwoTeachersAndOnlyWebCommands) {
    auto a = Register("a", "a");
    auto b = Register("b", "b");
    // One teacher, twice: not shared.
    Upload("qu=once&an1=x", a.cookie);
    Upload("qu=once&an1=x", a.cookie);
    // Two pets with a program as command: shared, without the command.
    Upload("qu=paint&an1=ok&an6=mspaint", a.cookie);
    Upload("qu=paint&an1=ok&an6=mspaint", b.cookie);
    // A pet and the anonymous teacher, answers 1 and 4 and a web address.
    Upload("qu=web&an1=one&an4=" + Encode("a<b&c") + "&an6=" + Encode("https://example.org/?q=1"),
           a.cookie);
    Upload("qu=web&an1=one&an4=" + Encode("a<b&c") + "&an6=" + Encode("https://example.org/?q=1"));
    // Anonymous uploads count as one teacher however many there are.
    Upload("qu=anon&an1=x");
    Upload("qu=anon&an1=x");
    // The same question with other answers is another pair.
    Upload("qu=paint&an1=other", b.cookie);

    auto r = Get("/Zuzu/upload/knowledge.aiml");
    ASSERT_TRUE(r);
    EXPECT_NE(r->get_header_value("Content-Type").find("charset=GBK"), std::string::npos);
    // Only "paint" and "web" reach the file. "paint" loses its program command, while "web" keeps
    // its web address. "once", "anon" and "paint/other" each have a single teacher.
    EXPECT_EQ(r->body, "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<aiml version=\"1.0\">\r\n"
                       "  <category>\r\n    <pattern>paint</pattern>\r\n    <template>\r\n"
                       "      <random>\r\n        <li>ok</li>\r\n      </random>\r\n"
                       "    </template>\r\n  </category>\r\n"
                       "  <category>\r\n    <pattern>web</pattern>\r\n    <template>\r\n"
                       "      <random>\r\n        <li>one</li>\r\n        <li>a&lt;b&amp;c</li>\r\n"
                       "      </random>\r\n      <cmd>https://example.org/?q=1</cmd>\r\n"
                       "    </template>\r\n  </category>\r\n"
                       "</aiml>\r\n");
}

TEST_F(ServerTest, KnowledgeStreamsPastOneBatch) {
    // Each of the 2500 pairs is recorded under its own key for teachers 1 and 2, so every pair has
    // the two teachers it needs to appear.
    for (int i = 0; i < 2500; ++i) {
        TaughtPair p{"q" + std::to_string(i), {"a"}, ""};
        std::string key = "key" + std::to_string(i);
        storage_->RecordTeaching(p, key, 1, 1);
        storage_->RecordTeaching(p, key, 2, 1);
    }
    auto body = Knowledge();
    std::size_t count = 0;
    for (auto at = body.find("<category>"); at != std::string::npos;
         at = body.find("<category>", at + 1)) {
        ++count;
    }
    // Exactly 2500 categories, the last pattern present and the closing tag at the end show the
    // stream neither lost nor repeated a pair.
    EXPECT_EQ(count, 2500u);
    EXPECT_NE(body.find("<pattern>q2499</pattern>"), std::string::npos);
    EXPECT_TRUE(body.ends_with("</aiml>\r\n"));
}

TEST_F(ServerTest, CommunityPageShowsRecentQuestionsTopPetsAndTheKnowledgeLink) {
    auto a = Register("a", "阿福", 300);
    auto b = Register("b", "b", 200);
    Upload("qu=" + Encode("你 好 ") + "&an1=hi", a.cookie);
    Upload("qu=" + Encode("你 好 ") + "&an1=hi", b.cookie);
    Upload("qu=old&an1=x", a.cookie);
    // The question was sent as "你 好 " and is listed as the pet shows it, without blanks.
    ASSERT_NE(Get("/phpBB/index.php")->body.find("<td>你好</td>"), std::string::npos)
        << "the question as the pet shows it";
    // 31 days pass, so "old" and "你好" are taught more than a month before "new".
    clock_.Advance(std::chrono::hours(24 * 31));
    Upload("qu=new&an1=x", a.cookie);

    auto r = Get("/phpBB/index.php");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("阿福"), std::string::npos);
    EXPECT_NE(r->body.find("href=\"/Zuzu/upload/knowledge.aiml\""), std::string::npos);
    EXPECT_NE(r->body.find("<td>new</td>"), std::string::npos);
    EXPECT_EQ(r->body.find("<td>old</td>"), std::string::npos) << "a month ago is not lately";
    EXPECT_EQ(r->body.find("<td>你好</td>"), std::string::npos) << "nor is this";
}

TEST_F(ServerTest, ChartShowsTheTopHundredThenPages) {
    // Experience runs from 1 to 130, so p130 ranks 1 and p31 ranks 100. Page 2 holds ranks 101 to
    // 130 and links to no page 3.
    for (int i = 1; i <= 130; ++i) {
        NewPet p{"o" + std::to_string(i), "p" + std::to_string(i), {i, 0, 0, 0}, "h"};
        storage_->RegisterPet(p, 1);
    }
    auto first = Get("/Zuzu/addrecord/chart.php");
    ASSERT_TRUE(first);
    EXPECT_NE(first->body.find("<td class=\"rank\">1</td><td>p130</td>"), std::string::npos);
    EXPECT_NE(first->body.find("<td class=\"rank\">100</td><td>p31</td>"), std::string::npos);
    EXPECT_EQ(first->body.find("<td>p30</td>"), std::string::npos);
    EXPECT_NE(first->body.find("chart.php?page=2"), std::string::npos);
    auto second = Get("/Zuzu/addrecord/chart.php?page=2");
    ASSERT_TRUE(second);
    EXPECT_NE(second->body.find("<td class=\"rank\">101</td><td>p30</td>"), std::string::npos);
    EXPECT_NE(second->body.find("<td class=\"rank\">130</td><td>p1</td>"), std::string::npos);
    EXPECT_EQ(second->body.find("chart.php?page=3"), std::string::npos);
}

TEST_F(ServerTest, TooManyWritesFromOneAddressAreRefusedForAWhile) {
    ServerOptions options;
    options.writesPerMinute = 3;
    options.blockFor = std::chrono::seconds(600);
    // Three writes per minute, with a 600-second block.
    Start(options);
    for (int i = 0; i < 3; ++i) {
        auto r = Upload("qu=q" + std::to_string(i) + "&an1=a");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    // The fourth write is a registration, not an upload. Its refusal shows that uploads and
    // registrations share one count per address.
    auto refused = Post("Name=a&Petname=b&Exp=1&Angel=1&Devil=1&Age=1");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "600");
    EXPECT_EQ(storage_->PetCount(), 0);
    auto reads = Get("/Zuzu/addrecord/chart.php");
    ASSERT_TRUE(reads);
    EXPECT_EQ(reads->status, 200) << "reading is never limited";

    // After the full 600 seconds, writes are allowed again, just as in the RateLimiter test.
    clock_.Advance(std::chrono::seconds(600));
    auto again = Upload("qu=later&an1=a");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

TEST_F(ServerTest, ForwardedAddressesCountOnlyBehindAProxy) {
    ServerOptions options;
    options.writesPerMinute = 1;
    // The lambda reads server_ at call time, so after each Start it talks to the server just
    // started.
    auto uploadFrom = [&](const std::string& forwarded) {
        auto c = server_->Client();
        auto r = c.Get("/Zuzu/upload/fill.php?qu=q&an1=a", {{"X-Forwarded-For", forwarded}});
        return r ? r->status : 0;
    };
    Start(options);
    EXPECT_EQ(uploadFrom("10.0.0.1"), 200);
    // Without behindProxy, X-Forwarded-For is ignored. Both requests count as the same loopback
    // address, so the second is refused.
    EXPECT_EQ(uploadFrom("10.0.0.2"), 429) << "a forged header does not escape the limit";

    options.behindProxy = true;
    Start(options);
    EXPECT_EQ(uploadFrom("10.0.0.1"), 200);
    EXPECT_EQ(uploadFrom("6.6.6.6, 10.0.0.2"), 200) << "the proxy's own entry is the last";
    EXPECT_EQ(uploadFrom("10.0.0.1"), 429);
    EXPECT_EQ(uploadFrom("10.0.0.9, 10.0.0.2"), 429);
}

TEST_F(ServerTest, SchemaIsVersionedAndANewerOneIsRefused) {
    Register("a", "a");
    // Server and storage are released before reopening, so the new storage is the only user of the
    // database.
    server_.reset();
    storage_.reset();
    storage_ = OpenStorage(db_.Location());
    EXPECT_EQ(storage_->SchemaVersion(), Storage::kSchemaVersion);
    EXPECT_EQ(storage_->PetCount(), 1) << "reopening keeps the records";
    // The storage is closed before the version is changed directly in the database.
    storage_.reset();
    db_.Exec("UPDATE schema_version SET version = 99");
    // A schema version above Storage::kSchemaVersion makes opening throw instead of running on an
    // unknown layout.
    EXPECT_THROW(OpenStorage(db_.Location()), StorageError);
}

TEST_F(ServerTest, ConcurrentTeachersOfOnePairAreAllCounted) {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Eight threads each record the same pair under the same key as teacher t + 1, twice. One
        // pair with 8 teachers and none with 9 means no teacher was lost or counted twice.
        threads.emplace_back([&, t] {
            TaughtPair p{"same", {"a"}, ""};
            storage_->RecordTeaching(p, "samekey", t + 1, 1);
            storage_->RecordTeaching(p, "samekey", t + 1, 2);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    auto shared = storage_->SharedPairs(kThreads, 0, 10);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(storage_->SharedPairs(kThreads + 1, 0, 10).size(), 0u);
}

// Two server processes on one database: what one registers, the other
// shows. Each ends cleanly on SIGTERM.
class ServerProcess {
public:
    // The child's standard output is sent into the pipe, then the server binary is run on a free
    // port. If the exec fails, the child exits with 127.
    explicit ServerProcess(const std::string& db) {
        int out[2];
        if (pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(ZUZU_SERVER_BIN, ZUZU_SERVER_BIN, "--db", db.c_str(), "--listen", "127.0.0.1:0",
                  "--quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent closes its copy of the write end, so fgets sees end of file if the child
        // exits before printing.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[256] = {};
        if (fgets(line, sizeof line, f)) {
            std::cmatch m;
            if (std::regex_search(line, m, std::regex(":(\\d+) "))) {
                port_ = std::stoi(m[1]);
            }
        }
        fclose(f);
    }
    // A failed ASSERT leaves the test early, so the destructor stops any server that is still
    // running.
    ~ServerProcess() {
        if (pid_ > 0 && !stopped_) {
            Stop();
        }
    }
    int Port() const { return port_; }
    // main turns SIGTERM into http.stop() and returns 0. The status from waitpid lets the test
    // check that clean exit.
    int Stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        stopped_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool stopped_ = false;
};

TEST_F(ServerTest, TwoProcessesShareOneDatabase) {
    // Fixture server and storage are released first, so only the two server processes use the
    // database.
    server_.reset();
    storage_.reset();
    ServerProcess one(db_.Location());
    ServerProcess two(db_.Location());
    ASSERT_GT(one.Port(), 0);
    ASSERT_GT(two.Port(), 0);
    httplib::Client c1("127.0.0.1", one.Port());
    httplib::Client c2("127.0.0.1", two.Port());
    auto reg = c1.Post("/Zuzu/addrecord/logon.php",
                       "Name=owner&Petname=SharedPet&Exp=77&Angel=0&Devil=0&Age=1",
                       "application/x-www-form-urlencoded");
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->status, 200);
    auto chart = c2.Get("/Zuzu/addrecord/chart.php");
    ASSERT_TRUE(chart);
    EXPECT_NE(chart->body.find("SharedPet"), std::string::npos);

    // The owner cookie set by one process is honoured by the other.
    auto cookie = OwnerCookie(reg);
    std::smatch m;
    // The first value attribute on the registration page is taken as the pet's number.
    ASSERT_TRUE(std::regex_search(reg->body, m, std::regex("value=\"(\\d+)\"")));
    // The cookie issued by process one is accepted by process two. Ownership is therefore checked
    // against the shared database, not anything held inside one process.
    auto score =
        c2.Post("/Zuzu/addrecord/logon.php", {{"Cookie", std::string(kOwnerCookie) + "=" + cookie}},
                "_login=" + m[1].str() + "&Exp=78&Angel=0&Devil=0&Age=1",
                "application/x-www-form-urlencoded");
    ASSERT_TRUE(score);
    EXPECT_EQ(score->status, 200);
    auto after = c1.Get("/Zuzu/addrecord/chart.php");
    ASSERT_TRUE(after);
    EXPECT_NE(after->body.find("<td class=\"n\">78</td>"), std::string::npos);

    for (auto* p : {&one, &two}) {
        // Each process must end by itself with exit code 0 after SIGTERM.
        int status = p->Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "clean end on SIGTERM";
    }
}

} // namespace
} // namespace zuzu::server
