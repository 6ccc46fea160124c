/*
 * Checks how a character file becomes a desktop figure. Character::Load turns a file into frames,
 * or into a one-frame placeholder when it cannot be used. CharacterWindow::SetCharacter shows that
 * character in a frameless, always-on-top window that never takes focus, and SpeechBubble places
 * text beside the point the window reports as its bubble anchor. The tests drive the window
 * directly through PlayAction, AdvanceFrame, BringOnScreen and QTest mouse events instead of
 * waiting on its timer. Placement checks read the primary screen's available geometry, so a screen
 * must be present.
 */
#include "character/CharacterWindow.h"

#include "character/Character.h"
#include "character/SpeechBubble.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace zuzu::character {
namespace {

namespace fs = std::filesystem;

// Joins the build-time data folder and the name with a slash, so an empty name yields the folder
// itself plus a trailing slash: a path that exists but is a directory, not a file.
QString Fixture(const char* name) {
    return QString::fromStdString(std::string(ZUZU_TEST_DATA_DIR) + "/" + name);
}

class CharacterWindowTest : public ::testing::Test {};

// Every unusable path must still give a drawable character: an absent file, a directory, and each
// file in broken/parse and broken/decode. Each must have the placeholder flag, a non-empty error
// and exactly one non-null frame. The ASSERT on the frame count ends the test before Frame(0)
// could be read out of range.
TEST_F(CharacterWindowTest, BrokenFilesShowThePlaceholder) {
    std::vector<QString> paths = {Fixture("missing.agt"), Fixture("")};
    for (const char* folder : {"broken/parse", "broken/decode"})
        for (const auto& e : fs::directory_iterator(fs::path(ZUZU_TEST_DATA_DIR) / folder))
            paths.push_back(QString::fromStdString(e.path().string()));
    for (const QString& path : paths) {
        auto c = Character::Load(path, 1.0);
        EXPECT_TRUE(c->IsPlaceholder()) << path.toStdString();
        EXPECT_FALSE(c->Error().isEmpty()) << path.toStdString();
        ASSERT_EQ(c->FrameCount(), 1);
        EXPECT_FALSE(c->Frame(0).isNull());
    }
}

// Frames are rendered at logical size times the device pixel ratio. At ratio 2.0 the 4x4 logical
// frame is 8x8 pixels tagged with ratio 2.0, so Qt still paints it at 4x4.
TEST_F(CharacterWindowTest, GoodFileLoadsAtTheScreensRatio) {
    for (qreal dpr : {1.0, 2.0}) {
        auto c = Character::Load(Fixture("good.agt"), dpr);
        ASSERT_FALSE(c->IsPlaceholder()) << c->Error().toStdString();
        EXPECT_EQ(c->FrameCount(), 2);
        EXPECT_EQ(c->LogicalSize(), QSize(4, 4));
        EXPECT_EQ(c->Frame(1).size(), QSize(4, 4) * dpr);
        EXPECT_EQ(c->Frame(1).devicePixelRatio(), dpr);
        EXPECT_FALSE(c->Shape(0).isEmpty()); // opaque frames
    }
}

// SetCharacter alone must show the window. Its starting spot must lie inside the available area
// with its centre right of and below the area's centre, that is, in the lower-right quarter.
TEST_F(CharacterWindowTest, StandsOnTopWithoutTakingFocus) {
    CharacterWindow w;
    w.SetCharacter(Character::Load(Fixture("good.agt"), 1.0));
    const Qt::WindowFlags flags = w.windowFlags();
    for (Qt::WindowType f : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                             Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(f)) << f;
    EXPECT_TRUE(w.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(w.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(w.isVisible());

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(w.geometry()));
    EXPECT_GT(w.geometry().center().x(), area.center().x());
    EXPECT_GT(w.geometry().center().y(), area.center().y());
}

// Action names match without regard to case: Wave plays and is reported as wave. The fixture's
// wave runs two rounds of two frames, so four AdvanceFrame calls finish it and the window falls
// back to idle. An unknown name returns false and leaves idle running.
TEST_F(CharacterWindowTest, ActionPlaysThenIdleResumes) {
    CharacterWindow w;
    w.SetCharacter(Character::Load(Fixture("good.agt"), 1.0));
    EXPECT_EQ(w.property("zuzuAction").toString(), "idle");
    EXPECT_TRUE(w.TimerActive()); // the idle animation blinks

    EXPECT_TRUE(w.PlayAction("Wave"));
    EXPECT_EQ(w.property("zuzuAction").toString(), "wave");
    for (int step = 0; step < 4; ++step) // two rounds of two steps
        w.AdvanceFrame();
    EXPECT_EQ(w.property("zuzuAction").toString(), "idle");

    EXPECT_FALSE(w.PlayAction("no such action"));
    EXPECT_EQ(w.property("zuzuAction").toString(), "idle");
}

// A placeholder has a single frame, so even a requested action must not start the timer.
TEST_F(CharacterWindowTest, PlaceholderStandsStillWithoutATimer) {
    CharacterWindow w;
    w.SetCharacter(Character::Placeholder(1.0));
    w.PlayAction("greet");
    EXPECT_FALSE(w.TimerActive());
}

// Swapping characters keeps the figure's feet in place: the bottom edge stays, and the horizontal
// centre may drift by one pixel from halving an odd width change. Going from 4x4 to 120x120 grows
// each side by 116, so the window moves 58 left and 116 up.
TEST_F(CharacterWindowTest, AnotherCharacterStandsOnTheSameSpot) {
    CharacterWindow w;
    w.SetCharacter(Character::Load(Fixture("good.agt"), 1.0));
    w.move(300, 200);
    const QRect before = w.geometry();
    w.SetCharacter(Character::Placeholder(1.0)); // 120 x 120, larger
    EXPECT_EQ(w.geometry().bottom(), before.bottom());
    EXPECT_LE(std::abs(w.geometry().center().x() - before.center().x()), 1);
    EXPECT_EQ(w.size(), QSize(120, 120));
}

// BringOnScreen leaves a window already on a screen exactly where it is. It moves one lying
// outside every screen fully into the primary screen's available area.
TEST_F(CharacterWindowTest, ComesBackWhenOffEveryScreen) {
    CharacterWindow w;
    w.SetCharacter(Character::Placeholder(1.0));
    w.move(200, 200);
    w.BringOnScreen();
    EXPECT_EQ(w.pos(), QPoint(200, 200)); // on a screen: stays

    w.move(-5000, 9000);
    w.BringOnScreen();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(w.geometry()));
}

// A right click inside the figure must call onActionRequest exactly once, passing 41.
TEST_F(CharacterWindowTest, RightClickAsksForTheActionMenu) {
    CharacterWindow w;
    w.SetCharacter(Character::Placeholder(1.0));
    std::vector<int> codes;
    w.onActionRequest = [&](int code) { codes.push_back(code); };
    QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(60, 60));
    EXPECT_EQ(codes, std::vector<int>{41});
}

