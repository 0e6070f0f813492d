// The lore simulator: the simple rules with fixed draws, the front-end rules
// rule by rule and combined, hostile pattern keys, and the automaton against a
// key-by-key search on random lorebooks.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/editor/entry_ops.h"
#include "core/simulate/js_text.h"
#include "core/simulate/key_automaton.h"
#include "core/simulate/lore_simulator.h"
#include "core/simulate/pattern_key.h"
#include "core/util/utf8.h"

using namespace tw;

namespace {

// Draws that replay a fixed list, and count how many were taken.
struct Draws {
    std::deque<int> values;
    int taken = 0;
    PercentDraw fn() {
        return [this] {
            ++taken;
            if (values.empty()) return 100;
            const int v = values.front();
            values.pop_front();
            return v;
        };
    }
};

Entry entry(const std::string& name, json keys, const std::string& content = "") {
    Entry e = make_default_entry();
    e["comment"] = name;
    e["key"] = std::move(keys);
    e["content"] = content.empty() ? name + " lore." : content;
    return e;
}

struct Book {
    Lorebook entries;
    Uid next_uid = 0;
    Uid add(Entry e) { return add_entry(entries, next_uid, std::move(e)); }
};

std::vector<Uid> uids(const SimulationResult& r) {
    std::vector<Uid> out;
    for (const auto& a : r.activated) out.push_back(a.uid);
    return out;
}

SimulationResult simple(const Book& b, const std::string& message, const PercentDraw& draw) {
    return simulate_lore(b.entries, {message}, SimulatorOptions{}, draw);
}

SimulatorOptions frontend(int scan_depth = 2, int budget = 0, int max_recursion = 3) {
    SimulatorOptions o;
    o.rules = SimulatorRules::FrontEnd;
    o.scan_depth = scan_depth;
    o.token_budget = budget;
    o.max_recursion = max_recursion;
    return o;
}

}  // namespace

// ---------------------------------------------------------------- simple rules

TEST(SimpleRules, TriggerPercentConstantsAndSwitchedOffEntries) {
    Book b;
    Entry never = entry("Never", json::array({"dragon"}));
    never["_trigger_pct"] = 0;
    const Uid n = b.add(never);
    const Uid always = b.add(entry("Always", json::array({"dragon"})));
    Entry pinned = entry("Pinned", json::array({"unicorn"}));
    pinned["constant"] = true;
    const Uid p = b.add(pinned);
    Entry pinned_off = pinned;
    pinned_off["comment"] = "Pinned off";
    pinned_off["_enabled"] = false;
    b.add(pinned_off);
    Entry half = entry("Half", json::array({"dragon"}));
    half["_trigger_pct"] = 50;
    const Uid h = b.add(half);
    // The editor's `disable` plays no part in these rules.
    Entry disabled = entry("Disabled in editor", json::array({"dragon"}));
    disabled["disable"] = true;
    const Uid d = b.add(disabled);
    (void)n;

    Draws draws{{1, 100, 50, 51}};
    const auto r = simple(b, "A DRAGON lands", draws.fn());
    // Draws in lorebook order: Never (1 > 0), Always (100), Half (50 ≤ 50), Disabled (51).
    EXPECT_EQ(uids(r), (std::vector<Uid>{always, p, h, d}));
    EXPECT_EQ(draws.taken, 4);
    EXPECT_EQ(r.activated[1].reason, "constant");
    EXPECT_EQ(r.activated[0].reason, "key 'dragon'");

    // A constant entry needs no key, only a non-empty message.
    Draws none;
    const auto quiet = simple(b, "nothing here", none.fn());
    EXPECT_EQ(uids(quiet), (std::vector<Uid>{p}));
    EXPECT_EQ(none.taken, 0);
    EXPECT_EQ(quiet.label, "⚡ 1 activated: Pinned");
}

