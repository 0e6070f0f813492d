#include "core/theme/palette.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace tw {

// clang-format off
const std::vector<ColorFamily> THEME_COLORS = {
    {"purple", "Soft Necromancy", "🔮 Purple", "#a78bfa", "#7c5cbf",
     {{100, "#D1C4E9"}, {200, "#B39DDB"}, {300, "#9575CD"}, {400, "#7E57C2"}, {500, "#673AB7"},
      {600, "#5E35B1"}, {700, "#512DA8"}, {800, "#4527A0"}, {900, "#311B92"}}},
    {"green", "Herbalist's Garden", "🐱 Green", "#6ee7b7", "#059669",
     {{100, "#C8E6C9"}, {200, "#A5D6A7"}, {300, "#81C784"}, {400, "#66BB6A"}, {500, "#4CAF50"},
      {600, "#43A047"}, {700, "#388E3C"}, {800, "#2E7D32"}, {900, "#1B5E20"}}},
    {"teal", "Siren's Notes", "🪶 Teal", "#2dd4bf", "#0d9488",
     {{100, "#B2DFDB"}, {200, "#80CBC4"}, {300, "#4DB6AC"}, {400, "#26A69A"}, {500, "#009688"},
      {600, "#00897B"}, {700, "#00796B"}, {800, "#00695C"}, {900, "#004D40"}}},
    {"cyan", "Familiar's Daydream", "✨ Cyan", "#22d3ee", "#0891b2",
     {{100, "#B2EBF2"}, {200, "#80DEEA"}, {300, "#4DD0E1"}, {400, "#26C6DA"}, {500, "#00BCD4"},
      {600, "#00ACC1"}, {700, "#0097A7"}, {800, "#00838F"}, {900, "#006064"}}},
    {"blue", "Spellchecker's Archive", "📜 Blue", "#60a5fa", "#2563eb",
     {{100, "#BBDEFB"}, {200, "#90CAF9"}, {300, "#64B5F6"}, {400, "#42A5F5"}, {500, "#2196F3"},
      {600, "#1E88E5"}, {700, "#1976D2"}, {800, "#1565C0"}, {900, "#0D47A1"}}},
    {"indigo", "NPCs With Feelings", "🎭 Indigo", "#818cf8", "#4f46e5",
     {{100, "#C5CAE9"}, {200, "#9FA8DA"}, {300, "#7986CB"}, {400, "#5C6BC0"}, {500, "#3F51B5"},
      {600, "#3949AB"}, {700, "#303F9F"}, {800, "#283593"}, {900, "#1A237E"}}},
    {"pink", "Bard's Flirtation", "💖 Pink", "#f472b6", "#db2777",
     {{100, "#F8BBD0"}, {200, "#F48FB1"}, {300, "#F06292"}, {400, "#EC407A"}, {500, "#E91E63"},
      {600, "#D81B60"}, {700, "#C2185B"}, {800, "#AD1457"}, {900, "#880E4F"}}},
    {"red", "Tavern's Hearth", "🔥 Red", "#f87171", "#dc2626",
     {{100, "#FFCDD2"}, {200, "#EF9A9A"}, {300, "#E57373"}, {400, "#EF5350"}, {500, "#F44336"},
      {600, "#E53935"}, {700, "#D32F2F"}, {800, "#C62828"}, {900, "#B71C1C"}}},
    {"orange", "Potion Brewer", "🧪 Orange", "#fb923c", "#ea580c",
     {{100, "#FFE0B2"}, {200, "#FFCC80"}, {300, "#FFB74D"}, {400, "#FFA726"}, {500, "#FF9800"},
      {600, "#FB8C00"}, {700, "#F57C00"}, {800, "#EF6C00"}, {900, "#E65100"}}},
    {"gold", "Dragon's Hoard", "💰 Gold", "#fbbf24", "#d97706",
     {{100, "#FFF8E1"}, {200, "#FFECB3"}, {300, "#FFE082"}, {400, "#FFD54F"}, {500, "#FFC107"},
      {600, "#FFB300"}, {700, "#FFA000"}, {800, "#FF8F00"}, {900, "#FF6F00"}}},
    {"gray", "Neutral NPCs", "🪨 Gray", "#9E9E9E", "#616161",
     {{50, "#FAFAFA"}, {100, "#F5F5F5"}, {200, "#EEEEEE"}, {300, "#E0E0E0"}, {400, "#BDBDBD"},
      {500, "#9E9E9E"}, {600, "#757575"}, {700, "#616161"}, {800, "#424242"}, {900, "#212121"}}},
    {"brown", "Tavern Regulars", "🐻 Brown", "#8D6E63", "#5D4037",
     {{50, "#EFEBE9"}, {100, "#D7CCC8"}, {200, "#BCAAA4"}, {300, "#A1887F"}, {400, "#8D6E63"},
      {500, "#795548"}, {600, "#6D4C41"}, {700, "#5D4037"}, {800, "#4E342E"}, {900, "#3E2723"}}},
    {"warmgray", "Off-Duty Wizards", "🦴 Warm Gray", "#A89F93", "#6F6660",
     {{100, "#F5F0EB"}, {200, "#E0D8CF"}, {300, "#C4B9AD"}, {400, "#A89F93"}, {500, "#8C8278"},
      {600, "#6F6660"}, {700, "#574F4A"}, {800, "#3E3835"}, {900, "#2A2523"}}},
    {"black", "The Edgelords", "🕳️ Black", "#6b6e82", "#3a3d4d",
     {{100, "#6b6e82"}, {200, "#3a3d4d"}, {300, "#1A1A1A"}, {400, "#111111"}, {500, "#0A0A0A"},
      {600, "#000000"}, {700, "#000000"}, {800, "#000000"}, {900, "#000000"}}},
};

