#pragma once

#include <QString>

class QApplication;
class QColor;
class QFont;
class QComboBox;
class QHBoxLayout;
class QImage;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace tw::ui {

// Dynamic property that selects the named variants of the shared styles:
// set it to "dark" on a QScrollBar (default relief instead of flat) or on a
// tree/list view (with a BORDER outline).
inline constexpr const char* kVariantProperty = "twVariant";

// Set by style_combobox(); such combo boxes are restyled on an accent change.
inline constexpr const char* kStyledComboProperty = "twStyledCombo";

// Installs the application-wide looks: Fusion base style, the dark
// application palette, and a style sheet for scroll bars, tree and list views,
// their headings, combo boxes, check boxes, radio buttons, spin boxes and
// sliders, in the current Theme colours. The sheet takes the colours that
// follow the accent from the application palette, so it stays the same across
// accent changes; run again after one to set the new palette (widgets the
// sheet styles then need polishing again, which recolor_program() does).
void setup_scrollbar_style(QApplication* app);

// Gives one combo box the dark combo look (arrow in the accent).
void style_combobox(QComboBox* combo);

// Makes row `index` of `combo` a heading that cannot be chosen: it is drawn
// dimmed and the pointer, the keys and the list pass over it.
void set_combo_row_unselectable(QComboBox* combo, int index);

// A row holding `label` word-wrapped at `wrap_width` pixels (or at the row's
// width when that is narrower), as tall as the wrapped text. A wrapped label
// that is only given a maximum width is laid out with the height of the
// uncapped text and gets cut or overlaps its neighbours.
QHBoxLayout* wrapped_label_row(QLabel* label, int wrap_width);

// The folder `name` in the program's part of the user's cache folder, made
// when missing; "" when there is none that can be written.
QString cache_folder(const QString& name);

// Reads the PNG file at `path`; a null image when it is missing or not a
// PNG. Naming the format spares Qt from loading each of its image plugins to
// ask whether one reads the file (Qt reads PNG itself), which costs start-up
// a few milliseconds.
QImage read_png(const QString& path);

// `widget` with the object name `name`, for naming a control where it is
// made: the tooltip rules and the tests find controls by their names.
template <typename W>
W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// A label in `font` and `color` on a transparent background.
QLabel* text_label(QWidget* parent, const QString& text, const QFont& font, const QColor& color);

// Adds to `page` a titled group in the card colours (title in the accent) and
// returns the layout for its contents. `owner` parents the group.
QVBoxLayout* add_group_box(QVBoxLayout* page, QWidget* owner, const QString& title);

// Lets pending layout finish, sizes `window` to width x height and puts its
// top-left corner at the parent's screen position plus half the size
// difference on each axis, rounded down. Without a parent, centres on the
// window's screen.
void center_window(QWidget* window, QWidget* parent, int width, int height);

// Attaches a hover tip with `text` (several lines allowed): shown at once at
// the pointer + (12, 12), hidden after a few seconds, when the pointer leaves
// or on a left press. Works beside the widget's own hover handling. Calling
// it again on the same widget replaces the text.
void add_tooltip(QWidget* widget, const QString& text);

// The tip window shown for `widget` right now, or nullptr.
QWidget* current_tooltip(QWidget* widget);

// How long a tip stays up (4000 ms; tests shorten it).
void set_tooltip_hide_delay(int ms);
int tooltip_hide_delay();

}  // namespace tw::ui
