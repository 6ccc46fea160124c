// zuzu-server: the community site of the pets (leaderboard, taught pairs,
// shared knowledge, forum page) on SQLite or PostgreSQL.

#include "Clock.h"
#include "CommunityServer.h"
#include "Form.h"
#include "Storage.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Printed by --version as "zuzu-server 0.1.0".
constexpr const char* kVersion = "0.1.0";

// Printed to standard output by --help or -h. The defaults it names match the initial values in
// Options, so a change to one needs the same change to the other.
constexpr const char* kUsage =
    "Usage: zuzu-server [--db PATH|postgresql://...] [--listen HOST:PORT] [options]\n"
    "\n"
    "Serves the Zuzu community pages: registration and scores, the leaderboard,\n"
    "taught pairs, the shared knowledge and the forum page.\n"
    "\n"
    "  --db PATH            SQLite file (default zuzu.db), created when missing\n"
    "  --db postgresql://…  a PostgreSQL database (libpq connection URL)\n"
    "  --listen HOST:PORT   address to serve on (default 127.0.0.1:8080;\n"
    "                       port 0 picks a free one, printed on standard output)\n"
    "  --threads N          worker threads, each serving one open connection\n"
    "                       at a time (default 64)\n"
    "  --write-limit N      writes one client address may make per minute\n"
    "                       before it is refused for ten minutes (default 30,\n"
    "                       0 for no limit)\n"
    "  --behind-proxy       the server sits behind a load balancer: count writes\n"
    "                       by the last address in X-Forwarded-For\n"
    "  --quiet              no log line per request\n"
    "  --help, --version\n"
    "\n"
    "The schema is created or upgraded at start. One line per request goes to\n"
    "standard error. SIGTERM or SIGINT ends the server cleanly.\n";

// Filled by ParseArguments. Any field whose option is absent keeps its initial value. A writeLimit
// of 0 is passed on unchanged as writesPerMinute.
struct Options {
    std::string db = "zuzu.db";
    std::string host = "127.0.0.1";
    int port = 8080;
    int threads = 64;
    int writeLimit = 30;
    bool quiet = false;
    bool behindProxy = false;
};

// Accepts only what ParseWhole accepts, and nothing above max. With max 65535, "65536" gives
// nullopt and "0" gives 0. Each caller decides whether zero is allowed: a --listen port of 0 picks
// a free port, while --threads refuses 0.
std::optional<int> SmallNumber(const std::string& s, int max) {
    auto v = zuzu::server::ParseWhole(s);
    if (!v || *v > max) {
        return std::nullopt;
    }
    return *v;
}

// Returns an exit code when the program should stop at once.
std::optional<int> ParseArguments(int argc, char** argv, Options& o) {
    // Arguments are read left to right, and a repeated option overwrites the earlier value. The
    // first --help, --version or error met ends the parse with its exit code, so arguments after
    // it are never checked.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // "--db=x" yields "x". "--db x" yields "x" and advances i, so the loop skips the consumed
        // argument. When nothing follows, the result is nullopt.
        auto value = [&]() -> std::optional<std::string> {
            auto eq = arg.find('=');
            if (eq != std::string::npos) {
                return arg.substr(eq + 1);
            }
            if (i + 1 < argc) {
                return std::string(argv[++i]);
            }
            return std::nullopt;
        };
        // Options that take a value are matched on the part before '='. The two flags are compared
        // with the whole argument, so "--quiet=1" falls through and is reported as an unknown
        // option.
        auto name = arg.substr(0, arg.find('='));
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zuzu-server %s\n", kVersion);
            return 0;
        }
        if (arg == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (arg == "--behind-proxy") {
            o.behindProxy = true;
            continue;
        }
        // The value is taken before the name is checked. A misspelt option as the last argument
        // therefore reports "needs a value", and one in the middle swallows the next argument
        // before being refused.
        auto v = value();
        if (!v) {
            std::fprintf(stderr, "zuzu-server: %s needs a value\n", name.c_str());
            return 2;
        }
        if (name == "--db") {
            o.db = *v;
        } else if (name == "--listen") {
            // Splitting at the last colon lets "[::1]:8080" give host "[::1]" and port 8080.
            // ":8080" is refused because colon == 0, and "host:" is refused because an empty port
            // does not parse.
            auto colon = v->rfind(':');
            auto port = colon == std::string::npos ? std::nullopt
                                                   : SmallNumber(v->substr(colon + 1), 65535);
            if (!port || colon == 0) {
                std::fprintf(stderr, "zuzu-server: --listen wants HOST:PORT, not %s\n", v->c_str());
                return 2;
            }
            o.host = v->substr(0, colon);
            // The brackets of an IPv6 literal are stripped: "[::1]" becomes "::1". The size check
            // keeps "[]" as it is.
            if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') {
                o.host = o.host.substr(1, o.host.size() - 2);
            }
            o.port = *port;
        } else if (name == "--threads") {
            auto n = SmallNumber(*v, 1024);
            if (!n || *n == 0) {
                std::fprintf(stderr, "zuzu-server: --threads wants 1 to 1024\n");
                return 2;
            }
            o.threads = *n;
        } else if (name == "--write-limit") {
            // Zero is accepted here and means no limit at all.
            auto n = SmallNumber(*v, 1'000'000);
            if (!n) {
                std::fprintf(stderr, "zuzu-server: --write-limit wants a whole number\n");
                return 2;
            }
            o.writeLimit = *n;
        } else {
            std::fprintf(stderr, "zuzu-server: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }
    return std::nullopt;
}

// The path arrives percent-decoded: no control character of it may start a
// forged log line, and no path may flood the log.
std::string Printable(const std::string& text) {
    // The text is cut to its first 200 bytes. Bytes below 0x20 and 0x7F become '?', so "a\nb" logs
    // as "a?b". Bytes from 0x80 up are kept, so UTF-8 paths stay readable, though the cut can
    // split a multibyte character.
    constexpr std::size_t kMaxLogged = 200;
    std::string out = text.substr(0, kMaxLogged);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '?';
        }
    }
    return out;
}

