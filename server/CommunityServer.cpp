/*
 * Serves the pet community site over an httplib server: registration and score forms, the chart,
 * the teaching upload, the community page and a streamed knowledge file. Install sets the size
 * limit, headers and error pages, then binds each route to a member handler that captures this, so
 * the object must outlive the server's request handling. The handlers share the storage, the
 * clock, the options and one write limiter; every form post and upload passes AllowWrite, keyed by
 * ClientAddress, before storage is touched. Ownership rests on a random secret: the browser keeps
 * it in a cookie, and storage only ever receives its SHA-256 hash.
 */
#include "CommunityServer.h"

#include "Crypto.h"
#include "Form.h"
#include "Knowledge.h"
#include "Pages.h"

#include <cstdio>
#include <httplib.h>
#include <memory>

namespace zuzu::server {
namespace {

// Content type of every page that Answer sends.
constexpr const char* kHtml = "text/html; charset=utf-8";
// No script at all, styles only from our own stylesheet, forms post only
// back here, and no other site may frame the pages.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";
// The owner keeps the cookie for ten years: the pet's profile is long-lived.
constexpr const char* kCookieLifetime = "315360000";
// Thirty days in seconds (2,592,000); the community page counts only questions taught after now
// minus this.
constexpr std::int64_t kRecentSeconds = 30 * 24 * 3600;
// How many questions the community page lists.
constexpr std::int64_t kTopQuestions = 20;
// Rows per knowledge query; a batch of exactly this size means another query follows.
constexpr std::int64_t kKnowledgeBatch = 1000;
// Past this page number the offset alone would make the query slow.
constexpr std::int32_t kMaxChartPage = 1'000'000;

void Answer(httplib::Response& res, int status, std::string html) {
    res.status = status;
    res.set_content(std::move(html), kHtml);
}

// Every refusal is a rendered problem page, so clients never see a bare status.
void Refuse(httplib::Response& res, int status, std::string_view title, std::string_view message) {
    Answer(res, status, pages::Problem(title, message));
}

// The text of a field, trimmed; absent fields read as empty.
std::string Field(const Form& form, std::string_view key) {
    auto v = form.Get(key);
    return v ? Trim(*v) : std::string();
}

// Lengths are counted with CharCount, not in bytes, and names are checked as well as values; a
// single field over kMaxFieldChars rejects the whole form.
bool TooLong(const Form& form) {
    for (const auto& [key, value] : form.Fields()) {
        if (CharCount(key) > kMaxFieldChars || CharCount(value) > kMaxFieldChars) {
            return true;
        }
    }
    return false;
}

// All four scores must parse; an absent field reads as empty through Field and so fails the whole
// set, never a partial one.
std::optional<Scores> ReadScores(const Form& form) {
    auto exp = ParseWhole(Field(form, "Exp"));
    auto angel = ParseWhole(Field(form, "Angel"));
    auto devil = ParseWhole(Field(form, "Devil"));
    auto age = ParseWhole(Field(form, "Age"));
    if (!exp || !angel || !devil || !age) {
        return std::nullopt;
    }
    return Scores{*exp, *angel, *devil, *age};
}

// Everything after the first '?', so "/x?a=1?b" gives "a=1?b"; a target without '?' gives an empty
// query, which Form::Parse is handed as is.
std::string_view QueryOf(const httplib::Request& req) {
    std::string_view target = req.target;
    auto q = target.find('?');
    return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

// The length-prefixed fields of a pair, hashed: the same pair always gives
// the same key, and no two different pairs can run together into one.
std::string PairKey(const TaughtPair& pair) {
    // Example: question "hi", answer "yo", empty command gives "2:hi2:yo|0:" before hashing; the
    // '|' marks where the answers stop and the command starts.
    std::string joined;
    auto add = [&](const std::string& s) {
        joined += std::to_string(s.size());
        joined += ':';
        joined += s;
    };
    add(pair.question);
    for (const auto& a : pair.answers) {
        add(a);
    }
    joined += '|';
    add(pair.command);
    return Sha256Hex(joined);
}

// Every Cookie header is searched in order and the first valid owner value wins; only lowercase
// hex passes, so an uppercase copy of a secret is refused.
std::optional<std::string> OwnerSecret(const httplib::Request& req) {
    for (std::size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
        auto v = CookieValue(req.get_header_value("Cookie", i), kOwnerCookie);
        // Our secrets are 64 hex digits; anything else is not ours.
        if (v && v->size() == 64 && v->find_first_not_of("0123456789abcdef") == std::string::npos) {
            return v;
        }
    }
    return std::nullopt;
}

} // namespace

// The limiter is built from the options argument, and its window counts on the same clock as the
// handlers.
CommunityServer::CommunityServer(Storage& storage, Clock& clock, ServerOptions options)
    : storage_(storage), clock_(clock), options_(options),
      limiter_(clock, options.writesPerMinute, options.blockFor) {}

void CommunityServer::Install(httplib::Server& http) {
    // This bounds the body; the pre-routing handler below also counts the target and the headers.
    http.set_payload_max_length(kMaxRequestBytes);
    http.set_default_headers({
        {"Content-Security-Policy", kContentSecurityPolicy},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    });
    // Estimates the whole request: 4 bytes per header cover ": " and the line break; an oversized
    // request is answered here and never reaches a route.
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        std::size_t size = req.target.size() + req.body.size();
        for (const auto& [k, v] : req.headers) {
            size += k.size() + v.size() + 4;
        }
        if (size > kMaxRequestBytes) {
            Refuse(res, 413, "请求太大", "一个请求最多 16 KB。");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Any exception escaping a handler ends here and becomes a 503 page.
    http.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
            // The real cause goes to the log; the client learns only that
            // it may try again.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "error: %s %s: %s\n", req.method.c_str(), req.path.c_str(),
                             e.what());
            } catch (...) {
                std::fprintf(stderr, "error: %s %s\n", req.method.c_str(), req.path.c_str());
            }
            Refuse(res, 503, "服务器忙", "服务器暂时无法处理这个请求，请稍后再试。");
        });
    // A handler that already wrote a page keeps it; only a bodiless error is given a generic page,
    // with its status left unchanged.
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) {
            return;
        }
        if (res.status == 404) {
            Refuse(res, 404, "找不到页面", "这里没有这个页面。");
        } else {
            Refuse(res, res.status, "请求有误", "服务器无法处理这个请求。");
        }
    });

    // Turns a member-function pointer into a route handler that calls it on this object.
    auto bind = [this](auto method) {
        return [this, method](const httplib::Request& req, httplib::Response& res) {
            (this->*method)(req, res);
        };
    };
    http.Get("/Zuzu/addrecord/logon.php", bind(&CommunityServer::RegistrationPage));
    http.Post("/Zuzu/addrecord/logon.php", bind(&CommunityServer::LogonPost));
    http.Get("/Zuzu/addrecord/chart.php", bind(&CommunityServer::ChartPage));
    http.Get("/Zuzu/upload/fill.php", bind(&CommunityServer::Upload));
    http.Get("/Zuzu/upload/knowledge.aiml", bind(&CommunityServer::Knowledge));
    http.Get("/phpBB/index.php", bind(&CommunityServer::CommunityPage));
    // The bare root only redirects to the community page.
    http.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/phpBB/index.php");
    });
    http.Get("/zuzu.css", [](const httplib::Request&, httplib::Response& res) {
        // The stylesheet is the one response given a cache lifetime.
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content(std::string(pages::Stylesheet()), "text/css; charset=utf-8");
    });
}

