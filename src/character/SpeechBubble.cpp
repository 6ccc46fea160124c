/*
 * Lays out and draws the character's speech bubble as a frameless window of its own. Say wraps the
 * text into at most ten lines no wider than 240 px and measures them. It then calls Layout, which
 * places the window so the tail's tip sits beside the anchor and builds the outline that
 * paintEvent fills. Follow repeats the layout while the bubble is visible. A single-shot timer
 * hides the bubble after DisplayMs, and a click hides it at once. Without a compositor, the window
 * is masked to the outline.
 */
#include "character/SpeechBubble.h"

#include "character/Compositing.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>

namespace zuzu::character {
namespace {

// Wrap width in pixels; textSize_ can end up narrower when every line is shorter.
constexpr int kMaxTextWidth = 240;
constexpr int kMaxLines = 10;
constexpr int kPadding = 12;
constexpr int kRadius = 14;
constexpr int kTail = 16; // from the body to the tip
constexpr int kGap = 4;   // from the tip to the anchor

QFont BubbleFont() {
    QFont f;
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("Noto Sans SC"), QStringLiteral("Droid Sans Fallback"),
                   QStringLiteral("Sans Serif")});
    f.setPixelSize(15);
    return f;
}

// Breaks the text into lines of at most the bubble's width: between words
// where there are words, between any two characters in Chinese.
QStringList WrapLines(const QString& text, const QFont& font, int width) {
    QStringList out;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        QTextLayout layout(para, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out << para.mid(line.textStart(), line.textLength()).trimmed();
            // The loop collects one line more than kMaxLines, so the trimming below can tell that
            // text was lost.
            if (out.size() > kMaxLines)
                break;
        }
        layout.endLayout();
        // Adds an empty entry for each empty paragraph, so blank lines in the text stay visible.
        if (para.isEmpty())
            out << QString();
        if (out.size() > kMaxLines)
            break;
    }
    if (out.size() > kMaxLines) {
        out = out.mid(0, kMaxLines);
        // The ellipsis is appended even when the last kept line fits, so a cut text always ends
        // with it; elidedText then shortens from the right to the width. With twelve lines of
        // text, the loop stops at eleven, ten are kept and the tenth gets the ellipsis.
        out.last() =
            QFontMetrics(font).elidedText(out.last() + QStringLiteral("……"), Qt::ElideRight, width);
    }
    return out;
}

} // namespace

