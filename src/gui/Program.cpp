#include "gui/Program.h"

#include "core/fileindex/FileIndex.h"
#include "core/pet/PetConfig.h"
#include "gui/FrmCnChat.h"
#include "gui/FrmEdit.h"
#include "gui/FrmLoadAGT.h"
#include "gui/FrmReg.h"
#include "gui/FrmScan.h"
#include "gui/FrmView.h"
#include "gui/MessageBox.h"
#include "gui/SessionEnd.h"
#include "text/FileIo.h"
#include "text/Gbk.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace zuzu::gui {

template <typename W>
W* TZuzuProgram::Created(std::unique_ptr<W>& slot, std::unique_ptr<W> window) {
    slot = std::move(window);
    order_.append(slot->objectName());
    if (services_.Created) {
        services_.Created(slot->objectName());
    }
    return slot.get();
}

namespace {

// A pet that was never adopted still has a name to answer with: replies
// that say "<halname>" would otherwise read "halname".
// Both names go into the new file in one replacement: a crash between two
// writes once left a file without the owner's name for good.
void FirstStart(const std::string& home) {
    pet::TProfileText starting;
    starting.Write(pet::config::kPetNameForView.section, pet::config::kPetNameForView.key,
                   text::Utf8ToGbk("乐乐雀"));
    starting.Write(pet::config::kUserName.section, pet::config::kUserName.key,
                   text::Utf8ToGbk("主人"));
    try {
        pet::TProfileFile(home + "/" + std::string(pet::config::kFileName))
            .CreateIfMissing(starting);
    } catch (const pet::TProfileError&) {
        // A home folder we cannot write to, or a config.ini we cannot read
        // (kept as it is): the life model reports it.
    }
}

} // namespace

ConversationFactory CnChatConversation(std::string homeFolder, std::string dataFolder,
                                       platform::Opener& opener, const platform::IClock& clock,
                                       const platform::IDateTimeFormatter& formatter) {
    return [homeFolder, dataFolder, &opener, &clock,
            &formatter](conversation::ITranscript& transcript, fileindex::IFileFinder& files) {
        auto chat = std::make_unique<conversation::TCnChat>(
            homeFolder, std::filesystem::path(), opener, &files, &transcript, clock, formatter);
        chat->InstalledData = dataFolder;
        chat->Start();
        return std::unique_ptr<conversation::IConversation>(std::move(chat));
    };
}

