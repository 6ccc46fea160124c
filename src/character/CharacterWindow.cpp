/*
 * Shows a Character in a frameless, always-on-top tool window and drives its Animator with one
 * single-shot timer. SetCharacter swaps in a figure and a new animator, keeps the feet in place,
 * and turns on masking when the desktop does not composite. ShowFrame sets the mask, repaints, and
 * restarts or stops the timer from DelayMs; the timeout calls AdvanceFrame, which ends in
 * ShowFrame again. Screen changes queue BringOnScreen, and mouse presses either drag the window or
 * report a right click through onActionRequest.
 */
#include "character/CharacterWindow.h"

#include "character/Compositing.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace zuzu::character {
namespace {

// The action message code that pops up the program's action menu.
constexpr int kActionMenuCode = 41;
constexpr int kScreenMargin = 16;

QRect AvailableOf(const QScreen* screen) {
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

CharacterWindow::CharacterWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("zuzuCharacter"));
    setWindowTitle(QStringLiteral("Zuzu"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::OpenHandCursor);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CharacterWindow::AdvanceFrame);
    WatchScreens();
}

CharacterWindow::~CharacterWindow() = default;

void CharacterWindow::WatchScreens() {
    // The check runs later from the event loop rather than inside the screen signal.
    auto recheck = [this] { QTimer::singleShot(0, this, &CharacterWindow::BringOnScreen); };
    auto watch = [this, recheck](QScreen* s) {
        connect(s, &QScreen::availableGeometryChanged, this, recheck);
    };
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    // A screen added later gets the same watch before the position is checked.
    connect(qApp, &QGuiApplication::screenAdded, this, [watch, recheck](QScreen* s) {
        watch(s);
        recheck();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, recheck);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, recheck);
}

void CharacterWindow::SetCharacter(std::unique_ptr<Character> character) {
    const QRect old = geometry();
    timer_.stop();
    // The old animator refers to the old character's file, so it is destroyed before that
    // character is replaced.
    animator_.reset();
    character_ = std::move(character);
    animator_ = std::make_unique<Animator>(character_->File());
    const QSize size = character_->LogicalSize();
    setFixedSize(size);
    if (!placed_) {
        const QRect area = AvailableOf(QGuiApplication::primaryScreen());
        // Example: with an available area of 1920x1040 at the origin and a 120x120 figure, right()
        // is 1919 and bottom() is 1039, so the window goes to (1783, 903).
        move(area.right() - kScreenMargin - size.width(),
             area.bottom() - kScreenMargin - size.height());
        placed_ = true;
    } else {
        // Bottom centre stays where it was: the new figure stands on the same spot.
        move(old.center().x() - size.width() / 2, old.bottom() + 1 - size.height());
    }
    // Masking is decided again for each character, and a mask left from before is removed when the
    // desktop composites.
    masked_ = !DesktopComposites();
    if (!masked_ && !mask().isEmpty())
        clearMask();
    ShowFrame();
    if (!isVisible()) {
        // This runs only before the first show, so the window gets a single opacity guard.
        KeepFullyOpaque(this);
        show();
    }
}

bool CharacterWindow::PlayAction(std::string_view name) {
    if (!animator_)
        return false;
    const bool known = animator_->Play(name);
    ShowFrame();
    return known;
}

void CharacterWindow::AdvanceFrame() {
    if (!animator_)
        return;
    animator_->Advance();
    ShowFrame();
}

void CharacterWindow::ShowFrame() {
    setProperty("zuzuAction", QString::fromStdString(animator_->ActionName()));
    if (masked_)
        setMask(character_->Shape(animator_->Frame()));
    update();
    // A delay of -1 marks a still frame, so the timer stops and a still figure needs no wakeups.
    const int delay = animator_->DelayMs();
    if (delay >= 0)
        timer_.start(delay);
    else
        timer_.stop();
}

QPoint CharacterWindow::BubbleAnchor() const {
    return mapToGlobal(character_ ? character_->Anchor() : QPoint(width() / 2, 0));
}

void CharacterWindow::BringOnScreen() {
    const QRect me = frameGeometry();
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->availableGeometry().intersected(me);
        // Enough of the figure to grab and drag back is on this screen.
        if (common.width() >= me.width() / 2 && common.height() >= me.height() / 2)
            return;
    }
    const QRect area = AvailableOf(QGuiApplication::primaryScreen());
    move(area.right() - kScreenMargin - width(), area.bottom() - kScreenMargin - height());
}

void CharacterWindow::paintEvent(QPaintEvent*) {
    if (!character_)
        return;
    QPainter p(this);
    // Source mode replaces every pixel with transparent, so nothing of the previous frame is left
    // under the new one.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(QPoint(0, 0), character_->LogicalSize()),
                 character_->Frame(animator_->Frame()));
}

void CharacterWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        if (onActionRequest)
            onActionRequest(kActionMenuCode);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // The window manager moves the window where it can (Wayland allows
    // nothing else); otherwise the window follows the mouse itself.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    dragging_ = true;
    // The offset from the window's corner to the press point keeps that point under the mouse
    // while dragging.
    dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
    setCursor(Qt::ClosedHandCursor);
}

void CharacterWindow::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_)
        move(e->globalPosition().toPoint() - dragOffset_);
}

void CharacterWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void CharacterWindow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    emit Moved();
}

} // namespace zuzu::character