TEST(SimpleRules, PlainSubstringFirstKeyOnlyAndKeyText) {
    Book b;
    const Uid elf = b.add(entry("Elves", json::array({"elf"})));
    // Keys held as one text are split at commas and trimmed.
    const Uid harbor = b.add(entry("Harbor", " Port , HARBOR "));
    // Only the first matching key draws; a failed draw does not try the next key.
    const Uid two = b.add(entry("Two keys", json::array({"zzz", "shelf", "book"})));
    Draws draws{{1, 1, 100}};
    draws.values = {1, 1, 100};
    Entry low = b.entries.at(two);
    low["_trigger_pct"] = 99;
    b.entries.set(two, low);
    const auto r = simple(b, "The book on the SHELF; the harbor.", draws.fn());
    EXPECT_EQ(uids(r), (std::vector<Uid>{elf, harbor}));
    EXPECT_EQ(draws.taken, 3);
    EXPECT_EQ(r.activated[1].reason, "key 'HARBOR'");
}

TEST(SimpleRules, LabelsForEmptyNoneAndMoreThanTen) {
    Book b;
    for (int i = 0; i < 12; ++i) b.add(entry("E" + std::to_string(i), json::array({"tide"})));
    Draws d;
    EXPECT_EQ(simple(b, "   ", d.fn()).label, "⚠ Enter a test message first");
    EXPECT_EQ(simple(b, "calm sea", d.fn()).label, "💤 No entries activated");
    EXPECT_EQ(simple(b, "high tide", d.fn()).label,
              "⚡ 12 activated: E0, E1, E2, E3, E4, E5, E6, E7, E8, E9 (+2 more)");
    // Unnamed entries show as "Entry <uid>".
    Book u;
    Entry unnamed = entry("", json::array({"x"}));
    unnamed.erase("comment");
    u.add(unnamed);
    EXPECT_EQ(simple(u, "x", d.fn()).label, "⚡ 1 activated: Entry 0");
}