TZuzuProgram::TZuzuProgram(TProgramServices services) : services_(std::move(services)) {
    // Saves killed halfway leave their temporary files behind.
    text::SweepStaleTemporaries(services_.HomeFolder);
    FirstStart(services_.HomeFolder);
    player_ = std::make_unique<pet::TScriptPlayer>(*services_.Agent, *services_.Clock,
                                                   *services_.Wait, services_.HomeFolder);

    TMainWindowServices mainServices;
    mainServices.HomeFolder = services_.HomeFolder;
    mainServices.Opener = services_.Opener;
    mainServices.Files = &indexRelay_;
    mainServices.Player = player_.get();
    mainServices.Clock = services_.Clock;
    mainServices.UseTray = services_.UseTray;
    mainServices.AutostartEntry = services_.AutostartEntry;
    mainServices.AutostartCommand = services_.AutostartCommand;
    Created(main_, std::make_unique<TFrmZuzuMain>(mainServices))->StartLife();

    Created(view_, std::make_unique<TFrmView>(services_.HomeFolder));
    TFrmZuzuMain* mainWindow = main_.get();
    TAdoptionServices adoption;
    adoption.HomeFolder = services_.HomeFolder;
    adoption.DataFolder = services_.DataFolder;
    adoption.Player = player_.get();
    adoption.Clock = services_.Clock;
    adoption.Life = &main_->Life();
    adoption.OnClosed = [mainWindow] {
        // Closing the adoption window, by adopting or by its close box, lets
        // the pet live again.
        mainWindow->Life().ResumeLife();
        mainWindow->ShowAgain();
    };
    Created(adopt_, std::make_unique<TfrmLoadAGT>(std::move(adoption)));
    Created(board_, std::make_unique<TfrmReg>(services_.HomeFolder, services_.MakeBrowser));
    Created(chat_, std::make_unique<TFrmCnChat>());
    try {
        if (services_.MakeConversation) {
            conversation_ = services_.MakeConversation(*chat_, indexRelay_);
        }
    } catch (const std::exception& e) {
        // The pet still lives and opens things; lines it cannot answer
        // report "Date Error !" as any failed answer does.
        LogError("The conversation could not start", e.what());
        MessageBox::Warning(nullptr, main_->windowTitle(), QString::fromUtf8(e.what()));
    }
    // A pet that cannot talk says why, once; one that knows less, too.
    if (conversation_) {
        if (const std::string problem = conversation_->StartupProblem(); !problem.empty()) {
            MessageBox::Warning(nullptr, main_->windowTitle(), QString::fromUtf8(problem + "."));
        }
        if (const std::string notice = conversation_->KnowledgeNotice(); !notice.empty()) {
            MessageBox::Information(nullptr, main_->windowTitle(), QString::fromUtf8(notice));
        }
    }
    chat_->SetConversation(conversation_.get());
    TTeachServices teaching;
    teaching.HomeFolder = services_.HomeFolder;
    conversation::IConversation* conversation = conversation_.get();
    teaching.LoadKnowledgeFile = [conversation](const std::string& file) {
        // Without a conversation there is no engine to learn the file.
        if (conversation != nullptr) {
            conversation->LoadKnowledgeFile(file);
        }
    };
    teaching.PutIntoInputLine = [mainWindow](const QString& q) { mainWindow->SetInputLine(q); };
    teaching.IncreaseExp = [mainWindow](int n) { mainWindow->Life().increaseExp(n); };
    teaching.Server = QString::fromStdString(pet::config::Read(
        pet::TProfileFile(services_.HomeFolder + "/" + std::string(pet::config::kFileName)),
        pet::config::kCommunityServer));
    Created(teach_, std::make_unique<TFrmEdit>(std::move(teaching)));
    // Uploads of taught pairs keep the teach window's own network request:
    // through the leaderboard's browser they would load the whole web engine
    // on the UI thread for one request.

    // The index is only the cache of the disk scan: whatever became of it,
    // the pet starts, and the user hears once what was done about it.
    fileindex::TFileIndex::TOpening index =
        fileindex::TFileIndex::OpenForRun(services_.IndexFile, *services_.Clock);
    if (!index.Notice.empty()) {
        MessageBox::Information(nullptr, main_->windowTitle(),
                                QString::fromStdString(index.Notice));
    }
    Created(scan_,
            std::make_unique<TFrmScan>(std::move(index.Index), services_.Opener, services_.Clock));
    indexRelay_.SetTarget(&scan_->Index());
    main_->Attach(view_.get(), adopt_.get(), board_.get(), conversation_.get(), teach_.get(),
                  scan_.get());
}

TZuzuProgram::~TZuzuProgram() {
    // Ends what the menu's exit would have ended, if it has not run: the
    // threads stop before the windows they report to go.
    if (main_) {
        main_->EndOfRun();
    }
}

void TZuzuProgram::Show() {
    main_->show();
}

void TZuzuProgram::WatchSessionEnd(QGuiApplication& app) {
    TFrmZuzuMain* mainWindow = main_.get();
    QObject::connect(&app, &QGuiApplication::commitDataRequest, mainWindow,
                     [mainWindow](QSessionManager&) { mainWindow->SaveForSessionEnd(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, mainWindow,
                     [mainWindow] { mainWindow->EndOfRun(); });
    sessionEnd_ = std::make_unique<TSessionEnd>();
    QObject::connect(sessionEnd_.get(), &TSessionEnd::Signalled, mainWindow,
                     [mainWindow](int) { mainWindow->EndSession(); });
}

} // namespace zuzu::gui
