#pragma once
// The whole program in a temporary home folder, for the tests of the pet's
// own windows (status and adoption): fakes for the character, the opener
// and the engine, a simulated clock that steps the life thread wait by wait.

#include "GuiTestSupport.h"
#include "gui/Program.h"
#include "support/TempDir.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace zuzu::gui::test {

// A character file whose description block holds the given profile text.
inline void WriteCharacterFile(const std::string& path, const std::string& description) {
    std::ofstream out(path, std::ios::binary);
    out << "figure bytes";
    out << description;
    const auto n = static_cast<std::uint32_t>(description.size() + 4);
    const char le[4] = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                        static_cast<char>((n >> 16) & 0xff), static_cast<char>(n >> 24)};
    out.write(le, 4);
}

inline std::string ReadWholeFile(const std::string& path) {
    return zuzu::testing::ReadFile(path);
}

struct PetHarness {
    explicit PetHarness(const std::string& configText = "") {
        home = dir.path().toStdString();
        if (!configText.empty()) {
            std::ofstream(ConfigPath(), std::ios::binary) << configText;
        }
        fileindex::TFileIndex::CreateEmpty(home + "/filesinfo.mdb");
    }
    void Start() {
        TProgramServices s;
        s.HomeFolder = home;
        s.Opener = &opener;
        s.Agent = &agent;
        s.Clock = &clock;
        s.Wait = &wait;
        s.IndexFile = home + "/filesinfo.mdb";
        s.UseTray = false;
        s.MakeConversation = [this](conversation::ITranscript& transcript,
                                    fileindex::IFileFinder&) {
            return std::make_unique<ScriptedEngine>(log, transcript);
        };
        program = std::make_unique<TZuzuProgram>(std::move(s));
    }
    // Ends the run as the menu does, then drops the windows.
    void Stop() {
        program->Main().ExitProgram();
        program.reset();
    }
    std::string ConfigPath() const { return home + "/config.ini"; }
    std::string Config() const { return ReadWholeFile(ConfigPath()); }
    TFrmZuzuMain& Main() { return program->Main(); }

    // Lets the life thread run to its next wait, then ends that wait.
    bool StepLife() {
        if (!clock.AwaitSettled(1)) {
            return false;
        }
        clock.AdvanceToNextDeadline();
        return clock.AwaitSettled(1);
    }

    QTemporaryDir dir;
    std::string home;
    EventLog log;
    platform::FakeClock clock;
    SimulatedWait wait{clock};
    FakeAgent agent{log};
    ScriptedOpener opener = LoggingOpener(log);
    std::unique_ptr<TZuzuProgram> program;
};

} // namespace zuzu::gui::test
