/*
 * Paints a button of fixed size by hand and runs its command on a left press, not on release.
 * Enter and leave events switch _bg between the normal and hover fills and request a repaint. The
 * disabled look is chosen while painting, so the stored colours survive it.
 */
#include "widgets/flat_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "widgets/round_rect.h"

namespace tw::ui {

// _bg copies _bg_normal, so it must be declared after it in the class.
FlatButton::FlatButton(QWidget* parent, const QString& text, std::function<void()> command, bool accent,
                       int width, int height)
    : QWidget(parent),
      _text(text),
      _command(std::move(command)),
      _accent(accent),
      _size(width, height),
      _bg_normal(accent ? Theme::ACCENT : Theme::BG_CARD),
      _bg_hover(accent ? Theme::ACCENT_DIM : Theme::BG_HOVER),
      _fg_color(accent ? Theme::BG : Theme::FG),
      _bg(_bg_normal) {
    setFixedSize(_size);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, false);
}

void FlatButton::set_disabled(bool disabled) {
    _disabled = disabled;
    // Drops any hover fill; a button enabled again under the pointer stays normal until the
    // pointer next enters.
    _bg = _bg_normal;
    update();
}

void FlatButton::set_text(const QString& text) {
    _text = text;
    update();
}

QColor FlatButton::current_fill() const { return _disabled ? Theme::BORDER : _bg; }

QColor FlatButton::label_color() const { return _disabled ? Theme::FG_DIM : _fg_color; }

void FlatButton::recolor(const tw::ColorMap& map) {
    // Hover is read from the fill itself, so it must be tested before the loop changes _bg_hover.
    const bool hovered = _bg == _bg_hover;
    for (QColor* fill : {&_bg_normal, &_bg_hover}) {
        QColor next = recolor_background(*fill, map);
        // An invalid result leaves the old colour in place.
        if (next.isValid()) *fill = next;
    }
    QColor label = recolor_foreground(_fg_color, map);
    if (label.isValid()) _fg_color = label;
    _bg = hovered ? _bg_hover : _bg_normal;
    update();
}

void FlatButton::paintEvent(QPaintEvent*) {
    // The corners stay unpainted so the parent's background shows through.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = _size.width();
    const double h = _size.height();
    // With a 1 wide pen, an edge at 2.5 covers 2 to 3, one whole pixel at ratio 1.
    const QPainterPath shape = round_rect_path(2.5, 2.5, w - 2.5, h - 2.5, 6);
    if (_accent && !_disabled) {
        p.setPen(Qt::NoPen);
    } else {
        p.setPen(QPen(Theme::BORDER, 1));
    }
    p.setBrush(current_fill());
    p.drawPath(shape);
    p.setPen(label_color());
    const QRect box(0, 0, _size.width(), _size.height());
    // Null means no colour emoji to draw from pictures, and the plain drawText below takes over.
    // The label pen is set before either path.
    if (const EmojiText* line = _pictured.get(_text, Theme::FONT, devicePixelRatioF())) {
        line->draw_in(p, box, Qt::AlignCenter);
        return;
    }
    p.setFont(Theme::FONT);
    p.drawText(box, Qt::AlignCenter, _text);
}

void FlatButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (_disabled) return;
    _bg = _bg_hover;
    update();
}

void FlatButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (_disabled) return;
    _bg = _bg_normal;
    update();
}

void FlatButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || _disabled || !_command) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The command may delete this button (a panel rebuilt): touch nothing after.
    auto command = _command;
    // Runs the local copy, which outlives the button and its _command if the call destroys them.
    command();
}

}  // namespace tw::ui
