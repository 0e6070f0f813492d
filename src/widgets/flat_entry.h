#pragma once

#include <QLineEdit>

#include "widgets/emoji_pictures.h"

#include "widgets/theme.h"

namespace tw::ui {

// A flat single-line field. With a placeholder, the hint is real text in
// FG_DIM while the field is empty and unfocused; owners read the user's text
// through get_value() only. A placeholder with colour emoji is drawn over the
// empty field instead, its emoji from pictures (see EmojiText), where the
// field would draw it as text. An optional mask character hides typed text.
class FlatEntry : public QLineEdit, public Recolorable {
    Q_OBJECT
public:
    explicit FlatEntry(QWidget* parent, const QString& placeholder = {}, QChar mask = {});

    // The user's text: empty while the placeholder shows, else the whole text.
    QString get_value() const;
    // Replaces the text; empty text brings the placeholder back unless the
    // field has keyboard focus.
    void set_value(const QString& text);

    // Takes effect at once unless the placeholder shows (then when real text is).
    void set_mask_char(QChar mask);
    QChar mask_char() const { return _mask_char; }
    bool showing_placeholder() const { return _showing_placeholder; }
    QString placeholder() const { return _placeholder; }

    void recolor(const tw::ColorMap& map) override;

Q_SIGNALS:
    // Every key release in the field.
    void key_released();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _show_placeholder();
    void _apply_mask();
    void _restyle();
    // The placeholder with its emoji as pictures, or null when it is shown as text.
    const EmojiText* _drawn_placeholder() const;

    QString _placeholder;
    QChar _mask_char;
    bool _showing_placeholder = false;
    mutable KeptEmojiText _pictured;
};

}  // namespace tw::ui
