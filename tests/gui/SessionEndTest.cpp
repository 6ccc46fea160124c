// The end of the session reaches the program as SIGTERM or SIGHUP: the
// signal is carried to the UI thread and the exit sequence saves the bot's
// variables and the pet's needs before the program ends.

#include "gui/SessionEnd.h"

#include "GuiTestSupport.h"
#include "core/pet/PetConfig.h"
#include "gui/MessageBox.h"
#include "gui/Program.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace zuzu;
using namespace zuzu::gui;
using namespace zuzu::gui::test;

class SessionEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MessageBox::SetRecording(true); }

    // raise delivers SIGHUP at once in this thread, but Signalled reaches the spy only once the
    // event loop runs, so QTRY_COMPARE keeps processing events until the one emission arrives or
    // the wait times out; its first argument is the signal's number.
    void signalArrivesOnTheUiThread() {
        TSessionEnd end;
        QVERIFY(end.Installed());
        QSignalSpy spy(&end, &TSessionEnd::Signalled);
        raise(SIGHUP);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toInt(), SIGHUP);
    }

    void sigtermRunsTheExitSequence() {
        QTemporaryDir dir;
        const std::string home = dir.path().toStdString();
        // An empty file index must already exist at the IndexFile path set below before the
        // program is built.
        fileindex::TFileIndex::CreateEmpty(home + "/filesinfo.mdb");
        EventLog log;
        platform::FakeClock clock;
        SimulatedWait wait(clock);
        FakeAgent agent(log);
        ScriptedOpener opener = LoggingOpener(log);
        TProgramServices s;
        s.HomeFolder = home;
        s.Opener = &opener;
        s.Agent = &agent;
        s.Clock = &clock;
        s.Wait = &wait;
        s.IndexFile = home + "/filesinfo.mdb";
        s.UseTray = false;
        // The factory puts a ScriptedEngine that writes to the same log as the agent, so both
        // frees can be found and ordered in one log.
        s.MakeConversation =
            [&log](conversation::ITranscript& t,
                   fileindex::IFileFinder&) -> std::unique_ptr<conversation::IConversation> {
            return std::make_unique<ScriptedEngine>(log, t);
        };
        TZuzuProgram program(std::move(s));
        // This has to come before the raise below, so that SIGTERM goes into the program's exit
        // sequence through the UI thread.
        program.WatchSessionEnd(*qApp);
        // 777 is a marker: the exit sequence has to write it under kFood in config.ini for the
        // last check to pass.
        program.Main().Life().Needs().food = 777;

        raise(SIGTERM);
        QTRY_VERIFY(program.Main().Exited());
        // The engine must be freed, and the agent only after it.
        QVERIFY(log.IndexOf("FreeEngine") >= 0);
        QVERIFY(log.IndexOf("FreeAGT") > log.IndexOf("FreeEngine"));
        QCOMPARE(pet::config::Read(pet::TProfileFile(home + "/config.ini"), pet::config::kFood),
                 777);
    }
};

QTEST_MAIN(SessionEndTest)
#include "SessionEndTest.moc"