TEST(SimpleRules, SeededDrawIsReproducibleAndInRange) {
    auto a = seeded_percent_draw(42), b2 = seeded_percent_draw(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = a();
        EXPECT_EQ(v, b2());
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 100);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// ------------------------------------------------------------ front-end rules

namespace {

struct Case {
    const char* name;
    std::vector<json> entries;          // field overrides on top of the template
    std::vector<std::string> messages;  // oldest first
    SimulatorOptions options;
    std::vector<std::string> expected;  // "name@step" in activation order
};

std::vector<std::string> fired(const SimulationResult& r) {
    std::vector<std::string> out;
    for (const auto& a : r.activated) out.push_back(a.name + "@" + std::to_string(a.step));
    return out;
}

Lorebook book_of(const std::vector<json>& overrides) {
    Book b;
    for (const auto& o : overrides) {
        Entry e = make_default_entry();
        for (auto it = o.begin(); it != o.end(); ++it) e[it.key()] = it.value();
        b.add(e);
    }
    return b.entries;
}

}  // namespace

TEST(FrontEndRules, EachRuleAloneAndCombined) {
    const std::vector<Case> cases = {
        {"scan depth: only the last two messages",
         {{{"comment", "Old"}, {"key", {"ember"}}}, {{"comment", "New"}, {"key", {"tide"}}}},
         {"the ember glows", "a word", "high tide"},
         frontend(),
         {"New@0"}},
        {"scan depth 3 reaches further",
         {{{"comment", "Old"}, {"key", {"ember"}}}},
         {"the ember glows", "a word", "high tide"},
         frontend(3),
         {"Old@0"}},
        {"an entry's own scan depth overrides",
         {{{"comment", "Deep"}, {"key", {"ember"}}, {"scanDepth", 5}},
          {{"comment", "Shallow"}, {"key", {"tide"}}, {"scanDepth", 0}}},
         {"the ember glows", "a word", "high tide"},
         frontend(),
         {"Deep@0"}},
        {"case-insensitive unless caseSensitive",
         {{{"comment", "Any case"}, {"key", {"Rose"}}},
          {{"comment", "Exact"}, {"key", {"Rose"}}, {"caseSensitive", true}},
          {{"comment", "Exact lower"}, {"key", {"rose"}}, {"caseSensitive", true}}},
         {"a ROSE and a rose"},
         frontend(),
         {"Any case@0", "Exact lower@0"}},
        {"lower-casing as JavaScript does it, no case folding",
         {{{"comment", "Street"}, {"key", {"STRASSE"}}}, {{"comment", "Cafe"}, {"key", {"CAFÉ"}}}},
         {"die straße am café"},
         frontend(),
         {"Cafe@0"}},
        {"single-word keys match whole words, several words as a substring",
         {{{"comment", "King"}, {"key", {"king"}}},
          {{"comment", "Loose"}, {"key", {"king"}}, {"matchWholeWords", false}},
          {{"comment", "Phrase"}, {"key", {"ong liv"}}},
          {{"comment", "Marked"}, {"key", {"Mara's"}}}},
         {"it's not to my liking; long live Mara's kin"},
         frontend(),
         {"Loose@0", "Phrase@0", "Marked@0"}},
        {"word edges are ASCII: a non-ASCII letter is an edge",
         {{{"comment", "Caf"}, {"key", {"caf"}}}, {{"comment", "Nacht"}, {"key", {"nacht"}}}},
         {"café, gute Nacht!"},
         frontend(),
         {"Caf@0", "Nacht@0"}},
        {"selective logic 0-3",
         {{{"comment", "AND ANY"},
           {"key", {"aria"}},
           {"keysecondary", {"spell", "sword"}},
           {"selectiveLogic", 0}},
          {{"comment", "NOT ALL"},
           {"key", {"aria"}},
           {"keysecondary", {"spell", "sword"}},
           {"selectiveLogic", 1}},
          {{"comment", "NOT ANY"},
           {"key", {"aria"}},
           {"keysecondary", {"spell", "young"}},
           {"selectiveLogic", 2}},
          {{"comment", "AND ALL"},
           {"key", {"aria"}},
           {"keysecondary", {"spell", "sword"}},
           {"selectiveLogic", 3}},
          {{"comment", "Not selective"},
           {"key", {"aria"}},
           {"keysecondary", {"young"}},
           {"selective", false}}},
         {"Aria casts a spell"},
         frontend(),
         {"AND ANY@0", "NOT ALL@0", "Not selective@0"}},
        {"AND ALL and NOT ALL with every secondary key present",
         {{{"comment", "NOT ALL"},
           {"key", {"aria"}},
           {"keysecondary", {"spell", "sword"}},
           {"selectiveLogic", 1}},
          {{"comment", "AND ALL"},
           {"key", {"aria"}},
           {"keysecondary", {"spell", "sword"}},
           {"selectiveLogic", 3}}},
         {"Aria casts a spell with her sword"},
         frontend(),
         {"AND ALL@0"}},
        {"constant always, disable never, probability 0 never",
         {{{"comment", "Pinned"}, {"constant", true}},
          {{"comment", "Off"}, {"key", {"tide"}}, {"disable", true}},
          {{"comment", "Never"}, {"key", {"tide"}}, {"probability", 0}},
          {{"comment", "Unchecked"}, {"key", {"tide"}}, {"probability", 0}, {"useProbability", false}}},
         {"tide"},
         frontend(),
         {"Pinned@0", "Unchecked@0"}},
        {"switched off for export: out like disable, constant or not",
         {{{"comment", "Pinned off"}, {"constant", true}, {"_enabled", false}},
          {{"comment", "Keyed off"}, {"key", {"tide"}}, {"_enabled", false}},
          {{"comment", "On"}, {"key", {"tide"}}, {"_enabled", true}}},
         {"tide"},
         frontend(),
         {"On@0"}},
        {"order: highest first, constants among the rest, ties in lorebook order",
         {{{"comment", "Low"}, {"key", {"tide"}}, {"order", 10}},
          {{"comment", "High"}, {"key", {"tide"}}, {"order", 300}},
          {{"comment", "Mid A"}, {"key", {"tide"}}, {"order", 100}},
          {{"comment", "Mid B"}, {"key", {"tide"}}, {"order", 100}},
          {{"comment", "Pinned"}, {"constant", true}, {"order", 1}}},
         {"tide"},
         frontend(),
         {"High@0", "Mid A@0", "Mid B@0", "Low@0", "Pinned@0"}},
        {"token budget cuts in order and stops recursion",
         {{{"comment", "Big"}, {"key", {"tide"}}, {"order", 300}, {"content", std::string(40, 'x')}},
          {{"comment", "Small"}, {"key", {"tide"}}, {"order", 200}, {"content", "moon moon moon"}},
          {{"comment", "Last"}, {"key", {"tide"}}, {"order", 100}, {"content", "x"}},
          {{"comment", "Moon"}, {"key", {"moon"}}}},
         {"tide"},
         frontend(2, 12),
         {"Big@0"}},
        {"ignoreBudget entries pass after the cut, the others not, and recursion stops",
         {{{"comment", "Big"}, {"key", {"tide"}}, {"order", 300}, {"content", std::string(40, 'x')}},
          {{"comment", "Small"}, {"key", {"tide"}}, {"order", 200}, {"content", "moon moon moon"}},
          {{"comment", "Free"},
           {"key", {"tide"}},
           {"order", 150},
           {"content", "moon"},
           {"ignoreBudget", true}},
          {{"comment", "Last"}, {"key", {"tide"}}, {"order", 100}, {"content", "x"}},
          {{"comment", "Moon"}, {"key", {"moon"}}}},
         {"tide"},
         frontend(2, 12),
         {"Big@0", "Free@0"}},
        {"recursion through contents, up to the maximum number of scans",
         {{{"comment", "Bessie"}, {"key", {"bessie"}}, {"content", "Bessie is friends with Rufus."}},
          {{"comment", "Rufus"}, {"key", {"rufus"}}, {"content", "Rufus guards the barn."}},
          {{"comment", "Barn"}, {"key", {"barn"}}, {"content", "The barn stands by the mill."}},
          {{"comment", "Mill"}, {"key", {"mill"}}, {"content", "The mill."}}},
         {"I saw Bessie"},
         frontend(2, 0, 3),
         {"Bessie@0", "Rufus@1", "Barn@2"}},
        {"one scan in all: no recursion",
         {{{"comment", "Bessie"}, {"key", {"bessie"}}, {"content", "Bessie is friends with Rufus."}},
          {{"comment", "Rufus"}, {"key", {"rufus"}}}},
         {"I saw Bessie"},
         frontend(2, 0, 1),
         {"Bessie@0"}},
        {"excludeRecursion and preventRecursion",
         {{{"comment", "Bessie"}, {"key", {"bessie"}}, {"content", "Rufus and Daisy."}},
          {{"comment", "Rufus"}, {"key", {"rufus"}}, {"excludeRecursion", true}},
          {{"comment", "Daisy"},
           {"key", {"daisy"}},
           {"preventRecursion", true},
           {"content", "Daisy meets Clover."}},
          {{"comment", "Clover"}, {"key", {"clover"}}}},
         {"I saw Bessie"},
         frontend(),
         {"Bessie@0", "Daisy@1"}},
        {"delayUntilRecursion: with nothing to recurse the next level opens, the lower ones live too",
         {{{"comment", "Delayed"}, {"key", {"bessie"}}, {"delayUntilRecursion", true}},
          {{"comment", "Bessie"}, {"key", {"bessie"}}, {"preventRecursion", true}},
          {{"comment", "Late"}, {"key", {"bessie"}}, {"delayUntilRecursion", 2}}},
         {"I saw Bessie"},
         frontend(),
         {"Bessie@0", "Delayed@1", "Late@1"}},
        {"selective logic across chat and recursion",
         {{{"comment", "Aria"}, {"key", {"aria"}}, {"content", "A spell book."}},
          {{"comment", "Aria magic"}, {"key", {"aria"}}, {"keysecondary", {"spell"}}, {"selectiveLogic", 0}}},
         {"Aria walks"},
         frontend(),
         {"Aria@0", "Aria magic@1"}},
    };
    for (const auto& c : cases) {
        Draws draws;
        const auto r = simulate_lore(book_of(c.entries), c.messages, c.options, draws.fn());
        EXPECT_EQ(fired(r), c.expected) << c.name;
        EXPECT_TRUE(r.skipped_keys.empty()) << c.name;
    }
}

TEST(FrontEndRules, ReasonsProbabilityDrawsAndLabel) {
    Book b;
    Entry a = make_default_entry();
    a["comment"] = "Aria";
    a["key"] = json::array({"nobody", "aria"});
    a["keysecondary"] = json::array({"wand", "spell"});
    b.add(a);
    Entry coin = make_default_entry();
    coin["comment"] = "Coin";
    coin["key"] = json::array({"coin"});
    coin["probability"] = 50;
    b.add(coin);
    Entry pinned = make_default_entry();
    pinned["comment"] = "Pinned";
    pinned["constant"] = true;
    b.add(pinned);

    Draws heads{{50}}, tails{{51}};
    const auto won = simulate_lore(b.entries, {"Aria flips a coin", "a spell"}, frontend(), heads.fn());
    ASSERT_EQ(fired(won), (std::vector<std::string>{"Aria@0", "Coin@0", "Pinned@0"}));
    EXPECT_EQ(won.activated[2].reason, "constant");
    EXPECT_EQ(won.activated[0].reason, "key 'aria' and 'spell'");
    EXPECT_EQ(won.activated[1].reason, "key 'coin'");
    EXPECT_EQ(heads.taken, 1);  // only the entry below 100 % draws
    EXPECT_EQ(won.label, "⚡ 3 activated: Aria, Coin, Pinned");
    // A failed draw keeps the entry out of later recursive scans too.
    const auto lost = simulate_lore(b.entries, {"Aria flips a coin", "a spell"}, frontend(), tails.fn());
    EXPECT_EQ(fired(lost), (std::vector<std::string>{"Aria@0", "Pinned@0"}));
}

TEST(FrontEndRules, PatternKeys) {
    const std::vector<Case> cases = {
        {"a pattern with flags",
         {{{"comment", "Weather"}, {"key", {"/(?:he|she) (?:observes|notices) the (rain|wind)/i"}}},
          {{"comment", "Exact"}, {"key", {"/^High/"}}}},
         {"She notices the Rain"},
         frontend(),
         {"Weather@0"}},
        {"commas inside a pattern, case flags ignored by patterns",
         {{{"comment", "Comma"}, {"key", {"/a, b/"}}, {"caseSensitive", true}},
          {{"comment", "Word"}, {"key", {"/\\bking\\b/"}}}},
         {"a, b; liking"},
         frontend(),
         {"Comma@0"}},
        {"patterns read the entry contents in recursion",
         {{{"comment", "Start"}, {"key", {"go"}}, {"content", "Room 42 waits."}},
          {{"comment", "Room"}, {"key", {"/room \\d+/i"}}}},
         {"go"},
         frontend(),
         {"Start@0", "Room@1"}},
        {"not a pattern: a plain key with slashes",
         {{{"comment", "Path"}, {"key", {"/usr/bin"}}}},
         {"see /usr/bin now"},
         frontend(),
         {"Path@0"}},
    };
    for (const auto& c : cases) {
        Draws draws;
        const auto r = simulate_lore(book_of(c.entries), c.messages, c.options, draws.fn());
        EXPECT_EQ(fired(r), c.expected) << c.name;
        EXPECT_TRUE(r.skipped_keys.empty()) << c.name;
    }
    EXPECT_FALSE(split_pattern_key("/usr/bin").has_value());
    EXPECT_FALSE(split_pattern_key("//").has_value());
    ASSERT_TRUE(split_pattern_key("/a/gi").has_value());
    // A slash inside must be escaped; only the first escaped one loses its backslash.
    EXPECT_FALSE(split_pattern_key("/a/b/gi").has_value());
    EXPECT_EQ(split_pattern_key("/a\\/b\\/c/gi")->pattern, "a/b\\/c");
    EXPECT_FALSE(split_pattern_key("/dragon/v").has_value());
}

TEST(FrontEndRules, HostilePatternsAreSkippedAndNamed) {
    Book b;
    auto add = [&](const std::string& name, json keys) {
        Entry e = make_default_entry();
        e["comment"] = name;
        e["key"] = std::move(keys);
        return b.add(e);
    };
    add("Invalid", json::array({"/(unclosed/", "aaaa"}));
    add("Repeated flag", json::array({"/a/ii"}));
    add("Catastrophic", json::array({"/(a+)+$/"}));
    add("Nested", json::array({"/(a|aa)+(b|c)*$/"}));
    add("Huge", json::array({"/" + std::string(PATTERN_KEY_MAX_LENGTH + 1, 'a') + "/"}));
    add("Too large", json::array({"/((((a{1000}){1000}){1000}){1000})/"}));
    const Uid plain = add("Plain", json::array({"aaaa"}));

    // 1 MB of one letter, then the plain key as a word, then a character
    // that makes every "$" fail only after all the backtracking.
    std::string message(1 << 20, 'a');
    message += " aaaa!";
    Draws draws;
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = simulate_lore(b.entries, {message}, frontend(), draws.fn());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    (void)seconds;  // never asserted: timing is the benchmark's business

    // "aaaa" is also the Invalid entry's second key, which still works. A
    // pattern that does not compile is a plain key, as to the front end.
    ASSERT_EQ(fired(r), (std::vector<std::string>{"Invalid@0", "Plain@0"}));
    EXPECT_EQ(r.activated[1].uid, plain);
    std::set<std::string> skipped;
    for (const auto& s : r.skipped_keys) skipped.insert(s.key.substr(0, 20) + " | " + s.reason.substr(0, 14));
    EXPECT_EQ(r.skipped_keys.size(), 2u);
    EXPECT_TRUE(skipped.count("/(a+)+$/ | match limit re")) << *skipped.begin();
    EXPECT_TRUE(skipped.count("/(a|aa)+(b|c)*$/ | match limit re"));
    EXPECT_NE(r.label.find("(⚠ 2 pattern keys skipped)"), std::string::npos) << r.label;
}

// ---------------------------------------------------------------- the automaton

namespace {

// Key-by-key reference for the front-end rules without chance and patterns,
// written the way SillyTavern's engine reads: every key searched in the one
// scan text of the entry (U+0001, the newest messages first, then the
// recursion text) with find(), ASCII word edges checked at each occurrence,
// and every waiting entry read again in every loop.
std::vector<std::string> naive_frontend(const Lorebook& entries, const std::vector<std::string>& messages,
                                        int scan_depth, int max_loops) {
    struct E {
        Uid uid;
        Entry e;
        bool active = false;
    };
    std::vector<E> list;
    entries.for_each([&](Uid uid, const Entry& e) { list.push_back({uid, e}); });
    std::stable_sort(list.begin(), list.end(), [](const E& a, const E& b) {
        return a.e["order"].get<int>() > b.e["order"].get<int>();
    });
    std::vector<std::string> buffer;
    auto scan_text = [&](int depth) {
        if (depth <= 0) return std::string();
        std::string text = "\x01";
        for (int i = static_cast<int>(messages.size()) - 1, n = 0; i >= 0 && n < depth; --i, ++n)
            text += (n ? "\n\x01" : "") + std::string(js_trim(messages[static_cast<std::size_t>(i)]));
        for (const auto& piece : buffer) text += "\n\x01" + piece;
        return text;
    };
    auto occurs = [](const std::string& text, const std::string& key, bool word) {
        for (std::size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 1))
            if (!word || js_whole_word_at(text, pos, pos + key.size())) return true;
        return false;
    };
    auto matches = [&](const Entry& e, const std::string& key, const std::string& text) {
        const bool cs = e.value("caseSensitive", json()).is_boolean() && e["caseSensitive"].get<bool>();
        const bool ww = !e.value("matchWholeWords", json()).is_boolean() || e["matchWholeWords"].get<bool>();
        const std::string k = cs ? key : js_lower(key);
        return occurs(cs ? text : js_lower(text), k, ww && !js_has_space(k));
    };
    auto number = [](const Entry& e, const char* name) {
        const auto it = e.find(name);
        if (it == e.end()) return 0;
        return it->is_boolean() ? static_cast<int>(it->get<bool>()) : it->is_number() ? it->get<int>() : 0;
    };
    std::vector<int> levels;
    for (const auto& x : list)
        if (number(x.e, "delayUntilRecursion")) levels.push_back(number(x.e, "delayUntilRecursion"));
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    int level = 0;
    if (!levels.empty()) {
        level = levels.front();
        levels.erase(levels.begin());
    }
    std::vector<std::string> out;
    bool recursion = false;
    for (int loop = 0;; ++loop) {
        if (max_loops && loop >= max_loops) break;
        std::vector<E*> now;
        for (auto& x : list) {
            const int delayed = number(x.e, "delayUntilRecursion");
            if (x.active || (delayed && (!recursion || delayed > level))) continue;
            if (recursion && number(x.e, "excludeRecursion")) continue;
            const int depth = x.e["scanDepth"].is_number() ? x.e["scanDepth"].get<int>() : scan_depth;
            const std::string text = scan_text(depth);
            bool any = false;
            for (const auto& k : x.e["key"]) any = any || matches(x.e, k.get<std::string>(), text);
            if (!any) continue;
            bool sec_any = false, sec_all = true;
            for (const auto& k : x.e["keysecondary"]) {
                const bool m = matches(x.e, k.get<std::string>(), text);
                sec_any = sec_any || m;
                sec_all = sec_all && m;
            }
            const int logic = x.e["selectiveLogic"].get<int>();
            if (!x.e["keysecondary"].empty() && !(logic == 0   ? sec_any
                                                  : logic == 1 ? !sec_all
                                                  : logic == 2 ? !sec_any
                                                               : sec_all))
                continue;
            now.push_back(&x);
        }
        std::string piece;
        bool feeds = false;
        for (E* x : now) {
            x->active = true;
            out.push_back(std::to_string(x->uid) + "@" + std::to_string(loop));
            if (number(x->e, "preventRecursion")) continue;
            if (feeds) piece += "\n";
            piece += x->e["content"].get<std::string>();
            feeds = true;
        }
        if (!feeds) {
            if (levels.empty()) break;
            level = levels.front();
            levels.erase(levels.begin());
        }
        recursion = true;
        if (!piece.empty()) buffer.push_back(piece);
    }
    return out;
}

}  // namespace

