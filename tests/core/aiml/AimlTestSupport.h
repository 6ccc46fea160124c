#pragma once
// An engine in a fresh folder, on a simulated clock, with a logger whose
// lines the test can read, and a way to evaluate a template against a match.

#include "../engine/CapturingLog.h"
#include "core/aiml/AIMLLoader.h"
#include "core/aiml/Elements.h"
#include "core/aiml/TemplateProcessor.h"
#include "core/conversation/Engine.h"
#include "core/engine/Match.h"
#include "platform/FakeClock.h"
#include "support/TempDir.h"

#include <chrono>
#include <memory>
#include <string>

namespace zuzu::testing {

// A short date that shows which moment it was asked for.
class StampFormatter final : public platform::IDateTimeFormatter {
public:
    std::string ShortDate(std::chrono::system_clock::time_point t) const override {
        using namespace std::chrono;
        return "D" + std::to_string(duration_cast<seconds>(t.time_since_epoch()).count());
    }
    std::string LongTime(std::chrono::system_clock::time_point) const override { return "T"; }
};

class AimlEngine {
public:
    AimlEngine() : engine(clock, formatter, Options()) { Random().Seed(1); }

    aiml::TRandomElement& Random() {
        return dynamic_cast<aiml::TRandomElement&>(
            engine.TemplateProcessor->Elements().GetElement("random"));
    }

    void Add(const std::string& pattern, const std::string& templ, const std::string& that = "*",
             const std::string& topic = "*") {
        engine.PatternMatcher->AddCategory(pattern + " <that> " + that + " <topic> " + topic,
                                           templ);
    }

    // Evaluates the template as if the input had matched the category
    // `pattern` (stars captured by the real matcher).
    std::string Eval(const std::string& templ, const std::string& input = "",
                     const std::string& pattern = "") {
        std::unique_ptr<engine::TMatch> match;
        if (pattern.empty()) {
            match = std::make_unique<engine::TMatch>();
        } else {
            engine::TPatternMatcher matcher;
            matcher.AddCategory(pattern + " <that> * <topic> *", "x");
            match = matcher.Match(input, "*", "*");
        }
        match->SetTemplate(templ);
        return engine.TemplateProcessor->ProcessTemplate(*match);
    }

    // The reply of the category the input matches, as the pipeline makes it.
    std::string Reply(const std::string& input) {
        auto match = engine.PatternMatcher->MatchInContext(input, *engine.Memory);
        return engine.TemplateProcessor->ProcessTemplate(*match);
    }

    TempDir dir;
    platform::FakeClock clock;
    StampFormatter formatter;
    CapturingLog* Log = nullptr;
    conversation::TEngine engine;

private:
    // The engine logs into a logger whose lines the test reads.
    conversation::TEngineOptions Options() {
        conversation::TEngineOptions options;
        options.Folder = dir.Path();
        options.MakeLog = [this] {
            auto log = std::make_unique<CapturingLog>(clock, formatter, dir.Path());
            Log = log.get();
            return log;
        };
        return options;
    }
};

} // namespace zuzu::testing
