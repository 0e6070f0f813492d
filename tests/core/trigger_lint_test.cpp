// The trigger lint: a table of small worlds, each with the findings it must
// give and what SillyTavern 1.19 activated for it (recorded through its own
// World Info engine), which the program's simulator must give too; the
// order of findings; entries switched off; and the corpus lorebooks that
// behave, which must give none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/analyses/trigger_lint.h"
#include "core/formats/import_lorebook.h"
#include "core/simulate/js_regex.h"
#include "core/simulate/lore_simulator.h"
#include "core/simulate/pattern_key.h"
#include "core/util/json_io.h"
#include "support/test_data.h"

using namespace tw;

namespace {

Lorebook book_of(const json& entries) {
    Lorebook book;
    for (const auto& e : entries) book.set(e.value("uid", Uid{0}), e);
    return book;
}

// [uid, kind, key or null] per finding.
json rows(const std::vector<TriggerFinding>& findings) {
    json out = json::array();
    for (const auto& f : findings)
        out.push_back(json::array({f.uid, f.kind, f.key.empty() ? json(nullptr) : json(f.key)}));
    return out;
}

std::vector<Uid> activated(const Lorebook& book, const std::vector<std::string>& messages) {
    SimulatorOptions options;
    options.rules = SimulatorRules::FrontEnd;
    const SimulationResult r = simulate_lore(book, messages, options, seeded_percent_draw(1));
    std::vector<Uid> out;
    for (const auto& a : r.activated) out.push_back(a.uid);
    return out;
}

}  // namespace

// Every case of the table: the lint's findings, and for each run the
// activations SillyTavern gave, which show what the finding claims (or that
// a case left alone behaves), given by the simulator as well.
TEST(TriggerLint, TableOfCasesAgreesWithSillyTavern) {
    auto doc = parse_json(tw::test::read_fixture("lorebooks/trigger_lint_cases.json"));
    ASSERT_TRUE(doc.ok());
    const json& cases = (*doc)["cases"];
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c["case"].get<std::string>());
        const Lorebook book = book_of(c["entries"]);
        const std::vector<TriggerFinding> findings = lint_triggers(book);
        EXPECT_EQ(rows(findings), c["findings"]);
        for (const auto& f : findings) {
            EXPECT_EQ(f.name, "E" + std::to_string(f.uid));
            EXPECT_FALSE(f.message.empty());
            EXPECT_FALSE(f.fix.empty());
        }
        for (const auto& run : c["runs"])
            EXPECT_EQ(json(activated(book, run["messages"].get<std::vector<std::string>>())),
                      run["sillytavern"])
                << run["messages"].dump();
    }
}

// The fixes offered are keys SillyTavern reads as patterns: the table holds
// each beside the key it mends, recorded firing where it should.
TEST(TriggerLint, FixesOfferKeysThatReadAsPatterns) {
    Lorebook book;
    book.set(0, json::object({{"key", {"/dragon/v", "/a/b/", "/x/gv", "ber", "кот", "к.т", "/a/b/Iv"}},
                              {"content", "Sie sang über alles."}}));
    const auto findings = lint_triggers(book);
    std::vector<std::string> fixes;
    for (const auto& f : findings) fixes.push_back(f.fix);
    ASSERT_EQ(fixes.size(), 7u) << rows(findings).dump();
    EXPECT_EQ(fixes[0], "Drop \"v\": /dragon/");
    EXPECT_EQ(fixes[1], "Write each \"/\" inside the pattern as \"\\/\": /a\\/b/");
    EXPECT_EQ(fixes[2], "Drop \"v\": /x/g");
    EXPECT_NE(fixes[3].find(" /(?<!\\p{L})ber(?!\\p{L})/iu "), std::string::npos) << fixes[3];
    EXPECT_NE(fixes[4].find(" /(?<!\\p{L})кот(?!\\p{L})/iu "), std::string::npos) << fixes[4];
    // A key with a pattern's special characters is offered escaped.
    EXPECT_NE(fixes[5].find(" /(?<!\\p{L})к\\.т(?!\\p{L})/iu "), std::string::npos) << fixes[5];
    EXPECT_EQ(fixes[6],
              "Write each \"/\" inside the pattern as \"\\/\", write \"I\" in small letters and drop \"v\": "
              "/a\\/b/i");
    EXPECT_EQ(findings[6].message,
              "Looks like a pattern, but SillyTavern reads it as plain text: \"Iv\" are not flags it accepts "
              "(only g, i, m, s, u and y, in small letters), and the \"/\" inside it is not escaped.");
    EXPECT_NE(findings[3].message.find("such as \"über\""), std::string::npos) << findings[3].message;
    EXPECT_NE(findings[3].message.find("so \"ü\" is a word break"), std::string::npos) << findings[3].message;
    EXPECT_NE(findings[4].message.find("so \"к\" is a word break"), std::string::npos) << findings[4].message;
    for (const std::string& fix : fixes) {
        const std::string key =
            fix.substr(fix.find(" /") + 1, fix.find(' ', fix.find(" /") + 1) - fix.find(" /") - 1);
        const auto shape = split_pattern_key(key);
        ASSERT_TRUE(shape) << key;
        EXPECT_TRUE(translate_js_regex(shape->pattern, shape->flags)) << key;
    }
}

