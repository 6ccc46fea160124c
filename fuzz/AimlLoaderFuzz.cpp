// Loads arbitrary bytes as one knowledge file, then asks a few questions of
// what was loaded. Nothing in a file may raise out of LoadFiles; evaluating
// what it added may raise TTemplateError only.

#include "FuzzSupport.h"
#include "core/aiml/AIMLLoader.h"
#include "core/aiml/Elements.h"
#include "core/aiml/TemplateProcessor.h"
#include "core/conversation/Engine.h"
#include "core/engine/Match.h"
#include "platform/FakeClock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace zuzu;

struct Fixture {
    fuzz::TFuzzFolder dir{"aimlloader"};
    platform::FakeClock clock;
    platform::FixedDateTimeFormatter formatter;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fuzz::Shared<Fixture>();
    f.dir.Write("k.aiml", data, size);
    // A fresh engine each time: the loader and the processor hold on to the
    // matcher they were made with.
    conversation::TEngine e(f.clock, f.formatter, conversation::TEngineOptions{f.dir.Path()});
    e.Memory->SetBotProperty("name", "Zuzu");
    e.AIMLLoader->LoadFiles("k.aiml"); // must not throw: an escape ends the run
    // Two questions only: a self-referencing file spends the whole redirection
    // budget on each, which the sanitizers make slow.
    for (const char* input : {"HELLO", "HI Zuzu"}) {
        auto match = e.PatternMatcher->MatchInContext(input, *e.Memory);
        try {
            volatile std::size_t sink = e.TemplateProcessor->ProcessTemplate(*match).size();
            (void)sink;
        } catch (const aiml::TTemplateError&) {
        }
    }
    return 0;
}
