#include "gui/Artwork.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QSvgRenderer>
#include <mutex>

// The pictures live in this static library; its resource tree must be
// registered by hand, since nothing refers to the generated initialiser.
static void InitArtwork() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(zuzu); });
}

namespace zuzu::gui {

QPixmap SvgPixmap(const QString& resource, const QSize& size, qreal devicePixelRatio) {
    InitArtwork();
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) {
        return {};
    }
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon SvgIcon(const QString& resource) {
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128}) {
        const QPixmap p = SvgPixmap(resource, QSize(side, side));
        if (!p.isNull()) {
            icon.addPixmap(p);
        }
    }
    return icon;
}

void UseChineseFont() {
    const QStringList wanted = {QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Droid Sans Fallback")};
    const QStringList families = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (families.contains(family)) {
            QFont font(family);
            font.setPixelSize(13);
            QApplication::setFont(font);
            return;
        }
    }
}

} // namespace zuzu::gui