TEST(KeyAutomaton, AgreesWithKeyByKeySearchOnRandomLorebooks) {
    const std::vector<std::string> words = {"ash",    "ashen",   "Ember",  "emb",      "tide", "tid",  "Ré",
                                            "ré",     "STRASSE", "straße", "sea wall", "a",    "wall", "king",
                                            "liking", "_x",      "x",      "kö",       "KÖ",   "n'ai", "sea"};
    std::mt19937 rng(20261215);
    auto word = [&] { return words[rng() % words.size()]; };
    for (int round = 0; round < 200; ++round) {
        Book b;
        const int n = 2 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            Entry e = make_default_entry();
            e["comment"] = "E" + std::to_string(i);
            json keys = json::array();
            for (int k = 0, kn = 1 + static_cast<int>(rng() % 3); k < kn; ++k) keys.push_back(word());
            e["key"] = keys;
            json secondary = json::array();
            if (rng() % 3 == 0)
                for (int k = 0, kn = 1 + static_cast<int>(rng() % 2); k < kn; ++k)
                    secondary.push_back(word());
            e["keysecondary"] = secondary;
            e["selectiveLogic"] = static_cast<int>(rng() % 4);
            if (rng() % 4 == 0) e["caseSensitive"] = true;
            if (rng() % 4 == 0) e["matchWholeWords"] = false;
            if (rng() % 5 == 0) e["scanDepth"] = static_cast<int>(rng() % 4);
            e["order"] = static_cast<int>(rng() % 3) * 50;
            // Recursion settings, so that entries wait, skip the contents or
            // add none across the steps.
            if (rng() % 5 == 0) e["delayUntilRecursion"] = 1 + static_cast<int>(rng() % 2);
            if (rng() % 6 == 0) e["excludeRecursion"] = true;
            if (rng() % 6 == 0) e["preventRecursion"] = true;
            std::string content;
            for (int w = 0, wn = static_cast<int>(rng() % 5); w < wn; ++w)
                content += word() + (rng() % 2 ? " " : "");
            e["content"] = content;
            b.add(e);
        }
        std::vector<std::string> messages;
        for (int m = 0, mn = 1 + static_cast<int>(rng() % 4); m < mn; ++m) {
            std::string text;
            for (int w = 0, wn = static_cast<int>(rng() % 6); w < wn; ++w)
                text += word() + (rng() % 3 ? " " : ".");
            messages.push_back(text.empty() ? "-" : text);
        }
        const int depth = 1 + static_cast<int>(rng() % 3), recursion = static_cast<int>(rng() % 5);
        Draws draws;
        const auto r = simulate_lore(b.entries, messages, frontend(depth, 0, recursion), draws.fn());
        std::vector<std::string> got;
        for (const auto& a : r.activated) got.push_back(std::to_string(a.uid) + "@" + std::to_string(a.step));
        ASSERT_EQ(got, naive_frontend(b.entries, messages, depth, recursion)) << "round " << round;
    }
}

