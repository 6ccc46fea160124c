#pragma once
// Every modal message box of the program goes through here, so tests can
// answer them without a dialog ever blocking: in recording mode nothing is
// shown, each box is remembered and the next answer is returned.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <string_view>

class QWidget;

namespace zuzu::gui {

// The real message behind a fixed one the user sees ("Speak Error !"):
// written to the program's log (standard error), never dropped. what is the
// exception's text: UTF-8, or GBK when the core made it (shown as it converts).
void LogError(std::string_view context, std::string_view what);

class MessageBox {
public:
    using Button = QMessageBox::StandardButton;

    static Button Information(QWidget* parent, const QString& title, const QString& text);
    static Button Warning(QWidget* parent, const QString& title, const QString& text);
    static Button Critical(QWidget* parent, const QString& title, const QString& text);
    // Yes and No, with the question icon.
    static Button Question(QWidget* parent, const QString& title, const QString& text);

    // Test seam. While recording, boxes are not shown; each is remembered as
    // "title|text" and answered with the next answer (Ok or Yes by default).
    static void SetRecording(bool on);
    static void SetNextAnswer(Button answer);
    static QStringList Shown();
    static void ClearShown();

private:
    static Button Show(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                       const QString& text, QMessageBox::StandardButtons buttons, Button fallback);
};

} // namespace zuzu::gui