// Placed by us alone, as a tooltip is: a window manager may keep the size a
// managed bubble had when it was last shown, cutting a longer line short.
SpeechBubble::SpeechBubble()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                           Qt::X11BypassWindowManagerHint) {
    setObjectName(QStringLiteral("zuzuSpeechBubble"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(BubbleFont());
    hideTimer_.setSingleShot(true);
    // Say restarts this timer each time, so only the newest text's time counts.
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

int SpeechBubble::DisplayMs(const QString& text) {
    // Example: 2 UTF-16 units give 2820, raised to 3000 ms; 50 give 10500 ms; 200 give 34500,
    // capped at 20000 ms.
    return std::clamp(2500 + 160 * static_cast<int>(text.size()), 3000, 20000);
}

void SpeechBubble::Say(const QString& text, QPoint anchor) {
    text_ = text;
    lines_ = WrapLines(text, font(), kMaxTextWidth);
    const QFontMetrics fm(font());
    int w = 0;
    for (const QString& l : lines_)
        w = std::max(w, fm.horizontalAdvance(l));
    // The 24 px floor makes the body at least 48 px wide. That leaves the tail base a range of 14
    // to 18 in Layout's clamp (left plus the radius, right minus the radius minus 16).
    textSize_ = QSize(std::max(w, 24), fm.lineSpacing() * static_cast<int>(lines_.size()));
    Layout(anchor);
    if (!isVisible()) {
        // Called before show, as the window manager only reads the opacity hint when the window
        // appears.
        KeepFullyOpaque(this);
        show();
    }
    update();
    hideTimer_.start(DisplayMs(text));
}

void SpeechBubble::Follow(QPoint anchor) {
    if (isVisible())
        Layout(anchor);
}

void SpeechBubble::Layout(QPoint anchor) {
    const QSize body(textSize_.width() + 2 * kPadding, textSize_.height() + 2 * kPadding);
    // Uses the screen under the anchor, then the primary screen, then a fixed 1024×768 area if
    // there is no screen at all.
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

    // Above and to the left of the beak, the figure usually standing at the
    // bottom right; below or to the right where the screen ends.
    QRect b(QPoint(anchor.x() + 36 - body.width(), anchor.y() - kGap - kTail - body.height()),
            body);
    // Example: with the anchor at y 60 and a body 48 high, the top would be 60−4−16−48 = −8, above
    // the screen, so the body moves down to start at 80.
    const bool below = b.top() < area.top();
    if (below)
        b.moveTop(anchor.y() + kGap + kTail);
    // The body normally ends 35 px right of the anchor. When it runs off the left edge, it starts
    // at the screen's edge or 24 px left of the anchor, whichever is further left.
    if (b.left() < area.left())
        b.moveLeft(std::min(area.left(), anchor.x() - 24));
    if (b.right() > area.right())
        b.moveRight(area.right());

    // The tip stays kGap away from the anchor on the side that faces the body.
    const int tipY = below ? anchor.y() + kGap : anchor.y() - kGap;
    // The window covers the body plus a 3×3 square around the tip, so the tail is inside it.
    const QRect frame = b.united(QRect(anchor.x() - 1, tipY - 1, 3, 3));
    setGeometry(frame);

    const QRectF local(b.translated(-frame.topLeft()));
    const QPointF tip(anchor.x() - frame.left(), tipY - frame.top());
    // The 16 px tail base starts 10 px left of the tip. It is clamped to the straight part of the
    // edge so it never lands on a rounded corner.
    const qreal baseX =
        std::clamp(tip.x() - 10.0, local.left() + kRadius, local.right() - kRadius - 16);
    // The base sits 1 px inside the body edge, so the two shapes overlap and unite without a seam.
    const qreal baseY = below ? local.top() + 1 : local.bottom() - 1;
    QPainterPath path;
    // Inset by 1 so the 2 px pen stays inside the window.
    path.addRoundedRect(local.adjusted(1, 1, -1, -1), kRadius, kRadius);
    QPainterPath tail;
    tail.moveTo(baseX, baseY);
    tail.quadTo(baseX + 4, (baseY + tip.y()) / 2, tip.x(), tip.y());
    tail.quadTo(baseX + 10, (baseY + tip.y()) / 2 + (below ? 2 : -2), baseX + 16, baseY);
    tail.closeSubpath();
    // simplified() merges body and tail into one outline, so no stroke is drawn across the tail's
    // root.
    shape_ = path.united(tail).simplified();
    textRect_ = QRect(local.toRect().topLeft() + QPoint(kPadding, kPadding), textSize_);

    if (DesktopComposites()) {
        // Clears the mask only if one is set.
        if (!mask().isEmpty())
            clearMask();
    } else
        setMask(QRegion(shape_.toFillPolygon().toPolygon()));
}

void SpeechBubble::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode clears every pixel, including the translucent ones around the shape, before
    // drawing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(214, 170, 110), 2));
    p.setBrush(QColor(255, 252, 244));
    p.drawPath(shape_);
    p.setPen(QColor(72, 52, 40));
    const QFontMetrics fm(font());
    // First baseline: the ascent plus half the leading beyond the font height.
    int y = textRect_.top() + fm.ascent() + (fm.lineSpacing() - fm.height()) / 2;
    for (const QString& line : lines_) {
        p.drawText(textRect_.left(), y, line);
        y += fm.lineSpacing();
    }
}

void SpeechBubble::mousePressEvent(QMouseEvent*) {
    // Stops the timer so a later timeout cannot act on a bubble that is already hidden.
    hideTimer_.stop();
    hide();
}

} // namespace zuzu::character
