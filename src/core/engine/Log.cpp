/*
 * Writes diagnostic log lines to standard error and stamps the per-bot chat log. Log filters a
 * message by its category and hands "category: message" to WriteLogLine, which prints only when
 * the environment switch was set at construction. OpenChatLog builds the chat log's file name with
 * BotFileName, appends a date or date-and-time stamp, and keeps the file open until CloseChatLog,
 * which the destructor runs.
 */
#include "core/engine/Log.h"

#include "text/Gbk.h"
#include "text/NoCase.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace zuzu::engine {
namespace {

// The sub-second part is the time point minus its whole seconds, so 00:00:00.250 gives 250 and
// counts as not midnight.
bool IsExactlyMidnight(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&secs, &local);
    const auto sub = duration_cast<milliseconds>(t - system_clock::from_time_t(secs)).count();
    return local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0 && sub == 0;
}

} // namespace

// The id is converted to UTF-8 before separators are replaced, so "a/b" with ".chatlog" gives
// "a_b.chatlog".
std::filesystem::path BotFileName(std::string_view botId, std::string_view suffix) {
    std::string name = text::GbkToUtf8(botId);
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == '\0') {
            c = '_';
        }
    }
    name += suffix;
    return std::filesystem::path(name);
}

TLog::TLog(const platform::IClock& clock, const platform::IDateTimeFormatter& formatter,
           std::filesystem::path folder)
    : clock_(clock), formatter_(formatter), folder_(std::move(folder)) {
    // Read once, here; only the exact text "1" turns output on, so "true" or "01" leave it off.
    const char* env = std::getenv("ZUZU_LOG");
    toStderr_ = env != nullptr && std::string_view(env) == "1";
}

TLog::~TLog() {
    CloseChatLog();
}

// Suppressed categories compare without regard to case, so "LOG" also silences "log".
void TLog::Log(std::string_view category, std::string_view message) noexcept {
    try {
        for (const std::string& suppressed : SuppressedCategories) {
            if (text::EqualsNoCase(suppressed, category)) {
                return;
            }
        }
        std::string line;
        line.reserve(category.size() + 2 + message.size());
        line.append(category).append(": ").append(message);
        WriteLogLine(line);
    } catch (...) {
        // Logging must never turn into a failure of the operation that logs.
    }
}

void TLog::WriteLogLine(const std::string& line) {
    if (!toStderr_) {
        return;
    }
    // One write per line, so a line from the loader thread never interleaves.
    const std::string out = text::GbkToUtf8(line) + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void TLog::OpenChatLog(std::string_view botId) {
    // Closing first keeps a second open for the same bot from leaving the earlier handle open.
    CloseChatLog();
    const std::filesystem::path name = BotFileName(botId, ".chatlog");
    const std::filesystem::path full = folder_.empty() ? name : folder_ / name;
    // Appending keeps the stamps of earlier runs; binary mode writes the "\r\n" bytes unchanged.
    std::FILE* f = std::fopen(full.c_str(), "ab");
    bool ok = f != nullptr;
    if (ok) {
        const auto now = clock_.WallNow();
        std::string stamp = formatter_.ShortDate(now);
        // An exact midnight gives the date alone; any other time gives the date, a space and the
        // long time.
        if (!IsExactlyMidnight(now)) {
            stamp += ' ';
            stamp += formatter_.LongTime(now);
        }
        const std::string lines = "\r\n" + stamp + "\r\n";
        // Flushed now, so a write failure shows here and a crash keeps the stamp.
        ok = std::fwrite(lines.data(), 1, lines.size(), f) == lines.size() && std::fflush(f) == 0;
    }
    // On failure chatLog_ is still null from CloseChatLog, so ChatLogOpen reports false.
    if (!ok) {
        if (f != nullptr) {
            std::fclose(f);
        }
        Log("log", "Unable to write chatlog file, logging will be disabled");
        return;
    }
    chatLog_ = f;
    // The message names the raw id, not the file name BotFileName produced.
    Log("log", "Chatlog will be stored in the file " + std::string(botId) + ".chatlog");
}

void TLog::CloseChatLog() noexcept {
    if (chatLog_ != nullptr) {
        std::fclose(chatLog_);
        chatLog_ = nullptr;
    }
}

} // namespace zuzu::engine
