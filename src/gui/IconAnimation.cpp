/*
 * Computes which of icons 1 to 5 is due at a moment of the round, and drives the swing with a
 * single-shot timer that each Tick re-arms with the time left until the icon changes. Start takes
 * the clock's steady time as the round's start. Tick measures from that start, emits IconChanged
 * only when the icon differs from the last one, and stops re-arming once Stop clears running_.
 */
#include "gui/IconAnimation.h"

#include "gui/Artwork.h"

namespace zuzu::gui {

TIconFrame IconFrameAt(std::int64_t msIntoRound) {
    std::int64_t t = msIntoRound % kIconRoundMs;
    // A moment before the start (a negative difference) wraps into the round: -70 % 3700 is -70,
    // which becomes 3630, in the pause.
    if (t < 0) {
        t += kIconRoundMs;
    }
    const std::int64_t frame = t / kIconFrameMs;
    if (frame < 10) {
        // 1 2 3 4 5 | 5 4 3 2 1: the bird swings out and back.
        const int icon = static_cast<int>(frame < 5 ? frame + 1 : 10 - frame);
        std::int64_t next = (frame + 1) * kIconFrameMs - t;
        // Frames 4 and 5 show the same icon; icon 1 stays from frame 9
        // through the pause into the next round's first frame.
        if (frame == 4) {
            // Example: at t = 300 (frame 4, icon 5), next is 350 - 300 = 50, plus 70 gives 120, so
            // the next change comes at 420, when frame 6 shows icon 4.
            next += kIconFrameMs;
        } else if (frame == 9) {
            next += kIconPauseMs + kIconFrameMs;
        }
        return {icon, next};
    }
    // In the pause, icon 1 holds until the round ends and through frame 0 of the next round, which
    // also shows icon 1.
    return {1, kIconRoundMs - t + kIconFrameMs};
}

QString IconResource(int index) {
    return QStringLiteral(":/zuzu/ICON%1.svg").arg(index);
}

TIconAnimation::TIconAnimation(const platform::IClock& clock, QObject* parent)
    : QObject(parent), clock_(clock) {
    for (int i = 0; i < 6; ++i) {
        icons_[static_cast<std::size_t>(i)] = SvgIcon(IconResource(i));
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TIconAnimation::Tick);
}

void TIconAnimation::Start() {
    start_ = clock_.SteadyMs();
    running_ = true;
    // A current_ of -1 matches no icon, so the first Tick always emits.
    current_ = -1;
    Tick();
}

void TIconAnimation::Stop() {
    running_ = false;
    timer_.stop();
}

void TIconAnimation::Tick() {
    if (!running_) {
        return;
    }
    const TIconFrame frame = IconFrameAt(clock_.SteadyMs() - start_);
    if (frame.Icon != current_) {
        current_ = frame.Icon;
        emit IconChanged(icons_[static_cast<std::size_t>(current_)]);
    }
    timer_.start(static_cast<int>(frame.MsUntilNext));
}

} // namespace zuzu::gui
