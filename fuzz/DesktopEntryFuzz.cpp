// Parses arbitrary bytes as a desktop entry and splits its Exec line, as the
// opener does before it starts an application.

#include "platform/DesktopOpener.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zuzu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool allowNoDisplay : {false, true}) {
        const auto entry = platform::ParseDesktopEntry(bytes, allowNoDisplay);
        if (entry) {
            if (entry->Exec.empty()) {
                std::abort(); // an entry without a program is no application
            }
            (void)platform::SplitExecLine(entry->Exec);
        }
    }
    (void)platform::SplitExecLine(bytes);
    return 0;
}
