#pragma once
// The engine's logger and the owner of the bot's chat log. Log lines go to
// standard error when ZUZU_LOG=1 is set in the environment and are dropped
// otherwise; the chat log only ever receives a time stamp per start.

#include "platform/Clock.h"
#include "platform/DateTimeFormat.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::engine {

// The file name the engine uses for a bot's files: the id (GBK) as UTF-8 plus
// the suffix. Path separators in the id become "_", so the file always lands
// in the folder meant for it.
std::filesystem::path BotFileName(std::string_view botId, std::string_view suffix);

class TLog {
public:
    // Files are placed in folder (empty: the working folder). The clock and
    // formatter must outlive the logger.
    TLog(const platform::IClock& clock, const platform::IDateTimeFormatter& formatter,
         std::filesystem::path folder = {});
    virtual ~TLog();
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    // Builds "category: message" and passes it to WriteLogLine unless the
    // category is suppressed. Never throws.
    void Log(std::string_view category, std::string_view message) noexcept;

    // The output of the logger. May be called from the bot loader thread.
    virtual void WriteLogLine(const std::string& line);

    // Opens (or creates) BotId.chatlog for appending and writes an empty line
    // and the date-and-time line. Failure disables the chat log and is only
    // logged. A chat log already open is closed first.
    void OpenChatLog(std::string_view botId);

    bool ChatLogOpen() const { return chatLog_ != nullptr; }
    std::vector<std::string> SuppressedCategories;

private:
    void CloseChatLog() noexcept;

    const platform::IClock& clock_;
    const platform::IDateTimeFormatter& formatter_;
    std::filesystem::path folder_;
    std::FILE* chatLog_ = nullptr;
    bool toStderr_ = false;
};

} // namespace zuzu::engine
