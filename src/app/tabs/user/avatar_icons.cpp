/*
 * Supplies avatar icons as images in the accent colour. A name from the fixed list is looked up as
 * a PNG in the asset folders and, failing that, painted by draw_icon. The result is scaled and
 * then tinted by tint_light_picture, which reads brightness as strength of accent: white areas
 * take the full accent and grey ones a darker shade of it. Pictures therefore have to be light
 * shapes on a transparent ground. Nothing is cached, so each request repeats the lookup, the
 * scaling and the tint.
 */
#include "app/tabs/user/avatar_icons.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/common/assets.h"
#include "widgets/kit_functions.h"

namespace tw::app {

namespace {

constexpr int SIDE = 128;

// Walks round 2 x points corners, taking the outer radius on even steps and the inner one on odd
// steps. The angle starts at -90 degrees, which is straight up because y grows downwards. With
// centre (88, 40), outer radius 30 and 5 points, the first corner is (88, 10) and each step turns
// 36 degrees.
QPainterPath star(QPointF c, double outer, double inner, int points) {
    QPainterPath p;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = M_PI / points * i - M_PI / 2;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0) p.moveTo(pt);
        else p.lineTo(pt);
    }
    p.closeSubpath();
    return p;
}

// Each drawing uses white for the shape and a grey for shading, on a
// transparent ground, so the tint keeps some depth.
void draw_icon(QPainter& p, const QString& name) {
    // After the tint, white gives the full accent and this grey 150 / 255, about 59 percent of it.
    // A name that matches no branch below paints nothing.
    const QColor white(255, 255, 255), grey(150, 150, 150);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(white);
    if (name == "sword") {
        p.save();
        // Moves the origin to the middle of the picture so that the sword can be drawn upright and
        // turned as a whole. The tip at (0, -64) lands near (109, 19), in the upper right. The
        // restore at the end of the branch undoes both steps.
        p.translate(64, 64);
        p.rotate(45);
        p.drawRect(-6, -54, 12, 74);
        p.drawPolygon(QPolygonF({QPointF(-6, -54), QPointF(0, -64), QPointF(6, -54)}));
        p.setBrush(grey);
        p.drawRect(-24, 20, 48, 8);
        p.drawRect(-5, 28, 10, 22);
        p.setBrush(white);
        p.drawEllipse(QPointF(0, 56), 8, 8);
        p.restore();
    } else if (name == "spellbook") {
        p.drawRoundedRect(24, 18, 80, 94, 8, 8);
        p.setBrush(grey);
        p.drawRect(24, 100, 80, 12);
        p.drawPath(star(QPointF(66, 58), 22, 9, 5));
    } else if (name == "potion") {
        p.drawRect(54, 14, 20, 26);
        p.drawEllipse(QPointF(64, 80), 36, 36);
        p.setBrush(grey);
        p.drawRect(50, 10, 28, 8);
        p.drawEllipse(QPointF(52, 86), 8, 8);
        p.drawEllipse(QPointF(74, 72), 5, 5);
    } else if (name == "wizard_hat") {
        p.drawPolygon(QPolygonF({QPointF(64, 8), QPointF(96, 96), QPointF(32, 96)}));
        p.drawEllipse(QRectF(12, 88, 104, 24));
        p.setBrush(grey);
        p.drawPath(star(QPointF(62, 58), 12, 5, 5));
    } else if (name == "enchanted_ring") {
        p.setBrush(Qt::NoBrush);
        // The stroke is centred on the outline, so radius 34 with width 12 covers the radii from
        // 28 to 40. The pen is switched off again before the gem, which would otherwise get a
        // 12-pixel outline.
        p.setPen(QPen(white, 12));
        p.drawEllipse(QPointF(64, 78), 34, 34);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawPolygon(QPolygonF({QPointF(64, 14), QPointF(82, 32), QPointF(64, 50), QPointF(46, 32)}));
        p.setBrush(grey);
        p.drawPolygon(QPolygonF({QPointF(64, 22), QPointF(74, 32), QPointF(64, 42), QPointF(54, 32)}));
    } else if (name == "gamepad") {
        p.drawRoundedRect(12, 38, 104, 56, 28, 28);
        p.setBrush(grey);
        p.drawRect(28, 60, 28, 10);
        p.drawRect(37, 51, 10, 28);
        p.drawEllipse(QPointF(86, 58), 7, 7);
        p.drawEllipse(QPointF(100, 72), 7, 7);
    } else if (name == "diamond") {
        p.drawPolygon(QPolygonF(
            {QPointF(30, 20), QPointF(98, 20), QPointF(118, 48), QPointF(64, 114), QPointF(10, 48)}));
        p.setBrush(grey);
        p.drawPolygon(QPolygonF({QPointF(10, 48), QPointF(118, 48), QPointF(64, 114)}));
    } else if (name == "rose_ring") {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(grey, 10));
        p.drawEllipse(QPointF(64, 80), 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        for (int i = 0; i < 5; ++i) {
            // Five circles 72 degrees apart, with centres 12 pixels from (64, 34); the first is at
            // (76, 34).
            const double a = 2 * M_PI * i / 5;
            p.drawEllipse(QPointF(64 + 12 * std::cos(a), 34 + 12 * std::sin(a)), 12, 12);
        }
        p.setBrush(grey);
        p.drawEllipse(QPointF(64, 34), 7, 7);
    } else if (name == "magic_wand") {
        p.setPen(QPen(white, 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(22, 110), QPointF(78, 54));
        p.setPen(Qt::NoPen);
        p.drawPath(star(QPointF(88, 40), 30, 12, 5));
        p.setBrush(grey);
        p.drawEllipse(QPointF(30, 30), 5, 5);
        p.drawEllipse(QPointF(112, 92), 4, 4);
    } else if (name == "baby_dragon") {
        p.drawEllipse(QPointF(64, 80), 34, 30);
        p.drawEllipse(QPointF(64, 40), 26, 22);
        p.drawPolygon(QPolygonF({QPointF(44, 26), QPointF(38, 4), QPointF(54, 20)}));
        p.drawPolygon(QPolygonF({QPointF(84, 26), QPointF(90, 4), QPointF(74, 20)}));
        p.setBrush(grey);
        p.drawPolygon(QPolygonF({QPointF(30, 70), QPointF(4, 50), QPointF(22, 90)}));
        p.drawPolygon(QPolygonF({QPointF(98, 70), QPointF(124, 50), QPointF(106, 90)}));
        p.drawEllipse(QPointF(54, 38), 5, 5);
        p.drawEllipse(QPointF(74, 38), 5, 5);
    } else if (name == "d20") {
        QPolygonF hex;
        for (int i = 0; i < 6; ++i) {
            // Corners 60 degrees apart, starting at the top with (64, 10).
            const double a = M_PI / 3 * i - M_PI / 2;
            hex << QPointF(64 + 54 * std::cos(a), 64 + 54 * std::sin(a));
        }
        p.drawPolygon(hex);
        p.setBrush(grey);
        p.drawPolygon(QPolygonF({QPointF(64, 26), QPointF(98, 84), QPointF(30, 84)}));
    } else if (name == "kitty") {
        p.drawEllipse(QPointF(64, 72), 44, 40);
        p.drawPolygon(QPolygonF({QPointF(24, 52), QPointF(26, 10), QPointF(56, 36)}));
        p.drawPolygon(QPolygonF({QPointF(104, 52), QPointF(102, 10), QPointF(72, 36)}));
        p.setBrush(grey);
        p.drawEllipse(QPointF(48, 66), 7, 9);
        p.drawEllipse(QPointF(80, 66), 7, 9);
        p.drawPolygon(QPolygonF({QPointF(58, 84), QPointF(70, 84), QPointF(64, 92)}));
    } else if (name == "ghost") {
        QPainterPath g;
        g.moveTo(20, 116);
        g.lineTo(20, 56);
        // Starts at the left end of the circle and sweeps clockwise over the top to (108, 56),
        // since negative angles run clockwise in Qt.
        g.arcTo(QRectF(20, 12, 88, 88), 180, -180);
        g.lineTo(108, 116);
        // Zigzags back along the hem from right to left in steps of 22: the first pair is (97,
        // 104) and (86, 116), the last (31, 104) and (20, 116), which is the starting point.
        for (int i = 0; i < 4; ++i) {
            g.lineTo(97 - 22 * i, 104);
            g.lineTo(86 - 22 * i, 116);
        }
        g.closeSubpath();
        p.drawPath(g);
        p.setBrush(grey);
        p.drawEllipse(QPointF(50, 54), 8, 11);
        p.drawEllipse(QPointF(78, 54), 8, 11);
    } else if (name == "robot") {
        p.drawRoundedRect(22, 34, 84, 72, 12, 12);
        p.drawRect(60, 14, 8, 20);
        p.drawEllipse(QPointF(64, 12), 8, 8);
        p.setBrush(grey);
        p.drawEllipse(QPointF(46, 64), 10, 10);
        p.drawEllipse(QPointF(82, 64), 10, 10);
        p.drawRect(42, 86, 44, 8);
    } else if (name == "alien") {
        QPainterPath head;
        head.moveTo(64, 12);
        head.cubicTo(124, 12, 116, 76, 64, 118);
        head.cubicTo(12, 76, 4, 12, 64, 12);
        p.drawPath(head);
        p.setBrush(grey);
        // Each eye has its own save and restore; without them the second translate would add to
        // the first eye's shift and turn. The opposite angles make the inner ends of both eyes
        // point down.
        p.save();
        p.translate(44, 60);
        p.rotate(30);
        p.drawEllipse(QPointF(0, 0), 16, 9);
        p.restore();
        p.save();
        p.translate(84, 60);
        p.rotate(-30);
        p.drawEllipse(QPointF(0, 0), 16, 9);
        p.restore();
    } else if (name == "moon") {
        QPainterPath full, bite;
        full.addEllipse(QPointF(60, 64), 50, 50);
        bite.addEllipse(QPointF(86, 50), 44, 44);
        // The crescent is the full disc with a second, offset disc cut out as a path, so the cut
        // stays transparent instead of being painted over.
        p.drawPath(full.subtracted(bite));
        p.setBrush(grey);
        p.drawPath(star(QPointF(100, 96), 12, 5, 4));
    } else if (name == "skull") {
        p.drawEllipse(QPointF(64, 56), 46, 44);
        p.drawRoundedRect(38, 82, 52, 32, 6, 6);
        p.setBrush(grey);
        p.drawEllipse(QPointF(46, 58), 12, 13);
        p.drawEllipse(QPointF(82, 58), 12, 13);
        p.drawPolygon(QPolygonF({QPointF(64, 74), QPointF(58, 88), QPointF(70, 88)}));
        for (int i = 0; i < 3; ++i) p.drawRect(48 + 12 * i, 100, 6, 14);
    } else if (name == "sulfur") {
        QPainterPath flame;
        flame.moveTo(64, 8);
        flame.cubicTo(96, 44, 112, 66, 100, 94);
        flame.cubicTo(90, 118, 38, 118, 28, 94);
        flame.cubicTo(18, 70, 40, 54, 48, 34);
        flame.cubicTo(56, 52, 62, 50, 64, 8);
        p.drawPath(flame);
        p.setBrush(grey);
        p.drawEllipse(QPointF(64, 92), 16, 18);
    } else if (name == "gun") {
        p.drawRoundedRect(10, 34, 104, 24, 6, 6);
        QPolygonF grip({QPointF(64, 52), QPointF(92, 52), QPointF(100, 112), QPointF(72, 112)});
        p.drawPolygon(grip);
        p.setBrush(grey);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(grey, 6));
        // drawArc counts in sixteenths of a degree: from 180 degrees, a span of 180
        // counter-clockwise gives the lower half of the ellipse, open at the top.
        p.drawArc(QRectF(44, 54, 26, 26), 180 * 16, 180 * 16);
    }
}