// Findings come in lorebook order; within an entry, the entry as a whole,
// then its keys, its secondary keys and recursion.
TEST(TriggerLint, FindingsInLorebookOrderAndEntryOrder) {
    Lorebook book;
    book.set(5, json::object({{"comment", "Late uid"},
                              {"key", {" ", "/a/b/"}},
                              {"keysecondary", {"fire"}},
                              {"selective", false},
                              {"disable", "yes"},
                              {"delayUntilRecursion", true},
                              {"excludeRecursion", true}}));
    book.set(2, json::object({{"key", "one, two"}}));
    const auto findings = lint_triggers(book);
    EXPECT_EQ(rows(findings), json::parse(R"([[5, "disable_as_text", null], [5, "blank_key", " "],
        [5, "plain_looks_regex", "/a/b/"], [5, "secondary_ignored", "fire"],
        [5, "recursion_only_excluded", null], [2, "keys_as_text", "one, two"]])"));
    EXPECT_EQ(findings[0].name, "Late uid");
    EXPECT_EQ(findings[5].name, "Entry 2");
    EXPECT_EQ(findings[5].fix,
              "Store the keys as a list (\"one\", \"two\"): saving the entry in the editor does it.");
    EXPECT_EQ(trigger_lint_status(findings), "🎯 Triggers: 6 findings");
    EXPECT_EQ(trigger_lint_status({}), "🎯 Triggers: no problems found");
    EXPECT_EQ(trigger_lint_summary({findings[0]}), "1 finding");
}

// What the front end never reads cannot surprise: entries switched off for
// export or by "disable" (true, 1, "1"), items that are not entries, and the
// keys of constants and @@activate entries, which fire whatever their keys.
TEST(TriggerLint, EntriesThatNeverReadTheirKeysAreLeftAlone) {
    Lorebook book;
    const json blank = json::array({" ", "/a/b/"});
    book.set(0, json::object({{"key", blank}, {"_enabled", false}}));
    book.set(1, json::object({{"key", blank}, {"disable", true}}));
    book.set(2, json::object({{"key", blank}, {"disable", "1"}}));
    book.set(3, json("not an entry"));
    book.set(6, json::object({{"key", blank}, {"disable", 1}, {"delayUntilRecursion", true}}));
    EXPECT_EQ(rows(lint_triggers(book)), json::array());
    // Nothing left on can start a recursion: a constant that waits for one is
    // reported.
    book.set(7, json::object({{"key", json::array()},
                              {"constant", true},
                              {"delayUntilRecursion", true},
                              {"preventRecursion", true}}));
    EXPECT_EQ(rows(lint_triggers(book)), json::parse(R"([[7, "delay_without_recursion", null]])"));
    // A constant and an @@activate entry: their content starts recursion, and
    // their keys are never read.
    book.set(
        4, json::object({{"key", blank}, {"constant", true}, {"keysecondary", {"x"}}, {"selective", false}}));
    book.set(5, json::object({{"key", "a, b"}, {"content", "@@activate\nAlways."}}));
    EXPECT_EQ(rows(lint_triggers(book)), json::array());
}

// The lorebooks of the corpus that SillyTavern reads as their authors meant
// give no finding: a world of the current format, a legacy one, a card's book
// (as JSON and as the PNG it came in) and a NovelAI story's lorebook.
TEST(TriggerLintCorpus, LorebooksThatBehaveGiveNoFindings) {
    TW_REQUIRE_CORPUS();
    const auto dir = *tw::test::corpus_dir() / "lorebooks";
    std::size_t entries = 0;
    for (const char* name : {"sillytavern_world_Eldoria.json", "tavernai_world_Toaru_legacy.json",
                             "sillytavern_card_v2_Seraphina_chara_extracted.json",
                             "sillytavern_card_v2_Seraphina_with_character_book.png"}) {
        SCOPED_TRACE(name);
        Lorebook book;
        Uid next = 0;
        ASSERT_TRUE(import_lorebook_file(dir / name, book, next));
        ASSERT_FALSE(book.empty());
        entries += book.size();
        EXPECT_EQ(rows(lint_triggers(book)), json::array());
    }
    auto story = parse_json(
        tw::test::read_corpus("lorebooks/novelai_story_v1_with_embedded_lorebook_v1_Tamriel.story"));
    ASSERT_TRUE(story.ok());
    Lorebook book;
    Uid next = 0;
    ASSERT_TRUE(import_lorebook_document((*story)["content"]["lorebook"], "Tamriel.lorebook", book, next));
    EXPECT_EQ(book.size(), 100u);
    EXPECT_EQ(rows(lint_triggers(book)), json::array());
    EXPECT_GT(entries, 20u);
}

// One key as the editor checks it while it is typed.
TEST(TriggerLint, OneKeyAsTyped) {
    const struct {
        const char* key;
        const char* kind;  // nullptr: nothing to say
    } cases[] = {
        {"/dragon/v", TRIGGER_PLAIN_LOOKS_REGEX},
        {"/a/b/", TRIGGER_PLAIN_LOOKS_REGEX},
        {"/(unclosed/", TRIGGER_REGEX_INVALID},
        {"   ", TRIGGER_BLANK_KEY},
        {"/dragon/i", nullptr},
        {"dragon", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto finding = lint_key(c.key);
        if (!c.kind) {
            EXPECT_FALSE(finding.has_value());
            continue;
        }
        ASSERT_TRUE(finding.has_value());
        EXPECT_EQ(finding->kind, c.kind);
        EXPECT_FALSE(finding->fix.empty());
    }
}
