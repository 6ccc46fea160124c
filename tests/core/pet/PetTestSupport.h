#pragma once
// Fakes shared by the pet tests: a character agent that records its calls,
// a responsive wait that runs queued work and advances the simulated clock,
// and the windows the life thread reports to.

#include "core/pet/ScriptPlayer.h"
#include "platform/CharacterAgent.h"
#include "platform/FakeClock.h"
#include "support/CharacterFile.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zuzu::pet::testing {

namespace fs = std::filesystem;

using zuzu::testing::CharacterBytes;
using zuzu::testing::ReadFile;
using zuzu::testing::TempDir;
using zuzu::testing::WriteFile;

class RecordingAgent final : public platform::ICharacterAgent {
public:
    void LoadAGT(const std::string& path) override { calls.push_back("load:" + path); }
    void SpeakAGT(const std::string& text) override { calls.push_back("say:" + text); }
    void ActionAGT(const std::string& name) override { calls.push_back("act:" + name); }
    void FreeAGT() override { calls.push_back("free"); }
    std::vector<std::string> calls;
};

// The user-interface side of a responsive wait: each step first runs the
// work queued for it (the events a nested loop would handle), then lets the
// step's time pass on the simulated clock.
class QueueWait final : public IResponsiveWait {
public:
    explicit QueueWait(platform::FakeClock& clock) : clock_(clock) {}
    void Step(std::int64_t stepMs, const platform::WaitFlag&) override {
        ++steps;
        if (!queue.empty()) {
            auto work = std::move(queue.front());
            queue.pop_front();
            work();
        }
        clock_.Advance(stepMs);
    }
    std::deque<std::function<void()>> queue;
    int steps = 0;

private:
    platform::FakeClock& clock_;
};

} // namespace zuzu::pet::testing

#include "core/pet/PetLife.h"

#include <mutex>

namespace zuzu::pet::testing {

// The main window and the status window as the life thread sees them; the
// life thread calls in, so every record is guarded.
class RecordingWindow final : public IPetWindow, public IStatusView {
public:
    explicit RecordingWindow(const platform::IClock& clock) : clock_(clock) {}
    struct Post {
        std::int64_t atMs;
        std::int32_t code;
    };
    void PostAction(std::int32_t code) override {
        std::lock_guard<std::mutex> lock(m_);
        posts_.push_back({clock_.SteadyMs(), code});
    }
    void ReportLifeError(const std::string& message) override {
        std::lock_guard<std::mutex> lock(m_);
        errors_.push_back(message);
    }
    void ShowActionMenu() override { ++menus; }
    void RefillChart(const std::array<TChartBar, 3>& bars) override {
        std::lock_guard<std::mutex> lock(m_);
        chart_ = bars;
        ++refills_;
    }
    void SetNeedBars(const TNeedIndices& indices) override {
        std::lock_guard<std::mutex> lock(m_);
        bars_ = indices;
    }
    std::vector<Post> Posts() const {
        std::lock_guard<std::mutex> lock(m_);
        return posts_;
    }
    std::vector<std::int32_t> Codes() const {
        std::lock_guard<std::mutex> lock(m_);
        std::vector<std::int32_t> out;
        for (const Post& p : posts_) {
            out.push_back(p.code);
        }
        return out;
    }
    void ClearPosts() {
        std::lock_guard<std::mutex> lock(m_);
        posts_.clear();
    }
    std::vector<std::string> Errors() const {
        std::lock_guard<std::mutex> lock(m_);
        return errors_;
    }
    std::array<TChartBar, 3> Chart() const {
        std::lock_guard<std::mutex> lock(m_);
        return chart_;
    }
    TNeedIndices Bars() const {
        std::lock_guard<std::mutex> lock(m_);
        return bars_;
    }
    int Refills() const {
        std::lock_guard<std::mutex> lock(m_);
        return refills_;
    }
    int menus = 0;

private:
    const platform::IClock& clock_;
    mutable std::mutex m_;
    std::vector<Post> posts_;
    std::vector<std::string> errors_;
    std::array<TChartBar, 3> chart_{};
    TNeedIndices bars_{};
    int refills_ = 0;
};

// A home folder with a character whose lists say their names, a script
// player, and the life model on a simulated clock.
struct LifeRig {
    TempDir home;
    platform::FakeClock clock;
    QueueWait wait{clock};
    RecordingAgent agent;
    TScriptPlayer player{agent, clock, wait, home.Path().string()};
    RecordingWindow window{clock};
    std::string configPath = home / "config.ini";
    std::unique_ptr<TPetLife> life;

    explicit LifeRig(const std::string& lists = "[act1]\nActNum=1\nline0=<say>eat\n"
                                                "[act2]\nActNum=1\nline0=<say>sleep\n"
                                                "[act3]\nActNum=1\nline0=<say>fetch\n"
                                                "[act4]\nActNum=1\nline0=<say>play\n"
                                                "[actRandom]\nActNum=1\nline0=<say>idle\n") {
        WriteFile(home / "pet.agt", CharacterBytes(lists));
        player.LoadCharacter(home / "pet.agt");
        agent.calls.clear();
        MakeLife(configPath);
    }
    void MakeLife(const std::string& path) {
        life = std::make_unique<TPetLife>(path, player, clock, window, window);
    }
    void SetConfig(const std::string& text) { WriteFile(configPath, text); }
    std::int32_t Saved(std::string_view key, std::int32_t def = -999) const {
        return TProfileFile(configPath).ReadInteger("infomation", key, def);
    }
};

} // namespace zuzu::pet::testing