TEST(KeyAutomaton, ReportsEveryOccurrenceOfOverlappingKeys) {
    KeyAutomaton a;
    const int he = a.add("he"), she = a.add("she"), hers = a.add("hers"), his = a.add("his");
    EXPECT_EQ(a.add("he"), he);
    EXPECT_EQ(a.add(""), -1);
    a.build();
    std::vector<std::pair<int, std::size_t>> hits;
    a.scan("ushers his", [&](int id, std::size_t end) { hits.emplace_back(id, end); });
    EXPECT_EQ(hits, (std::vector<std::pair<int, std::size_t>>{{she, 4}, {he, 4}, {hers, 6}, {his, 10}}));
    EXPECT_EQ(fold_case("STRAẞE Ωmega ǅ"), "strasse ωmega ǆ");
}

TEST(KeyAutomaton, SortedBuildSharesPrefixesAndRefusesUnsortedKeys) {
    KeyAutomaton a;
    a.build_sorted({"he", "her", "hers", "his", "she"});  // ids follow the order
    std::vector<std::pair<int, std::size_t>> hits;
    a.scan("ushers his", [&](int id, std::size_t end) { hits.emplace_back(id, end); });
    EXPECT_EQ(hits, (std::vector<std::pair<int, std::size_t>>{{4, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 10}}));
    for (const std::vector<std::string_view>& bad :
         {std::vector<std::string_view>{"b", "a"}, {"ab", "ab"}, {"abc", "ab"}, {""}}) {
        KeyAutomaton b;
        EXPECT_THROW(b.build_sorted(bad), std::logic_error);
    }
}

