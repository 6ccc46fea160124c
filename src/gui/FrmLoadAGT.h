#pragma once
// The adoption window "新领养一个宠物". Its creation loads the configured
// character through the script player, so the pet stands on the desktop from
// start-up on. While it is open the main window is hidden and the life model
// paused; closing it resumes both.

#include "core/pet/ScriptPlayer.h"

#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;
class QTextEdit;

namespace zuzu::gui {

class TfrmLoadAGT final : public QWidget {
    Q_OBJECT
public:
    // homeFolder (UTF-8) holds config.ini and the default character.
    // onClosed runs each time the window closes.
    TfrmLoadAGT(const std::string& homeFolder, pet::TScriptPlayer& player,
                std::function<void()> onClosed, QWidget* parent = nullptr);

    // The character file (GBK) that start-up loads: AGTpath of config.ini,
    // or the default character when that is shorter than 4 characters.
    static std::string ConfiguredCharacter(const std::string& homeFolder);

    const std::string& LoadedPath() const { return loadedPath_; }

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose

private:
    void ShowInfo(const pet::TCharacterInfo& info);

    pet::TScriptPlayer& player_;
    std::function<void()> onClosed_;
    std::string loadedPath_;
    QTextEdit* intro_ = nullptr;
    QLineEdit* author_ = nullptr;
};

} // namespace zuzu::gui
