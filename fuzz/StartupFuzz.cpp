// Loads arbitrary bytes as startup.xml through the bot loader into a fresh
// engine, then answers a line. Learn elements may name the one knowledge
// file of the private temporary folder (or anything else, which is only
// read). Nothing may raise out of LoadStartup.

#include "FuzzSupport.h"
#include "core/aiml/BotLoader.h"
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
    fuzz::TFuzzFolder dir{"startup"};
    std::filesystem::path folder = dir.Path();
    Fixture() {
        std::ofstream(folder / "k.aiml")
            << "<aiml><category><pattern>HELLO</pattern><template>Hi <bot name=\"name\"/>"
               "</template></category></aiml>";
    }

    platform::FakeClock clock;
    platform::FixedDateTimeFormatter formatter;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fuzz::Shared<Fixture>();
    const std::filesystem::path startup = f.dir.Write("startup.xml", data, size);
    conversation::TEngine e(f.clock, f.formatter, conversation::TEngineOptions{f.folder});
    e.BotLoader->LoadStartup(startup); // must not throw: an escape ends the run
    auto match = e.PatternMatcher->MatchInContext("HELLO", *e.Memory);
    try {
        volatile std::size_t sink = e.TemplateProcessor->ProcessTemplate(*match).size();
        (void)sink;
    } catch (const aiml::TTemplateError&) {
    }
    e.FreeEngine();
    // Leave no variables file behind for the next input.
    for (const auto& entry : std::filesystem::directory_iterator(f.folder)) {
        if (entry.path().filename() != "k.aiml") {
            std::error_code ec;
            std::filesystem::remove_all(entry.path(), ec);
        }
    }
    return 0;
}
