#pragma once
// The figure on the desktop: a frameless, always-on-top tool window that
// never takes the keyboard focus. It plays actions with the frame timing of
// the character file and falls back to the idle animation; its one timer runs
// only while a frame is due to change.

#include "character/Animator.h"
#include "character/Character.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>

namespace zuzu::character {

class CharacterWindow : public QWidget {
    Q_OBJECT
public:
    CharacterWindow();
    ~CharacterWindow() override;

    // Replaces the figure where it stands (the feet stay put) and starts its
    // idle animation. The first character places the window at the bottom
    // right of the primary screen.
    void SetCharacter(std::unique_ptr<Character> character);
    Character* CurrentCharacter() const { return character_.get(); }

    // Starts the named action; an unknown name plays the idle animation.
    bool PlayAction(std::string_view name);
    // Called on each frame timeout; public so tests step frames without waiting.
    void AdvanceFrame();
    const Animator* CurrentAnimator() const { return animator_.get(); }
    bool TimerActive() const { return timer_.isActive(); }

    // The point the speech bubble's tail aims at, in screen coordinates.
    QPoint BubbleAnchor() const;

    // Moves the window back onto a screen when it stands on none, e.g. after
    // a monitor was unplugged.
    void BringOnScreen();

    // Called on a right click with the action code the program understands.
    std::function<void(int)> onActionRequest;

signals:
    void Moved();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    void ShowFrame();
    void WatchScreens();

    std::unique_ptr<Character> character_;
    std::unique_ptr<Animator> animator_;
    QTimer timer_;
    QPoint dragOffset_;
    bool dragging_ = false;
    bool placed_ = false;
    bool masked_ = false;
};

} // namespace zuzu::character
