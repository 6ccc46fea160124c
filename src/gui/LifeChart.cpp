/*
 * Paints two widgets: TLifeChart, a bar chart drawn as if in three dimensions, with a
 * right-aligned title, a back wall and a floor set off by a depth, and a value mark over each bar;
 * and TNeedBar, a rounded bar filled to a share of its range, with a percentage caption. Every
 * setter stores its value within bounds and calls update(), so the next paintEvent draws from the
 * stored state. PlotRect and BarRect share their layout with paintEvent through Depth(). Bar
 * heights scale to the larger of scaleMax_ and the tallest value, so no bar rises out of the plot.
 */
#include "gui/LifeChart.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace zuzu::gui {
namespace {

constexpr int kSideMargin = 8;
constexpr int kTitleLines = 2;
// Bars take this share of their slot, as chart bars usually do.
constexpr double kBarShare = 0.62;
// Positions far beyond any need index are held here, so the percentage
// arithmetic below can never overflow.
constexpr std::int64_t kPositionBound = 1'000'000'000'000'000;

QFont SmallFont(const QFont& base, int pixels, bool bold = false) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

TLifeChart::TLifeChart(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rect with the background first, so Qt need not clear the widget
    // beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLifeChart::SetTitle(const QString& title) {
    title_ = title;
    update();
}

void TLifeChart::SetBackground(const QColor& colour) {
    background_ = colour;
    update();
}

void TLifeChart::SetScaleMax(std::int64_t scaleMax) {
    // At least 1, so the scale BarRect divides by is never zero.
    scaleMax_ = std::max<std::int64_t>(1, scaleMax);
    update();
}

void TLifeChart::SetDepthPercent(int percent) {
    depthPercent_ = std::clamp(percent, 0, 100);
    update();
}

void TLifeChart::SetBottomMargin(int pixels) {
    bottomMargin_ = std::max(0, pixels);
    update();
}

void TLifeChart::Clear() {
    bars_.clear();
    update();
}

void TLifeChart::Add(const Bar& bar) {
    bars_.push_back(bar);
    update();
}

qreal TLifeChart::Depth() const {
    // The back plane is set off up and to the right; on so small a chart the
    // full share would swallow the bars, so it is drawn at a slant.
    const qreal plotWidth = width() - 2 * kSideMargin;
    // Example: width 200 gives a plot width of 184; at 30 percent, 184 * 0.3 * 0.6 = 33.12 pixels
    // of depth.
    return plotWidth * depthPercent_ / 100.0 * 0.6;
}

QRectF TLifeChart::PlotRect() const {
    const QFontMetrics title(SmallFont(font(), 11, true));
    const qreal d = Depth();
    // The marks of the tallest bars may stand in the empty first title line.
    const qreal top = 2 + kTitleLines * title.height() + d;
    const qreal bottom = height() - bottomMargin_ - 2;
    const qreal left = kSideMargin;
    const qreal right = width() - kSideMargin - d;
    // Taking the larger of top and bottom keeps the rect from turning inside out on a widget too
    // short for it; the plot height is then zero.
    return QRectF(QPointF(left, top), QPointF(right, std::max(top, bottom)));
}

QRectF TLifeChart::BarRect(int index) const {
    if (index < 0 || index >= static_cast<int>(bars_.size())) {
        return {};
    }
    const QRectF plot = PlotRect();
    // Values above scaleMax_ raise the scale for every bar.
    std::int64_t scale = scaleMax_;
    for (const Bar& b : bars_) {
        scale = std::max(scale, b.value);
    }
    // Example: a plot 150 wide with three bars gives slots of 50, bars 31 wide and a 9.5 inset in
    // each slot.
    const qreal slot = plot.width() / static_cast<qreal>(bars_.size());
    const qreal barWidth = slot * kBarShare;
    const qreal x = plot.left() + slot * index + (slot - barWidth) / 2;
    // Negative values draw no bar, but their mark still shows the negative number.
    const std::int64_t value =
        std::max<std::int64_t>(0, bars_[static_cast<std::size_t>(index)].value);
    // Example: a plot 100 high, value 40 and scale 80 give a bar 50 high, standing on the plot's
    // bottom.
    const qreal h = plot.height() * static_cast<double>(value) / static_cast<double>(scale);
    return QRectF(x, plot.bottom() - h, barWidth, h);
}

void TLifeChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), background_);

    // Title: the first line is left empty, the second carries the text.
    const QFont titleFont = SmallFont(font(), 11, true);
    const QFontMetrics tm(titleFont);
    p.setFont(titleFont);
    p.setPen(QColor(40, 40, 120));
    p.drawText(QRectF(0, 2 + tm.height(), width() - kSideMargin, tm.height()),
               Qt::AlignRight | Qt::AlignVCenter, title_);

    const QRectF plot = PlotRect();
    const qreal d = Depth();
    // The back plane sits d to the right and d up (Qt's y grows downward).
    const QPointF back(d, -d);

    // Back wall and floor, so the bars read as standing in a box.
    p.setPen(QPen(QColor(160, 154, 146), 1));
    p.setBrush(background_.lighter(106));
    p.drawRect(plot.translated(back));
    QPolygonF floor;
    floor << plot.bottomLeft() << plot.bottomRight() << plot.bottomRight() + back
          << plot.bottomLeft() + back;
    p.setBrush(background_.darker(108));
    p.drawPolygon(floor);

    const QFont markFont = SmallFont(font(), 10);
    const QFontMetrics mm(markFont);
    p.setFont(markFont);
    for (int i = 0; i < static_cast<int>(bars_.size()); ++i) {
        const Bar& bar = bars_[static_cast<std::size_t>(i)];
        const QRectF front = BarRect(i);
        const QColor c = bar.colour;
        const QPen edge(c.darker(150), 1);
        p.setPen(edge);
        // Bars of zero height get no faces, only their value mark.
        if (front.height() > 0) {
            QPolygonF side;
            side << front.topRight() << front.topRight() + back << front.bottomRight() + back
                 << front.bottomRight();
            p.setBrush(c.darker(125));
            p.drawPolygon(side);
            QPolygonF top;
            top << front.topLeft() << front.topLeft() + back << front.topRight() + back
                << front.topRight();
            p.setBrush(c.lighter(118));
            p.drawPolygon(top);
            QLinearGradient g(front.topLeft(), front.topRight());
            g.setColorAt(0, c.lighter(110));
            g.setColorAt(1, c);
            p.setBrush(g);
            p.drawRect(front);
        }

        // The value mark: a small label above the bar's top face.
        const QString text = QString::number(bar.value);
        const qreal w = mm.horizontalAdvance(text) + 6;
        const qreal h = mm.height() + 1;
        // The top face spans from the front edge to the front edge plus back, so its middle is d/2
        // right of the front's centre.
        const qreal cx = front.center().x() + d / 2;
        qreal y = front.top() - d - h - 2;
        // The mark may rise into the empty first title line, but never higher than its middle.
        y = std::max<qreal>(y, 2 + tm.height() / 2.0);
        const QRectF mark(cx - w / 2, y, w, h);
        p.setPen(QPen(QColor(120, 120, 120), 1));
        // A leader line runs from the mark down to the middle of the bar's top face.
        p.drawLine(QPointF(cx, mark.bottom()), QPointF(cx, front.top() - d / 2));
        p.setBrush(QColor(255, 255, 225));
        p.drawRoundedRect(mark, 2, 2);
        p.setPen(QColor(30, 30, 30));
        p.drawText(mark, Qt::AlignCenter, text);
    }
}

