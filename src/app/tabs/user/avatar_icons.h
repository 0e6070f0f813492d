#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace tw::app {

// The avatar icon names in display order.
const QStringList& avatar_icon_names();

// The picture of an avatar icon: the first of "<name>_128.png", "<name>_64.png"
// and "<name>.png" found in an `icons` folder of the asset folders, else the
// program's own drawing (light shapes on a transparent ground, 128 pixels).
// A null image for an unknown name.
QImage avatar_icon_picture(const QString& name);

// An avatar icon scaled to size x size and tinted with `accent`: every pixel
// with alpha above 30 becomes accent x (its brightest channel / 255), alpha
// kept; fainter pixels stay as they are. Null for an unknown name.
QImage load_tinted_icon(const QString& name, const QColor& accent, int size = 48);

// The same tint on any light-on-transparent picture (avatar tint).
QImage tint_light_picture(const QImage& picture, const QColor& accent);

}  // namespace tw::app
