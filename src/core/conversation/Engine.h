#pragma once
// The conversation engine's objects, owned together. The desktop program
// and the console each build one through TCnChat; tests build their own.
// Members are created in the start-up order and released in the FreeEngine
// order, so the memory saves its variables while the log still lives.

#include "core/aiml/AIMLLoader.h"
#include "core/aiml/BotContext.h"
#include "core/aiml/BotLoader.h"
#include "core/aiml/TemplateProcessor.h"
#include "core/engine/Log.h"
#include "core/engine/Memory.h"
#include "core/engine/PatternMatcher.h"
#include "text/SimpleSubstituter.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zuzu::conversation {

struct TEngineOptions {
    // Folder of the variables file and the chat log; empty: the working folder.
    std::filesystem::path Folder;
    // Builds the logger in place of the plain one (tests capture the log).
    std::function<std::unique_ptr<engine::TLog>()> MakeLog{};
};

class TEngine {
public:
    // The clock and the date formats stamp the chat log and serve the
    // templates; they must outlive the engine.
    TEngine(const platform::IClock& clock, const platform::IDateTimeFormatter& formatter,
            const TEngineOptions& options = {});
    // Runs FreeEngine.
    ~TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // Releases the objects in order: PatternMatcher, TemplateProcessor (with
    // its element handlers), Memory (which saves the variables), AIMLLoader,
    // BotLoader, Log (which closes the chat log), InputSubstituter.
    // Safe to call twice. No load may still run.
    void FreeEngine();

    std::unique_ptr<engine::TLog> Log;
    std::unique_ptr<engine::TPatternMatcher> PatternMatcher;
    std::unique_ptr<engine::TMemory> Memory;
    std::unique_ptr<text::TSimpleSubstituter> InputSubstituter;
    // Characters that end a sentence; the bot loader appends to it.
    std::string SentenceSplitters;
    // Held by a start-up load and by each reply, so a reply never reads the
    // memory, splitters or substitutions while the loader thread fills them.
    std::recursive_mutex Guard;
    // What the loaders and the template elements see of the objects above.
    std::unique_ptr<aiml::TBotContext> Bot;
    std::unique_ptr<aiml::TTemplateProcessor> TemplateProcessor;
    std::unique_ptr<aiml::TAIMLLoader> AIMLLoader;
    std::unique_ptr<aiml::TBotLoader> BotLoader;
};

} // namespace zuzu::conversation
