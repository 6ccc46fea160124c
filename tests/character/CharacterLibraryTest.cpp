// The library as the program sees it: opened by path through the loader
// class, driven through the four entry points only.

#include "platform/CharacterLibrary.h"

#include "text/Gbk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace zuzu::platform {
namespace {

namespace fs = std::filesystem;

// One file per process: each test runs as a process of its own, in parallel
// with the others, and each clears the capture when it starts.
const fs::path kCapture =
    fs::temp_directory_path() / ("zuzu-character-speech-" + std::to_string(::getpid()) + ".raw");

std::vector<QWidget*> LibraryWindows() {
    std::vector<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().startsWith(QLatin1String("zuzu")))
            out.push_back(w);
    return out;
}

QWidget* Named(const char* name) {
    for (QWidget* w : LibraryWindows())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

std::unique_ptr<CharacterLibrary> OpenReal() {
    std::string error;
    auto lib = CharacterLibrary::Open(ZUZU_CHARACTER_LIBRARY, error);
    EXPECT_TRUE(lib) << error;
    return lib;
}

std::vector<int> g_codes;
void RecordCode(int code) {
    g_codes.push_back(code);
}

// Runs first, before any application exists: the library must then do nothing.
TEST(CharacterLibrary, WithoutAnApplicationNothingHappens) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    auto lib = OpenReal();
    ASSERT_TRUE(lib);
    lib->LoadAGT(ZUZU_DEFAULT_CHARACTER);
    lib->SpeakAGT("hello");
    lib->ActionAGT("greet");
    lib->FreeAGT();
}

TEST(CharacterLibrary, MissingLibraryOrFunctionIsReported) {
    std::string error;
    EXPECT_FALSE(CharacterLibrary::Open("/nonexistent/liblcharacter.so", error));
    EXPECT_NE(error.find("/nonexistent/liblcharacter.so"), std::string::npos) << error;

    EXPECT_FALSE(CharacterLibrary::Open(ZUZU_PARTIAL_LIBRARY, error));
    EXPECT_NE(error.find("FreeAGT"), std::string::npos) << error;
}

class WithApplication : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::remove(kCapture);
        setenv("ZUZU_AGT_SPEECH_CAPTURE", kCapture.c_str(), 1);
        static int argc = 1;
        static char name[] = "test_character_library";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
        fs::remove(kCapture);
    }
    static QApplication* app_;
};
QApplication* WithApplication::app_ = nullptr;

TEST_F(WithApplication, AllFourCallsDriveTheFigure) {
    auto lib = OpenReal();
    ASSERT_TRUE(lib);
    g_codes.clear();
    EXPECT_TRUE(lib->SetActionCallback(RecordCode));

    // The path arrives in GBK.
    lib->LoadAGT(text::Utf8ToGbk(ZUZU_DEFAULT_CHARACTER));
    QWidget* figure = Named("zuzuCharacter");
    ASSERT_NE(figure, nullptr);
    EXPECT_TRUE(figure->isVisible());
    EXPECT_EQ(figure->size(), QSize(160, 160)); // the default character, not the placeholder
    EXPECT_EQ(figure->property("zuzuAction").toString(), "idle");

    lib->ActionAGT("greet");
    EXPECT_EQ(figure->property("zuzuAction").toString(), "greet");
    lib->ActionAGT("no such action");
    EXPECT_EQ(figure->property("zuzuAction").toString(), "idle");

    // An empty reply has nothing to say: no bubble, no speaking pose.
    lib->SpeakAGT(" \t");
    EXPECT_EQ(Named("zuzuSpeechBubble"), nullptr);
    EXPECT_EQ(figure->property("zuzuAction").toString(), "idle");

    lib->SpeakAGT(text::Utf8ToGbk("你好，我是乐乐雀！"));
    QWidget* bubble = Named("zuzuSpeechBubble");
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(figure->property("zuzuAction").toString(), "speak");

    // The voice works on its own thread; its samples reach the capture file.
    QElapsedTimer waited;
    waited.start();
    while (!(fs::exists(kCapture) && fs::file_size(kCapture) > 22050) && waited.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    ASSERT_TRUE(fs::exists(kCapture));
    EXPECT_GT(fs::file_size(kCapture), 22050u); // more than half a second of 16-bit samples

    // Right click on the figure reaches the program.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(80, 80),
                      figure->mapToGlobal(QPointF(80, 80)), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(figure, &press);
    EXPECT_EQ(g_codes, std::vector<int>{41});

    // Another file replaces the figure in place; a broken one shows the placeholder.
    const QPoint feet(figure->geometry().center().x(), figure->geometry().bottom());
    lib->LoadAGT(std::string(ZUZU_TEST_DATA_DIR) + "/broken/parse/truncated-tables.agt");
    ASSERT_EQ(LibraryWindows().size(), 2u);
    EXPECT_EQ(Named("zuzuCharacter"), figure);
    EXPECT_EQ(figure->size(), QSize(120, 120));
    EXPECT_EQ(figure->geometry().bottom(), feet.y());

    lib->FreeAGT();
    EXPECT_TRUE(LibraryWindows().empty());
}

TEST_F(WithApplication, SpeechAndActionsBeforeLoadingAreIgnored) {
    auto lib = OpenReal();
    ASSERT_TRUE(lib);
    lib->SpeakAGT("hello");
    lib->ActionAGT("greet");
    EXPECT_TRUE(LibraryWindows().empty());
    lib->FreeAGT();
}

TEST_F(WithApplication, CallsFromAnotherThreadAreCarriedToTheUiThread) {
    auto lib = OpenReal();
    ASSERT_TRUE(lib);
    std::thread worker([&] { lib->LoadAGT(ZUZU_DEFAULT_CHARACTER); });
    worker.join();
    EXPECT_TRUE(LibraryWindows().empty()); // not yet: queued
    QCoreApplication::processEvents();
    EXPECT_NE(Named("zuzuCharacter"), nullptr);
    lib->FreeAGT();
    EXPECT_TRUE(LibraryWindows().empty());
}

TEST_F(WithApplication, ApplicationEndingWithoutFreeIsSafe) {
    auto lib = OpenReal();
    ASSERT_TRUE(lib);
    lib->LoadAGT(ZUZU_DEFAULT_CHARACTER);
    lib->SpeakAGT("bye");
    // TearDownTestSuite deletes the application with the figure still up.
}

} // namespace
} // namespace zuzu::platform