const std::map<std::string, std::string> SHADE_NAMES = {
    {"green_100", "Kitten's First Grass"},
    {"green_200", "Catnip Garden"},
    {"green_300", "Scribe's Envy"},
    {"green_400", "Potion of Plot Armor"},
    {"green_500", "The Bard's Cloak"},
    {"green_600", "Lorekeeper's Ink"},
    {"green_700", "Dungeon Moss"},
    {"green_800", "Ancient Tome Mold"},
    {"green_900", "Crit Fail Swamp"},
    {"teal_100", "Whisker Frost"},
    {"teal_200", "Mermaid's Footnote"},
    {"teal_300", "Seafoam Scroll"},
    {"teal_400", "Siren's Margin Note"},
    {"teal_500", "Enchanted Lagoon"},
    {"teal_600", "Rogue's Escape Route"},
    {"teal_700", "Deep Lore Depths"},
    {"teal_800", "Leviathan's Library"},
    {"teal_900", "Kraken Ink Well"},
    {"cyan_100", "Familiar's Daydream"},
    {"cyan_200", "Purrified Water"},
    {"cyan_300", "Ice Mage's Nap"},
    {"cyan_400", "Pixie Typo"},
    {"cyan_500", "Narrator's Tears"},
    {"cyan_600", "Frozen Plot Twist"},
    {"cyan_700", "Sphinx's Riddle"},
    {"cyan_800", "Abyssal Exposition"},
    {"cyan_900", "Eldritch Proofreading"},
    {"blue_100", "Sleepy Wizard Fur"},
    {"blue_200", "Quill Dipped in Sky"},
    {"blue_300", "Paladin's Baby Blanket"},
    {"blue_400", "Celestial Spellcheck"},
    {"blue_500", "Rolled a Nat 20"},
    {"blue_600", "Hero's Monologue"},
    {"blue_700", "Chapter Break Blue"},
    {"blue_800", "Oath of the Copyeditor"},
    {"blue_900", "Archmage's Denim"},
    {"indigo_100", "Catboy's Blush"},
    {"indigo_200", "Lavender Lore Dump"},
    {"indigo_300", "Backstory Haze"},
    {"indigo_400", "NPC With Feelings"},
    {"indigo_500", "The Worldbuilder's Doubt"},
    {"indigo_600", "Cleric's Overtime"},
    {"indigo_700", "Forbidden Epilogue"},
    {"indigo_800", "Warlock's Fine Print"},
    {"indigo_900", "Void Between Chapters"},
    {"purple_100", "Soft Necromancy"},
    {"purple_200", "Cat Familiar's Aura"},
    {"purple_300", "Dramatic Monologue Mist"},
    {"purple_400", "Protagonist Energy"},
    {"purple_500", "Smiting With Style"},
    {"purple_600", "Unresolved Subplot"},
    {"purple_700", "TPK Purple"},
    {"purple_800", "The DM Is Smiling"},
    {"purple_900", "Eldritch Prr-ror"},
    {"pink_100", "Bard's Wink"},
    {"pink_200", "Love Interest Foreshadowing"},
    {"pink_300", "Catgirl Blush Critical"},
    {"pink_400", "Charisma Check: Passed"},
    {"pink_500", "Villain Redemption Arc"},
    {"pink_600", "Potion of Flirting"},
    {"pink_700", "Dramatic Betrayal"},
    {"pink_800", "Blood Oath Lipstick"},
    {"pink_900", "Rocks Fall, Everyone Cries"},
    {"red_100", "Ember's Whisper"},
    {"red_200", "Campfire Confession"},
    {"red_300", "Dragon's Blush"},
    {"red_400", "Barbarian's Sunburn"},
    {"red_500", "Nat 1 Fireball"},
    {"red_600", "Rage Quit Red"},
    {"red_700", "TPK Crimson"},
    {"red_800", "Blood Pact Ink"},
    {"red_900", "The Villain's Monologue"},
    {"orange_100", "Healing Potion Glow"},
    {"orange_200", "Cat in a Sunbeam"},
    {"orange_300", "Tavern Cheese Wheel"},
    {"orange_400", "Loot Drop Shimmer"},
    {"orange_500", "Potion Brewer's Best"},
    {"orange_600", "Autumn Quest Log"},
    {"orange_700", "Pumpkin Spice Golem"},
    {"orange_800", "Molten Core Lore"},
    {"orange_900", "Volcanic Exposition"},
    {"gold_100", "Gilded Page Edge"},
    {"gold_200", "Crown's First Polish"},
    {"gold_300", "Bard's Gold Tooth"},
    {"gold_400", "Treasure Map Highlight"},
    {"gold_500", "Dragon's Hoard"},
    {"gold_600", "King's Ransom"},
    {"gold_700", "Midas Touch Syndrome"},
    {"gold_800", "Liquid Ambition"},
    {"gold_900", "Sunset Over the Dungeon"},
    {"gray_50", "Blank Parchment Anxiety"},
    {"gray_100", "Unseasoned Side Character"},
    {"gray_200", "Generic Tavern Fog"},
    {"gray_300", "Commoner's Bedsheet"},
    {"gray_400", "Skipped the Cutscene"},
    {"gray_500", "Chainmail Lint"},
    {"gray_600", "I Have No Backstory"},
    {"gray_700", "Guard Who Saw Nothing"},
    {"gray_800", "Dungeon Without Loot"},
    {"gray_900", "Redacted Lore Entry"},
    {"brown_50", "Stale Bread Crust"},
    {"brown_100", "Cat Fur Tumbleweed"},
    {"brown_200", "Bard's Worn Boots"},
    {"brown_300", "Mediocre Mead"},
    {"brown_400", "Innkeeper's Apron"},
    {"brown_500", "Leather-Bound Filler Chapter"},
    {"brown_600", "Woodsman With No Lines"},
    {"brown_700", "Mud Golem's Self-Esteem"},
    {"brown_800", "Burnt Plot Hook"},
    {"brown_900", "Ancient Coffee Stain of Prophecy"},
    {"warmgray_100", "Cat Sleeping on Your Draft"},
    {"warmgray_200", "Scroll Left in the Rain"},
    {"warmgray_300", "Moth-Eaten Spellbook"},
    {"warmgray_400", "Retired Paladin's Cardigan"},
    {"warmgray_500", "Stone Golem's Day Off"},
    {"warmgray_600", "Forgotten Side Quest"},
    {"warmgray_700", "Cold Campfire Lore"},
    {"warmgray_800", "Charcoal Sketch of Your OC"},
    {"warmgray_900", "Tavern After Last Call"},
    {"black_100", "Rogue's Entire Personality"},
    {"black_200", "Unwritten Backstory"},
    {"black_300", "Carbon"},
    {"black_400", "Void"},
    {"black_500", "The Session That Got Cancelled"},
    {"black_600", "It's Not a Phase, It's My Alignment"},
    {"black_700", "Vantablack Backstory"},
    {"black_800", "Beyond the Void"},
    {"black_900", "Roll for Existential Dread"},
};
// clang-format on

