#pragma once

#include <QCheckBox>

#include "widgets/emoji_pictures.h"

namespace tw::ui {

// A check box whose label draws its colour emoji from pictures (see
// EmojiText), measured and drawn as QCheckBox measures and draws it. A label
// with a shortcut mark ("&") or without colour emoji is left to QCheckBox.
class EmojiCheckBox : public QCheckBox {
    Q_OBJECT

public:
    EmojiCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The label with its emoji as pictures, or null when QCheckBox draws it.
    const EmojiText* _emoji_text() const;

    mutable KeptEmojiText _pictured;
};

}  // namespace tw::ui
