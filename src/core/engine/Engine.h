#pragma once
// The conversation engine's objects, owned together. The desktop program
// and the console each build one and make it current; tests build their own.
// Members are created in the start-up order and released in the FreeEngine
// order, so the memory saves its variables while the log still lives.

#include "core/engine/Log.h"
#include "core/engine/Memory.h"
#include "core/engine/PatternMatcher.h"
#include "text/SimpleSubstituter.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zuzu::aiml {
class TAIMLLoader;
class TBotLoader;
class TElementFactory;
class TTemplateProcessor;
} // namespace zuzu::aiml

namespace zuzu::engine {

struct TEngineOptions {
    // Folder of the variables file and the chat log; empty: the working folder.
    std::filesystem::path Folder;
    // Services the log stamps the chat log with; null: the system clock and
    // the fixed formats. They must outlive the engine.
    const platform::IClock* Clock = nullptr;
    const platform::IDateTimeFormatter* DateTimeFormatter = nullptr;
    // Builds the logger in place of the plain one (tests capture the log).
    std::function<std::unique_ptr<TLog>()> MakeLog{};
};

class TEngine {
public:
    explicit TEngine(const TEngineOptions& options = {});
    // Runs FreeEngine.
    ~TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // Releases the objects in order: PatternMatcher, TemplateProcessor,
    // Memory (which saves the variables), AIMLLoader, BotLoader,
    // ElementFactory, Log (which closes the chat log), InputSubstituter.
    // Safe to call twice. No load may still run.
    void FreeEngine();

    // The element handlers exist before everything else, as they did before
    // any window in the original start-up.
    std::unique_ptr<aiml::TElementFactory> ElementFactory;
    std::unique_ptr<TLog> Log;
    std::unique_ptr<TPatternMatcher> PatternMatcher;
    std::unique_ptr<aiml::TTemplateProcessor> TemplateProcessor;
    std::unique_ptr<TMemory> Memory;
    std::unique_ptr<aiml::TAIMLLoader> AIMLLoader;
    std::unique_ptr<aiml::TBotLoader> BotLoader;
    std::unique_ptr<text::TSimpleSubstituter> InputSubstituter;
    // Characters that end a sentence; the bot loader appends to it.
    std::string SentenceSplitters;

    // The working folder of the engine's files (empty: the process's), and
    // the clock and date formats of the templates; never null.
    std::filesystem::path Folder;
    const platform::IClock* Clock = nullptr;
    const platform::IDateTimeFormatter* DateTimeFormatter = nullptr;

    // Held by a start-up load and by each reply, so a reply never reads the
    // memory, splitters or substitutions while the loader thread fills them.
    // Recursive: a template's learn loads files from inside a reply.
    std::recursive_mutex Guard;
};

// The engine of the running program, set by its owner; null before start-up
// and after it is released.
TEngine* CurrentEngine() noexcept;
void SetCurrentEngine(TEngine* engine) noexcept;
// The current engine; throws std::logic_error when there is none.
TEngine& Engine();

} // namespace zuzu::engine
