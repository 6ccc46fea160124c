#include "core/engine/Engine.h"

#include <atomic>
#include <stdexcept>

namespace zuzu::engine {
namespace {
std::atomic<TEngine*> current{nullptr};
} // namespace

TEngine::TEngine(const TEngineOptions& options) {
    if (options.Clock != nullptr && options.DateTimeFormatter != nullptr) {
        Log = std::make_unique<TLog>(*options.Clock, *options.DateTimeFormatter, options.Folder);
    } else if (options.Clock == nullptr && options.DateTimeFormatter == nullptr) {
        Log = std::make_unique<TLog>(options.Folder);
    } else {
        throw std::invalid_argument("TEngine: give both the clock and the formatter, or neither");
    }
    PatternMatcher = std::make_unique<TPatternMatcher>();
    Memory = std::make_unique<TMemory>(*Log, options.Folder);
    InputSubstituter = std::make_unique<text::TSimpleSubstituter>();
}

TEngine::~TEngine() {
    FreeEngine();
    TEngine* self = this;
    current.compare_exchange_strong(self, nullptr);
}

void TEngine::FreeEngine() {
    PatternMatcher.reset();
    Memory.reset();
    Log.reset();
    InputSubstituter.reset();
}

TEngine* CurrentEngine() noexcept {
    return current.load();
}

void SetCurrentEngine(TEngine* engine) noexcept {
    current.store(engine);
}

TEngine& Engine() {
    TEngine* engine = current.load();
    if (engine == nullptr) {
        throw std::logic_error("No conversation engine is running");
    }
    return *engine;
}

} // namespace zuzu::engine
