#pragma once
// The conversation engine as the program runs it: built and loaded from
// startup.xml at start, answering typed lines, learning more files at run
// time, and freed at exit. The desktop program and zuzu-console both drive
// one of these; neither holds engine logic itself.
//
// Threads: every operation runs on the caller's (user-interface) thread,
// except the second start-up load, which runs on the bot loader thread
// started by Start. Respond and LoadKnowledgeFile wait while such a load
// fills the engine.

#include "core/conversation/Engine.h"
#include "core/conversation/TypedLine.h"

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

namespace zuzu::conversation {

// Before each reply the engine variable of this name holds "zh" when the
// typed line has a Chinese character and "en" when not, so the knowledge can
// answer in the line's language wherever it matched.
inline constexpr std::string_view kLineLanguageVar = "zzlang";

// Where the conversation writes what it answered ("No match" when nothing
// did): the conversation form's transcript box. Lines are GBK.
class ITranscript {
public:
    virtual ~ITranscript() = default;
    virtual void AddLine(std::string_view line) = 0;
};

// The conversation as the windows use it; tests pass a scripted one.
class IConversation {
public:
    virtual ~IConversation() = default;
    // The reply to a line with its placeholders filled: the last step of the
    // road of a typed line (TypedLine.h).
    virtual std::string Answer(std::string_view typed) = 0;
    // The reply to a line, its tags handled but its placeholders left in.
    virtual std::string Respond(std::string_view typed) = 0;
    virtual void LoadKnowledgeFile(const std::string& fileSpec) = 0;
    // Writes the bot's variables file now (the session is ending).
    virtual void SaveVars() = 0;
    // Releases the engine, saving the variables; later calls do nothing.
    virtual void FreeEngine() = 0;
    // What kept the bot from loading at start (UTF-8, naming the file), or
    // empty.
    virtual std::string StartupProblem() const { return {}; }
    // The knowledge files named at start that could not be used, with why
    // (UTF-8, one sentence), or empty.
    virtual std::string KnowledgeNotice() const { return {}; }
};

class TCnChat final : public IConversation {
public:
    // homeFolder: the program's folder, where startup.xml and config.ini are
    // read. workingFolder: where the variables file, the chat log and
    // relative knowledge file names are found, and where the loader thread
    // looks for its startup.xml (empty: the process's working folder).
    // files (the file index) and transcript may be null. Everything passed
    // by reference or pointer must outlive this object.
    TCnChat(std::filesystem::path homeFolder, std::filesystem::path workingFolder,
            platform::Opener& opener, fileindex::IFileFinder* files, ITranscript* transcript,
            const platform::IClock& clock, const platform::IDateTimeFormatter& formatter);
    // Runs FreeEngine.
    ~TCnChat() override;
    TCnChat(const TCnChat&) = delete;
    TCnChat& operator=(const TCnChat&) = delete;

    // Builds the engine, reads homeFolder/startup.xml with every knowledge
    // file it names (before returning), then starts the bot loader thread's
    // second load. A missing or broken startup.xml is no error: the bot then
    // comes from InstalledData's startup.xml when that one is fine, else
    // there is none; StartupProblem says which. Call once.
    void Start();

    // What was wrong with homeFolder/startup.xml at Start and what came of
    // it (UTF-8, naming the files), for the user; empty when a bot was
    // loaded from it.
    std::string StartupProblem() const override { return startupProblem_; }
    std::string KnowledgeNotice() const override { return knowledgeNotice_; }

    // The installed, read-only copy of the shipped data (empty: none).
    std::filesystem::path InstalledData;

    // The reply to a typed line (GBK), with its command and file tags
    // handled; the empty text when nothing matched. Placeholders are left in.
    // Template errors (aiml::TTemplateError) and index failures propagate.
    std::string Respond(std::string_view text) override;

    // Respond, then the placeholders filled from config.ini in the home folder.
    std::string Answer(std::string_view text) override;

    // The road of a typed line with this conversation's opener and index,
    // answered by Answer.
    TTypedLineResult HandleTypedLine(std::string_view typed);

    // Loads one more knowledge file (a file specification as in learn).
    // Raises nothing for a missing or malformed file.
    void LoadKnowledgeFile(const std::string& fileSpec) override;

    void SaveVars() override;

    // Waits for the loader thread if it still runs, then frees the engine:
    // the variables file is saved before the chat log closes. A second call
    // does nothing; no other operation may follow it.
    void FreeEngine() override;

    // Returns once the loader thread's load has ended.
    void WaitForLoader();

    // The engine between Start and FreeEngine; throws std::logic_error
    // outside that time.
    TEngine& Engine();

    // Set before Start to build the engine's logger (tests capture it).
    std::function<std::unique_ptr<engine::TLog>()> MakeLog;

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
    std::string knowledgeNotice_;
};

} // namespace zuzu::conversation
