#pragma once
// The desktop program's start-up: the seven windows in their order, each
// hidden until shown and all alive until the end of the run, and the wiring
// of the session's end. main() supplies the real services; tests supply
// fakes for the opener, the character and the engine.

#include "core/conversation/CnChat.h"
#include "core/fileindex/FileIndex.h"
#include "core/pet/ScriptPlayer.h"
#include "gui/Browser.h"
#include "gui/FrmZuzuMain.h"

#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QGuiApplication;

namespace zuzu::gui {

class TFrmView;
class TfrmLoadAGT;
class TfrmReg;
class TFrmCnChat;
class TFrmEdit;
class TFrmScan;
class TSessionEnd;

// Start-up cannot go on; the message (UTF-8) says why and names the file.
class TStartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one route to the file index, for the input line and the reply tags
// alike: the conversation is built before the scan window opens the index,
// so look-ups go through here and find nothing until the index is open.
class TIndexRelay final : public fileindex::IFileFinder {
public:
    void SetTarget(fileindex::IFileFinder* target) { target_ = target; }
    std::string FindFileByName(std::string_view gbkText) override {
        return target_ != nullptr ? target_->FindFileByName(gbkText) : std::string();
    }

private:
    fileindex::IFileFinder* target_ = nullptr;
};

// Builds and starts the conversation, loading startup.xml with its knowledge
// synchronously. It writes its transcript to the conversation form and finds
// files through the index route.
using ConversationFactory = std::function<std::unique_ptr<conversation::IConversation>(
    conversation::ITranscript&, fileindex::IFileFinder&)>;

// The real conversation (conversation::TCnChat) of a home folder (UTF-8):
// startup.xml and config.ini lie there, and it is the working folder. The
// installed data folder (may be empty) stands in for a broken startup.xml.
ConversationFactory CnChatConversation(std::string homeFolder, std::string dataFolder,
                                       platform::Opener& opener, const platform::IClock& clock,
                                       const platform::IDateTimeFormatter& formatter);

struct TProgramServices {
    std::string HomeFolder; // UTF-8, also the working folder
    // The installed read-only data (UTF-8), read where the home lacks a
    // file; empty when the home is complete.
    std::string DataFolder;
    platform::Opener* Opener = nullptr;
    platform::ICharacterAgent* Agent = nullptr;
    const platform::IClock* Clock = nullptr;
    pet::IResponsiveWait* Wait = nullptr;
    ConversationFactory MakeConversation;
    // The leaderboard window's browser; without one that window shows no pages.
    BrowserFactory MakeBrowser;
    // The file index; relative names resolve against the working folder.
    std::string IndexFile = "filesinfo.mdb";
    bool UseTray = true;
    // The session's autostart entry and the command it runs (the menu item
    // 开机时启动乐乐雀); none when the path is empty.
    std::filesystem::path AutostartEntry;
    std::vector<std::string> AutostartCommand;
    // Told the object name of each window as it is created (start-up trace).
    std::function<void(const QString&)> Created;
};

class TZuzuProgram {
public:
    // Creates the windows in order. A file index that cannot be used is mended
    // or worked around (TFileIndex::OpenForRun) and reported in one box.
    explicit TZuzuProgram(TProgramServices services);
    ~TZuzuProgram();
    TZuzuProgram(const TZuzuProgram&) = delete;
    TZuzuProgram& operator=(const TZuzuProgram&) = delete;

    // Shows the main window, the only one shown at start.
    void Show();
    // Saves on the session manager's request and at the application's end,
    // and ends the run on SIGTERM and SIGHUP.
    void WatchSessionEnd(QGuiApplication& app);

    TFrmZuzuMain& Main() { return *main_; }
    TFrmView& View() { return *view_; }
    TfrmLoadAGT& Adopt() { return *adopt_; }
    TfrmReg& Board() { return *board_; }
    TFrmCnChat& Chat() { return *chat_; }
    TFrmEdit& Teach() { return *teach_; }
    TFrmScan& Scan() { return *scan_; }
    pet::TScriptPlayer& Player() { return *player_; }
    // Null when the conversation could not start.
    conversation::IConversation* Conversation() { return conversation_.get(); }
    // Where typed names and reply tags look files up (the scan window's
    // index by default).
    void SetFileFinder(fileindex::IFileFinder* finder) { indexRelay_.SetTarget(finder); }
    // Object names of the windows, in the order they were created.
    const QStringList& CreationOrder() const { return order_; }

private:
    template <typename W>
    W* Created(std::unique_ptr<W>& slot, std::unique_ptr<W> window);

    TProgramServices services_;
    TIndexRelay indexRelay_;
    std::unique_ptr<pet::TScriptPlayer> player_;
    std::unique_ptr<TFrmZuzuMain> main_;
    std::unique_ptr<TFrmView> view_;
    std::unique_ptr<TfrmLoadAGT> adopt_;
    std::unique_ptr<TfrmReg> board_;
    std::unique_ptr<TFrmCnChat> chat_;
    std::unique_ptr<TFrmEdit> teach_;
    std::unique_ptr<TFrmScan> scan_;
    // Released before the form it writes its transcript to.
    std::unique_ptr<conversation::IConversation> conversation_;
    std::unique_ptr<TSessionEnd> sessionEnd_;
    QStringList order_;
};

} // namespace zuzu::gui
