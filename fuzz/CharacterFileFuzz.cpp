// Reads arbitrary bytes as a character file: the structure (header, frame
// and action tables) and the description block at its end, both as the
// character library and as the program read them.

#include "character/AgtFormat.h"
#include "text/DescriptionBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace zuzu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const character::AgtParseResult parsed = character::ParseAgt(bytes);
    if (parsed.ok) {
        // What the reader accepted, the rest of the library may trust.
        for (const character::AgtFrameRef& frame : parsed.file.frames) {
            if (frame.offset > size || frame.length > size - frame.offset) {
                std::abort();
            }
        }
        for (const character::AgtAction& action : parsed.file.actions) {
            for (const character::AgtStep& step : action.steps) {
                if (step.frame < 0 ||
                    static_cast<std::size_t>(step.frame) >= parsed.file.frames.size()) {
                    std::abort();
                }
            }
            if (character::FindAction(parsed.file, action.name) < 0) {
                std::abort();
            }
        }
        (void)character::FindAction(parsed.file, "idle");
    }
    const auto description = text::ExtractDescriptionBlock(bytes);
    if (description && description->size() > size) {
        std::abort();
    }
    return 0;
}
