#pragma once
// The application icon's swing: icons 1 to 5 and back, 70 ms each, then a
// pause, one round every 3700 ms. Runs on the UI thread from a single-shot
// timer that sleeps until the next change, so the pet at rest costs no CPU.
// The moment comes from the injected clock, so tests step it by hand.

#include "platform/Clock.h"

#include <QIcon>
#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>

namespace zuzu::gui {

inline constexpr std::int64_t kIconFrameMs = 70;
inline constexpr std::int64_t kIconPauseMs = 3000;
inline constexpr std::int64_t kIconRoundMs = 10 * kIconFrameMs + kIconPauseMs; // 3700

struct TIconFrame {
    int Icon;                 // 1 to 5; icon 0 is loaded but never shown
    std::int64_t MsUntilNext; // until the icon changes
};

// The icon shown at a moment of the round and the time to its next change.
TIconFrame IconFrameAt(std::int64_t msIntoRound);

// The resource names "ICON0" to "ICON5" as files of the resource tree.
QString IconResource(int index);

class TIconAnimation final : public QObject {
    Q_OBJECT
public:
    explicit TIconAnimation(const platform::IClock& clock, QObject* parent = nullptr);

    void Start();
    // Stops at once; no change follows.
    void Stop();
    bool Running() const { return running_; }
    // Shows the icon due now and schedules the next change.
    void Tick();
    int CurrentIcon() const { return current_; }
    // Milliseconds from the last tick to the next change.
    int NextChangeInMs() const { return timer_.interval(); }
    const QIcon& Icon(int index) const { return icons_.at(static_cast<std::size_t>(index)); }

signals:
    void IconChanged(const QIcon& icon);

private:
    const platform::IClock& clock_;
    std::array<QIcon, 6> icons_;
    QTimer timer_;
    std::int64_t start_ = 0;
    int current_ = -1;
    bool running_ = false;
};

} // namespace zuzu::gui
