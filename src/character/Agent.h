#pragma once
// What stands behind the four exports: the figure, its speech bubble and its
// voice, created on the first LoadAGT and removed by FreeAGT. It lives on the
// user-interface thread and is a child of the application, so it is removed
// with the application even when FreeAGT never comes.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string_view>

namespace zuzu::character {

class CharacterWindow;
class SpeechBubble;
class Voice;

class Agent : public QObject {
    Q_OBJECT
public:
    explicit Agent(QObject* parent);
    ~Agent() override;

    void Load(const QString& path);
    void Speak(const QString& text);
    void Action(std::string_view name);

    // The program's receiver of action codes (a right click asks for 41);
    // null for none.
    static void SetActionCallback(void (*callback)(int));

private:
    void EnsureVoice();

    // Top-level widgets have no Qt parent; the pointers clear themselves if
    // the application tears the widgets down first.
    QPointer<CharacterWindow> window_;
    QPointer<SpeechBubble> bubble_;
    std::unique_ptr<Voice> voice_;
};

} // namespace zuzu::character
