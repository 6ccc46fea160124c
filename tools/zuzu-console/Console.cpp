// zuzu-console: the conversation engine in a terminal, built as the desktop
// program builds it. One line in (UTF-8), one reply line out: Respond,
// FillPlaceholders, then the display form. With --typed each line takes the
// road of the desktop's input line instead: opened, found in the file index,
// or answered. At the end of input the engine is freed, which saves the bot's
// variables.

#include "core/aiml/TemplateProcessor.h"
#include "core/conversation/CnChat.h"
#include "core/fileindex/FileIndex.h"
#include "core/pet/PetConfig.h"
#include "platform/Clock.h"
#include "platform/DateTimeFormat.h"
#include "platform/DesktopOpener.h"
#include "platform/FakeOpener.h"
#include "platform/HomeFolder.h"
#include "text/Display.h"
#include "text/FileIo.h"
#include "text/Gbk.h"
#include "text/Limits.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProgram = "zuzu-console";

// Set only by OnInterrupt and read by LineReader::Next and the main loop. Being atomic, a signal
// arriving during a read is seen on the next check.
std::atomic<bool> interrupted{false};

// Stores the flag and does nothing else. Main installs it for SIGINT and SIGTERM; the loop then
// finishes the current line and ends normally, so the engine is still freed.
extern "C" void OnInterrupt(int) {
    interrupted.store(true);
}

// Returns the code it is given so callers can write return Usage(...). Help goes to standard
// output with 0; argument errors go to standard error with 2.
int Usage(std::ostream& out, int code) {
    out << "usage: zuzu-console [--home DIR] [--open=real|succeed|fail] [--typed]\n"
           "                    [--clock=YYYY-MM-DDTHH:MM]\n"
           "Talks with the pet in the terminal: each line typed (UTF-8) gets one reply line.\n"
           "  --home DIR   folder of startup.xml and config.ini (also ZUZU_HOME); knowledge\n"
           "               files, the bot's variables and filesinfo.mdb are then taken\n"
           "               from the current folder. Default: the desktop pet's home (this\n"
           "               program's folder when it holds startup.xml and may be written,\n"
           "               else ~/.local/share/zuzu), which is also the folder they are\n"
           "               taken from when it is the user's data folder\n"
           "  --version    print the version and end\n"
           "  --open=real  open programs, addresses and files for real (the default)\n"
           "  --open=succeed, --open=fail\n"
           "               open nothing: print \"open: TEXT\" on standard error and report\n"
           "               success or failure\n"
           "  --typed      take each line as typed in the pet's input line: open it, else\n"
           "               open the indexed file it names, else answer it (an opened\n"
           "               line gets an empty reply line)\n"
           "  --clock=YYYY-MM-DDTHH:MM\n"
           "               let the pet's clock start at this local time and run on from\n"
           "               there, to replay a conversation at a given hour\n"
           "End the conversation with Ctrl-D (end of input); the pet then saves what it\n"
           "remembers. ZUZU_LOG=1 shows the engine's log on standard error.\n";
    return code;
}

void Warn(std::string_view message) {
    std::cerr << kProgram << ": " << message << '\n';
}

#ifndef ZUZU_VERSION
// A build that does not define the version still compiles, and --version then prints "unknown".
#define ZUZU_VERSION "unknown"
#endif

// Lines of standard input, read with a bound: a longer line is reported and
// skipped rather than held in memory whole.
class LineReader {
public:
    enum class Result { Line, TooLong, End };

