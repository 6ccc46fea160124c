/*
 * Picks zh or en from the first recognised setting and installs the matching translator, except
 * for Chinese, which needs none.
 */
#include "gui/Translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace zuzu::gui {
namespace {

// Matches by prefix after trimming and lowercasing: " zh_CN" gives zh, "EN-us" gives en, and "fr"
// gives an empty string, so the caller tries the next source.
QString Known(QString value) {
    value = value.trimmed().toLower();
    if (value.startsWith(QLatin1String("zh"))) {
        return QStringLiteral("zh");
    }
    if (value.startsWith(QLatin1String("en"))) {
        return QStringLiteral("en");
    }
    return {};
}

} // namespace

QString ChooseLanguage(const QString& environment, const std::string& configured,
                       const QLocale& system) {
    for (const QString& choice : {environment, QString::fromStdString(configured)}) {
        const QString known = Known(choice);
        if (!known.isEmpty()) {
            return known;
        }
    }
    return system.language() == QLocale::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

bool InstallTranslation(QCoreApplication& app, const QString& language) {
    if (language == QLatin1String("zh")) {
        return true;
    }
    // Parented to app, the translator lives as long as the application; if the load fails it is
    // deleted and nothing is installed.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/zuzu/i18n/zuzu_%1.qm").arg(language))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace zuzu::gui
