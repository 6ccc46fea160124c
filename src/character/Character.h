#pragma once
// A character ready to draw: the checked file and its frames for the
// screen's pixel ratio. Loading never fails; a file that cannot be used
// gives the placeholder figure, so the pet is always visible. Frames are
// checked from their headers at load and decoded when first shown, so the
// program's start does not wait for every picture of every action.

#include "character/AgtFormat.h"

#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace zuzu::character {

class Character {
public:
    static std::unique_ptr<Character> Load(const QString& path, qreal devicePixelRatio);
    static std::unique_ptr<Character> FromBytes(std::string_view bytes, qreal devicePixelRatio,
                                                QString* error = nullptr);
    static std::unique_ptr<Character> Placeholder(qreal devicePixelRatio);

    const AgtFile& File() const { return file_; }
    QSize LogicalSize() const { return {file_.width, file_.height}; }
    QPoint Anchor() const { return {file_.anchorX, file_.anchorY}; }
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    const QPixmap& Frame(int index);
    // The frame's visible pixels in logical coordinates, for window managers
    // without compositing (the rest of the window would show black).
    QRegion Shape(int index);
    bool IsPlaceholder() const { return placeholder_; }
    // Why the file was refused; empty when it loaded.
    const QString& Error() const { return error_; }

private:
    Character() = default;

    AgtFile file_;
    std::string bytes_; // the file's PNG data, kept for decoding on demand
    qreal dpr_ = 1.0;
    std::vector<QPixmap> frames_;
    std::vector<QRegion> shapes_;
    std::vector<bool> shapeReady_;
    bool placeholder_ = false;
    QString error_;
};

} // namespace zuzu::character
