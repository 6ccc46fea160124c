/*
 * TEngine builds and owns the conversation parts: element factory, log, pattern matcher, template
 * processor, memory, loaders and input substituter. A missing clock or formatter falls back to a
 * function-local static default shared by every engine. A process-wide atomic pointer records the
 * current engine: SetCurrentEngine writes it, while CurrentEngine and Engine read it. The build
 * order matters, because Memory is built from *Log.
 */
#include "core/engine/Engine.h"

#include "core/aiml/AIMLLoader.h"
#include "core/aiml/BotLoader.h"
#include "core/aiml/Elements.h"
#include "core/aiml/TemplateProcessor.h"

#include <atomic>
#include <stdexcept>

namespace zuzu::engine {
namespace {
std::atomic<TEngine*> current{nullptr};

const platform::IClock& SystemClockInstance() {
    static const platform::SystemClock clock;
    return clock;
}

const platform::IDateTimeFormatter& FixedFormatterInstance() {
    static const platform::FixedDateTimeFormatter formatter;
    return formatter;
}

} // namespace

// MakeLog, when given, makes the log. Otherwise the clock and formatter must be given together or
// not at all; giving only one throws invalid_argument. The Clock and DateTimeFormatter members
// still fall back to the defaults.
TEngine::TEngine(const TEngineOptions& options)
    : Folder(options.Folder), Clock(options.Clock ? options.Clock : &SystemClockInstance()),
      DateTimeFormatter(options.DateTimeFormatter ? options.DateTimeFormatter
                                                  : &FixedFormatterInstance()) {
    ElementFactory = aiml::CreateElementFactory(*this);
    if (options.MakeLog) {
        Log = options.MakeLog();
    } else if (options.Clock != nullptr && options.DateTimeFormatter != nullptr) {
        Log = std::make_unique<TLog>(*options.Clock, *options.DateTimeFormatter, options.Folder);
    } else if (options.Clock == nullptr && options.DateTimeFormatter == nullptr) {
        Log = std::make_unique<TLog>(options.Folder);
    } else {
        throw std::invalid_argument("TEngine: give both the clock and the formatter, or neither");
    }
    PatternMatcher = std::make_unique<TPatternMatcher>();
    TemplateProcessor = std::make_unique<aiml::TTemplateProcessor>(*this);
    Memory = std::make_unique<TMemory>(*Log, options.Folder);
    AIMLLoader = std::make_unique<aiml::TAIMLLoader>(*this);
    BotLoader = std::make_unique<aiml::TBotLoader>(*this);
    InputSubstituter = std::make_unique<text::TSimpleSubstituter>();
}

TEngine::~TEngine() {
    FreeEngine();
    TEngine* self = this;
    // Clears the current engine only when it is still this one, so destroying some other engine
    // leaves the current one in place.
    current.compare_exchange_strong(self, nullptr);
}

// Memory, built from *Log, is reset before Log.
void TEngine::FreeEngine() {
    PatternMatcher.reset();
    TemplateProcessor.reset();
    Memory.reset();
    AIMLLoader.reset();
    BotLoader.reset();
    ElementFactory.reset();
    Log.reset();
    InputSubstituter.reset();
}

TEngine* CurrentEngine() noexcept {
    return current.load();
}

void SetCurrentEngine(TEngine* engine) noexcept {
    current.store(engine);
}

// Throws logic_error when no engine has been set or the current one has been destroyed.
TEngine& Engine() {
    TEngine* engine = current.load();
    if (engine == nullptr) {
        throw std::logic_error("No conversation engine is running");
    }
    return *engine;
}

} // namespace zuzu::engine
