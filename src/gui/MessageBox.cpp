/*
 * Routes every message box through one Show. Show either records the box and returns a queued or
 * default answer, or logs it and runs a real modal QMessageBox. The recording state lives in three
 * file-level globals that the test seam methods set, read and clear for the whole process.
 */
#include "gui/MessageBox.h"

#include "text/Gbk.h"

#include <QtGlobal>
#include <optional>
#include <string>

namespace zuzu::gui {
namespace {

bool g_recording = false;
std::optional<MessageBox::Button> g_nextAnswer;
QStringList g_shown;

} // namespace

void LogError(std::string_view context, std::string_view what) {
    // Text that is not valid UTF-8 is taken as GBK and converted before it is logged.
    const std::string message = text::IsValidUtf8(what) ? std::string(what) : text::GbkToUtf8(what);
    // The %.*s with an explicit size is needed because a string_view need not end in a null
    // character.
    qWarning("zuzu: %.*s: %s", static_cast<int>(context.size()), context.data(), message.c_str());
}

MessageBox::Button MessageBox::Show(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    Button fallback) {
    if (g_recording) {
        g_shown.append(title + QLatin1Char('|') + text);
        // One queued answer serves one box: it is reset at once, so the next box falls back to its
        // default again (Ok, or Yes for Question).
        const Button answer = g_nextAnswer.value_or(fallback);
        g_nextAnswer.reset();
        return answer;
    }
    // Also in the session's log: a box nobody is there to see (a start
    // under a session manager, a broken display) still leaves its word.
    qWarning("zuzu: shown: %s: %s", qUtf8Printable(title), qUtf8Printable(text));
    QMessageBox box(icon, title, text, buttons, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec returns the clicked button's value, which is cast back to a StandardButton.
    return static_cast<Button>(box.exec());
}

MessageBox::Button MessageBox::Information(QWidget* parent, const QString& title,
                                           const QString& text) {
    return Show(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

MessageBox::Button MessageBox::Warning(QWidget* parent, const QString& title, const QString& text) {
    return Show(QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

MessageBox::Button MessageBox::Critical(QWidget* parent, const QString& title,
                                        const QString& text) {
    return Show(QMessageBox::Critical, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

MessageBox::Button MessageBox::Question(QWidget* parent, const QString& title,
                                        const QString& text) {
    return Show(QMessageBox::Question, parent, title, text, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::Yes);
}

void MessageBox::SetRecording(bool on) {
    g_recording = on;
}

void MessageBox::SetNextAnswer(Button answer) {
    g_nextAnswer = answer;
}

QStringList MessageBox::Shown() {
    return g_shown;
}

void MessageBox::ClearShown() {
    g_shown.clear();
}

} // namespace zuzu::gui