std::string CommunityServer::ClientAddress(const httplib::Request& req) const {
    if (options_.behindProxy && req.has_header("X-Forwarded-For")) {
        auto count = req.get_header_value_count("X-Forwarded-For");
        std::string list = req.get_header_value("X-Forwarded-For", count - 1);
        auto comma = list.rfind(',');
        auto last = Trim(comma == std::string::npos ? list : list.substr(comma + 1));
        if (!last.empty()) {
            return last;
        }
    }
    return req.remote_addr;
}

// On refusal the client gets 429 with a Retry-After in seconds from the limiter.
bool CommunityServer::AllowWrite(const httplib::Request& req, httplib::Response& res) {
    const auto address = ClientAddress(req);
    if (limiter_.Allow(address)) {
        return true;
    }
    res.set_header("Retry-After", std::to_string(limiter_.RetryAfterSeconds(address)));
    Refuse(res, 429, "请稍后再试", "这台电脑在短时间里提交得太多了，请过一会儿再来。");
    return false;
}

// GET logon.php: the registration form without a query, the score
// submission form with one.
void CommunityServer::RegistrationPage(const httplib::Request& req, httplib::Response& res) {
    auto form = Form::Parse(QueryOf(req), false);
    if (!form || TooLong(*form)) {
        Refuse(res, 400, "请求有误", "地址里的参数无法读取。");
        return;
    }
    // A query that parses to no fields at all shows the registration form.
    if (form->Empty()) {
        Answer(res, 200, pages::RegistrationForm());
        return;
    }
    auto id = ParseWhole(Field(*form, "id"));
    auto scores = ReadScores(*form);
    // Pet ids start at 1, so a parsed 0 is refused like a parse failure.
    if (!id || *id == 0 || !scores) {
        Refuse(res, 400, "请求有误",
               "编号和成绩必须是 0 到 2147483647 之间的整数（编号至少是 1）。");
        return;
    }
    Answer(res, 200, pages::SubmissionForm(*id, *scores));
}

