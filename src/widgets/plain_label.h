#pragma once

#include <QLabel>
#include <QMargins>
#include <optional>

#include "widgets/emoji_pictures.h"

namespace tw::ui {

// A label that measures plain, unwrapped text once for both of its size
// hints. QLabel shapes such text three times for every hint it works out
// (its preferred width, the one-line height and the narrowest width, which
// are all the same without wrapping), and a colour emoji is decoded from the
// font file each time it is shaped. The hints are QLabel's own; rich or
// wrapped text, pictures and labels with a buddy are left to QLabel.
// A one-line label draws its colour emoji from pictures (see EmojiText), as
// QLabel would draw them, without loading the emoji font.
class PlainLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    PlainLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool measures_itself() const;
    // The hint of plain unwrapped text (both hints are the same), or none
    // for a label QLabel measures.
    std::optional<QSize> _plain_hint() const;
    // The text with its emoji as pictures, or null when QLabel draws it.
    const EmojiText* _emoji_text() const;

    struct Measure {
        QString text;
        QFont font;
        int alignment = 0, margin = 0, indent = 0, frame = 0;
        QMargins margins;
        QSize minimum;
        QSize size;
        bool valid = false;
    };
    mutable Measure _measured;
    mutable KeptEmojiText _pictured;
};

}  // namespace tw::ui
