#pragma once
// The character agent library as the program reaches it: opened by path at
// start and resolved by name. A missing library or entry point is reported
// once, with a message fit to show the user, and the program stops.

#include "platform/CharacterAgent.h"

#include <memory>
#include <string>

namespace zuzu::platform {

class CharacterLibrary final : public platform::ICharacterAgent {
public:
    // The library's file name, looked for in the home folder.
    static constexpr const char* kFileName = "liblcharacter.so";

    // Opens the library (a path with a "/" is taken as it stands) and
    // resolves LoadAGT, SpeakAGT, ActionAGT and FreeAGT. Null, with the
    // reason in error, when the library or one of them is missing.
    static std::unique_ptr<CharacterLibrary> Open(const std::string& path, std::string& error);

    ~CharacterLibrary() override;
    CharacterLibrary(const CharacterLibrary&) = delete;
    CharacterLibrary& operator=(const CharacterLibrary&) = delete;

    void LoadAGT(const std::string& path) override;
    void SpeakAGT(const std::string& text) override;
    void ActionAGT(const std::string& actionName) override;
    void FreeAGT() override;

    // Registers the receiver of the action codes the figure asks for (41 on
    // a right click), called on the user-interface thread. False when the
    // library offers no such registration; the four calls work regardless.
    bool SetActionCallback(void (*callback)(int code));

private:
    using TextFn = void (*)(const char*);
    using VoidFn = void (*)();
    using RegisterFn = void (*)(void (*)(int));

    CharacterLibrary() = default;

    void* handle_ = nullptr;
    TextFn load_ = nullptr;
    TextFn speak_ = nullptr;
    TextFn action_ = nullptr;
    VoidFn free_ = nullptr;
    RegisterFn register_ = nullptr;
};

} // namespace zuzu::platform
