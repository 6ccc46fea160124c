/*
 * Routes open-file dialogs through one function that a test can answer in advance: a name set by
 * SetNextFileName is returned once and the dialog's arguments are logged; otherwise the real
 * dialog runs.
 */
#include "gui/FileDialog.h"

#include <QFileDialog>

namespace zuzu::gui {
namespace {

std::optional<QString> g_nextName;
QStringList g_asked;

} // namespace

QString FileDialog::GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) {
    if (g_nextName) {
        g_asked.append(caption + QLatin1Char('|') + folder + QLatin1Char('|') + filter);
        const QString name = *g_nextName;
        // Reset so that only one dialog is answered; the next one shows the real dialog again.
        g_nextName.reset();
        return name;
    }
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

void FileDialog::SetNextFileName(const QString& name) {
    g_nextName = name;
}

QStringList FileDialog::Asked() {
    return g_asked;
}

void FileDialog::ClearAsked() {
    g_asked.clear();
}

} // namespace zuzu::gui
