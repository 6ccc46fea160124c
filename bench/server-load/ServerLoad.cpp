// zuzu-server-load: drives a running zuzu-server on loopback with the mix of
// requests a community makes (chart views, registrations, score posts,
// uploads, knowledge downloads), and reports rates and latencies per kind.
// It can also fill a database with shared pairs for the download figure.

#include "Crypto.h"
#include "Form.h"
#include "Storage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kVersion = "0.1.0";
constexpr const char* kUsage =
    "Usage:\n"
    "  zuzu-server-load --url http://127.0.0.1:PORT [--concurrency N] [--requests N]\n"
    "                   [--duration SECONDS] [--mix chart=80,register=2,score=6,upload=10,"
    "knowledge=2]\n"
    "  zuzu-server-load --url http://127.0.0.1:PORT --download N\n"
    "  zuzu-server-load --seed DB --pairs N\n"
    "\n"
    "Drives a zuzu-server on this machine (loopback addresses only) with a mix of\n"
    "requests from N concurrent clients until the request budget (default 20000)\n"
    "or the time limit (default 30 s, at most 3600) is spent, and prints per kind:\n"
    "requests, errors, rate, median, p99 and maximum latency. Start the server\n"
    "with --write-limit 0, or the write limit refuses the load.\n"
    "\n"
    "  --download N   time N downloads of the shared knowledge, one after another\n"
    "  --seed DB      write N pairs, each taught by two pets, straight into the\n"
    "                 database (SQLite path or postgresql:// URL) and stop\n"
    "  --help, --version\n";

// Caps for the numeric options; Number rejects anything above them, so a bad value stops the
// program with exit code 2.
constexpr long kMaxRequests = 10'000'000;
constexpr long kMaxSeconds = 3600;
constexpr long kMaxConcurrency = 1024;
constexpr long kMaxPairs = 10'000'000;
// Distinct questions the uploads draw from, so pairs recur and some reach
// two teachers, as in a real community.
constexpr int kQuestionPool = 5000;

// kKinds is the number of kinds and sizes the per-kind arrays; the order must match kKindNames and
// the default weights.
enum Kind { kChart, kRegister, kScore, kUpload, kKnowledge, kKinds };
const char* const kKindNames[kKinds] = {"chart", "register", "score", "upload", "knowledge"};

// A port of 0 means no --url was given; ParseArguments refuses to go on unless there is a port or
// a --seed path.
struct Options {
    std::string host;
    int port = 0;
    long concurrency = 16;
    long requests = 20'000;
    long seconds = 30;
    int weights[kKinds] = {80, 2, 6, 10, 2};
    long downloads = 0;
    std::string seedDb;
    long pairs = 0;
};

// Only plain digits are accepted, at most 12 of them, before stol runs, so signs and spaces fail:
// "030" gives 30, "-1" gives nothing, and "2000" with a max of 1024 gives nothing.
std::optional<long> Number(const std::string& s, long max) {
    if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    long v = std::stol(s);
    return v <= max ? std::optional<long>(v) : std::nullopt;
}

// The pattern checks only the shape of a 127.x.x.x address, with one to three digits per part.
bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" ||
           std::regex_match(host, std::regex(R"(127\.\d{1,3}\.\d{1,3}\.\d{1,3})"));
}

bool ParseUrl(const std::string& url, Options& o) {
    std::smatch m;
    if (!std::regex_match(url, m, std::regex(R"(http://(\[[^\]]+\]|[^:/]+):(\d{1,5})/?)"))) {
        return false;
    }
    o.host = m[1];
    if (o.host.front() == '[') {
        o.host = o.host.substr(1, o.host.size() - 2);
    }
    auto port = Number(m[2], 65535);
    o.port = port ? static_cast<int>(*port) : 0;
    return o.port > 0;
}

// All weights are zeroed first, so any kind left out of the text gets 0. Items are consumed from
// the front, a repeated name keeps its last value, and an unknown name or stray text fails.
// "chart=1,upload=3" gives {1,0,0,3,0}. At least one weight must be positive, because Drive
// divides by the sum of the weights.
bool ParseMix(const std::string& text, Options& o) {
    std::fill(std::begin(o.weights), std::end(o.weights), 0);
    std::smatch m;
    std::string rest = text;
    std::regex item(R"(^(\w+)=(\d{1,4}),?)");
    while (!rest.empty()) {
        if (!std::regex_search(rest, m, item)) {
            return false;
        }
        auto name = std::find(std::begin(kKindNames), std::end(kKindNames), m[1].str());
        if (name == std::end(kKindNames)) {
            return false;
        }
        o.weights[name - std::begin(kKindNames)] = std::stoi(m[2]);
        rest = m.suffix();
    }
    return std::any_of(std::begin(o.weights), std::end(o.weights), [](int w) { return w > 0; });
}

