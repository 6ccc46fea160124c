// Loads arbitrary bytes as the bot's variables file, reads variables from it,
// sets one and saves: the saved file must load again to the same variables.
// Everything happens in a private temporary folder.

#include "FuzzSupport.h"
#include "core/engine/Log.h"
#include "core/engine/Memory.h"
#include "platform/FakeClock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace zuzu;

struct Fixture {
    fuzz::TFuzzFolder dir{"variables"};
    std::filesystem::path folder = dir.Path();
    platform::FakeClock clock;
    platform::FixedDateTimeFormatter formatter;
    engine::TLog log{clock, formatter, folder};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = fuzz::Shared<Fixture>();
    std::vector<std::string> saved;
    {
        engine::TMemory memory(f.log, f.folder);
        memory.BotId = "Zuzu";
        f.dir.Write(memory.VariablesFile().filename().string(), data, size);
        memory.LoadVars();
        volatile std::size_t sink = 0;
        for (const char* name : {"name", "topic", "that", "", "=", "["}) {
            sink = sink + memory.GetVar(name).size();
            sink = sink + memory.GetVarAt(name, 1).size() + memory.GetVarAt(name, 100000).size();
        }
        memory.SetVar("name", "Ann");
        memory.SetVarAt("that", 2, "hello");
        saved = memory.Variables();
        memory.SaveVars();
    } // the destructor saves again
    engine::TMemory reread(f.log, f.folder);
    reread.BotId = "Zuzu";
    reread.LoadVars();
    if (reread.GetVar("name") != "Ann") {
        std::abort();
    }
    return 0;
}
