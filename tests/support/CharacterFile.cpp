/*
 * Builds a 1x1 character with one frame through the real WriteAgt, throwing if it fails, so tests
 * read bytes exactly as the program writes them.
 */
#include "support/CharacterFile.h"

#include "character/AgtFormat.h"

#include <stdexcept>

namespace zuzu::testing {

std::string CharacterBytes(const std::string& description) {
    character::AgtSource source;
    source.width = 1;
    source.height = 1;
    source.framePngs = {"frame"};
    source.description = description;
    std::string bytes, error;
    if (!character::WriteAgt(source, bytes, error)) {
        throw std::runtime_error("cannot lay out a character file: " + error);
    }
    return bytes;
}

} // namespace zuzu::testing
