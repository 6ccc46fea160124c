#pragma once
// The pet status window "卡通属性". It exists from start-up on and receives
// the life thread's chart and need bars in every cycle, shown or not; the
// six values it reads from config.ini each time it is shown.

#include "core/pet/PetLife.h"

#include <QPixmap>
#include <QWidget>
#include <array>
#include <optional>
#include <string>

class QLabel;

namespace zuzu::gui {

class TLifeChart;
class TNeedBar;

// The six values as the window shows them.
struct TStatusValues {
    QString Name;
    QString Age;
    QString Experience;
    QString Angel;
    QString Devil;
    QString FoodStore;
};

class TFrmView final : public QWidget {
    Q_OBJECT
public:
    // homeFolder (UTF-8) holds config.ini.
    explicit TFrmView(const std::string& homeFolder, QWidget* parent = nullptr);

    // Reads the six values from config.ini with the window's own defaults.
    static TStatusValues ReadValues(const std::string& configPath);

    // On the UI thread (the main window carries the life thread's calls).
    void RefillChart(const std::array<pet::TChartBar, 3>& bars);
    void SetNeedBars(const pet::TNeedIndices& indices);

    const std::optional<std::array<pet::TChartBar, 3>>& ChartBars() const { return bars_; }
    const std::optional<pet::TNeedIndices>& NeedBars() const { return indices_; }
    TStatusValues ShownValues() const;
    TLifeChart& Chart() { return *chart_; }
    // Hungry, Sleepy, Happy, Work.
    TNeedBar& Bar(int i) { return *needBars_.at(static_cast<std::size_t>(i)); }

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowValues(const TStatusValues& values);

    std::string configPath_;
    QPixmap background_;
    std::array<QLabel*, 6> values_{};
    TLifeChart* chart_ = nullptr;
    std::array<TNeedBar*, 4> needBars_{};
    std::optional<std::array<pet::TChartBar, 3>> bars_;
    std::optional<pet::TNeedIndices> indices_;
};

} // namespace zuzu::gui