TNeedBar::TNeedBar(std::int64_t minimum, std::int64_t maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(std::max(maximum, minimum + 1)),
      position_(minimum) {}

void TNeedBar::SetPosition(std::int64_t position) {
    position_ = std::clamp(position, -kPositionBound, kPositionBound);
    update();
}

std::int64_t TNeedBar::Percent() const {
    // Integer division truncates, and the result is not clamped: minimum 0, maximum 200 and
    // position 150 give 75, while a position of 300 gives 150.
    return (position_ - minimum_) * 100 / (maximum_ - minimum_);
}

QString TNeedBar::Caption() const {
    return QString::number(Percent()) + QLatin1Char('%');
}

double TNeedBar::Fill() const {
    const double share =
        static_cast<double>(position_ - minimum_) / static_cast<double>(maximum_ - minimum_);
    // Clamped for drawing only, so a caption above 100 percent still shows a full bar.
    return std::clamp(share, 0.0, 1.0);
}

void TNeedBar::SetColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void TNeedBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the frame edge stays sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(150, 160, 176), 1));
    p.setBrush(QColor(246, 248, 252));
    p.drawRoundedRect(frame, 3, 3);

    const double fill = Fill();
    if (fill > 0) {
        // The fill sits one pixel inside the frame, and its width is the inner width times the
        // share.
        QRectF filled = frame.adjusted(1, 1, -1, -1);
        filled.setWidth(filled.width() * fill);
        QLinearGradient g(filled.topLeft(), filled.bottomLeft());
        g.setColorAt(0, colour_.lighter(135));
        g.setColorAt(1, colour_);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(filled, 2, 2);
    }

    p.setFont(SmallFont(font(), 10, true));
    p.setPen(QColor(28, 36, 60));
    p.drawText(rect(), Qt::AlignCenter, Caption());
}

} // namespace zuzu::gui
