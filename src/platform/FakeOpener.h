#pragma once
// An opener that starts nothing: it records each attempt, optionally echoes
// it as "open: TEXT" (UTF-8), and reports the result it was told to. For
// tests and for the console's --open=succeed|fail. Link zuzu_platform.

#include "platform/Opener.h"

#include <ostream>
#include <string>
#include <vector>

namespace zuzu::platform {

class FakeOpener final : public Opener {
public:
    struct Call {
        OpenOrigin Origin;
        std::string Text; // as given
    };

    explicit FakeOpener(bool succeed, std::ostream* echo = nullptr)
        : Succeed(succeed), echo_(echo) {}

    int Open(OpenOrigin origin, std::string_view text) override {
        Calls.push_back({origin, std::string(text)});
        if (echo_ != nullptr) {
            *echo_ << "open: "
                   << (origin == OpenOrigin::Command ? CommandTextToUtf8(text) : std::string(text))
                   << '\n'
                   << std::flush;
        }
        return Succeed ? kOpenOk : kOpenFileNotFound;
    }

    bool Succeed;
    std::vector<Call> Calls;

private:
    std::ostream* echo_;
};

} // namespace zuzu::platform
