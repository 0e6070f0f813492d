// Draws the program's own pictures: the window icon, the two provider
// pictures of the settings panel (dark drawings on a light ground, which the
// panel tints in the accent colour) and the eight voice pictures. Run by hand
// when the pictures change:
//   g++ -std=c++20 -fPIC draw_assets.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_assets
//   QT_QPA_PLATFORM=offscreen /tmp/draw_assets ../../assets
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QImage app_icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    // Rounded dark tile with a violet rim.
    QLinearGradient bg(0, 0, 0, 256);
    bg.setColorAt(0, QColor("#2a2540"));
    bg.setColorAt(1, QColor("#15131d"));
    p.setBrush(bg);
    p.setPen(QPen(QColor("#a78bfa"), 6));
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);

    // An open book.
    QPainterPath left, right;
    left.moveTo(128, 78);
    left.cubicTo(104, 62, 72, 60, 44, 68);
    left.lineTo(44, 182);
    left.cubicTo(72, 174, 104, 176, 128, 192);
    left.closeSubpath();
    right.moveTo(128, 78);
    right.cubicTo(152, 62, 184, 60, 212, 68);
    right.lineTo(212, 182);
    right.cubicTo(184, 174, 152, 176, 128, 192);
    right.closeSubpath();
    p.setPen(QPen(QColor("#7c5cbf"), 4));
    p.setBrush(QColor("#e4e6f0"));
    p.drawPath(left);
    p.setBrush(QColor("#d1c4e9"));
    p.drawPath(right);

    // Text lines on the pages.
    p.setPen(QPen(QColor("#9575cd"), 5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        const qreal y = 96 + i * 20;
        p.drawLine(QPointF(60, y), QPointF(112, y + 6));
        p.drawLine(QPointF(144, y + 6), QPointF(196, y));
    }
    // A bookmark ribbon and a spark above it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#a78bfa"));
    QPainterPath ribbon;
    ribbon.moveTo(160, 70);
    ribbon.lineTo(176, 68);
    ribbon.lineTo(176, 118);
    ribbon.lineTo(168, 108);
    ribbon.lineTo(160, 118);
    ribbon.closeSubpath();
    p.drawPath(ribbon);
    QPainterPath star;
    const QPointF c(128, 40);
    for (int i = 0; i < 8; ++i) {
        const qreal r = (i % 2 == 0) ? 22 : 6;
        const qreal a = i * 3.14159265 / 4 - 3.14159265 / 2;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0) star.moveTo(pt);
        else star.lineTo(pt);
    }
    star.closeSubpath();
    p.setBrush(QColor("#fcd34d"));
    p.drawPath(star);
    p.end();
    return img;
}

