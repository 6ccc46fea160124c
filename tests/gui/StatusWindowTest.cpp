// The pet status window: the six values read on each showing with the
// window's own defaults, the need bars that show percentages beyond their
// range, and the chart and bars the life thread refills in each cycle.

#include "PetWindowsHarness.h"
#include "core/pet/PetLife.h"
#include "gui/FrmView.h"
#include "gui/LifeChart.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using namespace zuzu;
using namespace zuzu::gui;
using namespace zuzu::gui::test;

class StatusWindowTest : public QObject {
    Q_OBJECT
private slots:
    void valuesAreReadOnEachShowing_data() {
        QTest::addColumn<QByteArray>("config"); // GBK
        QTest::addColumn<QStringList>("shown"); // name, age, experience, angel, devil, store

        QTest::newRow("no file: the window's defaults")
            << QByteArray() << QStringList{"Zuzuling", "0", "0", "0", "0", "0"};
        // The age is shown as whole years, the stored value divided by 365 and truncated: 364
        // gives 0, 365 gives 1, and 1094 gives 2.
        QTest::newRow("364 units are no year yet")
            << QByteArray("[infomation]\nage=364\n")
            << QStringList{"Zuzuling", "0", "0", "0", "0", "0"};
        QTest::newRow("365 units are one year") << QByteArray("[infomation]\nage=365\n")
                                                << QStringList{"Zuzuling", "1", "0", "0", "0", "0"};
        // Section and key names are matched without regard to case, so INFOMATION and Age are read
        // the same as infomation and age.
        QTest::newRow("Age is the same key, whole years only")
            << QByteArray("[INFOMATION]\nAge=1094\n")
            << QStringList{"Zuzuling", "2", "0", "0", "0", "0"};
        // Angel and Devil are not shown. The angel column is Compliment (4), and the devil column
        // is Swear + Hate + Insults = 1 + 2 + 3 = 6. Experience keeps its leading zeros because it
        // is shown as stored, and the GBK name bytes have to come out as the expected name.
        QTest::newRow("experience and store as stored; angel and devil from the counters")
            << QByteArray("[parameter]\nhalname=\xD0\xA1\xBB\xA8\n"
                          "[infomation]\nExperience=0012\nFoodInStore=-3\nAngel=50\nDevil=60\n"
                          "Compliment=4\nSwear=1\nHate=2\nInsults=3\n")
            << QStringList{"小花", "0", "0012", "4", "6", "-3"};
        // Unparsable values count as 0: Compliment=x gives angel 0, and Swear=1 plus Hate=y gives
        // devil 1.
        QTest::newRow("a malformed age and counters read as 0")
            << QByteArray("[infomation]\nage=old\nCompliment=x\nSwear=1\nHate=y\n")
            << QStringList{"Zuzuling", "0", "0", "0", "1", "0"};
    }
    void valuesAreReadOnEachShowing() {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, shown);
        QTemporaryDir dir;
        const std::string home = dir.path().toStdString();
        if (!config.isEmpty()) {
            // The file is written in binary so the GBK bytes reach config.ini unchanged.
            std::ofstream(home + "/config.ini", std::ios::binary) << config.toStdString();
        }
        TFrmView view(home);
        QVERIFY(view.ShownValues().Name.isEmpty()); // nothing read before a showing
        view.show();
        const TStatusValues v = view.ShownValues();
        QCOMPARE((QStringList{v.Name, v.Age, v.Experience, v.Angel, v.Devil, v.FoodStore}), shown);
    }

    void showingAgainRereadsAndBackHides() {
        QTemporaryDir dir;
        const std::string home = dir.path().toStdString();
        TFrmView view(home);
        QCOMPARE(view.windowTitle(), QString("卡通属性"));
        QCOMPARE(view.size(), QSize(521, 409));
        view.show();
        QCOMPARE(view.ShownValues().Experience, QString("0"));
        // The file changes after the window is shown, so the values already read must stay as they
        // are until the next showing.
        std::ofstream(home + "/config.ini") << "[infomation]\nExperience=9\n";
        QCOMPARE(view.ShownValues().Experience, QString("0")); // only a new showing reads
        auto* back = view.findChild<QPushButton*>("suiButton1");
        QVERIFY(back != nullptr);
        QCOMPARE(back->text(), QString("返回"));
        QCOMPARE(back->geometry(), QRect(400, 370, 80, 23));
        // The back button only hides the window. Showing it again reads the file anew and picks up
        // Experience=9.
        back->click();
        QVERIFY(!view.isVisible());
        view.show();
        QCOMPARE(view.ShownValues().Experience, QString("9"));
        // The values stand where the picture names them, in bold 13-pixel text.
        auto* name = view.findChild<QLabel*>("NameValue");
        QCOMPARE(name->pos(), QPoint(117, 95));
        QVERIFY(name->font().bold());
        QCOMPARE(name->font().pixelSize(), 13);
        QCOMPARE(view.findChild<QLabel*>("FoodStoreValue")->pos(), QPoint(144, 281));
    }

    void needBarsShowWholePercentagesBeyondTheirRange_data() {
        QTest::addColumn<int>("bar");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("fill");
        // The caption is the index divided by 10, truncated toward zero: -180 gives -18%, 801
        // gives 80%, 7992 gives 79%, -90000 gives -900%. The fill is the index divided by 1000,
        // clamped to 0..1: 801 gives 0.801, 2700 gives 1.0, and negatives give 0.
        QTest::newRow("work of a store of 120") << 3 << qint64(-180) << "-18%" << 0.0;
        QTest::newRow("work just pressing") << 3 << qint64(801) << "80%" << 0.801;
        QTest::newRow("work beyond its range") << 3 << qint64(2700) << "270%" << 1.0;
        QTest::newRow("hunger just short of pressing") << 0 << qint64(7992) << "79%" << 0.7992;
        QTest::newRow("sleepiness of a weight of 9 at 0") << 1 << qint64(9000) << "90%" << 0.9;
        QTest::newRow("unhappiness of a need far above 1000")
            << 2 << qint64(-90000) << "-900%" << 0.0;
        QTest::newRow("empty") << 0 << qint64(0) << "0%" << 0.0;
    }
    void needBarsShowWholePercentagesBeyondTheirRange() {
        QFETCH(int, bar);
        QFETCH(qint64, index);
        QFETCH(QString, caption);
        QFETCH(double, fill);
        QTemporaryDir dir;
        TFrmView view(dir.path().toStdString());
        // The fields array maps the bar number 0..3 to hunger, sleepiness, unhappiness and work.
        // This leaves only the bar under test non-zero.
        pet::TNeedIndices indices{0, 0, 0, 0};
        std::int64_t* fields[] = {&indices.hunger, &indices.sleepiness, &indices.unhappiness,
                                  &indices.work};
        *fields[bar] = index;
        view.SetNeedBars(indices);
        QCOMPARE(view.Bar(bar).Caption(), caption);
        // The fill is a double, so it is compared within 1e-9. The failure message shows the
        // actual value.
        QVERIFY2(qAbs(view.Bar(bar).Fill() - fill) < 1e-9,
                 qPrintable(QString::number(view.Bar(bar).Fill())));
        QCOMPARE(view.Bar(bar).size(), QSize(121, 12));
    }

    void lifeCycleRefillsChartAndBarsWhileHidden() {
        PetHarness h("[infomation]\nfood=500\nsleepy=400\nhappy=300\nFoodInStore=120\n");
        h.Start();
        TFrmView& view = h.program->View();
        // ChartBars has no value at all before the first cycle; it is not just an empty value.
        QVERIFY(!view.ChartBars().has_value()); // empty until the first cycle
        QVERIFY(view.Chart().Bars().empty());

        // Two passes of one second, then the first cycle refills and waits.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(h.StepLife());
        }
        // Processing events lets the life thread's refill reach the window, even though the window
        // stays hidden.
        QCoreApplication::processEvents();
        QVERIFY(!view.isVisible());
        const auto& bars = view.Chart().Bars();
        QCOMPARE(int(bars.size()), 3);
        QCOMPARE(bars[0].label, QString("food"));
        // The starting needs of 500, 400 and 300 appear after the first cycle as 495, 397 and 295.
        QCOMPARE(bars[0].value, 495);
        QCOMPARE(bars[0].colour, QColor(253, 236, 92));
        QCOMPARE(bars[1].label, QString("sleep"));
        QCOMPARE(bars[1].value, 397);
        QCOMPARE(bars[1].colour, QColor(79, 224, 73));
        QCOMPARE(bars[2].label, QString("happy"));
        QCOMPARE(bars[2].value, 295);
        QCOMPARE(bars[2].colour, QColor(252, 111, 88));
        // A real chart: heights in proportion to the values.
        const double ratio = view.Chart().BarRect(0).height() / view.Chart().BarRect(2).height();
        QVERIFY2(qAbs(ratio - 495.0 / 295.0) < 0.02, qPrintable(QString::number(ratio)));
        QCOMPARE(view.Chart().Title(), QString("Life Exponent"));
        QCOMPARE(view.Chart().Background(), QColor(215, 211, 206));
        QCOMPARE(view.Chart().DepthPercent(), 10);

        // The hunger bar's position is (1000 - 495) * 9 = 505 * 9 = 4545.
        QCOMPARE(view.Bar(0).Position(), (1000 - 495) * 9);
        QCOMPARE(view.Bar(1).Caption(), QString("54%"));
        QCOMPARE(view.Bar(2).Caption(), QString("63%"));
        // FoodInStore=120 gives a work index of -180, which matches the "work of a store of 120"
        // row: a -18% caption and an empty fill.
        QCOMPARE(view.Bar(3).Caption(), QString("-18%"));
        QCOMPARE(view.Bar(3).Fill(), 0.0);

        // The next cycle clears the series and fills it again, not beside it.
        h.Main().Life().Needs().food = 100;
        for (int i = 0; i < 8 && view.Chart().Bars()[0].value != 95; ++i) {
            QVERIFY(h.StepLife());
            QCoreApplication::processEvents();
        }
        QCOMPARE(int(view.Chart().Bars().size()), 3);
        QCOMPARE(view.Chart().Bars()[0].value, 95);

        // Painting what it holds, shown, does not fail.
        view.show();
        // grab renders the shown widget into a pixmap. A null pixmap would mean painting failed.
        QVERIFY(!view.grab().isNull());
        // The life thread is stopped before the harness and the window go away.
        h.Stop();
    }
};

QTEST_MAIN(StatusWindowTest)
#include "StatusWindowTest.moc"