// Returns an exit code when the program should stop (0 after help or version, 2 on any error), or
// nothing to go on. Every other option takes the following argument as its value, and a later
// option overrides an earlier one.
std::optional<int> ParseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zuzu-server-load %s\n", kVersion);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "zuzu-server-load: %s needs a value (see --help)\n", arg.c_str());
            return 2;
        }
        std::string v = argv[++i];
        bool ok = true;
        if (arg == "--url") {
            ok = ParseUrl(v, o);
            if (ok && !IsLoopback(o.host)) {
                std::fprintf(stderr, "zuzu-server-load: only loopback addresses, not %s\n",
                             o.host.c_str());
                return 2;
            }
        } else if (arg == "--concurrency") {
            auto n = Number(v, kMaxConcurrency);
            ok = n && *n > 0;
            // The value stored on failure does not matter, since ok is false and the function
            // returns 2.
            o.concurrency = n.value_or(0);
        } else if (arg == "--requests") {
            auto n = Number(v, kMaxRequests);
            ok = n && *n > 0;
            o.requests = n.value_or(0);
        } else if (arg == "--duration") {
            auto n = Number(v, kMaxSeconds);
            ok = n && *n > 0;
            o.seconds = n.value_or(0);
        } else if (arg == "--mix") {
            ok = ParseMix(v, o);
        } else if (arg == "--download") {
            auto n = Number(v, 1000);
            ok = n && *n > 0;
            o.downloads = n.value_or(0);
        } else if (arg == "--seed") {
            o.seedDb = v;
        } else if (arg == "--pairs") {
            auto n = Number(v, kMaxPairs);
            // Zero pairs is allowed here, unlike the counts above.
            ok = n.has_value();
            o.pairs = n.value_or(0);
        } else {
            std::fprintf(stderr, "zuzu-server-load: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "zuzu-server-load: bad value for %s: %s\n", arg.c_str(),
                         v.c_str());
            return 2;
        }
    }
    // Checked after every argument is read, so the options may come in any order.
    if (o.seedDb.empty() && o.port == 0) {
        std::fprintf(stderr, "zuzu-server-load: give --url or --seed (see --help)\n");
        return 2;
    }
    return std::nullopt;
}

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One simulated pet owner: a keep-alive connection, a registered pet and
// its cookie.
class Client {
public:
    // Each client keeps one keep-alive connection for all of its requests, with a 5 s connect and
    // a 30 s read timeout.
    Client(const Options& o, unsigned seed) : http_(o.host, o.port), random_(seed) {
        http_.set_keep_alive(true);
        http_.set_tcp_nodelay(true);
        http_.set_connection_timeout(5);
        http_.set_read_timeout(30);
    }

    // A request counts as successful only on a 200 response; one chart view in ten asks for the
    // second page.
    bool Run(Kind kind) {
        switch (kind) {
        case kChart: {
            auto page = random_() % 10 == 0 ? "?page=2" : "";
            return Ok(http_.Get(std::string("/Zuzu/addrecord/chart.php") + page));
        }
        case kRegister:
            return Register();
        case kScore: {
            // The first score post from a client registers a pet first, and a failed registration
            // counts as a failed score.
            if (id_.empty() && !Register()) {
                return false;
            }
            // Experience only grows, by 1 to 20 per post, starting from the value chosen at
            // registration.
            exp_ += 1 + static_cast<int>(random_() % 20);
            httplib::Headers h{{"Cookie", "zuzu_owner=" + cookie_}};
            return Ok(http_.Post("/Zuzu/addrecord/logon.php", h,
                                 "_login=" + id_ + "&Exp=" + std::to_string(exp_) +
                                     "&Angel=3&Devil=1&Age=30",
                                 "application/x-www-form-urlencoded"));
        }
        case kUpload: {
            // Questions come from a pool of kQuestionPool, so the same pair is sent by several
            // clients. The cookie goes with the request only after this client has registered.
            auto q = std::to_string(random_() % kQuestionPool);
            httplib::Headers h;
            if (!cookie_.empty()) {
                h.emplace("Cookie", "zuzu_owner=" + cookie_);
            }
            return Ok(http_.Get("/Zuzu/upload/fill.php?qu=%E9%97%AE%E9%A2%98" + q +
                                    "&an1=%E7%AD%94%E6%A1%88" + q +
                                    "&an2=answer+two&an6=https://example.org/" + q,
                                h));
        }
        case kKnowledge:
            return Ok(http_.Get("/Zuzu/upload/knowledge.aiml"));
        case kKinds:
            break;
        }
        return false;
    }

