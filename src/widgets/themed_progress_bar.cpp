#include "widgets/themed_progress_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/round_rect.h"
#include "widgets/theme.h"

namespace tw::ui {

ThemedProgressBar::ThemedProgressBar(QWidget* parent, int width, int height)
    : QWidget(parent), _width(width), _height(height) {
    setFixedSize(width, height);
    setFocusPolicy(Qt::NoFocus);
}

void ThemedProgressBar::set_progress(double value, const QString& caption) {
    _progress = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    _text = caption;
    update();
}

void ThemedProgressBar::reset() { set_progress(0.0); }

QString ThemedProgressBar::caption_text() const {
    if (!_text.isEmpty()) return _text;
    return QString::number(static_cast<int>(_progress * 100)) + "%";
}

int ThemedProgressBar::filled_width() const {
    if (_progress <= 0.0) return 0;
    return std::max(_height, static_cast<int>(width() * _progress));
}

void ThemedProgressBar::paintEvent(QPaintEvent*) {
    // Corners stay unpainted: the parent's background shows through.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = _height / 2;
    p.setPen(QPen(Theme::BORDER, 1));
    p.setBrush(Theme::BG_INPUT);
    p.drawPath(round_rect_path(0.5, 0.5, width() - 0.5, _height - 0.5, r));
    if (const int fill = filled_width(); fill > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::ACCENT);
        p.drawPath(round_rect_path(0, 0, fill, _height, r));
    }
    p.setPen(Theme::FG_BRIGHT);
    p.setFont(Theme::FONT_SM);
    p.drawText(QRect(0, 0, width(), _height), Qt::AlignCenter, caption_text());
}

}  // namespace tw::ui
