#pragma once
// The conversation engine as the windows use it. The conversation form owns
// one; the main window asks it for replies and frees it at exit. Tests pass a
// scripted one. All text is GBK, as the engine keeps it.

#include <functional>
#include <memory>
#include <string>

namespace zuzu::gui {

// Where the engine writes its transcript lines (the conversation form's Memo1).
class ITranscript {
public:
    virtual ~ITranscript() = default;
    virtual void AddLine(const std::string& gbk) = 0;
};

class IChatEngine {
public:
    virtual ~IChatEngine() = default;
    // The reply to a typed line; throws what the engine throws.
    virtual std::string Respond(const std::string& gbkLine) = 0;
    // The reply with its placeholders filled from config.ini.
    virtual std::string FillPlaceholders(const std::string& gbkReply) = 0;
    virtual void LoadKnowledgeFile(const std::string& file) = 0;
    // Writes the bot's variables file now (the session is ending).
    virtual void SaveVars() = 0;
    // Releases the engine, saving the variables; later calls do nothing.
    virtual void FreeEngine() = 0;
    // What kept the bot from loading at start (UTF-8, naming the file), or
    // empty.
    virtual std::string StartupProblem() const { return {}; }
};

} // namespace zuzu::gui

namespace zuzu::fileindex {
class IFileFinder;
}

namespace zuzu::gui {

// Builds and loads the engine when the conversation form is created. The
// finder reaches the file index, which opens later in start-up.
using ChatEngineFactory =
    std::function<std::unique_ptr<IChatEngine>(ITranscript&, fileindex::IFileFinder&)>;

} // namespace zuzu::gui
