#pragma once
// Character files as the real writer lays them out: one small frame, no
// actions, and the description block the program reads at the end.

#include <string>

namespace zuzu::testing {

// The bytes of a character file whose description block is `description`
// (GBK, as the lists and the base information are kept).
std::string CharacterBytes(const std::string& description);

} // namespace zuzu::testing
