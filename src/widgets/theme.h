#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>

#include "core/theme/palette.h"
#include "core/util/json_io.h"

class QWidget;

namespace tw::ui {

// The process-wide palette and fonts every window and widget draws with.
// Read on the user-interface thread only; changed only by load() at start and
// by apply_accent().
struct Theme {
    static QColor BG, BG_CARD, BG_INPUT, BG_HOVER, BORDER;
    static QColor FG, FG_DIM, FG_BRIGHT;
    static QColor ACCENT, ACCENT_DIM;
    static QColor SUCCESS, ERROR, WARNING;
    static QFont FONT, FONT_SM, FONT_XS, FONT_LG, FONT_TITLE, FONT_MONO;
    // Further shared sizes, so that no widget builds a font of its own:
    // bold text at 9, 10, 11 and 12 points, 11-point text, headings at 14 and
    // 18 points bold, the launcher's 20-point title, and the emoji family at
    // 18, 24 and 32 points.
    static QFont FONT_SM_BOLD, FONT_BOLD, FONT_MD, FONT_MD_BOLD, FONT_LG_BOLD;
    static QFont FONT_HEADING, FONT_HEADING_LG, FONT_DISPLAY;
    static QFont FONT_EMOJI_SM, FONT_EMOJI, FONT_EMOJI_LG;

    // Computes the palette from the global settings map (accent_color,
    // accent_dim_color; defaults for anything missing or malformed) and sets
    // the fonts. Call once a QApplication exists, before building windows.
    static void load(const tw::json& global_settings);

    // Replaces the colour members (fonts untouched).
    static void set_palette(const tw::Palette& palette);
    // The colour members as "#rrggbb" texts.
    static const tw::Palette& palette();

    // Builders of the fonts above. "Segoe UI" when installed, else a similar installed sans, with a colour
    // emoji family as fallback. Sizes are in points.
    static QFont ui_font(int point_size, bool bold = false);
    static QFont emoji_font(int point_size);
    static QFont mono_font(int point_size);

    // "#rrggbb" in lower case.
    static QString hex(const QColor& color);

private:
    static tw::Palette _palette;
};

// A widget that keeps colours of its own (fills, resting text colours) and
// knows how to take a new palette. apply_theme_to_widget() calls recolor()
// instead of rewriting the widget's style sheet.
class Recolorable {
public:
    virtual ~Recolorable() = default;
    virtual void recolor(const tw::ColorMap& map) = 0;
};

// Makes `color` the accent: the dim accent is the darkened colour, the five
// backgrounds are tinted anew. Returns old colour (lower case) -> new colour
// for BG, BG_CARD, BG_INPUT, BG_HOVER, BORDER, ACCENT and ACCENT_DIM.
QHash<QString, QString> apply_accent(const QString& color);

// Recolours `root` and all its descendants with the recolouring map: style
// sheet colours and explicitly set palettes follow the background, text and
// mapped-only rules; selection backgrounds become the accent; kit widgets
// restyle themselves; every widget is repainted.
void apply_theme_to_widget(QWidget* root, const QHash<QString, QString>& map);

// Recolours, like apply_theme_to_widget() from the colours of `before` to the
// current ones, `root` and what shows with it. Widgets that stay hidden (hidden
// on purpose, or closed windows) are recoloured, with all inside them, when
// they or something inside them show, from the colours they still have then.
void recolor_shown_part(QWidget* root, const tw::Palette& before);

// True while `widget` waits to be recoloured when it shows.
bool recolor_pending(QWidget* widget);

// The whole colour side of picking a shade: apply_accent, the application
// palette (the application-wide sheet takes its accent colours from it and
// stays the same), and recolor_shown_part() for the window tree of
// `main_window` and every other window without a parent. Returns the
// recolouring map.
QHash<QString, QString> recolor_program(QWidget* main_window, const QString& color);

// Conversions between the Qt and core forms of the recolouring map.
tw::ColorMap to_color_map(const QHash<QString, QString>& map);

// Recolouring rules on QColors (invalid results mean "leave alone").
QColor recolor_background(const QColor& current, const tw::ColorMap& map);
QColor recolor_foreground(const QColor& current, const tw::ColorMap& map);
QColor recolor_mapped(const QColor& current, const tw::ColorMap& map);

// Rewrites the colours of a style sheet by property: background colours by
// the background rule, "color" by the text rule, selection backgrounds to the
// accent, every other colour by the map only. Colours by name are kept.
QString recolor_style_sheet(const QString& sheet, const tw::ColorMap& map);

}  // namespace tw::ui
