#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "widgets/emoji_pictures.h"
#include "widgets/theme.h"

namespace tw::ui {

// A hand-drawn flat button: a rounded shape in its fill, a 1-pixel BORDER
// outline for a plain button, the label centred. The command runs on the left
// button's press. Mouse only: no keyboard focus.
class FlatButton : public QWidget, public Recolorable {
    Q_OBJECT
public:
    explicit FlatButton(QWidget* parent, const QString& text = {}, std::function<void()> command = {},
                        bool accent = false, int width = 140, int height = 36);

    void set_disabled(bool disabled);
    bool is_disabled() const { return _disabled; }
    void set_text(const QString& text);
    QString text() const { return _text; }
    void set_command(std::function<void()> command) { _command = std::move(command); }
    bool is_accent() const { return _accent; }

    // The fill drawn now (BORDER while disabled).
    QColor current_fill() const;
    QColor label_color() const;

    QSize sizeHint() const override { return _size; }
    void recolor(const tw::ColorMap& map) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString _text;
    std::function<void()> _command;
    bool _accent;
    bool _disabled = false;
    QSize _size;
    QColor _bg_normal, _bg_hover, _fg_color, _bg;
    KeptEmojiText _pictured;  // the label, measured for painting
};

}  // namespace tw::ui
