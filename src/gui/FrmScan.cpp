#include "gui/FrmScan.h"

#include <QMetaObject>
#include <QPointer>

namespace zuzu::gui {

TFrmScan::TFrmScan(std::unique_ptr<fileindex::TFileIndex> index, QWidget* parent)
    : QWidget(parent), index_(std::move(index)) {
    setObjectName(QStringLiteral("FrmScan"));
    setWindowTitle(QStringLiteral("扫描文件"));
    resize(724, 491);
    // The worker parks each report and only asks for delivery; it never
    // waits on this thread beyond that, so cancelling it can never deadlock.
    QPointer<TFrmScan> self(this);
    fileindex::IDiskScanView& view = *this;
    scan_ = std::make_unique<fileindex::TDiskScan>(*index_, view, [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) {
                    self->scan_->DeliverPending();
                }
            },
            Qt::QueuedConnection);
    });
}

TFrmScan::~TFrmScan() {
    CancelScan();
}

void TFrmScan::CancelScan() {
    if (scan_) {
        scan_->Cancel();
    }
}

void TFrmScan::FileFound(const std::string&) {}

void TFrmScan::ScanEnded() {}

} // namespace zuzu::gui
