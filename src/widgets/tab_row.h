#pragma once

#include <QFont>
#include <QLabel>
#include <QList>

namespace tw::ui {

// A tab button: a label that acts on a click. Resting in BG_CARD with FG
// text, tinted BG_HOVER under the pointer, ACCENT_DIM with FG_BRIGHT text when
// selected. A leading emoji (the text before the first blank, when it does not
// start with a letter or digit) is drawn at the size of the text, centred on
// the capitals.
class TabButton : public QLabel {
    Q_OBJECT

public:
    explicit TabButton(const QString& text, QWidget* parent = nullptr);

    void set_selected(bool selected);
    bool is_selected() const { return _selected; }
    bool is_hovered() const { return _hovered; }
    // Blank space left and right of the label, in pixels.
    void set_padding(int horizontal);
    int padding() const { return _padding; }
    // The fill drawn right now.
    QColor current_fill() const;
    // The emoji and the words of the label ("" when there is no emoji).
    QString emoji() const;
    QString words() const;
    // The font the emoji is drawn with for the current text font.
    QFont emoji_font() const;
    // Width of the button at `font` and `padding`.
    int width_for(const QFont& font, int padding) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Widths without padding, by font: the row asks for every button's width
    // at each size it tries whenever it is laid out, and measuring shapes the
    // text again each time.
    struct Measured {
        QFont font;
        QString text;
        int width = 0;
    };
    mutable QList<Measured> _measured;
    bool _selected = false;
    bool _hovered = false;
    int _padding = 14;
};

// One row of tab buttons that always fits its width: each button keeps its
// whole label; when the row is narrow the buttons first lose padding, then
// step down to the smaller theme fonts. The row's height stays that of the
// largest step, so the content below it does not move.
class TabRow : public QWidget {
    Q_OBJECT

public:
    // `spacing`: pixels between two buttons.
    explicit TabRow(QWidget* parent = nullptr, int spacing = 4);

    TabButton* add_button(const QString& text);
    const QList<TabButton*>& buttons() const { return _buttons; }
    // Width of all buttons in one row at `font` and `padding`.
    int row_width(const QFont& font, int padding) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fit();

    QList<TabButton*> _buttons;
    int _spacing;
};

}  // namespace tw::ui
