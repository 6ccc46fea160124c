#pragma once
// Fakes for the desktop program's tests: a character that records what it
// is asked, an engine that answers from a table, the shared opener writing
// to the tests' event log, and a responsive wait that runs queued work and moves a
// simulated clock, so a 10-second wait takes no real time.

#include "core/conversation/CnChat.h"
#include "core/fileindex/FileIndex.h"
#include "core/pet/ScriptPlayer.h"
#include "platform/CharacterAgent.h"
#include "platform/FakeClock.h"
#include "platform/Opener.h"
#include "support/Fakes.h"
#include "support/QtGbk.h"
#include "text/Gbk.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zuzu::gui::test {

using zuzu::testing::FromGbk;
using zuzu::testing::Gbk;
using zuzu::testing::MapFinder;
using zuzu::testing::ScriptedOpener;

// One log for every fake, so tests can check the order of events.
struct EventLog {
    QStringList Events;
    void Add(const QString& e) { Events.append(e); }
    int IndexOf(const QString& prefix) const {
        for (int i = 0; i < Events.size(); ++i) {
            if (Events[i].startsWith(prefix)) {
                return i;
            }
        }
        return -1;
    }
};

class FakeAgent final : public platform::ICharacterAgent {
public:
    explicit FakeAgent(EventLog& log) : log_(log) {}
    void LoadAGT(const std::string& path) override { log_.Add("LoadAGT " + FromGbk(path)); }
    void SpeakAGT(const std::string& text) override {
        Spoken.push_back(text);
        log_.Add("SpeakAGT " + FromGbk(text));
    }
    void ActionAGT(const std::string& name) override { log_.Add("ActionAGT " + FromGbk(name)); }
    void FreeAGT() override { log_.Add("FreeAGT"); }
    std::vector<std::string> Spoken;

private:
    EventLog& log_;
};

// Answers from a table of GBK lines; an unknown line gets the empty reply.
// "<name>" in a reply becomes "[name]" when placeholders are filled.
class ScriptedEngine final : public conversation::IConversation {
public:
    ScriptedEngine(EventLog& log, conversation::ITranscript& transcript)
        : log_(log), transcript_(transcript) {}
    std::string Answer(std::string_view line) override { return FillPlaceholders(Respond(line)); }
    std::string Respond(std::string_view typed) override {
        const std::string line(typed);
        Asked.push_back(line);
        log_.Add("Respond " + FromGbk(line));
        if (line == ThrowOn) {
            throw std::runtime_error("broken template");
        }
        auto it = Replies.find(line);
        const std::string reply = it == Replies.end() ? std::string() : it->second;
        transcript_.AddLine(reply.empty() ? "No match" : reply);
        return reply;
    }
    static std::string FillPlaceholders(const std::string& reply) {
        std::string out;
        for (char c : reply) {
            out += c == '<' ? '[' : c == '>' ? ']' : c;
        }
        return out;
    }
    void LoadKnowledgeFile(const std::string&) override {}
    void SaveVars() override { log_.Add("SaveVars"); }
    void FreeEngine() override {
        if (!Freed) {
            log_.Add("FreeEngine");
        }
        Freed = true;
    }
    bool Freed = false;
    std::string StartupProblem() const override { return Problem; }

    std::map<std::string, std::string> Replies;
    std::string Problem; // what StartupProblem reports
    std::vector<std::string> Asked;
    std::string ThrowOn = "\x01";

private:
    EventLog& log_;
    conversation::ITranscript& transcript_;
};

// The shared opener, each attempt also written to the log.
inline ScriptedOpener LoggingOpener(EventLog& log) {
    ScriptedOpener opener;
    opener.OnOpen = [&log](const ScriptedOpener::Call& c) {
        const bool command = c.Origin == platform::OpenOrigin::Command;
        log.Add(QString(command ? "OpenCommand " : "OpenIndexedFile ") +
                (command ? FromGbk(c.Text) : QString::fromStdString(c.Text)));
    };
    return opener;
}

// Runs what is queued for the UI thread, then moves the simulated clock on
// by the step.
class SimulatedWait final : public pet::IResponsiveWait {
public:
    explicit SimulatedWait(platform::FakeClock& clock) : clock_(clock) {}
    void Step(std::int64_t stepMs, const platform::WaitFlag& abort) override {
        ++Steps;
        if (abort.IsSet()) {
            return;
        }
        QCoreApplication::processEvents();
        clock_.Advance(stepMs);
    }
    int Steps = 0;

private:
    platform::FakeClock& clock_;
};

} // namespace zuzu::gui::test
