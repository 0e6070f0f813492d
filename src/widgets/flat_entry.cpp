/*
 * Switches a line edit between two states, hint and user text, told apart by a flag rather than by
 * the text itself. Focus changes and set_value() drive the switch. Each switch sets the flag
 * before touching the text and ends in _restyle(), which reads the flag for the colour. A hint
 * with emoji leaves the field empty and is painted on top.
 */
#include "widgets/flat_entry.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <algorithm>

namespace tw::ui {

FlatEntry::FlatEntry(QWidget* parent, const QString& placeholder, QChar mask)
    : QLineEdit(parent), _placeholder(placeholder), _mask_char(mask) {
    setFont(Theme::FONT);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    if (!_placeholder.isEmpty()) {
        _show_placeholder();
    } else {
        _apply_mask();
        _restyle();
    }
}

QString FlatEntry::get_value() const { return _showing_placeholder ? QString() : text(); }

void FlatEntry::set_value(const QString& value) {
    // Cleared before the text changes, so a textChanged slot that calls get_value() gets the new
    // value, not an empty string.
    _showing_placeholder = false;
    clear();
    if (!value.isEmpty()) {
        _apply_mask();
        setText(value);
        _restyle();
    } else if (!_placeholder.isEmpty() && !hasFocus()) {
        _show_placeholder();
    } else {
        _apply_mask();
        _restyle();
    }
}

void FlatEntry::set_mask_char(QChar mask) {
    _mask_char = mask;
    if (!_showing_placeholder) {
        _apply_mask();
        _restyle();
    }
}

// The sheet is rebuilt from the Theme colours, so these must already be the new ones when this
// runs.
void FlatEntry::recolor(const tw::ColorMap&) { _restyle(); }

void FlatEntry::focusInEvent(QFocusEvent* event) {
    // The hint goes before QLineEdit handles the focus, so the select-all on Tab finds an empty
    // field.
    if (_showing_placeholder) {
        _showing_placeholder = false;
        clear();
        _apply_mask();
        _restyle();
    }
    QLineEdit::focusInEvent(event);
}

void FlatEntry::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!_placeholder.isEmpty() && text().isEmpty()) {
        _show_placeholder();
    } else if (!_showing_placeholder) {
        _apply_mask();
        _restyle();
    }
}

void FlatEntry::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    Q_EMIT key_released();
}

void FlatEntry::_show_placeholder() {
    // Set before setText(), so get_value() returns empty to a slot run by textChanged.
    _showing_placeholder = true;
    // In password mode the hint would show as mask characters.
    setEchoMode(QLineEdit::Normal);
    if (_drawn_placeholder()) {
        clear();
    } else {
        setText(_placeholder);
        setCursorPosition(0);
    }
    _restyle();
}

const EmojiText* FlatEntry::_drawn_placeholder() const {
    return _pictured.get(_placeholder, font(), devicePixelRatioF());
}

void FlatEntry::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    const EmojiText* hint = _showing_placeholder && text().isEmpty() ? _drawn_placeholder() : nullptr;
    if (!hint) return;
    // Where QLineEdit draws its text: the style's contents rectangle less the
    // text margins, two pixels in from the sides, the line centred in
    // height, in the text colour.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect box =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    const QFontMetrics fm = fontMetrics();
    const int line_height = std::max(hint->size().height(), fm.height());
    // The + 1 puts an odd spare pixel above the line: a box 21 high with a line of 16 gives (21 -
    // 16 + 1) / 2 = 3.
    const int top = box.y() + (box.height() - line_height + 1) / 2;
    QPainter painter(this);
    painter.setClipRect(box);
    painter.setPen(palette().color(QPalette::Text));
    hint->draw(painter, QPointF(box.x() + 2, top + fm.ascent()));
}

void FlatEntry::_apply_mask() { setEchoMode(_mask_char.isNull() ? QLineEdit::Normal : QLineEdit::Password); }

void FlatEntry::_restyle() {
    const QColor text_color = _showing_placeholder ? Theme::FG_DIM : Theme::FG;
    // A style sheet writes the :: of a namespaced class as --.
    QString sheet =
        QString(
            "tw--ui--FlatEntry { background: %1; color: %2; border: 1px solid %3; padding: 3px 4px;"
            " selection-background-color: %4; selection-color: %5;")
            .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(text_color), Theme::hex(Theme::BORDER),
                 Theme::hex(Theme::ACCENT), Theme::hex(Theme::BG));
    if (!_mask_char.isNull()) {
        // The property takes the character's code as a number: '*' becomes 42.
        sheet += QString(" lineedit-password-character: %1;").arg(_mask_char.unicode());
    }
    sheet += QString(" }\ntw--ui--FlatEntry:focus { border: 1px solid %1; }").arg(Theme::hex(Theme::ACCENT));
    // Setting a sheet polishes the field again, so focus changes that leave it the same skip this.
    if (sheet != styleSheet()) setStyleSheet(sheet);
}

}  // namespace tw::ui