// A drag moves the window by the pointer's travel: pressing at (10,10) and releasing at (40,30)
// shifts it by (30,20), from (400,300) to (430,320). Moved fires on the move, and the connected
// lambda makes the bubble follow the new anchor by the same offset.
TEST_F(CharacterWindowTest, DraggingMovesTheFigureAndTheBubbleFollows) {
    CharacterWindow w;
    w.SetCharacter(Character::Placeholder(1.0));
    w.move(400, 300);
    SpeechBubble bubble;
    QObject::connect(&w, &CharacterWindow::Moved, [&] { bubble.Follow(w.BubbleAnchor()); });
    bubble.Say(QStringLiteral("你好"), w.BubbleAnchor());
    const QPoint bubbleBefore = bubble.pos();

    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&w, QPoint(40, 30));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_EQ(w.pos(), QPoint(430, 320));
    EXPECT_EQ(bubble.pos(), bubbleBefore + QPoint(30, 20));
}

// Say shows the bubble without activating it, with its bottom above the anchor, and a left click
// hides it. With the anchor five pixels below the top there is no room above, so the bubble must
// reach below the anchor yet stay inside the available area.
TEST_F(CharacterWindowTest, BubbleShowsTextBesideTheAnchorAndClosesOnClick) {
    SpeechBubble bubble;
    const QPoint anchor(900, 600);
    bubble.Say(QStringLiteral("你好，我是乐乐雀！"), anchor);
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.Text(), QStringLiteral("你好，我是乐乐雀！"));
    EXPECT_LT(bubble.geometry().bottom(), anchor.y()); // above the beak
    EXPECT_TRUE(bubble.testAttribute(Qt::WA_ShowWithoutActivating));
    QTest::mouseClick(&bubble, Qt::LeftButton);
    EXPECT_FALSE(bubble.isVisible());

    // Near the top of the screen the bubble hangs below instead.
    bubble.Say(QStringLiteral("hi"), QPoint(500, 5));
    EXPECT_GT(bubble.geometry().bottom(), 5);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(bubble.geometry().top(), area.top());
}

// DisplayMs grows with text length but is clamped: at least 3000 ms even for empty text, and at
// most 20000 ms for 5000 characters. Layout is bounded too, so 3000 characters still fit a bubble
// under 400 by 400.
TEST_F(CharacterWindowTest, LongerTextStaysLongerWithinBounds) {
    EXPECT_LT(SpeechBubble::DisplayMs("hi"), SpeechBubble::DisplayMs(QString(40, QChar(0x4F60))));
    EXPECT_LE(SpeechBubble::DisplayMs(QString(5000, 'a')), 20000);
    EXPECT_GE(SpeechBubble::DisplayMs(""), 3000);

    // A very long text keeps the bubble within the screen.
    SpeechBubble bubble;
    bubble.Say(QString(3000, QChar(0x4F60)), QPoint(900, 700));
    EXPECT_LT(bubble.height(), 400);
    EXPECT_LT(bubble.width(), 400);
}

} // namespace
} // namespace zuzu::character

// The widgets need an application for the whole run, and it must end before
// the program's static objects do.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // RUN_ALL_TESTS returns nonzero when any test failed, and that becomes the process exit
    // status.
    return RUN_ALL_TESTS();
}
