#pragma once
// The program's own pictures, drawn as SVG and compiled in as resources
// (resources/zuzu.qrc). Rendered here rather than through an image plugin,
// so a missing plugin can never leave the pet without its face.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zuzu::gui {

// The picture at the given size in device-independent pixels; a null pixmap
// when the resource is missing.
QPixmap SvgPixmap(const QString& resource, const QSize& size, qreal devicePixelRatio = 1.0);
// An icon holding the picture at the sizes desktops ask for.
QIcon SvgIcon(const QString& resource);

// The CJK font the windows use, when it is installed.
void UseChineseFont();

} // namespace zuzu::gui