// POST logon.php: a score submission when it names the pet in "_login",
// else a registration.
void CommunityServer::LogonPost(const httplib::Request& req, httplib::Response& res) {
    auto form = Form::Parse(req.body, true);
    if (!form || TooLong(*form)) {
        Refuse(res, 400, "请求有误", "表格的内容无法读取，或者某一栏超过了 256 个字。");
        return;
    }
    // The limiter is consulted only for forms that parsed and fit the length limit.
    if (!AllowWrite(req, res)) {
        return;
    }
    // The mere presence of "_login", even empty, makes this a submission; SubmitScores then
    // refuses an empty id.
    if (form->Has("_login")) {
        SubmitScores(*form, req, res);
    } else {
        Register(*form, res);
    }
}

void CommunityServer::Register(const Form& form, httplib::Response& res) {
    NewPet pet;
    pet.owner = Field(form, "Name");
    pet.petName = Field(form, "Petname");
    auto scores = ReadScores(form);
    // Names are checked before scores, so a form lacking both gets the names message.
    if (pet.owner.empty() || pet.petName.empty()) {
        Refuse(res, 400, "还差一点", "请填写主人和宠物的名字。");
        return;
    }
    if (!scores) {
        Refuse(res, 400, "请求有误", "成绩必须是 0 到 2147483647 之间的整数。");
        return;
    }
    pet.scores = *scores;
    // Only the hash is stored; the plain secret leaves the server once, in this cookie, which
    // scripts cannot read and other sites cannot send.
    const std::string secret = RandomHex(32);
    pet.secretHash = Sha256Hex(secret);
    const auto id = storage_.RegisterPet(pet, clock_.UnixSeconds());
    res.set_header("Set-Cookie", std::string(kOwnerCookie) + "=" + secret + "; Path=/; Max-Age=" +
                                     kCookieLifetime + "; HttpOnly; SameSite=Strict");
    Answer(res, 200, pages::Registered(id));
}

void CommunityServer::SubmitScores(const Form& form, const httplib::Request& req,
                                   httplib::Response& res) {
    auto id = ParseWhole(Field(form, "_login"));
    auto scores = ReadScores(form);
    if (!id || *id == 0 || !scores) {
        Refuse(res, 400, "请求有误",
               "编号和成绩必须是 0 到 2147483647 之间的整数（编号至少是 1）。");
        return;
    }
    auto secret = OwnerSecret(req);
    if (!secret) {
        Refuse(res, 403, "不能提交",
               "只有注册这只宠物的浏览器才能提交它的成绩，这个浏览器没有宠物主人的记号。");
        return;
    }
    // Storage compares the hash of the cookie secret with the one saved at registration; each of
    // the three outcomes gets its own page.
    switch (storage_.UpdateScores(*id, Sha256Hex(*secret), *scores, clock_.UnixSeconds())) {
    case ScoreUpdate::Updated:
        Answer(res, 200, pages::ScoresSaved(*id));
        return;
    case ScoreUpdate::NoSuchPet:
        Refuse(res, 404, "没有这只宠物", "排行榜上没有这个编号，请先注册。");
        return;
    case ScoreUpdate::WrongOwner:
        Refuse(res, 403, "不能提交", "只有注册这只宠物的浏览器才能提交它的成绩。");
        return;
    }
}

void CommunityServer::ChartPage(const httplib::Request& req, httplib::Response& res) {
    auto form = Form::Parse(QueryOf(req), false);
    std::int32_t page = 1;
    if (form && form->Has("page")) {
        auto p = ParseWhole(Field(*form, "page"));
        // A page that fails to parse or falls outside 1 to kMaxChartPage becomes 0, the marker for
        // a bad request.
        page = p && *p >= 1 && *p <= kMaxChartPage ? *p : 0;
    }
    if (!form || page == 0) {
        Refuse(res, 400, "请求有误", "页码必须是正整数。");
        return;
    }
    // One row past the page says whether another page follows, without
    // counting every pet on each view.
    auto rows = storage_.Chart((page - 1) * options_.pageSize, options_.pageSize + 1);
    const bool more = rows.size() > static_cast<std::size_t>(options_.pageSize);
    if (more) {
        rows.pop_back();
    }
    Answer(res, 200, pages::Chart(rows, page, options_.pageSize, more));
}

