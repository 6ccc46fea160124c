#pragma once
// The status window's two painted gauges: a small bar chart with depth and
// value marks, and a need bar that shows its whole percentage even outside
// its range (a progress bar would clamp it, and a store above 100 gives a
// negative work index that the owner should see as such).

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace zuzu::gui {

// Bars drawn in three dimensions on a plain background; no axes, no legend,
// no interaction. Heights are proportional to the values, on a scale that
// reaches the largest value or scaleMax, whichever is higher.
class TLifeChart final : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QString label;
        std::int64_t value = 0;
        QColor colour;
    };

    explicit TLifeChart(QWidget* parent = nullptr);

    // The first title line stays empty; this one is right-aligned under it.
    void SetTitle(const QString& title);
    void SetBackground(const QColor& colour);
    void SetScaleMax(std::int64_t scaleMax);
    // Depth of the bars as a percentage of the plot's width.
    void SetDepthPercent(int percent);
    // Room kept free under the floor, for pictures laid over the chart.
    void SetBottomMargin(int pixels);

    void Clear();
    void Add(const Bar& bar);
    const std::vector<Bar>& Bars() const { return bars_; }
    const QString& Title() const { return title_; }
    const QColor& Background() const { return background_; }
    int DepthPercent() const { return depthPercent_; }

    // Where a bar's front face stands, in widget coordinates (for tests and
    // for laying pictures under the bars).
    QRectF BarRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF PlotRect() const;
    qreal Depth() const;

    QString title_;
    QColor background_{215, 211, 206};
    std::int64_t scaleMax_ = 1000;
    int depthPercent_ = 10;
    int bottomMargin_ = 0;
    std::vector<Bar> bars_;
};

// A horizontal bar over a range. It fills in proportion to its position
// within the range (empty at or below the minimum, full above the maximum)
// and shows, centred, its position as a whole percentage of the range.
class TNeedBar final : public QWidget {
    Q_OBJECT
public:
    TNeedBar(std::int64_t minimum, std::int64_t maximum, QWidget* parent = nullptr);

    void SetPosition(std::int64_t position);
    std::int64_t Position() const { return position_; }
    // The whole percentage, truncated toward zero and not limited to 0..100.
    std::int64_t Percent() const;
    QString Caption() const;
    // The filled share, 0 to 1.
    double Fill() const;

    void SetColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t minimum_;
    std::int64_t maximum_;
    std::int64_t position_;
    QColor colour_{96, 160, 232};
};

} // namespace zuzu::gui
