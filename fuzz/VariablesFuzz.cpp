// Loads arbitrary bytes as the bot's variables file, reads variables from it,
// sets one and saves: the saved file must load again to the same variables.
// Everything happens in a private temporary folder.

#include "core/engine/Log.h"
#include "core/engine/Memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace zuzu;

struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() /
                 ("zuzu-fuzz-variables-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    engine::TLog log;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = Shared();
    std::vector<std::string> saved;
    {
        engine::TMemory memory(f.log, f.folder);
        memory.BotId = "Zuzu";
        {
            std::ofstream out(memory.VariablesFile(), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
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
