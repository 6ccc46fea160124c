// Evaluates arbitrary bytes as a template against a small fixed set of
// categories (greetings, wildcards, a category that redirects to itself up
// to the depth limit; the budget of a reply is left to the unit tests, as
// 10,000 redirections per input would slow the search down a hundredfold).
// The only exception a template may raise is TTemplateError; any
// other, a crash, a hang or a leak is a finding.

#include "FuzzSupport.h"
#include "core/aiml/Elements.h"
#include "core/aiml/TemplateProcessor.h"
#include "core/conversation/Engine.h"
#include "core/engine/Match.h"
#include "platform/FakeClock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace zuzu;

struct Fixture {
    // First, so it goes last: the engine writes into it until it is freed.
    fuzz::TFuzzFolder dir{"template"};
    std::filesystem::path folder = dir.Path();
    Fixture() {
        engine = std::make_unique<conversation::TEngine>(clock, formatter,
                                                         conversation::TEngineOptions{folder});
        engine->Memory->SetBotProperty("name", "Zuzu");
        auto add = [&](const char* pattern, const char* templ, const char* that = "*",
                       const char* topic = "*") {
            engine->PatternMatcher->AddCategory(
                std::string(pattern) + " <that> " + that + " <topic> " + topic, templ);
        };
        add("HELLO", "Hi <get name=\"name\">there</get>!");
        add("HELLO", "game on", "*", "GAMES");
        add("I LIKE * AND *", "<star/> and <star index=\"2\"/>? <srai>HELLO</srai>");
        add("LOOP", "<srai>LOOP</srai>x");
        add("ECHO *", "<sr/>");
        add("_ RANDOM", "<random><li>a</li><li><set name=\"x\">b</set></li></random>");
    }

    platform::FakeClock clock;
    platform::FixedDateTimeFormatter formatter;
    std::unique_ptr<conversation::TEngine> engine;
    int runs = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fuzz::Shared<Fixture>();
    conversation::TEngine& e = *f.engine;
    e.Memory->ClearVars();
    e.Memory->SetVar("mood", "happy");
    e.Memory->SetVar("input", "I LIKE RED AND GREEN BLUE");
    dynamic_cast<aiml::TRandomElement&>(e.TemplateProcessor->Elements().GetElement("random"))
        .Seed(0);
    if (++f.runs % 1000 == 0) { // gossip appends; keep the file small
        std::error_code ec;
        std::filesystem::remove(f.folder / "gossip.log", ec);
    }

    engine::TMatch match;
    match.AddStar(0, "GREEN BLUE ");
    match.AddStar(0, "RED ");
    match.AddStar(1, "NAME ");
    match.SetTemplate(std::string(reinterpret_cast<const char*>(data), size));
    try {
        volatile std::size_t sink = e.TemplateProcessor->ProcessTemplate(match).size();
        (void)sink;
    } catch (const aiml::TTemplateError&) {
    }
    return 0;
}
