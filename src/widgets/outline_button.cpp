#include "widgets/outline_button.h"

#include <QMouseEvent>

namespace tw::ui {

OutlineButton::OutlineButton(QWidget* parent, const QString& text, std::function<void()> command, bool accent,
                             int padx, int pady)
    : PlainLabel(text, parent),
      _command(std::move(command)),
      _accent(accent),
      _padx(padx),
      _pady(pady),
      _fg(accent ? Theme::ACCENT : Theme::FG) {
    setFont(Theme::FONT_SM);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _restyle();
}

void OutlineButton::recolor(const tw::ColorMap& map) {
    QColor next = recolor_foreground(_fg, map);
    if (next.isValid()) _fg = next;
    _restyle();
}

void OutlineButton::enterEvent(QEnterEvent* event) {
    PlainLabel::enterEvent(event);
    _hovered = true;
    _restyle();
}

void OutlineButton::leaveEvent(QEvent* event) {
    PlainLabel::leaveEvent(event);
    _hovered = false;
    _restyle();
}

void OutlineButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_command) {
        PlainLabel::mousePressEvent(event);
        return;
    }
    event->accept();
    auto command = _command;  // may delete this button
    command();
}

void OutlineButton::_restyle() {
    QColor bg = Theme::BG_CARD;
    QColor fg = _fg;
    if (_hovered) {
        bg = _accent ? Theme::ACCENT : Theme::BG_HOVER;
        fg = _accent ? Theme::BG : Theme::FG_BRIGHT;
    }
    const QColor ring = _accent ? Theme::ACCENT : Theme::BORDER;
    setStyleSheet(QString("tw--ui--OutlineButton { background: %1; color: %2; border: 1px solid %3;"
                          " padding: %4px %5px; }")
                      .arg(Theme::hex(bg), Theme::hex(fg), Theme::hex(ring))
                      .arg(_pady)
                      .arg(_padx));
}

}  // namespace tw::ui
