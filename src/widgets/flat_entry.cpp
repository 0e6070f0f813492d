#include "widgets/flat_entry.h"

#include <QFocusEvent>
#include <QKeyEvent>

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

void FlatEntry::recolor(const tw::ColorMap&) { _restyle(); }

void FlatEntry::focusInEvent(QFocusEvent* event) {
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
    _showing_placeholder = true;
    setEchoMode(QLineEdit::Normal);
    setText(_placeholder);
    setCursorPosition(0);
    _restyle();
}

void FlatEntry::_apply_mask() { setEchoMode(_mask_char.isNull() ? QLineEdit::Normal : QLineEdit::Password); }

void FlatEntry::_restyle() {
    const QColor text_color = _showing_placeholder ? Theme::FG_DIM : Theme::FG;
    QString sheet =
        QString(
            "tw--ui--FlatEntry { background: %1; color: %2; border: 1px solid %3; padding: 3px 4px;"
            " selection-background-color: %4; selection-color: %5;")
            .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(text_color), Theme::hex(Theme::BORDER),
                 Theme::hex(Theme::ACCENT), Theme::hex(Theme::BG));
    if (!_mask_char.isNull()) {
        sheet += QString(" lineedit-password-character: %1;").arg(_mask_char.unicode());
    }
    sheet += QString(" }\ntw--ui--FlatEntry:focus { border: 1px solid %1; }").arg(Theme::hex(Theme::ACCENT));
    if (sheet != styleSheet()) setStyleSheet(sheet);
}

}  // namespace tw::ui
