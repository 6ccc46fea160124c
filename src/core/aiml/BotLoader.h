#pragma once
// startup.xml: the bot's id, properties, sentence splitters, input
// substitutions and knowledge files. The bot loader reads it into the engine
// once at start-up, and the bot loader thread tries a second reading from
// the working folder, which is refused once a bot has learned its knowledge.

#include "core/aiml/AIMLLoader.h"
#include "core/aiml/XmlParser.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zuzu::aiml {

struct TBotContext;

class TBotLoader {
public:
    explicit TBotLoader(const TBotContext& bot);
    ~TBotLoader();
    TBotLoader(const TBotLoader&) = delete;
    TBotLoader& operator=(const TBotLoader&) = delete;

    // Reads one start-up configuration into the engine, holding the engine's
    // guard throughout, so a reply waits for the load rather than reading
    // half-filled state. Once a bot has loaded (BotLoaded), only logs
    // "A bot is aready loaded". A missing or broken file is no error: the
    // result (UTF-8, also logged) names the file and says what is wrong
    // with it, and is empty when a bot was loaded or one had been before. A
    // bot without an id is skipped. Throws nothing for anything in the file.
    std::string LoadStartup(const std::filesystem::path& fileName);

    // True once a learn element has been loaded; never cleared.
    bool BotLoaded() const { return botLoaded_.load(); }

    // The knowledge files the learn elements named that could not be used,
    // with why (see TAIMLLoader::Unusable). Read it under the engine's guard
    // or before the loader thread runs.
    const std::vector<std::string>& UnusableKnowledge() const { return unusableKnowledge_; }

private:
    friend class TBotloaderThread;

    // True when the bot was loaded (it has an id and is enabled).
    bool ReadBot();
    bool ReadProperty();
    void ReadLearn();
    void ReadSplitters();
    void ReadSubstitutions();
    void Log(const std::string& message);

    const TBotContext& bot_;
    TFileText fileText_; // lent to the loader of each learn element
    std::atomic<bool> botLoaded_{false};
    std::vector<std::string> unusableKnowledge_;
    // The parser of the load in progress; null between loads.
    std::unique_ptr<TXmlParser> Parser;
};

// The second, normally refused, start-up load on a thread of its own. It is
// created suspended; Resume starts it. Unlike a thread that frees itself,
// the owner waits for it (WaitFor, or the destructor), so the engine is never
// freed under a running load.
class TBotloaderThread {
public:
    TBotloaderThread(TBotLoader& loader, std::filesystem::path fileName);
    ~TBotloaderThread();
    TBotloaderThread(const TBotloaderThread&) = delete;
    TBotloaderThread& operator=(const TBotloaderThread&) = delete;

    void Resume();
    // Returns when the body has ended (at once if it never started).
    void WaitFor();

private:
    void Execute();

    TBotLoader& loader_;
    std::filesystem::path fileName_;
    std::thread thread_;
};

} // namespace zuzu::aiml
