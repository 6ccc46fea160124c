#pragma once
// The script player: loads a character and the description block at the end
// of its file, keeps its five act lists, plays them line by line, speaks, and
// frees the character at the end of the run. Runs on the user-interface
// thread; its waits stay responsive through IResponsiveWait, so other
// handlers and actions can run (and nest) inside them.

#include "platform/CharacterAgent.h"
#include "platform/Clock.h"
#include "text/Error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zuzu::pet {

// An "<act>" line whose seconds are not a whole number. The message quotes
// the line as it stands (GBK).
class TScriptError : public TError {
public:
    using TError::TError;
};

// The step of a responsive wait. The desktop program runs a nested event
// loop for the step; tests run queued work and advance a simulated clock.
class IResponsiveWait {
public:
    virtual ~IResponsiveWait() = default;
    // Handles the events that are waiting, then lets about stepMs pass;
    // may return early once abort is set.
    virtual void Step(std::int64_t stepMs, const platform::WaitFlag& abort) = 0;
};

// A responsive wait with no events to handle: it just sleeps on the clock.
class TBlockingWait final : public IResponsiveWait {
public:
    explicit TBlockingWait(const platform::IClock& clock) : clock_(clock) {}
    void Step(std::int64_t stepMs, const platform::WaitFlag& abort) override {
        clock_.WaitUntil(clock_.SteadyMs() + stepMs, [&] { return abort.IsSet(); });
    }

private:
    const platform::IClock& clock_;
};

enum class ActList { Act1, Act2, Act3, Act4, ActRandom };
inline constexpr std::array<std::string_view, 5> kActListSections = {"act1", "act2", "act3", "act4",
                                                                     "actRandom"};

struct TCharacterInfo {
    std::string intro;  // GBK
    std::string author; // GBK
};

// Copies the description block at the end of a character file into the
// profile file agtIniPath, replacing it. False, leaving agtIniPath as it
// was, when the file cannot be read or carries no block that fits in it.
// characterPath is in the file system's encoding; "\" reads as "/".
bool ExtractDescription(const std::string& characterPath, const std::string& agtIniPath);

class TScriptPlayer {
public:
    static constexpr std::int64_t kWaitStepMs = 100;

    // homeFolder is where agt.ini is written (in the file system's encoding).
    TScriptPlayer(platform::ICharacterAgent& agent, const platform::IClock& clock,
                  IResponsiveWait& wait, std::string homeFolder);

    // Loads the character (path in GBK, as config.ini stores it), extracts
    // its description to agt.ini in the home folder and reads the
    // introduction, the author and every act list whose ActNum is above 0.
    TCharacterInfo LoadCharacter(const std::string& path);
    // Plays a list whole and in order; nothing if the list never existed.
    // Throws TScriptError from a bad act line, abandoning the rest.
    void PlayActList(ActList list);
    void RunScriptLine(std::string_view line);
    void SpeakText(std::string_view text);
    void FreeCharacter();
    // Waits seconds (clamped to 0..600) on the steady clock in 100 ms steps
    // that keep the program responsive; returns within a step once flag is
    // set, and at once when it is set on entry.
    void WaitSeconds(std::int64_t seconds, const platform::WaitFlag& flag);

    bool AgentLoaded() const { return agentLoaded_; }
    const platform::WaitFlag& AgentWaitAbort() const { return agentWaitAbort_; }
    const TCharacterInfo& Info() const { return info_; }
    const std::optional<std::vector<std::string>>& List(ActList list) const {
        return lists_[static_cast<std::size_t>(list)];
    }
    std::string AgtIniPath() const { return home_ + "/agt.ini"; }

private:
    platform::ICharacterAgent& agent_;
    const platform::IClock& clock_;
    IResponsiveWait& wait_;
    std::string home_;
    bool agentLoaded_ = false;
    platform::WaitFlag agentWaitAbort_;
    TCharacterInfo info_;
    std::array<std::optional<std::vector<std::string>>, 5> lists_;
};

} // namespace zuzu::pet
