#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json_io.h"

namespace tw {

// One colour family of the picker: an id, its display name, its category
// label, the family accent pair and its named shades in ascending number.
struct ColorFamily {
    std::string id;
    std::string name;
    std::string category;
    std::string accent;
    std::string accent_dim;
    std::vector<std::pair<int, std::string>> shades;

    // The shade's colour as written in the table, or nullopt.
    std::optional<std::string> shade(int number) const;
};

// The fourteen colour families, in table order.
extern const std::vector<ColorFamily> THEME_COLORS;

// Display names of every shade, keyed "family_number" (e.g. "purple_100").
extern const std::map<std::string, std::string> SHADE_NAMES;

// The picker's groups, in display order, each with its family ids in order.
struct ColorGroup {
    std::string name;
    std::vector<std::string> families;
};
extern const std::vector<ColorGroup> COLOR_GROUPS;
// The group the picker shows first.
inline constexpr const char* DEFAULT_COLOR_GROUP = "Cool";

inline constexpr const char* DEFAULT_ACCENT = "#a78bfa";
inline constexpr const char* DEFAULT_ACCENT_DIM = "#7c5cbf";
inline constexpr const char* DEFAULT_ACCENT_NAME = "Soft Necromancy";

// The family with that id, or nullptr.
const ColorFamily* find_color_family(std::string_view id);

// The shade's display name; a shade without a name reads as the family's
// display name, a blank and the number. Unknown families use the id.
std::string shade_display_name(std::string_view family_id, int number);

// True for "#" followed by exactly six hexadecimal digits.
bool is_hex_color(std::string_view color);

// "#rrggbb" in lower case (input must satisfy is_hex_color).
std::string lower_hex(std::string_view color);

// Multiplies each channel by `factor`, rounding down. A colour that cannot be
// parsed gives the default dim accent.
std::string darken(std::string_view color, double factor = 0.65);

// Tints `base` towards `accent`: base + (accent - base) * strength per channel,
// rounded towards zero and clamped to 0..255. Unparsable input returns `base`.
std::string hue_shift_bg(std::string_view base, std::string_view accent, double strength);

// The fixed dark base BG is tinted from and the strength of that tint: BG is
// this base mixed with the accent at this strength.
inline constexpr const char* BG_TINT_BASE = "#0f0f14";
inline constexpr double BG_TINT_STRENGTH = 0.04;

// The palette members as lower-case "#rrggbb" texts.
struct Palette {
    std::string bg, bg_card, bg_input, bg_hover, border;
    std::string fg = "#c8cad8";
    std::string fg_dim = "#6b6e82";
    std::string fg_bright = "#e4e6f0";
    std::string accent, accent_dim;
    std::string success = "#6ee7b7";
    std::string error = "#f87171";
    std::string warning = "#fbbf24";
};

// The palette for an accent: the dim accent is `accent_dim` when given and
// valid, else the darkened accent; the five backgrounds are tinted from their
// fixed bases. An invalid accent gives the default palette.
Palette make_palette(std::string_view accent, std::optional<std::string_view> accent_dim = std::nullopt);

// The palette at start from the global settings map: `accent_color` when it is
// "#" and six hex digits (with `accent_dim_color` or the darkened accent),
// else the defaults. Anything that is not an object gives the defaults.
Palette palette_from_settings(const json& settings);

// Old colour (lower case) -> new colour for the seven members that change with
// the accent, in the order BG, BG_CARD, BG_INPUT, BG_HOVER, BORDER, ACCENT,
// ACCENT_DIM (a later member wins when two old colours coincide).
using ColorMap = std::map<std::string, std::string>;
ColorMap recolor_map(const Palette& before, const Palette& after);

// Recolouring rules for one colour option of a widget. Each returns the new
// colour, or nullopt to leave the option alone. Colours given by name (not
// "#" and six hex digits) are left alone unless mapped.
// Backgrounds: mapped colour, else by luminance (below 18 BG, 24 BG_CARD,
// 30 BG_INPUT, 45 BG_HOVER).
std::optional<std::string> recolor_background(std::string_view current, const ColorMap& map,
                                              const Palette& palette);
// Text colours: mapped colour, else the accent for a clearly coloured text
// (saturation above 40 and largest channel above 80).
std::optional<std::string> recolor_foreground(std::string_view current, const ColorMap& map,
                                              const Palette& palette);
// Outline, cursor and other colours: mapped colour only.
std::optional<std::string> recolor_mapped(std::string_view current, const ColorMap& map);

// What get_theme_colors returns for a family.
struct ThemeColors {
    std::string accent, accent_dim;
    std::string shade_100, shade_300, shade_500, shade_700, shade_900;
    // {"ACCENT", "ACCENT_DIM", "shade_100", ... "shade_900"} in that order.
    json to_json() const;
};
// The colours of one family: shades 100, 300 and 500 fall back to the accent,
// 700 to 600 then the accent, 900 to 800, 600, then the accent.
ThemeColors theme_colors_of(const ColorFamily& family);
// An absent or unknown family id means "purple".
ThemeColors theme_colors_for_family(const std::optional<std::string>& family_id = std::nullopt);

}  // namespace tw
