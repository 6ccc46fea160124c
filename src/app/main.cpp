// Zuzu, the chatting desktop pet: one instance per user, started from its
// home folder (the folder of this program), which it makes its working
// folder so the engine's files sit beside config.ini.
//
// ZUZU_TRACE=1 prints the start-up steps with their times on standard error.

#include "gui/Artwork.h"
#include "gui/BrowserModule.h"
#include "gui/MessageBox.h"
#include "gui/Program.h"
#include "gui/ResponsiveWait.h"
#include "platform/CharacterLibrary.h"
#include "platform/Clock.h"
#include "platform/DesktopOpener.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

using namespace zuzu;

const auto g_started = std::chrono::steady_clock::now();
const bool g_trace = std::getenv("ZUZU_TRACE") != nullptr;

void Trace(const char* step) {
    if (g_trace) {
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_started)
                .count();
        std::fprintf(stderr, "zuzu: %8.1f ms  %s\n", ms, step);
    }
}

std::string ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path().string() : exe.parent_path().string();
}

// The character's own requests (41 on a right click) become action messages.
gui::TFrmZuzuMain* g_mainWindow = nullptr;
void OnFigureAction(int code) {
    if (g_mainWindow != nullptr) {
        g_mainWindow->PostAction(code);
    }
}

} // namespace

int main(int argc, char** argv) {
    Trace("process started");
    const std::string home = ExecutableFolder();
    std::error_code ec;
    std::filesystem::current_path(home, ec);

    // A second start ends at once and silently, before it touches a display.
    platform::SingleInstanceLock::Outcome outcome{};
    std::string lockError;
    const auto lock = platform::SingleInstanceLock::Acquire("Main agent", outcome, lockError);
    if (outcome == platform::SingleInstanceLock::Outcome::HeldElsewhere) {
        return 0;
    }
    if (!lock) {
        std::fprintf(stderr, "zuzu: running without the single-instance lock: %s\n",
                     lockError.c_str());
    }

    // Opened before the application and so closed after it: the character's
    // objects live in the application until its very end.
    std::string characterError;
    auto character = platform::CharacterLibrary::Open(
        home + "/" + platform::CharacterLibrary::kFileName, characterError);
    Trace("character library opened");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zuzu"));
    QApplication::setDesktopFileName(QStringLiteral("zuzu"));
    // The pet lives on with every window hidden; only the menu ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    gui::UseChineseFont();
    QApplication::setWindowIcon(gui::SvgIcon(QStringLiteral(":/zuzu/ICON0.svg")));
    Trace("application ready");

    if (!character) {
        gui::MessageBox::Critical(nullptr, QStringLiteral("乐乐雀"),
                                  QString::fromUtf8(characterError));
        return 1;
    }
    if (ec) {
        std::fprintf(stderr, "zuzu: cannot work in %s: %s\n", home.c_str(), ec.message().c_str());
    }

    platform::DesktopOpener opener;
    platform::SystemClock clock;
    gui::TQtResponsiveWait wait;
    gui::TLocaleDateTimeFormatter formatter;

    gui::TProgramServices services;
    services.HomeFolder = home;
    services.Opener = &opener;
    services.Agent = character.get();
    services.Clock = &clock;
    services.Wait = &wait;
    services.Created = [](const QString& window) {
        Trace(("created " + window.toStdString()).c_str());
    };
    services.MakeConversation = gui::CnChatConversation(home, opener, clock, formatter);
    services.MakeBrowser = gui::ModuleBrowserFactory(
        QString::fromStdString(home + "/" + gui::kBrowserModuleName), QString::fromStdString(home));

    std::unique_ptr<gui::TZuzuProgram> program;
    try {
        program = std::make_unique<gui::TZuzuProgram>(std::move(services));
    } catch (const gui::TStartupError& e) {
        gui::MessageBox::Critical(nullptr, QStringLiteral("乐乐雀"), QString::fromUtf8(e.what()));
        character->FreeAGT();
        return 1;
    }
    Trace("windows created");

    g_mainWindow = &program->Main();
    character->SetActionCallback(&OnFigureAction);
    program->WatchSessionEnd(app);
    program->Show();
    QTimer::singleShot(0, &app, [] { Trace("main window responsive"); });

    const int code = QApplication::exec();
    g_mainWindow = nullptr;
    program.reset();
    Trace("ended");
    return code;
}