QImage drawn_icon(const QString& name) {
    QImage img(SIDE, SIDE, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before the shapes are painted
    // on it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    draw_icon(p, name);
    return img;
}

}  // namespace

// A name added here needs a branch in draw_icon as well, or it shows as an empty picture wherever
// no PNG is found. The list is a function-local static, so the returned reference stays valid.
const QStringList& avatar_icon_names() {
    static const QStringList names = {"sword",   "spellbook", "potion",    "wizard_hat", "enchanted_ring",
                                      "gamepad", "diamond",   "rose_ring", "magic_wand", "baby_dragon",
                                      "d20",     "kitty",     "ghost",     "robot",      "alien",
                                      "moon",    "skull",     "sulfur",    "gun"};
    return names;
}

QImage avatar_icon_picture(const QString& name) {
    // Unlisted names end here, before the name is put into a file path.
    if (!avatar_icon_names().contains(name)) return {};
    // The folder order outranks the size order: a plain ".png" in the first folder wins over a
    // "_128.png" in the second.
    for (const QString& folder : get_asset_dirs()) {
        for (const char* ending : {"_128.png", "_64.png", ".png"}) {
            const QString file =
                QDir(folder).filePath(QStringLiteral("icons/") + name + QLatin1String(ending));
            if (!QFileInfo::exists(file)) continue;
            const QImage img = ui::read_png(file);
            // A file that exists but gives a null image is passed over, and the search goes on
            // with the next ending or folder. The picture keeps the size it has in the file.
            if (!img.isNull()) return img.convertToFormat(QImage::Format_ARGB32);
        }
    }
    return drawn_icon(name);
}

