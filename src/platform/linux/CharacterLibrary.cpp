/*
 * Loads a character library at run time and forwards text calls to the functions it exports. Open
 * resolves five symbols, fails unless the first four are present, and keeps the handle so the
 * destructor can release it. LoadAGT, SpeakAGT, ActionAGT and FreeAGT call their stored pointers
 * without checking them, because Open refuses any library that lacks one.
 */
#include "platform/CharacterLibrary.h"

#include <dlfcn.h>

namespace zuzu::platform {
namespace {

// Casts the dlsym result to the wanted function pointer type; a symbol that is not exported yields
// a null pointer.
template <typename Fn>
Fn Resolve(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

} // namespace

std::unique_ptr<CharacterLibrary> CharacterLibrary::Open(const std::string& path,
                                                         std::string& error) {
    // The library's windows and its voice thread may outlive a dlclose by a
    // moment, so its code stays mapped for the rest of the run.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        error = "The character library " + path + " cannot be loaded: " + (why ? why : "");
        return nullptr;
    }
    std::unique_ptr<CharacterLibrary> lib(new CharacterLibrary);
    lib->handle_ = handle;
    lib->load_ = Resolve<TextFn>(handle, "LoadAGT");
    lib->speak_ = Resolve<TextFn>(handle, "SpeakAGT");
    lib->action_ = Resolve<TextFn>(handle, "ActionAGT");
    lib->free_ = Resolve<VoidFn>(handle, "FreeAGT");
    lib->register_ = Resolve<RegisterFn>(handle, "RegisterActionCallbackAGT");
    // Only the first missing required function is reported. RegisterActionCallbackAGT is optional
    // and is checked later by SetActionCallback.
    const char* missing = !lib->load_     ? "LoadAGT"
                          : !lib->speak_  ? "SpeakAGT"
                          : !lib->action_ ? "ActionAGT"
                          : !lib->free_   ? "FreeAGT"
                                          : nullptr;
    // Returning here destroys lib, and its destructor calls dlclose on the handle.
    if (missing) {
        error = "The character library " + path + " has no function " + missing + ".";
        return nullptr;
    }
    error.clear();
    return lib;
}

CharacterLibrary::~CharacterLibrary() {
    if (handle_)
        dlclose(handle_);
}

void CharacterLibrary::LoadAGT(const std::string& path) {
    load_(path.c_str());
}

void CharacterLibrary::SpeakAGT(const std::string& text) {
    speak_(text.c_str());
}

void CharacterLibrary::ActionAGT(const std::string& actionName) {
    action_(actionName.c_str());
}

void CharacterLibrary::FreeAGT() {
    free_();
}

// Returns false when the library exports no registration function, so callers can tell that the
// callback will never fire.
bool CharacterLibrary::SetActionCallback(void (*callback)(int)) {
    if (!register_)
        return false;
    register_(callback);
    return true;
}

} // namespace zuzu::platform
