/*
 * Checks the colour tables and the functions that turn a chosen accent into a whole palette.
 * Settings pass through palette_from_settings, which falls back to defaults for unusable values
 * and otherwise derives backgrounds from the accent. A map from an old palette to a new one then
 * drives the recolouring of single colours, with brightness and colour rules for those it lacks.
 * Expected values are mostly fixed literals, so changed rounding or a changed table entry shows
 * up.
 */
#include "core/theme/palette.h"

#include <gtest/gtest.h>

#include <set>

namespace tw {
namespace {

TEST(PaletteTable, FamiliesShadesAndNamesAgree) {
    ASSERT_EQ(THEME_COLORS.size(), 14u);
    EXPECT_EQ(SHADE_NAMES.size(), 128u);
    size_t shades = 0;
    // A set, so a repeated family id would leave fewer than 14 at the end.
    std::set<std::string> ids;
    for (const auto& family : THEME_COLORS) {
        ids.insert(family.id);
        EXPECT_TRUE(is_hex_color(family.accent)) << family.id;
        EXPECT_TRUE(is_hex_color(family.accent_dim)) << family.id;
        // Starting from 0 with a strict comparison, the shade numbers must be positive, ascending
        // and free of repeats.
        int previous = 0;
        for (const auto& [number, color] : family.shades) {
            EXPECT_GT(number, previous) << family.id << " shades ascend";
            previous = number;
            EXPECT_TRUE(is_hex_color(color)) << family.id << "_" << number;
            // The name table is keyed by family and number, as in "gray_50".
            EXPECT_TRUE(SHADE_NAMES.count(family.id + "_" + std::to_string(number)))
                << family.id << "_" << number << " has a name";
            ++shades;
        }
    }
    // All 128 shades have a name and the table holds 128 names, so no name is left without a
    // shade.
    EXPECT_EQ(shades, 128u);
    EXPECT_EQ(ids.size(), 14u);

    // Every family sits in exactly one picker group; "Cool" comes first.
    std::multiset<std::string> grouped;
    // A multiset keeps repeats: the set comparison shows that no family is missing or unknown, and
    // the size shows that none is listed twice.
    for (const auto& group : COLOR_GROUPS) grouped.insert(group.families.begin(), group.families.end());
    EXPECT_EQ(std::set<std::string>(grouped.begin(), grouped.end()), ids);
    EXPECT_EQ(grouped.size(), 14u);
    EXPECT_EQ(std::string(DEFAULT_COLOR_GROUP), "Cool");
}

TEST(PaletteTable, SpotValuesAsWritten) {
    const ColorFamily* gray = find_color_family("gray");
    ASSERT_NE(gray, nullptr);
    // Table colours keep the letter case they are written in, so these comparisons are exact.
    EXPECT_EQ(gray->shades.front(), (std::pair<int, std::string>{50, "#FAFAFA"}));
    EXPECT_EQ(gray->category, "🪨 Gray");
    const ColorFamily* black = find_color_family("black");
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(*black->shade(100), "#6b6e82");  // the one lower-case family
    EXPECT_EQ(*black->shade(600), "#000000");
    EXPECT_EQ(find_color_family("brown")->shades.front().first, 50);
    EXPECT_EQ(find_color_family("warmgray")->name, "Off-Duty Wizards");
    EXPECT_EQ(find_color_family("nope"), nullptr);
}

TEST(PaletteTable, ShadeDisplayNames) {
    EXPECT_EQ(shade_display_name("purple", 100), "Soft Necromancy");
    EXPECT_EQ(shade_display_name("black", 600), "It's Not a Phase, It's My Alignment");
    EXPECT_EQ(shade_display_name("gray", 50), "Blank Parchment Anxiety");
    // No name: the family's display name, a blank and the number.
    EXPECT_EQ(shade_display_name("purple", 50), "Soft Necromancy 50");
    // For an unknown family the id itself takes the place of the display name.
    EXPECT_EQ(shade_display_name("mystery", 300), "mystery 300");
}

TEST(PaletteColors, DarkenAndTint) {
    // The result fits a default factor of 0.65 with fractions cut off: 33 gives 21, 150 gives 97
    // and 243 gives 157.
    EXPECT_EQ(darken("#2196F3"), "#15619d");
    EXPECT_EQ(darken("#000000"), "#000000");
    EXPECT_EQ(darken("#ffffff", 0.5), "#7f7f7f");  // 127.5 rounds down
    // Anything but a hash and six hex digits gives one fixed colour, the dim accent of the default
    // palette.
    for (const char* bad : {"", "#12345", "#1234567", "2196F3", "#GGGGGG", "red"}) {
        EXPECT_EQ(darken(bad), "#7c5cbf") << bad;
    }
    // Each channel moves 4% of the way to the accent and is cut down: 15 + (167 - 15) * 0.04 =
    // 21.08 gives 0x15.
    EXPECT_EQ(hue_shift_bg("#0f0f14", "#a78bfa", 0.04), "#15131d");
    EXPECT_EQ(hue_shift_bg("#0f0f14", "#000000", 0.04), "#0e0e13");  // truncates 14.4, 19.2
    EXPECT_EQ(hue_shift_bg("#0f0f14", "#ffffff", 2.0), "#ffffff");   // clamped
}

// One settings object and the palette it must lead to; the label names the case in a failure
// message.
struct PaletteCase {
    const char* label;
    json settings;
    Palette expected;
};

// Sets only the seven colours that depend on the accent; the other members stay as Palette
// initialises them, which is why the test checks fg and success against literals.
Palette expect(std::string accent, std::string dim, std::string bg, std::string card, std::string input,
               std::string hover, std::string border) {
    Palette p;
    p.accent = accent;
    p.accent_dim = dim;
    p.bg = bg;
    p.bg_card = card;
    p.bg_input = input;
    p.bg_hover = hover;
    p.border = border;
    return p;
}

TEST(PaletteColors, LoadedFromSettings) {
    const Palette defaults =
        expect("#a78bfa", "#7c5cbf", "#15131d", "#1d1b29", "#1f1e2c", "#262436", "#312f45");
    // A bad accent gives the whole default palette, whereas a bad dim colour is only replaced by
    // the darkened accent. A valid saved dim is kept even if it is not what darkening would give.
    // Accepted colours come out in lower case.
    const PaletteCase cases[] = {
        {"no settings", json(), defaults},
        {"not an object", json::array({1, 2}), defaults},
        {"accent not text", json{{"accent_color", 42}}, defaults},
        {"accent not six digits", json{{"accent_color", "#abc"}}, defaults},
        {"accent without hash", json{{"accent_color", "2196F3"}}, defaults},
        {"blue without dim", json{{"accent_color", "#2196F3"}},
         make_palette("#2196f3", std::string_view("#15619d"))},
        {"black", json{{"accent_color", "#000000"}},
         expect("#000000", "#000000", "#0e0e13", "#14141c", "#181822", "#1c1c27", "#272736")},
        {"saved dim is kept", json{{"accent_color", "#60A5FA"}, {"accent_dim_color", "#2563EB"}},
         make_palette("#60a5fa", std::string_view("#2563eb"))},
        {"invalid dim is darkened", json{{"accent_color", "#2196F3"}, {"accent_dim_color", "blue"}},
         make_palette("#2196f3", std::string_view("#15619d"))},
    };
    for (const auto& c : cases) {
        Palette p = palette_from_settings(c.settings);
        EXPECT_EQ(p.accent, c.expected.accent) << c.label;
        EXPECT_EQ(p.accent_dim, c.expected.accent_dim) << c.label;
        EXPECT_EQ(p.bg, c.expected.bg) << c.label;
        EXPECT_EQ(p.bg_card, c.expected.bg_card) << c.label;
        EXPECT_EQ(p.bg_input, c.expected.bg_input) << c.label;
        EXPECT_EQ(p.bg_hover, c.expected.bg_hover) << c.label;
        EXPECT_EQ(p.border, c.expected.border) << c.label;
        // Text and status colours do not follow the accent, so they are the same in every case.
        EXPECT_EQ(p.fg, "#c8cad8") << c.label;
        EXPECT_EQ(p.success, "#6ee7b7") << c.label;
    }
    // The cases built with make_palette compare the code with itself, so one derived background is
    // pinned as a literal: 15.72, 20.4 and 28.92 are cut to 15, 20 and 28.
    EXPECT_EQ(palette_from_settings(json{{"accent_color", "#2196F3"}}).bg, "#0f141c");
}

TEST(PaletteRecolor, MapAndRules) {
    const Palette before = palette_from_settings(json());  // dim #7c5cbf
    const Palette after = make_palette("#2196f3");
    const ColorMap map = recolor_map(before, after);
    // One item for each accent-dependent colour; the seven old colours differ here, so none
    // overwrites another.
    EXPECT_EQ(map.size(), 7u);
    EXPECT_EQ(map.at("#15131d"), after.bg);
    EXPECT_EQ(map.at("#a78bfa"), "#2196f3");

    // Backgrounds: map first (any case), then luminance bands, brighter left alone.
    EXPECT_EQ(recolor_background("#A78BFA", map, after), "#2196f3");
    // The samples are greys, whose luminance equals their channel value, given at the end of each
    // line. They are not in the map, so the bands decide.
    EXPECT_EQ(recolor_background("#111111", map, after), after.bg);        // 17
    EXPECT_EQ(recolor_background("#141414", map, after), after.bg_card);   // 20
    EXPECT_EQ(recolor_background("#1c1c1c", map, after), after.bg_input);  // 28
    EXPECT_EQ(recolor_background("#2a2a2a", map, after), after.bg_hover);  // 42
    EXPECT_EQ(recolor_background("#2d2d2d", map, after), std::nullopt);    // 45
    // A colour given by name is not parsed and is left alone.
    EXPECT_EQ(recolor_background("black", map, after), std::nullopt);

    // Text: map first, then clearly coloured text takes the accent.
    EXPECT_EQ(recolor_foreground("#6ee7b7", map, after), "#2196f3");     // SUCCESS
    EXPECT_EQ(recolor_foreground("#f87171", map, after), "#2196f3");     // ERROR
    // The channels differ by only 16, so this counts as grey and the text keeps its colour.
    EXPECT_EQ(recolor_foreground("#c8cad8", map, after), std::nullopt);  // FG: grey
    EXPECT_EQ(recolor_foreground("#6b6e82", map, after), std::nullopt);  // FG_DIM
    // A spread of 80 is not enough by itself: the brightest channel must also be high enough.
    EXPECT_EQ(recolor_foreground("#500000", map, after), std::nullopt);  // dark red: max 80
    // This is clearly coloured too, but the map is asked first, so it becomes the new dim colour
    // and not the accent.
    EXPECT_EQ(recolor_foreground("#7c5cbf", map, after), after.accent_dim);
    EXPECT_EQ(recolor_foreground("white", map, after), std::nullopt);

    EXPECT_EQ(recolor_mapped("#312F45", map), after.border);
    // Only the map counts here: the same green that recolor_foreground changes is left alone.
    EXPECT_EQ(recolor_mapped("#6ee7b7", map), std::nullopt);
}

TEST(PaletteRecolor, LaterMemberWinsWhenOldColoursCoincide) {
    // After picking black the accent and its dim partner are both #000000.
    const Palette before = make_palette("#000000");
    const ColorMap map = recolor_map(before, make_palette("#a78bfa"));
    // Both old colours claim the key #000000; the dim one is entered after the accent and
    // overwrites it, so black turns into the new dim colour.
    EXPECT_EQ(map.at("#000000"), darken("#a78bfa"));
    EXPECT_EQ(darken("#a78bfa"), "#6c5aa2");
}

TEST(PaletteFamilies, ThemeColorsFallbacks) {
    const ThemeColors blue = theme_colors_for_family(std::string("blue"));
    EXPECT_EQ(blue.accent, "#60a5fa");
    EXPECT_EQ(blue.accent_dim, "#2563eb");
    EXPECT_EQ(blue.shade_100, "#BBDEFB");
    EXPECT_EQ(blue.shade_700, "#1976D2");
    EXPECT_EQ(blue.shade_900, "#0D47A1");

    // No id and an unknown id lead to the same default family.
    for (const std::optional<std::string>& id :
         {std::optional<std::string>(), std::optional<std::string>("unknown")}) {
        const ThemeColors c = theme_colors_for_family(id);
        EXPECT_EQ(c.accent, "#a78bfa");
        EXPECT_EQ(c.shade_500, "#673AB7");
    }

    // Missing shades fall back along their chains.
    const ColorFamily sparse{"x", "X", "X", "#111111", "#000000", {{600, "#666666"}, {800, "#888888"}}};
    // With only shades 600 and 800 present, 100 and 500 end at the accent, 700 takes 600 and 900
    // takes 800.
    const ThemeColors s = theme_colors_of(sparse);
    EXPECT_EQ(s.shade_100, "#111111");
    EXPECT_EQ(s.shade_500, "#111111");
    EXPECT_EQ(s.shade_700, "#666666");
    EXPECT_EQ(s.shade_900, "#888888");
    const ThemeColors bare =
        theme_colors_of(ColorFamily{"y", "Y", "Y", "#222222", "#000000", {{600, "#666666"}}});
    // Without an 800, shade 900 goes one step further down its chain to 600.
    EXPECT_EQ(bare.shade_900, "#666666");

    const json j = theme_colors_for_family(std::string("gray")).to_json();
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    // The order of the keys is part of the check, and the two accent names are in capitals unlike
    // the shades.
    EXPECT_EQ(keys, (std::vector<std::string>{"ACCENT", "ACCENT_DIM", "shade_100", "shade_300", "shade_500",
                                              "shade_700", "shade_900"}));
    EXPECT_EQ(j["shade_900"], "#212121");
}

}  // namespace
}  // namespace tw
