#pragma once

#include <functional>

#include "widgets/plain_label.h"
#include "widgets/theme.h"

namespace tw::ui {

// A light label-button for rows of small actions: BG_CARD with a 1-pixel ring,
// text in FG (or ACCENT for an accent button), hover colours, command on the
// left button's press. No disabled state.
class OutlineButton : public PlainLabel, public Recolorable {
    Q_OBJECT
public:
    explicit OutlineButton(QWidget* parent, const QString& text = {}, std::function<void()> command = {},
                           bool accent = false, int padx = 10, int pady = 3);

    void set_text(const QString& text) { setText(text); }
    void set_command(std::function<void()> command) { _command = std::move(command); }
    bool is_hovered() const { return _hovered; }

    void recolor(const tw::ColorMap& map) override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void _restyle();

    std::function<void()> _command;
    bool _accent;
    int _padx, _pady;
    QColor _fg;  // resting text colour
    bool _hovered = false;
};

}  // namespace tw::ui
