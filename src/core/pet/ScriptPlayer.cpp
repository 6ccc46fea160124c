/*
 * Loads a character through the agent, copies the description block from its file into agt.ini in
 * the home folder, and reads the intro, the author and the act lists from one snapshot of that
 * file. PlayActList runs a list through RunScriptLine, which starts an action and waits, or
 * speaks; nothing reaches the agent until LoadCharacter sets agentLoaded_. FreeCharacter clears
 * that flag and sets agentWaitAbort_, so a running act wait returns within a step. Waits poll the
 * steady clock and hand each step to IResponsiveWait, so other calls may nest inside them.
 */
#include "core/pet/ScriptPlayer.h"

#include "core/pet/ProfileFile.h"
#include "text/DescriptionBlock.h"
#include "text/Gbk.h"
#include "text/Limits.h"
#include "text/NoCase.h"
#include "text/PathResolve.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace zuzu::pet {
namespace {

// The seconds of an act line: a whole number as the profile reads one.
std::int64_t ParseSeconds(std::string_view line, std::size_t hash) {
    // Only the text after the first "#" is the seconds: "<act>wave#3" parses "3". With no "#" the
    // whole line is parsed, and both the text and the line go into the error.
    std::string_view text = hash == std::string_view::npos ? line : line.substr(hash + 1);
    auto v = ParseProfileInt(text);
    if (!v) {
        throw TScriptError("\"" + std::string(text) + "\" is not a whole number of seconds in \"" +
                           std::string(line) + "\"");
    }
    return *v;
}

} // namespace

bool ExtractDescription(const std::string& characterPath, const std::string& agtIniPath) {
    auto block = text::ReadDescriptionBlock(text::ResolvePath(characterPath).path);
    if (!block) {
        return false;
    }
    // A profile that refuses the write comes out as false like a missing block; the TProfileError
    // does not escape.
    try {
        TProfileFile(agtIniPath).ReplaceContent(*block);
    } catch (const TProfileError&) {
        return false;
    }
    return true;
}

TScriptPlayer::TScriptPlayer(platform::ICharacterAgent& agent, const platform::IClock& clock,
                             IResponsiveWait& wait, std::string homeFolder)
    : agent_(agent), clock_(clock), wait_(wait), home_(std::move(homeFolder)) {
    // Backslashes become slashes and trailing slashes go, so the "/agt.ini" that AgtIniPath
    // appends never doubles one: "C:\pet\" becomes "C:/pet".
    std::replace(home_.begin(), home_.end(), '\\', '/');
    while (home_.size() > 1 && home_.back() == '/') {
        home_.pop_back();
    }
}

TCharacterInfo TScriptPlayer::LoadCharacter(const std::string& path) {
    agent_.LoadAGT(path);
    // The result is not checked: with no block extracted, agt.ini keeps what it held and is read
    // as it is. The GBK path is turned to UTF-8 for the file system.
    ExtractDescription(text::GbkToUtf8(path), AgtIniPath());

    // agt.ini is read once; every key below comes from this copy.
    const TProfileText desc = TProfileFile(AgtIniPath()).Snapshot();
    info_.intro = desc.ReadString("BaseInfo", "intro", "");
    info_.author = desc.ReadString("BaseInfo", "author", "");

    for (std::size_t i = 0; i < kActListSections.size(); ++i) {
        const std::string_view section = kActListSections[i];
        const std::int32_t actNum = desc.ReadInteger(section, "ActNum", 0);
        if (actNum <= 0) {
            continue; // the list loaded before stays
        }
        // ActNum is a claim of the file: no more lines than the section
        // holds, and never more than the bound, are read.
        const auto entries = desc.SectionValues(section);
        std::map<std::string, std::string, text::NoCaseLess> byKey;
        for (const auto& [key, value] : entries) {
            byKey.emplace(key, value); // the first of a repeated key counts
        }
        // count is the least of ActNum, the section's entry count and kMaxActLines. The entries
        // include ActNum itself: ActNum=3 with keys ActNum, line0, line1 gives count 3, so line0,
        // line1 and an empty line2 are read.
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(
            {actNum, static_cast<std::int64_t>(entries.size()), limits::kMaxActLines}));
        std::vector<std::string> lines;
        lines.reserve(static_cast<std::size_t>(count));
        for (std::int32_t k = 0; k < count; ++k) {
            auto it = byKey.find("line" + std::to_string(k));
            lines.push_back(it == byKey.end() ? std::string() : it->second);
        }
        // The slot is replaced whole, so lines from an earlier character's list in this slot do
        // not survive.
        lists_[i] = std::move(lines);
    }
    // RunScriptLine and SpeakText do nothing until this is set.
    agentLoaded_ = true;
    return info_;
}

void TScriptPlayer::PlayActList(ActList list) {
    // A copy: a nested LoadCharacter inside a wait may replace the list.
    const auto lines = lists_[static_cast<std::size_t>(list)];
    // A slot no character has filled (no ActNum above 0) plays nothing.
    if (!lines) {
        return;
    }
    for (const std::string& line : *lines) {
        RunScriptLine(line);
    }
}

void TScriptPlayer::RunScriptLine(std::string_view line) {
    if (!agentLoaded_) {
        return;
    }
    // The tags are matched with their case; a line starting with neither tag is skipped.
    if (line.substr(0, 5) == "<act>") {
        const std::size_t hash = line.find('#');
        // Without a "#" the name is empty, and the seconds fail below.
        const std::string name(hash == std::string_view::npos ? std::string_view()
                                                              : line.substr(5, hash - 5));
        // The action starts before the seconds are parsed, so a bad seconds part still plays the
        // action and then throws, before any wait.
        agent_.ActionAGT(name);
        const std::int64_t seconds = ParseSeconds(line, hash);
        // Waits on agentWaitAbort_, so a FreeCharacter made during the wait cuts it short.
        WaitSeconds(seconds, agentWaitAbort_);
    } else if (line.substr(0, 5) == "<say>") {
        agent_.SpeakAGT(std::string(line.substr(5)));
    }
}

void TScriptPlayer::SpeakText(std::string_view text) {
    if (agentLoaded_) {
        agent_.SpeakAGT(std::string(text));
    }
}

void TScriptPlayer::FreeCharacter() {
    agentLoaded_ = false;
    // Setting the flag ends a running act wait within a step; with agentLoaded_ false, the
    // remaining lines of a list being played no longer reach the agent.
    agentWaitAbort_.Set();
    agent_.FreeAGT();
}

void TScriptPlayer::WaitSeconds(std::int64_t seconds, const platform::WaitFlag& flag) {
    const std::int64_t t0 = clock_.SteadyMs();
    const std::int64_t deadline =
        t0 + std::clamp<std::int64_t>(seconds, 0, limits::kMaxWaitSeconds) * 1000;
    for (;;) {
        if (flag.IsSet()) {
            return;
        }
        wait_.Step(kWaitStepMs, flag);
        // Checked after the step, so even a zero wait takes one step unless the flag is already
        // set; the loop ends once the clock is past the deadline, not when it reaches it.
        if (clock_.SteadyMs() > deadline) {
            return;
        }
    }
}

} // namespace zuzu::pet