// Keys longer than 16 bytes that start alike are told apart byte by byte.
TEST(FrontEndRules, LongKeysWithTheSameStartMatchOnlyThemselves) {
    Book b;
    b.add(entry("Tower", json::array({"the northern watchtower"})));
    b.add(entry("Towers", json::array({"the northern watchtowers"})));
    b.add(entry("Watch", json::array({"the northern watch"})));
    b.add(entry("Gate", json::array({"The Northern Watchtower Gate", "the northern watchtower gate"})));
    const struct {
        std::string message;
        std::vector<std::string> expected;
    } cases[] = {
        // Keys with a space match anywhere, as the front end does.
        {"they reached the northern watchtowers at dusk", {"Tower@0", "Towers@0", "Watch@0"}},
        {"at The Northern Watchtower gate", {"Tower@0", "Watch@0", "Gate@0"}},
        {"the northern watchtower", {"Tower@0", "Watch@0"}},
        {"the northern watch", {"Watch@0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fired(simulate_lore(b.entries, {c.message}, frontend(2, 0, 0), seeded_percent_draw(1))),
                  c.expected)
            << c.message;
}

TEST(FrontEndRules, CacheIsReusedUntilAnEntryChanges) {
    Book b;
    const Uid tide = b.add(entry("Tide", json::array({"tide"})));
    b.add(entry("Moon", json::array({"moon"})));
    SimulatorCache cache;
    Draws d;
    const auto* first = &cache.index_for(b.entries);
    EXPECT_EQ(fired(simulate_lore(b.entries, {"moon tide"}, frontend(), d.fn(), &cache)),
              (std::vector<std::string>{"Tide@0", "Moon@0"}));
    EXPECT_EQ(&cache.index_for(b.entries), first);
    // A changed key must be seen: the cached index would still hold "tide".
    Entry* e = b.entries.edit(tide);
    (*e)["key"] = json::array({"ebb"});
    EXPECT_EQ(fired(simulate_lore(b.entries, {"moon tide"}, frontend(), d.fn(), &cache)),
              (std::vector<std::string>{"Moon@0"}));
    b.entries.erase(tide);
    EXPECT_EQ(fired(simulate_lore(b.entries, {"moon ebb"}, frontend(), d.fn(), &cache)),
              (std::vector<std::string>{"Moon@0"}));
}
