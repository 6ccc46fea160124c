/*
 * Turns a character file into pixmaps for one device pixel ratio, keeping the file's bytes so that
 * each frame is decoded on first use. FromBytes parses the file and checks each frame's PNG header
 * against width*r by height*r, and only then copies the bytes; a failed check returns the
 * placeholder with error_ set. Frame decodes and scales a frame for the screen once and caches it
 * in frames_. Shape derives a window mask from that frame and caches it per index, using
 * shapeReady_ as the flag.
 */
#include "character/Character.h"

#include "character/AgtLimits.h"

#include <QBitmap>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace zuzu::character {
namespace {

// Runs `read` on a PNG reader over one frame's bytes; `fallback` when the
// bytes cannot even be opened.
template <typename Read, typename Result>
Result WithFrameReader(std::string_view bytes, const AgtFrameRef& ref, Result fallback, Read read) {
    // fromRawData wraps the bytes without copying them, so the view passed in must outlive this
    // call.
    const QByteArray data =
        QByteArray::fromRawData(bytes.data() + ref.offset, static_cast<qsizetype>(ref.length));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return fallback;
    QImageReader reader(&buffer, "png");
    // With auto-transform off, the image keeps its stored orientation, so the size checks compare
    // like with like.
    reader.setAutoTransform(false);
    return read(reader);
}

// Only the header is read: the size a frame claims, checked before any
// pixel memory is taken.
bool PngHeaderFits(std::string_view bytes, const AgtFrameRef& ref, QSize expected) {
    return WithFrameReader(bytes, ref, false, [&](QImageReader& reader) {
        return reader.canRead() && reader.size() == expected;
    });
}

QImage DecodePng(std::string_view bytes, const AgtFrameRef& ref, QSize expected) {
    return WithFrameReader(bytes, ref, QImage(), [&](QImageReader& reader) {
        // The header size is checked again before any pixels are decoded, and the decoded size is
        // checked after.
        if (reader.size() != expected)
            return QImage();
        QImage image = reader.read();
        if (image.size() != expected)
            return QImage();
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    });
}

QPixmap ForScreen(const QImage& image, QSize logical, qreal dpr) {
    // Example: a 100x80 logical frame at dpr 1.5 needs a 150x120 device image; a file with r = 2
    // stores 200x160, which is scaled down smoothly, while an image of the exact size is used as
    // it is.
    const QSize device(qRound(logical.width() * dpr), qRound(logical.height() * dpr));
    QPixmap pixmap =
        QPixmap::fromImage(image.size() == device ? image
                                                  : image.scaled(device, Qt::IgnoreAspectRatio,
                                                                 Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// A grey egg with a question mark: visibly "no character", never mistaken
// for a real one.
QImage DrawPlaceholder(QSize logical, qreal dpr) {
    QImage image(qRound(logical.width() * dpr), qRound(logical.height() * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Fixed coordinates for the 120x120 placeholder; the painter scales them by the image's device
    // pixel ratio.
    const QRectF egg(30, 22, 60, 80);
    p.setPen(QPen(QColor(120, 120, 128), 3));
    p.setBrush(QColor(222, 222, 228));
    p.drawEllipse(egg);
    QPainterPath mark;
    mark.moveTo(50, 50);
    mark.cubicTo(50, 36, 72, 36, 70, 52);
    mark.cubicTo(69, 60, 60, 60, 60, 70);
    p.setPen(QPen(QColor(110, 110, 120), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.drawPoint(QPointF(60, 84));
    return image;
}

} // namespace

std::unique_ptr<Character> Character::Placeholder(qreal dpr) {
    std::unique_ptr<Character> c(new Character);
    c->placeholder_ = true;
    c->file_.width = 120;
    c->file_.height = 120;
    c->file_.anchorX = 72;
    c->file_.anchorY = 36;
    // One empty frame reference gives a frame count of one to match frames_; Frame never decodes
    // it because frames_[0] is already filled.
    c->file_.frames.push_back({});
    QImage image = DrawPlaceholder(c->LogicalSize(), dpr);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    c->frames_.push_back(pixmap);
    c->shapes_.resize(1);
    c->shapeReady_.assign(1, false);
    return c;
}

std::unique_ptr<Character> Character::FromBytes(std::string_view bytes, qreal dpr, QString* error) {
    auto fail = [&](const QString& why) {
        auto c = Placeholder(dpr);
        c->error_ = why;
        if (error)
            *error = why;
        return c;
    };
    AgtParseResult parsed = ParseAgt(bytes);
    if (!parsed.ok)
        return fail(QString::fromStdString(parsed.error));

    std::unique_ptr<Character> c(new Character);
    c->file_ = std::move(parsed.file);
    c->dpr_ = dpr;
    // Stored frames are the logical size times r, e.g. 64x64 at r = 2 means every PNG must claim
    // 128x128.
    const QSize stored = c->LogicalSize() * c->file_.pixelRatio;
    for (std::size_t i = 0; i < c->file_.frames.size(); ++i) {
        if (!PngHeaderFits(bytes, c->file_.frames[i], stored))
            return fail(QStringLiteral("frame %1 is not a %2x%3 PNG image")
                            .arg(i)
                            .arg(stored.width())
                            .arg(stored.height()));
    }
    // Frame decodes from bytes_ later, so the copy must live as long as the character; a refused
    // file keeps none.
    c->bytes_.assign(bytes);
    c->frames_.resize(c->file_.frames.size());
    c->shapes_.resize(c->frames_.size());
    c->shapeReady_.assign(c->frames_.size(), false);
    return c;
}

std::unique_ptr<Character> Character::Load(const QString& path, qreal dpr) {
    std::string bytes, why;
    if (!ReadFileBounded(path.toStdString(), bytes, why)) {
        auto c = Placeholder(dpr);
        c->error_ = QString::fromStdString(why);
        return c;
    }
    return FromBytes(bytes, dpr);
}

const QPixmap& Character::Frame(int index) {
    // at() throws for an index outside frames_.
    QPixmap& frame = frames_.at(static_cast<std::size_t>(index));
    if (frame.isNull()) {
        const QSize stored = LogicalSize() * file_.pixelRatio;
        QImage image = DecodePng(bytes_, file_.frames[static_cast<std::size_t>(index)], stored);
        // A frame whose header was sound but whose pixels are not shows the
        // placeholder figure rather than nothing.
        frame = ForScreen(image.isNull() ? DrawPlaceholder(LogicalSize(), dpr_) : image,
                          LogicalSize(), dpr_);
    }
    return frame;
}

QRegion Character::Shape(int index) {
    const auto i = static_cast<std::size_t>(index);
    if (!shapeReady_.at(i)) {
        // Scaling back to the logical size puts the mask in widget coordinates; fast scaling keeps
        // the alpha edges hard.
        const QImage logical = Frame(index).toImage().scaled(LogicalSize(), Qt::IgnoreAspectRatio,
                                                             Qt::FastTransformation);
        // Qt stores a frame without transparent pixels without its alpha.
        shapes_[i] = logical.hasAlphaChannel()
                         ? QRegion(QBitmap::fromImage(logical.createAlphaMask()))
                         : QRegion(QRect(QPoint(0, 0), LogicalSize()));
        shapeReady_[i] = true;
    }
    return shapes_[i];
}

} // namespace zuzu::character
