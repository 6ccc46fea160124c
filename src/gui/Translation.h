#pragma once
// The language of the windows and menus. The interface was written in
// Chinese and stays so for Chinese locales; any other locale gets the
// English translation. The pet's own replies are not translated: its
// knowledge already answers in the language it is spoken to.

#include <QLocale>
#include <QString>
#include <string>

class QCoreApplication;

namespace zuzu::gui {

// "zh" or "en": ZUZU_LANGUAGE (environment) first, then the language key of
// config.ini ([interface] language), then the system locale. Values other
// than zh and en are ignored.
QString ChooseLanguage(const QString& environment, const std::string& configured,
                       const QLocale& system);

// Installs the translation of language into app for its whole run (nothing
// for "zh", the language the interface is written in). False when the
// translation is missing.
bool InstallTranslation(QCoreApplication& app, const QString& language);

} // namespace zuzu::gui
