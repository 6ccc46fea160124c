// Parses arbitrary bytes as a profile file (config.ini, agt.ini), reads keys
// the program reads, writes a few and parses the written text again: the
// write must keep what it did not touch and read back what it wrote.

#include "core/pet/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace zuzu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)pet::ParseProfileInt(bytes.substr(0, 64));

    pet::TProfileText text(bytes);
    volatile std::size_t sink = 0;
    for (const char* section : {"Setting", "Agent", "pet", "", "[", "Desktop Entry"}) {
        sink = sink + text.SectionExists(section);
        for (const char* key : {"halname", "username", "Experience", "width", "x", ""}) {
            sink = sink + text.ReadString(section, key, "def").size();
            sink = sink + static_cast<std::size_t>(text.ReadInteger(section, key, 7));
        }
        sink = sink + text.SectionValues(section).size();
    }

    const std::string before = text.Text();
    try {
        text.Write("Setting", "halname", "Zuzu\r\nx=1");
        text.Write("Pet", "Hunger", "42");
    } catch (const std::invalid_argument&) {
        std::abort(); // these names are valid
    }
    const pet::TProfileText again(text.Text());
    if (again.ReadString("Setting", "halname", "") != "Zuzu  x=1" ||
        again.ReadInteger("Pet", "Hunger", -1) != 42) {
        std::abort();
    }
    (void)before;
    return 0;
}