const std::vector<ColorGroup> COLOR_GROUPS = {
    {"Warm", {"red", "orange", "gold", "pink"}},
    {"Cool", {"blue", "indigo", "purple", "cyan"}},
    {"Nature", {"green", "teal"}},
    {"Neutral", {"gray", "brown", "warmgray", "black"}},
};

namespace {

using Rgb = std::array<int, 3>;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Rgb> parse_rgb(std::string_view color) {
    if (!is_hex_color(color)) return std::nullopt;
    Rgb rgb{};
    for (int i = 0; i < 3; ++i) {
        rgb[i] = hex_digit(color[1 + 2 * i]) * 16 + hex_digit(color[2 + 2 * i]);
    }
    return rgb;
}

std::string format_rgb(const Rgb& rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return buf;
}

// Fixed dark bases of the five tinted backgrounds and their strengths.
struct BaseTint {
    const char* base;
    double strength;
};
constexpr BaseTint BG_TINT{BG_TINT_BASE, BG_TINT_STRENGTH};
constexpr BaseTint CARD_TINT{"#16161e", 0.05};
constexpr BaseTint INPUT_TINT{"#1a1a24", 0.04};
constexpr BaseTint HOVER_TINT{"#1e1e2a", 0.06};
constexpr BaseTint BORDER_TINT{"#2a2a3a", 0.06};

std::optional<std::string> mapped(std::string_view current, const ColorMap& map) {
    std::string key(current);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<std::string> ColorFamily::shade(int number) const {
    for (const auto& [n, color] : shades) {
        if (n == number) return color;
    }
    return std::nullopt;
}

const ColorFamily* find_color_family(std::string_view id) {
    for (const auto& family : THEME_COLORS) {
        if (family.id == id) return &family;
    }
    return nullptr;
}

std::string shade_display_name(std::string_view family_id, int number) {
    auto it = SHADE_NAMES.find(std::string(family_id) + "_" + std::to_string(number));
    if (it != SHADE_NAMES.end()) return it->second;
    const ColorFamily* family = find_color_family(family_id);
    std::string base = family ? family->name : std::string(family_id);
    return base + " " + std::to_string(number);
}

bool is_hex_color(std::string_view color) {
    if (color.size() != 7 || color[0] != '#') return false;
    return std::all_of(color.begin() + 1, color.end(), [](char c) { return hex_digit(c) >= 0; });
}

std::string lower_hex(std::string_view color) {
    auto rgb = parse_rgb(color);
    return rgb ? format_rgb(*rgb) : std::string(color);
}

std::string darken(std::string_view color, double factor) {
    auto rgb = parse_rgb(color);
    if (!rgb) return DEFAULT_ACCENT_DIM;
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = std::clamp(static_cast<int>(std::floor((*rgb)[i] * factor)), 0, 255);
    }
    return format_rgb(out);
}

std::string hue_shift_bg(std::string_view base, std::string_view accent, double strength) {
    auto b = parse_rgb(base);
    auto a = parse_rgb(accent);
    if (!b) return std::string(base);
    if (!a) return format_rgb(*b);
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        double value = (*b)[i] + ((*a)[i] - (*b)[i]) * strength;
        out[i] = std::clamp(static_cast<int>(std::trunc(value)), 0, 255);
    }
    return format_rgb(out);
}