    std::mt19937& Random() { return random_; }

private:
    // Each registration gets a new random experience and overwrites the id and cookie kept from
    // any earlier one. The id is read from the IDfield input in the response body. The cookie is
    // the header's value after its first '=', at most 64 characters; with no '=', npos + 1 wraps
    // to 0 and the whole header is taken.
    bool Register() {
        exp_ = static_cast<int>(random_() % 5000);
        auto r = http_.Post("/Zuzu/addrecord/logon.php",
                            "Name=%E4%B8%BB%E4%BA%BA" + std::to_string(random_() % 100000) +
                                "&Petname=pet" + std::to_string(random_() % 100000) +
                                "&Exp=" + std::to_string(exp_) + "&Angel=1&Devil=1&Age=10",
                            "application/x-www-form-urlencoded");
        if (!Ok(r)) {
            return false;
        }
        std::smatch m;
        if (!std::regex_search(r->body, m, std::regex("name=\"IDfield\" value=\"(\\d+)\""))) {
            return false;
        }
        id_ = m[1];
        auto cookie = r->get_header_value("Set-Cookie");
        cookie_ = cookie.substr(cookie.find('=') + 1, 64);
        return true;
    }

    // A failed connection gives an empty result, which is counted as an error like any status
    // other than 200.
    static bool Ok(const httplib::Result& r) { return r && r->status == 200; }

    httplib::Client http_;
    std::mt19937 random_;
    std::string id_;
    std::string cookie_;
    int exp_ = 0;
};

// millis holds latencies of successful requests only; failures add to errors.
struct Tally {
    std::vector<double> millis;
    long errors = 0;
};

// Percentiles are taken from a sorted copy at index floor(q × (n − 1)); for 200 samples, p99 is
// element 197. Rates count successes only. The writes figure counts successful registrations,
// score posts and uploads.
void Report(const Tally (&tallies)[kKinds], double seconds) {
    std::printf("%-10s %9s %7s %10s %9s %9s %9s\n", "kind", "requests", "errors", "per s", "p50 ms",
                "p99 ms", "max ms");
    std::vector<double> all;
    long writes = 0, errors = 0;
    for (int k = 0; k < kKinds; ++k) {
        auto v = tallies[k].millis;
        if (v.empty() && tallies[k].errors == 0) {
            continue;
        }
        std::sort(v.begin(), v.end());
        auto at = [&](double q) {
            return v.empty() ? 0.0
                             : v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
        };
        std::printf("%-10s %9zu %7ld %10.1f %9.2f %9.2f %9.2f\n", kKindNames[k], v.size(),
                    tallies[k].errors, static_cast<double>(v.size()) / seconds, at(0.5), at(0.99),
                    v.empty() ? 0.0 : v.back());
        all.insert(all.end(), v.begin(), v.end());
        if (k == kRegister || k == kScore || k == kUpload) {
            writes += static_cast<long>(v.size());
        }
        errors += tallies[k].errors;
    }
    std::sort(all.begin(), all.end());
    double p99 = all.empty()
                     ? 0.0
                     : all[static_cast<std::size_t>(0.99 * static_cast<double>(all.size() - 1))];
    std::printf("total %zu requests in %.2f s: %.1f per s; chart views %.1f per s; writes %.1f "
                "per s; p99 %.2f ms; errors %ld\n",
                all.size(), seconds, static_cast<double>(all.size()) / seconds,
                static_cast<double>(tallies[kChart].millis.size()) / seconds,
                static_cast<double>(writes) / seconds, p99, errors);
}

