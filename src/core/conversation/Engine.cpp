/*
 * Builds the engine's objects in dependency order. The log, memory, matcher and substituter come
 * first. The Bot context then bundles references to them with the guard and splitters, and the
 * template processor and both loaders are built on that context. FreeEngine releases them in a
 * fixed order, and the destructor runs it.
 */
#include "core/conversation/Engine.h"

namespace zuzu::conversation {

TEngine::TEngine(const platform::IClock& clock, const platform::IDateTimeFormatter& formatter,
                 const TEngineOptions& options) {
    // A supplied MakeLog replaces the plain log built from the clock, formatter and folder.
    Log = options.MakeLog ? options.MakeLog()
                          : std::make_unique<engine::TLog>(clock, formatter, options.Folder);
    PatternMatcher = std::make_unique<engine::TPatternMatcher>();
    Memory = std::make_unique<engine::TMemory>(*Log, options.Folder);
    InputSubstituter = std::make_unique<text::TSimpleSubstituter>();
    // The context holds references to members built above, so it must come after them and before
    // its users.
    Bot = std::make_unique<aiml::TBotContext>(
        aiml::TBotContext{*Log, *Memory, *PatternMatcher, *InputSubstituter, SentenceSplitters,
                          Guard, options.Folder, clock, formatter});
    TemplateProcessor = std::make_unique<aiml::TTemplateProcessor>(*Bot);
    AIMLLoader = std::make_unique<aiml::TAIMLLoader>(*Bot);
    BotLoader = std::make_unique<aiml::TBotLoader>(*Bot);
}

TEngine::~TEngine() {
    FreeEngine();
}

void TEngine::FreeEngine() {
    PatternMatcher.reset();
    TemplateProcessor.reset();
    Memory.reset();
    AIMLLoader.reset();
    BotLoader.reset();
    Log.reset();
    InputSubstituter.reset();
    Bot.reset();
}

} // namespace zuzu::conversation
