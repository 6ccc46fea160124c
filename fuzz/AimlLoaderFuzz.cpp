// Loads arbitrary bytes as one knowledge file, then asks a few questions of
// what was loaded. Nothing in a file may raise out of LoadFiles; evaluating
// what it added may raise TTemplateError only.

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
#include <unistd.h>

namespace {

using namespace zuzu;

struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() /
                 ("zuzu-fuzz-aimlloader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        Renew();
    }
    // A fresh engine for every input: the loader, the processor and the
    // elements hold the matcher by reference, so it cannot be swapped alone,
    // and a graph kept from earlier inputs would make a failure depend on
    // them.
    void Renew() {
        engine.reset();
        engine = std::make_unique<conversation::TEngine>(clock, formatter,
                                                         conversation::TEngineOptions{folder});
        engine->Memory->SetBotProperty("name", "Zuzu");
    }
    ~Fixture() {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::filesystem::path folder;
    platform::FakeClock clock;
    platform::FixedDateTimeFormatter formatter;
    std::unique_ptr<conversation::TEngine> engine;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = Shared();
    f.Renew();
    conversation::TEngine& e = *f.engine;
    {
        std::ofstream out(f.folder / "k.aiml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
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
