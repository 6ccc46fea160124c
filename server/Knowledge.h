#pragma once
// The shared knowledge as one AIML file in GBK, each category in the layout
// the pet's teach dialogue writes, so the file reads like one the user made.

#include "Storage.h"

#include <string>
#include <string_view>

namespace zuzu::server::knowledge {

// Pairs need this many different teachers to be shared.
inline constexpr std::int64_t kMinTeachers = 2;

std::string Header();
std::string Footer();

// One category in GBK. The command is kept only when IsWebAddress.
std::string Category(const TaughtPair& pair);

// An http or https address with something after the scheme and no blanks:
// the only commands that may travel to other people's pets, since anything
// else would be started as a program there.
bool IsWebAddress(std::string_view command);

} // namespace zuzu::server::knowledge
