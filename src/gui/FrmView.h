#pragma once
// The pet status window "卡通属性". It exists from start-up on and receives
// the life thread's chart and need bars in every cycle, shown or not.

#include "core/pet/PetLife.h"

#include <QWidget>
#include <array>
#include <optional>

namespace zuzu::gui {

class TFrmView final : public QWidget {
    Q_OBJECT
public:
    explicit TFrmView(QWidget* parent = nullptr);

    // On the UI thread (the main window carries the life thread's calls).
    void RefillChart(const std::array<pet::TChartBar, 3>& bars);
    void SetNeedBars(const pet::TNeedIndices& indices);

    const std::optional<std::array<pet::TChartBar, 3>>& ChartBars() const { return bars_; }
    const std::optional<pet::TNeedIndices>& NeedBars() const { return indices_; }

private:
    std::optional<std::array<pet::TChartBar, 3>> bars_;
    std::optional<pet::TNeedIndices> indices_;
};

} // namespace zuzu::gui
