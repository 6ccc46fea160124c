#include "character/Agent.h"

#include "character/CharacterWindow.h"
#include "character/SpeechBubble.h"
#include "character/Voice.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace zuzu::character {
namespace {

std::atomic<void (*)(int)> g_actionCallback{nullptr};

// Set by tests (and by anyone who wants the speech as a file): the voice
// writes its samples, 16-bit mono at espeak's rate, to this file instead of
// the sound card.
constexpr char kCaptureVariable[] = "ZUZU_AGT_SPEECH_CAPTURE";

class FileSink final : public IAudioSink {
public:
    explicit FileSink(const char* path) : file_(std::fopen(path, "ab")) {}
    ~FileSink() override {
        if (file_)
            std::fclose(file_);
    }
    void Begin(int) override {}
    void Write(const std::int16_t* samples, std::size_t count) override {
        if (file_) {
            std::fwrite(samples, sizeof *samples, count, file_);
            std::fflush(file_);
        }
    }
    void End(bool) override {}

private:
    std::FILE* file_;
};

qreal ScreenRatio() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->devicePixelRatio() : 1.0;
}

} // namespace

Agent::Agent(QObject* parent) : QObject(parent) {}

Agent::~Agent() {
    voice_.reset();
    // Deleted here, at once, rather than later: after FreeAGT the library's
    // windows must be gone before the program goes on.
    delete bubble_.data();
    delete window_.data();
}

void Agent::SetActionCallback(void (*callback)(int)) {
    g_actionCallback = callback;
}

void Agent::Load(const QString& path) {
    CharacterWindow* window = window_.data();
    if (!window) {
        window = new CharacterWindow;
        window->onActionRequest = [](int code) {
            if (auto* cb = g_actionCallback.load())
                cb(code);
        };
        connect(window, &CharacterWindow::Moved, this, [this] {
            if (bubble_ && window_)
                bubble_->Follow(window_->BubbleAnchor());
        });
        window_ = window;
    }
    window->SetCharacter(Character::Load(path, ScreenRatio()));
    if (bubble_)
        bubble_->Follow(window_->BubbleAnchor());
}

void Agent::Speak(const QString& text) {
    // An empty reply would open an empty bubble and a silent speaking pose.
    CharacterWindow* window = window_.data();
    if (!window || text.trimmed().isEmpty())
        return;
    if (!bubble_)
        bubble_ = new SpeechBubble;
    bubble_->Say(text, window->BubbleAnchor());
    const Animator* animator = window->CurrentAnimator();
    if (animator && animator->Idle())
        window->PlayAction("speak");
    EnsureVoice();
    voice_->Say(text.toStdString());
}

void Agent::Action(std::string_view name) {
    if (window_)
        window_->PlayAction(name);
}

void Agent::EnsureVoice() {
    if (voice_)
        return;
    const char* capture = std::getenv(kCaptureVariable);
    voice_ = std::make_unique<Voice>(capture && *capture ? std::make_unique<FileSink>(capture)
                                                         : MakeSoundCardSink());
}

} // namespace zuzu::character
