#pragma once
// The adoption window "新领养一个宠物". Its creation loads the configured
// character through the script player, so the pet stands on the desktop from
// start-up on. While it is open the main window is hidden and the life model
// paused; closing it resumes both. The owner opens another character file,
// previews its act lists, names the pet and adopts it: the new identity and
// counters replace the old ones in config.ini in one write.

#include "core/pet/ProfileFile.h"
#include "core/pet/ScriptPlayer.h"
#include "platform/Clock.h"
#include "platform/DateTimeFormat.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace zuzu::pet {
class TPetLife;
}

namespace zuzu::gui {

struct TAdoptionServices {
    std::string HomeFolder; // UTF-8; config.ini, agt.ini and AGT/ lie here
    // The installed data (UTF-8), where characters missing from the home are
    // found; empty when the home is complete (the build tree, a portable copy).
    std::string DataFolder;
    pet::TScriptPlayer* Player = nullptr;
    const platform::IClock* Clock = nullptr;
    // The life model whose in-memory store an adoption refills; may be null.
    pet::TPetLife* Life = nullptr;
    // Runs each time the window closes, by adoption or by its close box.
    std::function<void()> OnClosed;
};

class TfrmLoadAGT final : public QWidget {
    Q_OBJECT
public:
    explicit TfrmLoadAGT(TAdoptionServices services, QWidget* parent = nullptr);
    ~TfrmLoadAGT() override;

    // The character file (GBK) that start-up loads: AGTpath of config.ini,
    // or the default character when that is shorter than 4 characters. A
    // relative path missing from the home is read from dataFolder.
    static std::string ConfiguredCharacter(const std::string& homeFolder,
                                           const std::string& dataFolder = {});

    // The short date of the birth date; the system locale's by default.
    void SetDateFormatter(const platform::IDateTimeFormatter* formatter);

    // Handlers of the buttons.
    void PlayPreview(pet::ActList list); // "动作1" to "动作4", "随机动作"
    void OpenCharacterFile();            // "从文件打开"
    void Adopt();                        // "就要它了！"

    // The character file loaded at creation (GBK).
    const std::string& LoadedPath() const { return loadedPath_; }
    // The character file opened here during this run (GBK); empty until then.
    const std::string& PendingAgtPath() const { return pendingAgtPath_; }

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void ShowInfo(const pet::TCharacterInfo& info);

    TAdoptionServices services_;
    pet::TProfileFile config_;
    std::unique_ptr<platform::IDateTimeFormatter> localeDates_;
    const platform::IDateTimeFormatter* dates_ = nullptr;
    std::string loadedPath_;
    std::string pendingAgtPath_;
    bool adopting_ = false;

    QLineEdit* id_ = nullptr;
    QLineEdit* userName_ = nullptr;
    QLineEdit* petName_ = nullptr;
    QLineEdit* birthday_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QTextEdit* intro_ = nullptr;
    QLineEdit* author_ = nullptr;
    QPushButton* adopt_ = nullptr;
};

} // namespace zuzu::gui
