#pragma once
// The conversation engine as the program runs it: built and loaded from
// startup.xml at start, answering typed lines, learning more files at run
// time, and freed at exit. The desktop program's conversation form and
// zuzu-console both drive one of these; neither holds engine logic itself.
//
// Threads: every operation runs on the caller's (user-interface) thread,
// except the second start-up load, which runs on the bot loader thread
// started by FormCreate. Respond and LoadKnowledgeFile wait while such a
// load fills the engine.

#include "core/engine/Engine.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zuzu::platform {
class Opener;
class IClock;
class IDateTimeFormatter;
} // namespace zuzu::platform
namespace zuzu::fileindex {
class IFileFinder;
}
namespace zuzu::aiml {
class TBotloaderThread;
}

namespace zuzu::engine {

// The form's transcript box. Lines are GBK.
class ITranscript {
public:
    virtual ~ITranscript() = default;
    virtual void AddLine(std::string_view line) = 0;
};

class TCnChat {
public:
    // homeFolder: the program's folder, where startup.xml is read at start.
    // workingFolder: where the variables file, the chat log and relative
    // knowledge file names are found, and where the loader thread looks for
    // its startup.xml (empty: the process's working folder).
    // files (the file index) and transcript may be null. Everything passed
    // by reference or pointer must outlive this object.
    TCnChat(std::filesystem::path homeFolder, std::filesystem::path workingFolder,
            platform::Opener& opener, fileindex::IFileFinder* files, ITranscript* transcript,
            const platform::IClock& clock, const platform::IDateTimeFormatter& formatter);
    // Runs FreeEngine.
    ~TCnChat();
    TCnChat(const TCnChat&) = delete;
    TCnChat& operator=(const TCnChat&) = delete;

    // Builds the engine, reads homeFolder/startup.xml with every knowledge
    // file it names (before returning), then starts the bot loader thread's
    // second load. A missing or broken startup.xml is no error: the engine
    // then has no bot, and StartupProblem says why. Makes the engine current
    // (engine::Engine()). Call once.
    void FormCreate();

    // What was wrong with homeFolder/startup.xml at FormCreate (UTF-8,
    // naming the file), for the user; empty when a bot was loaded from it.
    const std::string& StartupProblem() const { return startupProblem_; }

    // The reply to a typed line (GBK), with its command and file tags
    // handled; the empty text when nothing matched. Placeholders are left in
    // (FillPlaceholders is the caller's step). Template errors
    // (aiml::TTemplateError) and index failures propagate.
    std::string Respond(std::string_view text);

    // Loads one more knowledge file (a file specification as in learn).
    // Raises nothing for a missing or malformed file.
    void LoadKnowledgeFile(const std::string& fileSpec);

    // Waits for the loader thread if it still runs, then frees the engine:
    // the variables file is saved before the chat log closes. A second call
    // does nothing; no other operation may follow it.
    void FreeEngine();

    // Returns once the loader thread's load has ended.
    void WaitForLoader();

    // The engine between FormCreate and FreeEngine; throws std::logic_error
    // outside that time.
    TEngine& Engine();

    // Set before FormCreate to build the engine's logger (tests capture it).
    std::function<std::unique_ptr<TLog>()> MakeLog;

private:
    void AddToTranscript(std::string_view line);

    std::filesystem::path homeFolder_;
    std::filesystem::path workingFolder_;
    platform::Opener& opener_;
    fileindex::IFileFinder* files_;
    ITranscript* transcript_;
    const platform::IClock& clock_;
    const platform::IDateTimeFormatter& formatter_;
    std::unique_ptr<TEngine> engine_;
    std::unique_ptr<aiml::TBotloaderThread> loaderThread_;
    std::string startupProblem_;
};

} // namespace zuzu::engine