int Drive(const Options& o) {
    // The request budget is shared by all threads. Each claim takes a number before checking it,
    // so at most o.requests requests start in total. A request started before the deadline may
    // still finish after it.
    std::atomic<long> issued{0};
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(o.seconds);
    std::mutex mutex;
    Tally tallies[kKinds];
    int total = 0;
    for (int w : o.weights) {
        total += w;
    }
    std::vector<std::thread> threads;
    for (long t = 0; t < o.concurrency; ++t) {
        threads.emplace_back([&, t] {
            // A fixed seed per thread makes each client's sequence repeatable, and different from
            // the other clients'.
            Client client(o, static_cast<unsigned>(1234 + t));
            // Each thread tallies on its own and merges once under the mutex when it ends, so
            // requests take no lock.
            Tally mine[kKinds];
            while (issued.fetch_add(1) < o.requests && Clock::now() < deadline) {
                // pick falls in [0, total), and subtracting weights in order finds its kind. With
                // the defaults, 85 becomes 5 after chart's 80, then 3 after register's 2; 3 is
                // below score's 6, so the request is a score post.
                int pick = static_cast<int>(client.Random()() % static_cast<unsigned>(total));
                int kind = 0;
                while (pick >= o.weights[kind]) {
                    pick -= o.weights[kind++];
                }
                auto began = Clock::now();
                bool ok = client.Run(static_cast<Kind>(kind));
                auto took = Clock::now() - began;
                if (ok) {
                    mine[kind].millis.push_back(Millis(took));
                } else {
                    ++mine[kind].errors;
                }
            }
            std::lock_guard lock(mutex);
            for (int k = 0; k < kKinds; ++k) {
                tallies[k].millis.insert(tallies[k].millis.end(), mine[k].millis.begin(),
                                         mine[k].millis.end());
                tallies[k].errors += mine[k].errors;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Elapsed time runs until the last thread joins, so slow final requests lower the rates.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%ld clients on %s:%d\n", o.concurrency, o.host.c_str(), o.port);
    Report(tallies, seconds);
    long errors = 0;
    for (const auto& t : tallies) {
        errors += t.errors;
    }
    return errors == 0 ? 0 : 1;
}

// Downloads run one after another on one connection, with a 300 s read timeout. Categories are
// counted by occurrences of the opening tag, and the first failure ends the run with 1.
int Download(const Options& o) {
    httplib::Client http(o.host, o.port);
    http.set_read_timeout(300);
    for (long i = 0; i < o.downloads; ++i) {
        auto began = Clock::now();
        auto r = http.Get("/Zuzu/upload/knowledge.aiml");
        auto took = Clock::now() - began;
        if (!r || r->status != 200) {
            std::fprintf(stderr, "zuzu-server-load: download failed\n");
            return 1;
        }
        std::size_t categories = 0;
        for (auto at = r->body.find("<category>"); at != std::string::npos;
             at = r->body.find("<category>", at + 1)) {
            ++categories;
        }
        std::printf("knowledge download: %zu categories, %.1f MB in %.0f ms\n", categories,
                    static_cast<double>(r->body.size()) / 1e6, Millis(took));
    }
    return 0;
}

// Pairs shaped like the teach dialogue's, each taught by two pets, written
// by a few threads straight through the storage interface.
int Seed(const Options& o) {
    auto storage = zuzu::server::OpenStorage(o.seedDb);
    const auto began = Clock::now();
    constexpr long kThreads = 8;
    std::atomic<long> failures{0};
    std::vector<std::thread> threads;
    for (long t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Thread t takes pairs t, t + 8, t + 16 and so on, so each pair index is written by
            // exactly one thread.
            for (long i = t; i < o.pairs; i += kThreads) {
                auto n = std::to_string(i);
                zuzu::server::TaughtPair pair{
                    "\xE4\xBD\xA0 \xE5\xA5\xBD " + n + " ",
                    {"\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C" + n, "hello " + n},
                    i % 3 == 0 ? "https://example.org/" + n : std::string()};
                // The same key is used for both calls of a pair; every third pair also carries a
                // link.
                auto key = zuzu::server::Sha256Hex("seed:" + n);
                try {
                    // A failure in either call counts the whole pair as failed once, and the
                    // summary subtracts it from the seeded count.
                    storage->RecordTeaching(pair, key, 1, 1'750'000'000);
                    storage->RecordTeaching(pair, key, 2, 1'750'000'000);
                } catch (const std::exception& e) {
                    failures.fetch_add(1);
                    std::fprintf(stderr, "zuzu-server-load: pair %s: %s\n", n.c_str(), e.what());
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::printf("seeded %ld shared pairs in %.1f s, %ld failed\n", o.pairs - failures.load(),
                std::chrono::duration<double>(Clock::now() - began).count(), failures.load());
    return failures.load() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    // A code from ParseArguments ends the program at once.
    if (auto code = ParseArguments(argc, argv, o)) {
        return *code;
    }
    // --seed wins over --download, which wins over the load run; any exception that escapes ends
    // the program with 1.
    try {
        if (!o.seedDb.empty()) {
            return Seed(o);
        }
        if (o.downloads > 0) {
            return Download(o);
        }
        return Drive(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuzu-server-load: %s\n", e.what());
        return 1;
    }
}
