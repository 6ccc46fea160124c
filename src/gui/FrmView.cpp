#include "gui/FrmView.h"

#include <QPushButton>

namespace zuzu::gui {

TFrmView::TFrmView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmView"));
    setWindowTitle(QStringLiteral("卡通属性"));
    setFixedSize(521, 409);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    back->setObjectName(QStringLiteral("suiButton1"));
    back->setGeometry(400, 370, 80, 23);
    connect(back, &QPushButton::clicked, this, &QWidget::hide);
}

void TFrmView::RefillChart(const std::array<pet::TChartBar, 3>& bars) {
    bars_ = bars;
    update();
}

void TFrmView::SetNeedBars(const pet::TNeedIndices& indices) {
    indices_ = indices;
    update();
}

} // namespace zuzu::gui
