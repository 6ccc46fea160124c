// Zuzu, the chatting desktop pet: one instance per user, started from its
// home folder (platform/HomeFolder.h), which it makes its working folder so
// the engine's files sit beside config.ini.
//
// ZUZU_TRACE=1 prints the start-up steps with their times on standard error.

#include "core/pet/PetConfig.h"
#include "gui/Artwork.h"
#include "gui/BrowserModule.h"
#include "gui/InstanceServer.h"
#include "gui/MessageBox.h"
#include "gui/Program.h"
#include "gui/ResponsiveWait.h"
#include "gui/Translation.h"
#include "platform/Autostart.h"
#include "platform/CharacterLibrary.h"
#include "platform/Clock.h"
#include "platform/DesktopOpener.h"
#include "platform/HomeFolder.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using namespace zuzu;

constexpr std::string_view kInstanceName = "Main agent";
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

#ifndef ZUZU_VERSION
#define ZUZU_VERSION "unknown"
#endif

int Usage(std::FILE* out, int code) {
    std::fputs("usage: zuzu [--home DIR] [Qt options]\n"
               "Zuzu (乐乐雀), a chatting desktop pet. One runs per user; starting it again\n"
               "shows the running pet.\n"
               "  --home DIR   the folder the pet keeps its state in (also ZUZU_HOME);\n"
               "               default: this program's folder when it holds startup.xml and\n"
               "               may be written, else $XDG_DATA_HOME/zuzu\n"
               "               (~/.local/share/zuzu), made from the installed data\n"
               "  --version    print the version and end\n"
               "ZUZU_TRACE=1 prints the start-up steps on standard error.\n",
               out);
    return code;
}

// Our own options; Qt's (-platform, -style, ...) are left for QApplication.
struct Options {
    std::optional<std::filesystem::path> home;
    std::optional<int> exitCode; // set: end at once with this code
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.exitCode = Usage(stdout, 0);
        } else if (arg == "--version") {
            std::printf("zuzu %s\n", ZUZU_VERSION);
            o.exitCode = 0;
        } else if (arg == "--home" && i + 1 < argc) {
            o.home = std::filesystem::path(argv[++i]);
        } else if (arg == "--home") {
            std::fputs("zuzu: --home needs a folder\n", stderr);
            o.exitCode = Usage(stderr, 2);
        } else if (arg.rfind("--home=", 0) == 0) {
            o.home = std::filesystem::path(std::string(arg.substr(7)));
        }
        if (o.exitCode) {
            break;
        }
    }
    return o;
}

// Always-on-top and window positions need X11: under a Wayland session the
// pet runs through XWayland, unless the user chose a platform himself.
void PreferX11() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (wayland != nullptr && wayland[0] != '\0' && display != nullptr && display[0] != '\0' &&
        (chosen == nullptr || chosen[0] == '\0')) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::fputs("zuzu: Wayland session: running through XWayland (xcb), which keeps the pet "
                   "on top and in place\n",
                   stderr);
    }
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
    const Options options = ParseOptions(argc, argv);
    if (options.exitCode) {
        return *options.exitCode;
    }
    // A second start asks the running pet to show itself and ends, before it
    // touches a display; a pet that does not answer within a second is left
    // as it is.
    platform::SingleInstanceLock::Outcome outcome{};
    std::string lockError;
    const auto lock = platform::SingleInstanceLock::Acquire(kInstanceName, outcome, lockError);
    const std::string socketPath = platform::SingleInstanceLock::RuntimeFolder() + "/" +
                                   platform::SingleInstanceLock::SocketFileName(kInstanceName);
    if (outcome == platform::SingleInstanceLock::Outcome::HeldElsewhere) {
        platform::AskRunningInstanceToShow(socketPath, std::chrono::seconds(1));
        return 0;
    }
    if (!lock) {
        std::fprintf(stderr, "zuzu: running without the single-instance lock: %s\n",
                     lockError.c_str());
    }

    const platform::HomeInputs homeInputs = platform::HomeInputsOfProcess(options.home);
    const platform::HomeChoice homeChoice = platform::ChooseHomeFolder(homeInputs);
    const std::string home = homeChoice.home.string();
    if (!homeChoice.error.empty()) {
        std::fprintf(stderr, "zuzu: home folder %s: %s\n", home.c_str(), homeChoice.error.c_str());
    }
    std::error_code ec;
    std::filesystem::current_path(home, ec);
    Trace("home folder chosen");

    // Opened before the application and so closed after it: the character's
    // objects live in the application until its very end.
    std::string characterError;
    auto character = platform::CharacterLibrary::Open(
        platform::ProgramFilePath(homeInputs.programFolder, platform::CharacterLibrary::kFileName)
            .string(),
        characterError);
    Trace("character library opened");

    PreferX11();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zuzu"));
    QApplication::setDesktopFileName(QStringLiteral("zuzu"));
    // The pet lives on with every window hidden; only the menu ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string configuredLanguage =
        pet::config::Read(pet::TProfileFile(home + "/" + std::string(pet::config::kFileName)),
                          pet::config::kLanguage);
    const QString language = gui::ChooseLanguage(qEnvironmentVariable("ZUZU_LANGUAGE"),
                                                 configuredLanguage, QLocale::system());
    if (!gui::InstallTranslation(app, language)) {
        std::fprintf(stderr, "zuzu: no %s translation; the windows speak Chinese\n",
                     language.toUtf8().constData());
    }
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
    services.DataFolder = homeChoice.data.string();
    services.AutostartEntry = platform::AutostartEntryPath();
    services.AutostartCommand = {(homeInputs.programFolder / "zuzu").string()};
    if (homeChoice.kind == platform::HomeKind::Given) {
        // ZUZU_HOME is not set at login: the entry names the folder itself.
        services.AutostartCommand.push_back("--home");
        services.AutostartCommand.push_back(home);
    }
    services.Opener = &opener;
    services.Agent = character.get();
    services.Clock = &clock;
    services.Wait = &wait;
    services.Created = [](const QString& window) {
        Trace(("created " + window.toStdString()).c_str());
    };
    services.MakeConversation =
        gui::CnChatConversation(home, homeChoice.data.string(), opener, clock, formatter);
    // The module ships beside the program (lib/zuzu installed); the browser's
    // profile is the user's, in the home folder.
    services.MakeBrowser = gui::ModuleBrowserFactory(
        QString::fromStdString(
            platform::ProgramFilePath(homeInputs.programFolder, gui::kBrowserModuleName).string()),
        QString::fromStdString(home));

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
    gui::TInstanceServer instanceServer;
    if (lock) {
        QString listenError;
        if (instanceServer.Listen(QString::fromStdString(socketPath), listenError)) {
            gui::TFrmZuzuMain* mainWindow = g_mainWindow;
            QObject::connect(&instanceServer, &gui::TInstanceServer::ShowRequested, mainWindow,
                             [mainWindow] { mainWindow->ShowAgain(); });
        } else {
            std::fprintf(stderr, "zuzu: a second start cannot reach this one: %s\n",
                         listenError.toLocal8Bit().constData());
        }
    }
    program->WatchSessionEnd(app);
    program->Show();
    QTimer::singleShot(0, &app, [] { Trace("main window responsive"); });

    const int code = QApplication::exec();
    g_mainWindow = nullptr;
    program.reset();
    Trace("ended");
    return code;
}