    // Reads from the file descriptor in 4096-byte chunks and hands out one line per call without
    // its newline. Bytes after that newline stay in buffer_ for the next call. An unterminated
    // tail at end of input or interrupt is returned as a Line, and the call after it returns End.
    Result Next(std::string& line) {
        line.clear();
        bool tooLong = false;
        for (;;) {
            // Bytes before scanned_ were already searched, so each byte is scanned for a newline
            // only once however many chunks a line spans.
            const std::size_t nl = buffer_.find('\n', scanned_);
            if (nl != std::string::npos) {
                if (!tooLong) {
                    line.assign(buffer_, 0, nl);
                }
                // Drops the line and its newline; anything left over is the start of the next
                // line, possibly already complete.
                buffer_.erase(0, nl + 1);
                scanned_ = 0;
                return tooLong ? Result::TooLong : Result::Line;
            }
            // Past the bound with no newline in sight, the text is thrown away but the loop keeps
            // reading. Each time the buffer overflows again it is cleared again, until the newline
            // arrives and TooLong is returned with line left empty.
            if (buffer_.size() > zuzu::limits::kMaxConsoleLineBytes) {
                tooLong = true;
                buffer_.clear();
            }
            scanned_ = buffer_.size();
            // An interrupt counts as end of input. Setting eof_ makes the next call see an empty
            // buffer and return End, so a final unterminated line is not lost.
            if (eof_ || interrupted.load()) {
                if (buffer_.empty() && !tooLong) {
                    return Result::End;
                }
                if (!tooLong) {
                    line.swap(buffer_);
                }
                buffer_.clear();
                scanned_ = 0;
                eof_ = true;
                return tooLong ? Result::TooLong : Result::Line;
            }
            char chunk[4096];
            // A plain read rather than std::cin, so that a Ctrl-C returns -1 with EINTR (the
            // handler has no SA_RESTART). The loop then comes round to the interrupted check
            // above.
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                eof_ = true;
            }
        }
    }

private:
    std::string buffer_;
    // Length of the buffer prefix already known to hold no newline.
    std::size_t scanned_ = 0;
    bool eof_ = false;
};

// The system's clock with the wall time moved to start at a chosen moment;
// waits and the steady time stay the system's.
class StartedClock final : public zuzu::platform::IClock {
public:
    // Records the steady time at construction. WallNow adds the steady milliseconds elapsed since
    // then to the chosen start. For example, a start of 15:05 read 90000 ms later gives 15:06:30,
    // unaffected by changes to the system's wall clock.
    explicit StartedClock(std::chrono::system_clock::time_point start)
        : start_(start), steadyAtStart_(system_.SteadyMs()) {}
    std::int64_t SteadyMs() const override { return system_.SteadyMs(); }
    std::chrono::system_clock::time_point WallNow() const override {
        return start_ + std::chrono::milliseconds(system_.SteadyMs() - steadyAtStart_);
    }
    bool WaitUntil(std::int64_t deadlineMs, const std::function<bool()>& stop) const override {
        return system_.WaitUntil(deadlineMs, stop);
    }

private:
    zuzu::platform::SystemClock system_;
    std::chrono::system_clock::time_point start_;
    std::int64_t steadyAtStart_;
};

// YYYY-MM-DDTHH:MM (or a blank for the T) as a local time; nothing for any
// other text or a moment the calendar does not have.
std::optional<std::chrono::system_clock::time_point> ParseLocalTime(const std::string& text) {
    // sscanf returns 6 only when the text ends right after the minutes. "2026-12-13T15:05x" fills
    // rest and returns 7, so it is refused like a short text.
    std::tm tm{};
    char sep = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &sep, &tm.tm_hour, &tm.tm_min, &rest) != 6 ||
        (sep != 'T' && sep != ' ')) {
        return std::nullopt;
    }
    // Keeps the fields as typed, before they are shifted and before mktime normalises them, for
    // the comparison below.
    const std::tm asked = tm;
    // struct tm counts years from 1900 and months from 0. An isdst of -1 lets mktime decide
    // whether summer time applies.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime carries 2026-02-30 over to March; such a date was a typing slip.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != asked.tm_mday ||
        tm.tm_mon != asked.tm_mon - 1 || tm.tm_min != asked.tm_min) {
        return std::nullopt;
    }
    return std::chrono::system_clock::from_time_t(t);
}