// A connection URL may carry a password: only its scheme is shown.
std::string Describe(const std::string& db) {
    // "zuzu.db" is shown as "SQLite zuzu.db". For any URL that IsPostgresUrl accepts, only the
    // word "PostgreSQL" is shown.
    return zuzu::server::IsPostgresUrl(db) ? std::string("PostgreSQL") : "SQLite " + db;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    // ParseArguments returns 0 after --help or --version and 2 after a usage error. Nullopt means
    // the server should go on.
    if (auto code = ParseArguments(argc, argv, options)) {
        return *code;
    }

    // Signals are taken by one thread that stops the server, so no handler
    // runs in the middle of a request.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // The mask is set before any thread exists. The stopper and the thread pool inherit it, so a
    // SIGTERM cannot be delivered to a worker and end the process with the default action.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a connection the client has closed fails with an error
    // instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<zuzu::server::Storage> storage;
    try {
        // Opening may throw, for instance StorageError when the stored schema is newer than this
        // program knows. The error is printed and the exit code is 1.
        storage = zuzu::server::OpenStorage(options.db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuzu-server: %s\n", e.what());
        return 1;
    }

    zuzu::server::SystemClock clock;
    zuzu::server::ServerOptions serverOptions;
    serverOptions.writesPerMinute = options.writeLimit;
    serverOptions.behindProxy = options.behindProxy;
    // Storage and clock are declared before community, so they are destroyed after it.
    zuzu::server::CommunityServer community(*storage, clock, serverOptions);

    httplib::Server http;
    const auto threads = static_cast<std::size_t>(options.threads);
    // Each pool thread serves one connection at a time, so the thread count caps how many
    // connections are served at once.
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_keep_alive_max_count(1000);
    // An idle browser connection holds a worker thread until this runs out.
    http.set_keep_alive_timeout(2);
    // Small answers go out at once instead of waiting for the client's
    // delayed acknowledgement.
    http.set_tcp_nodelay(true);
    community.Install(http);
    // The logger runs on many worker threads at once. The lock keeps each fprintf line whole. The
    // timestamp is taken before the lock, so lines can appear slightly out of time order.
    std::mutex logMutex;
    if (!options.quiet) {
        http.set_logger([&logMutex](const httplib::Request& req, const httplib::Response& res) {
            std::time_t now = std::time(nullptr);
            std::tm tm{};
            // gmtime_r is used instead of gmtime because loggers on different threads would share
            // gmtime's static result.
            gmtime_r(&now, &tm);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
            std::lock_guard lock(logMutex);
            std::fprintf(stderr, "%s %s %s %s %d\n", stamp, req.remote_addr.c_str(),
                         req.method.c_str(), Printable(req.path).c_str(), res.status);
        });
    }

    // The library listens with a backlog of 5, which drops the connections of
    // a burst of clients into a one-second retry. Listening again on the
    // same socket raises the backlog.
    int listeningSocket = -1;
    // The library calls this while it creates the listening socket during bind. Recording the
    // descriptor here lets the code below call listen on it again.
    http.set_socket_options([&listeningSocket](socket_t sock) {
        httplib::default_socket_options(sock);
        listeningSocket = sock;
    });

    int port = options.port;
    // bind_to_any_port returns the chosen port, or a negative number on failure. bind_to_port only
    // reports success, so a failure is mapped to -1 to share the check below.
    if (port == 0) {
        port = http.bind_to_any_port(options.host);
    } else if (!http.bind_to_port(options.host, port)) {
        port = -1;
    }
    if (port < 0) {
        // The port the user asked for is reported, which is 0 when any port was requested.
        std::fprintf(stderr, "zuzu-server: cannot listen on %s:%d\n", options.host.c_str(),
                     options.port);
        return 1;
    }
    // The return value of this second listen is not checked. If it fails, the library's own
    // backlog stays in force.
    if (listeningSocket >= 0) {
        ::listen(listeningSocket, SOMAXCONN);
    }
    // The ServerProcess test reads the port from the first line by matching ":(\d+) ", so this
    // format must keep a blank after the port.
    std::printf("zuzu-server listening on %s:%d (%s)\n", options.host.c_str(), port,
                Describe(options.db).c_str());
    // Standard output going to a pipe is fully buffered. Without the flush, a parent waiting for
    // this line would block until the server exits.
    std::fflush(stdout);

    // sigwait takes SIGTERM or SIGINT from the blocked set. http.stop() then makes
    // listen_after_bind return on the main thread.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        http.stop();
    });
    // Blocks and serves until stop() is called or listening fails; false means it failed.
    bool served = http.listen_after_bind();
    // Wakes the stopper when listening ended for another reason.
    kill(getpid(), SIGTERM);
    stopper.join();
    // Exit code 0 after a stop by signal, and 1 when listening failed.
    return served ? 0 : 1;
}