Palette make_palette(std::string_view accent, std::optional<std::string_view> accent_dim) {
    Palette p;
    if (is_hex_color(accent)) {
        p.accent = lower_hex(accent);
        p.accent_dim = (accent_dim && is_hex_color(*accent_dim)) ? lower_hex(*accent_dim) : darken(accent);
    } else {
        p.accent = DEFAULT_ACCENT;
        p.accent_dim = DEFAULT_ACCENT_DIM;
    }
    p.bg = hue_shift_bg(BG_TINT.base, p.accent, BG_TINT.strength);
    p.bg_card = hue_shift_bg(CARD_TINT.base, p.accent, CARD_TINT.strength);
    p.bg_input = hue_shift_bg(INPUT_TINT.base, p.accent, INPUT_TINT.strength);
    p.bg_hover = hue_shift_bg(HOVER_TINT.base, p.accent, HOVER_TINT.strength);
    p.border = hue_shift_bg(BORDER_TINT.base, p.accent, BORDER_TINT.strength);
    return p;
}

Palette palette_from_settings(const json& settings) {
    if (settings.is_object()) {
        auto accent = settings.find("accent_color");
        if (accent != settings.end() && accent->is_string() &&
            is_hex_color(accent->get_ref<const std::string&>())) {
            std::optional<std::string_view> dim;
            auto d = settings.find("accent_dim_color");
            if (d != settings.end() && d->is_string()) dim = d->get_ref<const std::string&>();
            return make_palette(accent->get_ref<const std::string&>(), dim);
        }
    }
    return make_palette(DEFAULT_ACCENT, std::string_view(DEFAULT_ACCENT_DIM));
}

