#pragma once
// The four calls of the character agent library, as the script player and
// the program use them. The real library is resolved by name at start; tests
// pass a recording fake.

#include <string>

namespace zuzu::platform {

class ICharacterAgent {
public:
    virtual ~ICharacterAgent() = default;
    // All texts are GBK, the character file path included: the library
    // converts it to the file system's UTF-8 before opening it.
    virtual void LoadAGT(const std::string& path) = 0;
    virtual void SpeakAGT(const std::string& text) = 0;
    virtual void ActionAGT(const std::string& actionName) = 0;
    virtual void FreeAGT() = 0;
};

} // namespace zuzu::platform
