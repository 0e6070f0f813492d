// Draws the program's own pictures (the window icon). Run by hand when the
// pictures change:
//   g++ -std=c++20 -fPIC draw_assets.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_assets
//   QT_QPA_PLATFORM=offscreen /tmp/draw_assets ../../assets
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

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

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    return app_icon(256).save(out + "/app_icon.png") ? 0 : 1;
}