// One reply, one line: nothing the pet says may break the line protocol.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> home;
    std::string openMode = "real";
    bool typedRoad = false;
    std::optional<std::chrono::system_clock::time_point> clockStart;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return Usage(std::cout, 0);
        } else if (arg == "--version") {
            std::cout << kProgram << ' ' << ZUZU_VERSION << '\n';
            return 0;
        } else if (arg == "--home" && i + 1 < argc) {
            home = fs::path(argv[++i]);
        } else if (arg.rfind("--home=", 0) == 0) {
            // substr(7) skips "--home=" and substr(8) below skips "--clock="; an empty value is
            // taken as given.
            home = fs::path(std::string(arg.substr(7)));
        } else if (arg == "--typed") {
            typedRoad = true;
        } else if (arg.rfind("--clock=", 0) == 0) {
            clockStart = ParseLocalTime(std::string(arg.substr(8)));
            if (!clockStart) {
                Warn("--clock takes a local time such as 2026-12-13T15:05, not \"" +
                     std::string(arg.substr(8)) + "\"");
                return Usage(std::cerr, 2);
            }
        } else if (arg.rfind("--open=", 0) == 0) {
            openMode = std::string(arg.substr(7));
            if (openMode != "real" && openMode != "succeed" && openMode != "fail") {
                Warn("unknown --open mode \"" + openMode + "\"");
                return Usage(std::cerr, 2);
            }
        } else {
            Warn("unknown argument \"" + std::string(arg) + "\"");
            return Usage(std::cerr, 2);
        }
    }

    std::error_code ec;
    const zuzu::platform::HomeChoice choice =
        zuzu::platform::ChooseHomeFolder(zuzu::platform::HomeInputsOfProcess(home));
    // A problem in choosing the home is only reported; the run goes on with choice.home
    // regardless.
    if (!choice.error.empty()) {
        Warn("home folder " + choice.home.string() + ": " + choice.error);
    }
    const fs::path homeFolder = choice.home;
    // The pet's own state stays in the user's data folder rather than in
    // whatever folder the terminal is in.
    const fs::path workingFolder =
        choice.kind == zuzu::platform::HomeKind::User ? homeFolder : fs::current_path();
    // A missing home folder is not fatal: the engine is still started, without a bot.
    if (!fs::is_directory(homeFolder, ec)) {
        Warn("the home folder " + homeFolder.string() +
             " does not exist; the pet starts without a bot (no startup.xml, no config.ini)");
    } else {
        // Saves killed halfway leave their temporary files behind.
        zuzu::text::SweepStaleTemporaries(homeFolder);
        if (!fs::exists(homeFolder / zuzu::pet::config::kFileName, ec)) {
            Warn("no config.ini in " + homeFolder.string() +
                 ": the pet's and the owner's names show as their keys (halname, username)");
        }
    }

    // The fake opener's flag decides whether every open reports success (succeed) or failure
    // (fail). Its output goes to standard error so it never mixes with reply lines.
    std::unique_ptr<zuzu::platform::Opener> opener;
    if (openMode == "real") {
        opener = std::make_unique<zuzu::platform::DesktopOpener>();
    } else {
        opener = std::make_unique<zuzu::platform::FakeOpener>(openMode == "succeed", &std::cerr);
    }

    // Declared before the index and the engine, which both keep a reference to the clock; locals
    // are destroyed in reverse order, so the clock outlives them.
    std::unique_ptr<zuzu::platform::IClock> ownClock;
    if (clockStart) {
        ownClock = std::make_unique<StartedClock>(*clockStart);
    } else {
        ownClock = std::make_unique<zuzu::platform::SystemClock>();
    }
    const zuzu::platform::IClock& clock = *ownClock;
    const zuzu::platform::FixedDateTimeFormatter formatter;

    // As in the desktop program: a missing index is created, a damaged one
    // moved aside and replaced, and an unusable one leaves the run with an
    // empty index in memory; the user is told once.
    const fs::path indexFile = workingFolder / zuzu::fileindex::TFileIndex::kDefaultFileName;
    // The notice is non-empty only when something needed the user's attention, and it is printed
    // once here.
    zuzu::fileindex::TFileIndex::TOpening opening =
        zuzu::fileindex::TFileIndex::OpenForRun(indexFile, clock);
    if (!opening.Notice.empty()) {
        Warn(opening.Notice);
    }
    // The engine receives only the raw pointer; ownership stays here. Being declared before chat,
    // the index is destroyed after it.
    std::unique_ptr<zuzu::fileindex::TFileIndex> index = std::move(opening.Index);

    // Installed after the index is opened and before the engine starts. An earlier Ctrl-C still
    // ends the program outright.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;                  // no SA_RESTART: a read in progress returns
    // SA_RESETHAND restores the default action once the handler has run, so the second Ctrl-C
    // kills the process even if the loop is stuck inside the engine.
    sa.sa_flags = static_cast<int>(SA_RESETHAND); // a second Ctrl-C ends the program at once
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    zuzu::conversation::TCnChat chat(homeFolder, workingFolder, *opener, index.get(), nullptr,
                                     clock, formatter);
    chat.InstalledData = choice.data;
    try {
        // When Start throws, the program ends with 1 without FreeEngine.
        chat.Start();
    } catch (const std::exception& e) {
        Warn(std::string("the engine could not start: ") + e.what());
        return 1;
    }
    if (!chat.StartupProblem().empty()) {
        Warn(chat.StartupProblem());
    }
    if (!chat.KnowledgeNotice().empty()) {
        Warn(chat.KnowledgeNotice());
    }

    // The hint goes to standard error and only on a terminal, so piped runs produce nothing but
    // reply lines.
    if (::isatty(STDIN_FILENO)) {
        std::cerr << "Type a line and press Enter; Ctrl-D ends. (" << kProgram << " --help)\n";
    }

    LineReader reader;
    std::string line;
    // Counts every line, skipped ones included, so warnings point at the line's true position in
    // the input.
    long lineNumber = 0;
    for (;;) {
        const LineReader::Result got = reader.Next(line);
        if (got == LineReader::Result::End) {
            break;
        }
        ++lineNumber;
        // Stays empty for skipped or failed lines, which still print an empty line to keep the
        // one-line-in, one-line-out pairing.
        std::string reply;
        if (got == LineReader::Result::TooLong) {
            Warn("line " + std::to_string(lineNumber) + " is longer than " +
                 std::to_string(zuzu::limits::kMaxConsoleLineBytes) + " bytes; skipped");
        } else {
            // Drops the CR of a CRLF line ending, so Windows-style input matches the same
            // patterns.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!zuzu::text::IsValidUtf8(line)) {
                Warn("line " + std::to_string(lineNumber) + " is not valid UTF-8; skipped");
            } else {
                try {
                    // The engine works on GBK text. Input is converted in and the display form
                    // converted back to UTF-8 for output; a conversion failure lands in the catch
                    // below as "no reply".
                    const std::string gbk = zuzu::text::Utf8ToGbk(line);
                    if (typedRoad) {
                        const auto result = chat.HandleTypedLine(gbk);
                        if (!result.Error.empty()) {
                            Warn(result.Error);
                        }
                        reply = zuzu::text::GbkToUtf8(zuzu::text::DisplayForm(result.Reply));
                    } else {
                        reply = zuzu::text::GbkToUtf8(zuzu::text::DisplayForm(chat.Answer(gbk)));
                    }
                } catch (const zuzu::aiml::TTemplateError& e) {
                    Warn(e.what());
                } catch (const std::exception& e) {
                    Warn(std::string("no reply: ") + e.what());
                }
            }
        }
        // Flushed after each reply, so a program talking through a pipe sees the answer before it
        // writes its next line.
        std::cout << OneLine(std::move(reply)) << '\n' << std::flush;
        // After an interrupt the reply to the line already read is still printed before the loop
        // ends.
        if (interrupted.load()) {
            break;
        }
    }
    // Reached on end of input and on interrupt alike, so Ctrl-C ends the program without losing
    // what the pet saves here.
    chat.FreeEngine();
    return 0;
}