ColorMap recolor_map(const Palette& before, const Palette& after) {
    ColorMap map;
    const std::pair<const std::string*, const std::string*> members[] = {
        {&before.bg, &after.bg},
        {&before.bg_card, &after.bg_card},
        {&before.bg_input, &after.bg_input},
        {&before.bg_hover, &after.bg_hover},
        {&before.border, &after.border},
        {&before.accent, &after.accent},
        {&before.accent_dim, &after.accent_dim},
    };
    for (const auto& [old_color, new_color] : members) {
        map.insert_or_assign(lower_hex(*old_color), *new_color);
    }
    return map;
}

std::optional<std::string> recolor_background(std::string_view current, const ColorMap& map,
                                              const Palette& palette) {
    if (auto m = mapped(current, map)) return m;
    auto rgb = parse_rgb(current);
    if (!rgb) return std::nullopt;
    double lum = 0.299 * (*rgb)[0] + 0.587 * (*rgb)[1] + 0.114 * (*rgb)[2];
    if (lum < 18) return palette.bg;
    if (lum < 24) return palette.bg_card;
    if (lum < 30) return palette.bg_input;
    if (lum < 45) return palette.bg_hover;
    return std::nullopt;
}

std::optional<std::string> recolor_foreground(std::string_view current, const ColorMap& map,
                                              const Palette& palette) {
    if (auto m = mapped(current, map)) return m;
    auto rgb = parse_rgb(current);
    if (!rgb) return std::nullopt;
    auto [lo, hi] = std::minmax({(*rgb)[0], (*rgb)[1], (*rgb)[2]});
    if (hi - lo > 40 && hi > 80) return palette.accent;
    return std::nullopt;
}

std::optional<std::string> recolor_mapped(std::string_view current, const ColorMap& map) {
    return mapped(current, map);
}

json ThemeColors::to_json() const {
    json out = json::object();
    out["ACCENT"] = accent;
    out["ACCENT_DIM"] = accent_dim;
    out["shade_100"] = shade_100;
    out["shade_300"] = shade_300;
    out["shade_500"] = shade_500;
    out["shade_700"] = shade_700;
    out["shade_900"] = shade_900;
    return out;
}

ThemeColors theme_colors_of(const ColorFamily& family) {
    auto first_of = [&](std::initializer_list<int> numbers) {
        for (int n : numbers) {
            if (auto c = family.shade(n)) return *c;
        }
        return family.accent;
    };
    ThemeColors colors;
    colors.accent = family.accent;
    colors.accent_dim = family.accent_dim;
    colors.shade_100 = first_of({100});
    colors.shade_300 = first_of({300});
    colors.shade_500 = first_of({500});
    colors.shade_700 = first_of({700, 600});
    colors.shade_900 = first_of({900, 800, 600});
    return colors;
}

ThemeColors theme_colors_for_family(const std::optional<std::string>& family_id) {
    const ColorFamily* family = family_id ? find_color_family(*family_id) : nullptr;
    if (!family) family = find_color_family("purple");
    return theme_colors_of(*family);
}

}  // namespace tw
