#pragma once

#include <functional>
#include <utility>

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QString>

#include "widgets/theme.h"

class QHBoxLayout;
class QVBoxLayout;

namespace tw::app {

// A label of a result panel. A wrapped label is measured again for every
// layout of the page, each time shaping its whole text; this one keeps the
// height it found for the last widths asked, so a page of a few hundred
// lines lays out without shaping them all once more.
class PanelLabel : public QLabel {
    Q_OBJECT

public:
    explicit PanelLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
    int heightForWidth(int width) const override;

private:
    struct Measure {
        int width = -1, height = 0;
        QString text, font;
        bool wrap = false;
        QMargins margins;
        int margin = 0, indent = 0;
    };
    mutable Measure _measured[2];
    mutable int _next = 0;
};

// A label that opens an entry when clicked (hand cursor).
class EntryLinkLabel : public PanelLabel {
    Q_OBJECT

public:
    EntryLinkLabel(const QString& text, std::function<void()> on_click, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> _on_click;
};

// The picture of `text` (blanks and an emoji, as a line begins) in `font`
// and `color`, drawn once per process and shared. A colour emoji inside a
// label's text costs a decoded bitmap every time the label is measured
// (the font library keeps no metrics for bitmap fonts), and a wrapped label
// in a scrolling page is measured dozens of times per layout: a panel of a
// few dozen such lines kept the window busy for seconds.
QPixmap emoji_picture(const QString& text, const QFont& font, const QColor& color);

// Splits a line that begins with blanks and an emoji (with its variation
// selector) into that beginning and the rest; the beginning is empty when
// the line begins otherwise.
std::pair<QString, QString> split_leading_emoji(const QString& line);

// A result panel of the analysis tabs: background BG_INPUT with a BORDER
// ring, filled line by line and emptied before each run. A line that begins
// with an emoji shows it as a picture beside the rest of the text.
class ResultPanel : public QFrame, public ui::Recolorable {
    Q_OBJECT

public:
    ResultPanel(const QString& object_name, const QString& first_line, QWidget* parent);

    // _clear_display
    void clear();
    // Title line: bold 11, ACCENT, 8 px in, 8 above and 4 below.
    void add_title(const QString& text);
    QLabel* add_line(const QString& text, const QFont& font, const QColor& color, int indent = 8);
    // A clickable line that calls `on_click`.
    QLabel* add_link(const QString& text, const QFont& font, const QColor& color,
                     std::function<void()> on_click, int indent = 8);
    // _add_result_row: label (bold 9, 28 characters wide) and value.
    void add_result_row(const QString& label, const QString& value, const QColor& tag_color);
    // A row of widgets laid out by the caller.
    QHBoxLayout* add_row(int indent = 8);
    // Adds `text` to `row` as a label of `font` and `color` (an EntryLinkLabel
    // when `on_click` is given), its leading emoji as a picture before it.
    QLabel* add_text(QHBoxLayout* row, const QString& text, const QFont& font, const QColor& color,
                     std::function<void()> on_click = {}, int stretch = 0);
    void add_spacer(int height);
    // Every text shown, in order (for tests and the command line's checks);
    // a line split around its emoji counts as one.
    QStringList texts() const;
    // The label that shows the line `text` (for a split line, its text
    // part), or nullptr.
    QLabel* find_line(const QString& text) const;
    // Gives `label`, a new label of this panel not yet shown, the text
    // colour `color` on a transparent background.
    void tint(QLabel* label, const QColor& color);
    // An accent change: the panel's rules take the new colours; its labels
    // keep the rules they pick.
    void recolor(const tw::ColorMap& map) override;

private:
    QVBoxLayout* _layout;
    // Colours are rules of the panel's own style sheet that labels pick by
    // a property: a style sheet of each label's own costs the style a parse
    // and a polish per label, three times as slow for a panel of rows.
    // Rules are picked by number, not by colour, so that recolouring the
    // sheet leaves no old colour in it: colour -> rule, for the colours of
    // the current accent.
    QHash<QString, int> _tints;
    int _rules = 0;
};

}  // namespace tw::app