void CommunityServer::Upload(const httplib::Request& req, httplib::Response& res) {
    auto form = Form::Parse(QueryOf(req), false);
    if (!form || TooLong(*form)) {
        Refuse(res, 400, "请求有误", "地址里的参数无法读取，或者某一栏超过了 256 个字。");
        return;
    }
    TaughtPair pair;
    pair.question = Field(*form, "qu");
    // Empty answers are skipped, so with an2 empty and an3 filled, an3 becomes the second answer
    // and the answers shift into the key.
    for (const char* key : {"an1", "an2", "an3", "an4", "an5"}) {
        auto answer = Field(*form, key);
        if (!answer.empty()) {
            pair.answers.push_back(std::move(answer));
        }
    }
    pair.command = Field(*form, "an6");
    // Only the first answer is required by name; later slots alone are not enough.
    if (pair.question.empty() || Field(*form, "an1").empty()) {
        Refuse(res, 400, "还差一点", "要有问题，也至少要有第一个回答。");
        return;
    }
    if (!AllowWrite(req, res)) {
        return;
    }
    // Teacher 0 stands for an anonymous teacher: no valid cookie, or a secret matching no pet.
    std::int64_t teacher = 0;
    if (auto secret = OwnerSecret(req)) {
        teacher = storage_.PetBySecret(Sha256Hex(*secret)).value_or(0);
    }
    auto teachers = storage_.RecordTeaching(pair, PairKey(pair), teacher, clock_.UnixSeconds());
    Answer(res, 200, pages::ThankYou(pair, teachers));
}

void CommunityServer::CommunityPage(const httplib::Request&, httplib::Response& res) {
    // Questions taught in the last thirty days, and the first ten pets of the chart.
    auto questions = storage_.TopQuestions(clock_.UnixSeconds() - kRecentSeconds, kTopQuestions);
    auto pets = storage_.Chart(0, 10);
    Answer(res, 200, pages::Community(questions, pets));
}

// Streamed a batch at a time, so a large community never sits in memory
// whole and each batch is a short query of its own.
void CommunityServer::Knowledge(const httplib::Request&, httplib::Response& res) {
    // The first batch is read here, so a database fault still gets a page.
    auto first = storage_.SharedPairs(knowledge::kMinTeachers, 0, kKnowledgeBatch);
    // Shared between calls of the content provider, which httplib calls repeatedly, so the current
    // batch and the header flag live outside the lambda.
    struct State {
        std::vector<SharedPair> batch;
        bool headerSent = false;
    };
    auto state = std::make_shared<State>();
    state->batch = std::move(first);
    res.set_header("Content-Disposition", "attachment; filename=\"knowledge.aiml\"");
    // Each call writes one chunk: the header on the first call, then the categories of the current
    // batch, while the next batch is read in advance. Example with 2,500 pairs: chunks of 1,000,
    // 1,000 and 500; the 500 batch is not full, so no query follows and the fourth call writes
    // only the footer. With exactly 1,000 pairs a second query returns empty and the footer
    // follows.
    res.set_chunked_content_provider(
        "application/xml; charset=GBK", [this, state](std::size_t, httplib::DataSink& sink) {
            std::string chunk;
            if (!state->headerSent) {
                chunk = knowledge::Header();
                state->headerSent = true;
            }
            if (state->batch.empty()) {
                chunk += knowledge::Footer();
                sink.write(chunk.data(), chunk.size());
                sink.done();
                return true;
            }
            for (const auto& p : state->batch) {
                chunk += knowledge::Category(p.pair);
            }
            // The last id sent is the cursor for the next query, so no offset grows with the
            // download.
            const std::int64_t last = state->batch.back().id;
            const bool full = state->batch.size() == static_cast<std::size_t>(kKnowledgeBatch);
            try {
                state->batch =
                    full ? storage_.SharedPairs(knowledge::kMinTeachers, last, kKnowledgeBatch)
                         : std::vector<SharedPair>();
            } catch (const std::exception& e) {
                // Headers are gone already: cut the file short, so the
                // client sees a broken download rather than a quiet end.
                std::fprintf(stderr, "error: knowledge download: %s\n", e.what());
                return false;
            }
            // A failed write returns false, which stops the stream.
            return sink.write(chunk.data(), chunk.size());
        });
}

} // namespace zuzu::server
