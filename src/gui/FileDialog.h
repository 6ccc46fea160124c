#pragma once
// Every file dialog of the program goes through here, so tests can answer
// them without a dialog ever blocking: a test names the next file chosen
// (or the empty name for a cancel), and the dialog is not shown.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zuzu::gui {

class FileDialog {
public:
    // The chosen file, or the empty name when the owner cancels.
    static QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter);

    // Test seam: the next dialog is not shown and returns this name. Each
    // dialog answered so is remembered as "caption|folder|filter".
    static void SetNextFileName(const QString& name);
    static QStringList Asked();
    static void ClearAsked();
};

} // namespace zuzu::gui
