/*
 * Renders SVG resources compiled into the program into pixmaps and icons, and picks an installed
 * CJK font for the whole application. SvgPixmap registers the resource tree once, then draws the
 * picture into a transparent pixmap scaled by the device pixel ratio. SvgIcon wraps a resource in
 * an icon engine that renders each size, scale and mode when it is first asked for and caches the
 * result, drawing the disabled mode in greyscale.
 */
#include "gui/Artwork.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <mutex>

// The pictures live in this static library; its resource tree must be
// registered by hand, since nothing refers to the generated initialiser.
static void InitArtwork() {
    static std::once_flag once;
    // call_once registers the resources at most once, even if pixmaps are first drawn from several
    // threads.
    std::call_once(once, [] { Q_INIT_RESOURCE(zuzu); });
}

namespace zuzu::gui {

QPixmap SvgPixmap(const QString& resource, const QSize& size, qreal devicePixelRatio) {
    InitArtwork();
    QSvgRenderer renderer(resource);
    if (!renderer.isValid()) {
        return {};
    }
    // The pixmap holds device pixels: 16x16 at ratio 2 is 32x32, and setting the ratio below makes
    // it lay out as 16x16.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The painter ends at the closing brace, before the ratio is set and the pixmap is
        // returned.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

namespace {

// Draws the picture at the size asked for, when it is first asked for:
// rendering every size up front would cost the start-up dearly.
class TSvgIconEngine final : public QIconEngine {
public:
    explicit TSvgIconEngine(QString resource) : resource_(std::move(resource)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // Renders at the target device's pixel ratio, or at 1 when the painter has no device.
        const qreal dpr = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
        const QPixmap p = scaledPixmap(rect.size(), mode, state, dpr);
        painter->drawPixmap(rect, p);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // The key covers width, height, scale and mode but not state, so on and off share one
        // picture, e.g. "16x16@2/1" for a disabled 16x16 at ratio 2.
        const QString key = QStringLiteral("%1x%2@%3/%4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(scale)
                                .arg(static_cast<int>(mode));
        auto it = cache_.find(key);
        if (it != cache_.end()) {
            return it.value();
        }
        QPixmap p = SvgPixmap(resource_, size, scale);
        // A null pixmap from a missing resource is cached as well, so it is not rendered again on
        // each request.
        if (mode == QIcon::Disabled && !p.isNull()) {
            QImage grey = p.toImage().convertToFormat(QImage::Format_Grayscale8);
            p = QPixmap::fromImage(grey);
            // Set again so the grey copy keeps the scale of the picture it came from.
            p.setDevicePixelRatio(scale);
        }
        cache_.insert(key, p);
        return p;
    }
    // The SVG can be drawn at any size, so the size asked for is the size given.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // A clone starts with an empty cache.
    QIconEngine* clone() const override { return new TSvgIconEngine(resource_); }
    QString key() const override { return QStringLiteral("zuzu-svg"); }

private:
    QString resource_;
    QHash<QString, QPixmap> cache_;
};

} // namespace

QIcon SvgIcon(const QString& resource) {
    return QIcon(new TSvgIconEngine(resource));
}

void UseChineseFont() {
    const QStringList wanted = {QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Droid Sans Fallback")};
    const QStringList families = QFontDatabase::families();
    // The first wanted family that is installed wins; with none installed the application font is
    // left as it was.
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
