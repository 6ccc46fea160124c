// The interface language: Chinese for Chinese locales, English otherwise,
// overridden by ZUZU_LANGUAGE or config.ini; the English translation is
// carried in the program and reaches the windows and menus.

#include "gui/Translation.h"

#include "gui/FrmReg.h"
#include "gui/FrmZuzuMain.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace zuzu;

class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    void languageIsChosenInOrder_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("chosen");
        // The language is chosen in this order: environment, then setting, then locale. A zh
        // locale of any region gives zh, and every other locale, C included, gives en.
        QTest::newRow("Chinese locale") << ""
                                        << ""
                                        << "zh_CN"
                                        << "zh";
        QTest::newRow("Taiwan locale") << ""
                                       << ""
                                       << "zh_TW"
                                       << "zh";
        QTest::newRow("English locale") << ""
                                        << ""
                                        << "en_US"
                                        << "en";
        QTest::newRow("German locale") << ""
                                       << ""
                                       << "de_DE"
                                       << "en";
        QTest::newRow("C locale") << ""
                                  << ""
                                  << "C"
                                  << "en";
        QTest::newRow("setting over locale") << ""
                                             << "zh"
                                             << "en_US"
                                             << "zh";
        // The setting is trimmed and matched without regard to case, and only its language part
        // counts, so " EN_gb " gives en.
        QTest::newRow("setting, any spelling") << ""
                                               << " EN_gb "
                                               << "zh_CN"
                                               << "en";
        // The environment value may carry a region and an encoding; "zh_CN.UTF-8" still gives zh.
        QTest::newRow("environment over setting") << "zh_CN.UTF-8"
                                                  << "en"
                                                  << "en_US"
                                                  << "zh";
        // Values it does not know, in either the environment or the setting, fall through to the
        // locale, here zh_CN.
        QTest::newRow("unknown values ignored") << "fr"
                                                << "klingon"
                                                << "zh_CN"
                                                << "zh";
    }
    void languageIsChosenInOrder() {
        QFETCH(QString, environment);
        QFETCH(QString, configured);
        QFETCH(QString, locale);
        QFETCH(QString, chosen);
        QCOMPARE(gui::ChooseLanguage(environment, configured.toStdString(), QLocale(locale)),
                 chosen);
    }

    // Last: the translator stays installed for the rest of the run.
    void englishReachesTheMainWindowAndItsMenu() {
        gui::TMainWindowServices services;
        services.UseTray = false;
        services.AutostartEntry = "/nonexistent/autostart/zuzu.desktop";
        {
            // The Chinese window is built and destroyed in its own scope, before any translator is
            // installed.
            gui::TFrmZuzuMain chinese(services);
            QCOMPARE(chinese.windowTitle(), QString("乐乐雀系列 3.21"));
        }
        // "en" installs the English translation. "zh" succeeds with nothing to install, and an
        // unknown language returns false.
        QVERIFY(gui::InstallTranslation(*qApp, QStringLiteral("en")));
        QVERIFY(gui::InstallTranslation(*qApp, QStringLiteral("zh"))); // nothing to install
        QVERIFY(!gui::InstallTranslation(*qApp, QStringLiteral("xx")));
        // The window is built after the translator is installed, so its title and menu come out in
        // English.
        gui::TFrmZuzuMain english(services);
        QCOMPARE(english.windowTitle(), QString("Zuzu 3.21"));
        QStringList items;
        // Separators are skipped. In the menu text, "&&" stands for one literal ampersand.
        for (QAction* a : english.PopAction()->actions()) {
            if (!a->isSeparator()) {
                items << a->text();
            }
        }
        QCOMPARE(items,
                 QStringList({"Pet status", "Scan Files", "Teach it", "Leaderboard  &&  Forum",
                              "Start Zuzu with the session", "About...", "Exit"}));

        // The leaderboard window too, beside the pages it shows.
        QTemporaryDir home;
        // The leaderboard window is built on a temporary home folder and has to show its four
        // buttons in English too.
        gui::TfrmReg board(home.path().toStdString());
        QStringList buttons;
        for (const char* name : {"registerButton", "submitButton", "chartButton", "forumButton"}) {
            buttons << board.findChild<QPushButton*>(name)->text();
        }
        QCOMPARE(buttons, QStringList({"Join the leaderboard", "Submit", "Leaderboard", "Forum"}));
    }
};

QTEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
