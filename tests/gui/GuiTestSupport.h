#pragma once
// Fakes for the desktop program's tests: a character that records what it
// is asked, an engine that answers from a table, an opener that opens only
// what it is told, and a responsive wait that runs queued work and moves a
// simulated clock, so a 10-second wait takes no real time.

#include "core/fileindex/FileIndex.h"
#include "core/pet/CharacterAgent.h"
#include "core/pet/ScriptPlayer.h"
#include "gui/ChatEngine.h"
#include "platform/FakeClock.h"
#include "platform/Opener.h"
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

inline std::string Gbk(const QString& s) {
    return text::Utf16ToGbk(s.toStdU16String());
}
inline QString FromGbk(const std::string& s) {
    return QString::fromStdU16String(text::GbkToUtf16(s));
}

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

class FakeAgent final : public pet::ICharacterAgent {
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
class ScriptedEngine final : public IChatEngine {
public:
    ScriptedEngine(EventLog& log, ITranscript& transcript) : log_(log), transcript_(transcript) {}
    std::string Respond(const std::string& line) override {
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
    std::string FillPlaceholders(const std::string& reply) override {
        std::string out;
        for (char c : reply) {
            out += c == '<' ? '[' : c == '>' ? ']' : c;
        }
        return out;
    }
    void LoadKnowledgeFile(const std::string&) override {}
    void SaveVars() override { log_.Add("SaveVars"); }
    void FreeEngine() override { log_.Add("FreeEngine"); }
    std::string StartupProblem() const override { return Problem; }

    std::map<std::string, std::string> Replies;
    std::string Problem; // what StartupProblem reports
    std::vector<std::string> Asked;
    std::string ThrowOn = "\x01";

private:
    EventLog& log_;
    ITranscript& transcript_;
};

class TableOpener final : public platform::Opener {
public:
    explicit TableOpener(EventLog& log) : log_(log) {}
    int Open(platform::OpenOrigin origin, std::string_view text) override {
        const std::string t(text);
        const bool command = origin == platform::OpenOrigin::Command;
        log_.Add(QString(command ? "OpenCommand " : "OpenIndexedFile ") +
                 (command ? FromGbk(t) : QString::fromStdString(t)));
        const auto& ok = command ? Commands : Files;
        return ok.count(t) != 0 ? platform::kOpenOk : platform::kOpenFileNotFound;
    }
    std::set<std::string> Commands; // GBK
    std::set<std::string> Files;    // UTF-8

private:
    EventLog& log_;
};

class TableFinder final : public fileindex::IFileFinder {
public:
    std::string FindFileByName(std::string_view gbkText) override {
        const std::string t(gbkText);
        if (t == ThrowOn) {
            throw fileindex::TFileIndexError("filesinfo.mdb: disk I/O error");
        }
        auto it = Paths.find(t);
        return it == Paths.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> Paths; // GBK name -> UTF-8 path
    std::string ThrowOn = "\x01";
};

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