QImage tint_light_picture(const QImage& picture, const QColor& accent) {
    // Fixes the layout to one 32-bit value per pixel with colours not multiplied by alpha, as the
    // QRgb access below requires.
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    const int ar = accent.red(), ag = accent.green(), ab = accent.blue();
    for (int y = 0; y < img.height(); ++y) {
        // The non-const scanLine detaches img from any data shared with picture, so the caller's
        // image is not changed.
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = row[x];
            const int a = qAlpha(px);
            if (a <= 30) continue;
            // The brightest channel sets the strength. A grey of 150 gives about 0.588, so an
            // accent channel of 200 becomes 117, with the fraction cut off.
            const double l = std::max({qRed(px), qGreen(px), qBlue(px)}) / 255.0;
            row[x] = qRgba(int(ar * l), int(ag * l), int(ab * l), a);
        }
    }
    return img;
}

QImage load_tinted_icon(const QString& name, const QColor& accent, int size) {
    const QImage picture = avatar_icon_picture(name);
    if (picture.isNull()) return {};
    // Scaling comes first, so the alpha limit of 30 is applied to the smoothed edge pixels of the
    // final size. Width and height are set separately, which stretches a picture that is not
    // square.
    return tint_light_picture(picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                              accent);
}

}  // namespace tw::app
