// The icon swing on a simulated clock: which icon shows when, and that the
// timer sleeps through the pause.

#include "gui/IconAnimation.h"

#include "gui/Artwork.h"
#include "platform/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace zuzu;
using namespace zuzu::gui;

class IconAnimationTest : public QObject {
    Q_OBJECT
private slots:
    // Frames last 70 ms. Icons run from 1 to 5 and back to 1 by 630 ms, then pause until the round
    // ends at 3700 ms. untilNext counts to the next moment the icon actually differs.
    void frameAtEachMoment_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("icon");
        QTest::addColumn<qint64>("untilNext");
        QTest::newRow("start") << qint64(0) << 1 << qint64(70);
        QTest::newRow("second frame") << qint64(70) << 2 << qint64(70);
        QTest::newRow("mid frame") << qint64(100) << 2 << qint64(40);
        // Icon 5 holds for two frames, so at 280 ms the next change is 140 ms away, at 420 ms.
        QTest::newRow("out to 5") << qint64(280) << 5 << qint64(140);
        QTest::newRow("5 twice") << qint64(350) << 5 << qint64(70);
        QTest::newRow("back to 4") << qint64(420) << 4 << qint64(70);
        // The round's last icon equals the next round's first. So from 630 ms the next change is
        // the next round's second frame, at 630 + 3140 = 3770 ms.
        QTest::newRow("back to 1") << qint64(630) << 1 << qint64(3140);
        QTest::newRow("pause") << qint64(700) << 1 << qint64(3070);
        QTest::newRow("end of pause") << qint64(3699) << 1 << qint64(71);
        QTest::newRow("next round") << qint64(3700) << 1 << qint64(70);
        QTest::newRow("next round, 2") << qint64(3770) << 2 << qint64(70);
    }
    void frameAtEachMoment() {
        QFETCH(qint64, ms);
        QFETCH(int, icon);
        QFETCH(qint64, untilNext);
        const TIconFrame f = IconFrameAt(ms);
        QCOMPARE(f.Icon, icon);
        QCOMPARE(f.MsUntilNext, untilNext);
    }

    void roundsLast3700msAndChangeTenTimes() {
        platform::FakeClock clock;
        TIconAnimation animation(clock);
        QSignalSpy changes(&animation, &TIconAnimation::IconChanged);
        animation.Start();
        QList<int> shown{animation.CurrentIcon()};
        std::int64_t elapsed = 0;
        while (elapsed < 2 * kIconRoundMs) {
            // The clock jumps straight to each reported change, so no tick falls between changes.
            const int wait = animation.NextChangeInMs();
            QVERIFY(wait > 0);
            clock.Advance(wait);
            elapsed += wait;
            animation.Tick();
            shown << animation.CurrentIcon();
        }
        // The last change seen is the third round's second frame.
        QCOMPARE(elapsed, 2 * kIconRoundMs + kIconFrameMs);
        QCOMPARE(shown.mid(0, 9), QList<int>({1, 2, 3, 4, 5, 4, 3, 2, 1}));
        // The two rounds share index 8, the icon 1 that ends one round and begins the next without
        // a change.
        QCOMPARE(shown.mid(8, 9), QList<int>({1, 2, 3, 4, 5, 4, 3, 2, 1}));
        // Every tick changes the icon: the timer never wakes for nothing.
        QCOMPARE(changes.size(), shown.size());
        animation.Stop();
        QVERIFY(!animation.Running());
    }

    void allSixIconsAreResources() {
        // Icon indices 0 through 5 must each render to a non-null 32×32 pixmap.
        for (int i = 0; i < 6; ++i) {
            QVERIFY2(!SvgPixmap(IconResource(i), QSize(32, 32)).isNull(),
                     qPrintable(IconResource(i)));
        }
    }
};

QTEST_MAIN(IconAnimationTest)
#include "IconAnimationTest.moc"