// A cat's head in dark strokes on a light ground, centred at (cx, cy).
void cat_head(QPainter& p, qreal cx, qreal cy, qreal r) {
    QPainterPath head;
    head.moveTo(cx - r, cy + r * 0.1);
    head.lineTo(cx - r * 0.95, cy - r * 1.05);  // left ear
    head.lineTo(cx - r * 0.45, cy - r * 0.6);
    head.quadTo(cx, cy - r * 0.75, cx + r * 0.45, cy - r * 0.6);
    head.lineTo(cx + r * 0.95, cy - r * 1.05);  // right ear
    head.lineTo(cx + r, cy + r * 0.1);
    head.quadTo(cx + r, cy + r * 0.9, cx, cy + r * 0.9);
    head.quadTo(cx - r, cy + r * 0.9, cx - r, cy + r * 0.1);
    p.setPen(QPen(QColor("#202020"), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(head);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#202020"));
    p.drawEllipse(QPointF(cx - r * 0.4, cy), r * 0.13, r * 0.17);
    p.drawEllipse(QPointF(cx + r * 0.4, cy), r * 0.13, r * 0.17);
    QPainterPath nose;
    nose.moveTo(cx - r * 0.1, cy + r * 0.25);
    nose.lineTo(cx + r * 0.1, cy + r * 0.25);
    nose.lineTo(cx, cy + r * 0.37);
    nose.closeSubpath();
    p.drawPath(nose);
    p.setPen(QPen(QColor("#404040"), 3, Qt::SolidLine, Qt::RoundCap));
    for (int s : {-1, 1}) {
        p.drawLine(QPointF(cx + s * r * 0.25, cy + r * 0.35), QPointF(cx + s * r * 1.15, cy + r * 0.2));
        p.drawLine(QPointF(cx + s * r * 0.25, cy + r * 0.45), QPointF(cx + s * r * 1.15, cy + r * 0.5));
    }
}

QImage light_canvas(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(QColor("#fafafa"));
    return img;
}

// The "Models" picture: a cat beside a stack of model layers.
QImage cat_models() {
    QImage img = light_canvas(128);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    cat_head(p, 52, 70, 34);
    p.setPen(QPen(QColor("#303030"), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const qreal y = 24 + i * 16;
        QPolygonF layer;
        layer << QPointF(92, y) << QPointF(116, y + 8) << QPointF(92, y + 16) << QPointF(68, y + 8);
        if (i == 0) p.drawPolygon(layer);
        else p.drawPolyline(QPolygonF() << QPointF(68, y + 8) << QPointF(92, y + 16) << QPointF(116, y + 8));
    }
    p.end();
    return img;
}

// The "Pricing" picture: a cat beside a coin.
QImage cat_pricing() {
    QImage img = light_canvas(128);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    cat_head(p, 50, 70, 34);
    p.setPen(QPen(QColor("#303030"), 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(98, 38), 22, 22);
    QFont f("DejaVu Sans", 22, QFont::Bold);
    p.setFont(f);
    p.setPen(QColor("#202020"));
    p.drawText(QRectF(76, 16, 44, 44), Qt::AlignCenter, "$");
    p.end();
    return img;
}

// A voice picture: a rounded tile in `tile` with `draw` painting on a
// 128-unit canvas.
template <typename Draw>
QImage voice_tile(const QColor& tile, Draw draw) {
    QImage img(128, 128, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(6, 6, 116, 116), 26, 26);
    draw(p);
    p.end();
    return img;
}

const QColor INK("#1b1b24");
const QColor LIGHT("#f4f1ea");

void face(QPainter& p, const QColor& skin) {
    p.setPen(QPen(INK, 4));
    p.setBrush(skin);
    p.drawEllipse(QPointF(64, 66), 38, 38);
}

QImage voice_neutral() {
    return voice_tile(QColor("#5b8def"), [](QPainter& p) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(24, 28, 80, 56), 18, 18);
        QPainterPath tail;
        tail.moveTo(44, 80);
        tail.lineTo(36, 100);
        tail.lineTo(62, 82);
        tail.closeSubpath();
        p.setPen(QPen(INK, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(LIGHT);
        p.drawPath(bubble.united(tail));
        p.setPen(QPen(INK, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(40, 48), QPointF(88, 48));
        p.drawLine(QPointF(40, 64), QPointF(76, 64));
    });
}

QImage voice_serious() {
    return voice_tile(QColor("#6d5a46"), [](QPainter& p) {
        p.setPen(QPen(INK, 4));
        p.setBrush(QColor("#b8926a"));
        QPainterPath body;
        body.moveTo(30, 40);
        body.lineTo(44, 26);
        body.lineTo(64, 36);
        body.lineTo(84, 26);
        body.lineTo(98, 40);
        body.quadTo(104, 104, 64, 108);
        body.quadTo(24, 104, 30, 40);
        p.drawPath(body);
        for (int s : {-1, 1}) {
            p.setBrush(LIGHT);
            p.drawEllipse(QPointF(64 + s * 17, 56), 14, 14);
            p.setBrush(INK);
            p.drawEllipse(QPointF(64 + s * 17, 56), 5, 5);
        }
        p.setBrush(QColor("#e0a030"));
        QPolygonF beak;
        beak << QPointF(58, 70) << QPointF(70, 70) << QPointF(64, 82);
        p.drawPolygon(beak);
    });
}

QImage voice_deadpan() {
    return voice_tile(QColor("#7a7f8c"), [](QPainter& p) {
        face(p, LIGHT);
        p.setPen(QPen(INK, 5, Qt::SolidLine, Qt::RoundCap));
        for (int s : {-1, 1}) p.drawLine(QPointF(64 + s * 24, 58), QPointF(64 + s * 8, 58));
        p.setBrush(INK);
        p.setPen(Qt::NoPen);
        for (int s : {-1, 1}) p.drawChord(QRectF(64 + s * 16 - 7, 52, 14, 14), 180 * 16, 180 * 16);
        p.setPen(QPen(INK, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(48, 84), QPointF(80, 84));
    });
}

QImage voice_comedic() {
    return voice_tile(QColor("#f2b134"), [](QPainter& p) {
        face(p, QColor("#ffe7a3"));
        p.setPen(QPen(INK, 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (int s : {-1, 1}) p.drawArc(QRectF(64 + s * 16 - 9, 48, 18, 14), 0, 180 * 16);
        p.setBrush(QColor("#c0392b"));
        p.drawChord(QRectF(42, 62, 44, 34), 180 * 16, 180 * 16);
    });
}

QImage voice_dramatic() {
    return voice_tile(QColor("#8e2f5a"), [](QPainter& p) {
        QPainterPath mask;
        mask.moveTo(30, 30);
        mask.quadTo(64, 20, 98, 30);
        mask.quadTo(102, 96, 64, 108);
        mask.quadTo(26, 96, 30, 30);
        p.setPen(QPen(INK, 4));
        p.setBrush(LIGHT);
        p.drawPath(mask);
        p.setBrush(INK);
        p.setPen(Qt::NoPen);
        for (int s : {-1, 1}) p.drawEllipse(QPointF(64 + s * 16, 54), 9, 6);
        p.setPen(QPen(INK, 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(46, 78, 36, 22), 20 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#5dade2"));
        QPainterPath tear;
        tear.moveTo(82, 62);
        tear.quadTo(90, 76, 82, 80);
        tear.quadTo(74, 76, 82, 62);
        p.drawPath(tear);
    });
}

QImage voice_lyrical() {
    return voice_tile(QColor("#3e9e8e"), [](QPainter& p) {
        QPainterPath quill;
        quill.moveTo(34, 100);
        quill.quadTo(50, 40, 100, 24);
        quill.quadTo(84, 70, 34, 100);
        p.setPen(QPen(INK, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(LIGHT);
        p.drawPath(quill);
        p.drawLine(QPointF(34, 100), QPointF(80, 46));
        p.setPen(QPen(LIGHT, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(60, 86, 40, 20), 0, 180 * 16);
    });
}

QImage voice_narrative() {
    return voice_tile(QColor("#a0642d"), [](QPainter& p) {
        p.setPen(QPen(INK, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(LIGHT);
        QPainterPath left, right;
        left.moveTo(64, 40);
        left.quadTo(44, 30, 22, 36);
        left.lineTo(22, 94);
        left.quadTo(44, 88, 64, 98);
        left.closeSubpath();
        right.moveTo(64, 40);
        right.quadTo(84, 30, 106, 36);
        right.lineTo(106, 94);
        right.quadTo(84, 88, 64, 98);
        right.closeSubpath();
        p.drawPath(left);
        p.drawPath(right);
        p.setPen(QPen(QColor("#7a6a58"), 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const qreal y = 52 + i * 12;
            p.drawLine(QPointF(30, y), QPointF(56, y + 3));
            p.drawLine(QPointF(72, y + 3), QPointF(98, y));
        }
    });
}

QImage voice_murkwell() {
    return voice_tile(QColor("#4b3f72"), [](QPainter& p) {
        face(p, QColor("#d9d2e9"));
        p.setPen(QPen(INK, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (int s : {-1, 1}) {
            p.drawLine(QPointF(64 + s * 26, 56), QPointF(64 + s * 8, 58));
            p.drawArc(QRectF(64 + s * 17 - 9, 60, 18, 8), 180 * 16, 180 * 16);
        }
        p.drawArc(QRectF(50, 82, 28, 14), 20 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#fcd34d"));
        QPainterPath star;
        const QPointF c(100, 28);
        for (int i = 0; i < 8; ++i) {
            const qreal r = (i % 2 == 0) ? 14 : 4;
            const qreal a = i * 3.14159265 / 4 - 3.14159265 / 2;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            if (i == 0) star.moveTo(pt);
            else star.lineTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = app_icon(256).save(out + "/app_icon.png");
    ok = cat_models().save(out + "/cat_models.png") && ok;
    ok = cat_pricing().save(out + "/cat_pricing.png") && ok;
    const std::pair<const char*, QImage> voices[] = {
        {"neutral.png", voice_neutral()},     {"serious.png", voice_serious()},
        {"deadpan.png", voice_deadpan()},     {"comedic.png", voice_comedic()},
        {"dramatic.png", voice_dramatic()},   {"lyrical.png", voice_lyrical()},
        {"narrative.png", voice_narrative()}, {"murkwell.png", voice_murkwell()},
    };
    for (const auto& [name, image] : voices) ok = image.save(out + "/" + name) && ok;
    return ok ? 0 : 1;
}
