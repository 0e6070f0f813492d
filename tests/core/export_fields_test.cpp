// What each export schema writes for the entry fields that decide whether
// and how an entry activates: one table of (entry state -> exported member
// and value) per schema, and the exact members of each schema's entries.
//
// Where it was checked, a case also records what SillyTavern 1.19 ("ST"
// below) made of such an exported file: imported through ST's own World Info
// import, and for `constant` and the export switch also scanned by ST's World
// Info engine against a chat. ST reads three of the five schemas:
// - SillyTavern V2: stored field for field as written; fields an entry lacks
//   are filled in by ST's editor when it opens the world (`constant` false,
//   `selective` true, `order` 100, `position` 0, `depth` 4, `probability`
//   100, `useProbability` true, `comment` "").
// - NovelAI: converted; `displayName` -> comment, `keys` -> key, `text` ->
//   content, `enabled` false -> disable true, `contextConfig.budgetPriority`
//   -> order (400), position 0, selective false; `forceActivation`,
//   `searchRange` and the rest are dropped.
// - AgnAI: converted; `name` -> comment, `keywords` -> key, `entry` ->
//   content, `weight` -> order, `enabled` false -> disable true, selective
//   false; `priority` is dropped.
// ST accepts and stores the Oobabooga and Plain JSON files, but cannot use
// them: their `entries` is an array, not an object keyed by uid, and the
// stored world yields no entry.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/formats/export_schemas.h"
#include "core/model/entry.h"
#include "core/model/lorebook.h"

using namespace tw;

namespace {

// One entry state and what one schema writes for it.
struct FieldCase {
    json set;                          // fields set on an entry made from the template
    std::vector<const char*> removed;  // template fields the entry lacks
    const char* member;                // the exported member, a JSON pointer into the entry
    std::optional<json> written;       // its value; none: the member is not written
    const char* st = "";               // what ST 1.19 made of it, where it was checked
};

const std::optional<json> NOT_WRITTEN = std::nullopt;

// A book of two entries made from the template, the second (uid 1) in the
// case's state: a value taken from the wrong entry shows.
Lorebook case_book(const FieldCase& c) {
    Lorebook book;
    Uid next = 0;
    add_entry(book, next, make_default_entry());
    Entry& e = *book.edit(add_entry(book, next, make_default_entry()));
    for (const char* name : c.removed) e.erase(name);
    for (auto it = c.set.begin(); it != c.set.end(); ++it) e[it.key()] = it.value();
    return book;
}

// The exported form of the case's entry.
json exported_entry(ExportSchema schema, const FieldCase& c) {
    const json doc = build_export_data(case_book(c), schema, "Ana");
    return schema == ExportSchema::SillyTavernV2 ? doc["entries"]["1"] : doc["entries"][1];
}

void expect_cases(ExportSchema schema, const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(schema_name(schema) + ": " + c.set.dump() + " " + c.member +
                     (*c.st ? std::string(" (ST: ") + c.st + ")" : std::string()));
        const json out = exported_entry(schema, c);
        const json::json_pointer at(c.member);
        if (!c.written) {
            EXPECT_FALSE(out.contains(at)) << out.dump();
            continue;
        }
        ASSERT_TRUE(out.contains(at)) << out.dump();
        EXPECT_EQ(out[at], *c.written);
    }
}

std::vector<std::string> member_names(const json& entry) {
    std::vector<std::string> names;
    for (auto it = entry.begin(); it != entry.end(); ++it) names.push_back(it.key());
    return names;
}

}  // namespace

TEST(ExportFields, SillyTavernWritesEveryActivationFieldUnchanged) {
    expect_cases(
        ExportSchema::SillyTavernV2,
        {
            {{{"constant", true}},
             {},
             "/constant",
             true,
             "kept; activated with none of its keys in the chat"},
            {{{"constant", false}}, {}, "/constant", false},
            {{}, {"constant"}, "/constant", NOT_WRITTEN, "the editor fills in false"},
            {{{"selective", false}}, {}, "/selective", false},
            {{{"key", {"rook", "crow"}}}, {}, "/key", json{"rook", "crow"}, "kept"},
            {{{"keysecondary", {"night"}}}, {}, "/keysecondary", json{"night"}, "kept"},
            {{{"selectiveLogic", 3}}, {}, "/selectiveLogic", 3, "kept"},
            {{{"order", 7}}, {}, "/order", 7, "kept"},
            {{{"position", 4}}, {}, "/position", 4, "kept"},
            {{{"depth", 2}}, {}, "/depth", 2, "kept"},
            {{{"probability", 35}}, {}, "/probability", 35, "kept"},
            {{{"useProbability", false}}, {}, "/useProbability", false, "kept"},
            {{{"disable", true}}, {}, "/disable", true, "arrives disabled"},
            {{{"caseSensitive", true}}, {}, "/caseSensitive", true, "kept"},
            {{}, {}, "/caseSensitive", json(nullptr)},  // the template's "as the global setting"
            {{{"matchWholeWords", false}}, {}, "/matchWholeWords", false, "kept"},
            {{{"group", "birds"}}, {}, "/group", "birds", "kept"},
            {{{"groupOverride", true}}, {}, "/groupOverride", true, "kept"},
            {{{"groupWeight", 60}}, {}, "/groupWeight", 60, "kept"},
            {{{"useGroupScoring", true}}, {}, "/useGroupScoring", true},
            {{{"excludeRecursion", true}}, {}, "/excludeRecursion", true, "kept"},
            {{{"preventRecursion", true}}, {}, "/preventRecursion", true, "kept"},
            {{{"delayUntilRecursion", true}}, {}, "/delayUntilRecursion", true, "kept"},
            {{{"scanDepth", 3}}, {}, "/scanDepth", 3, "kept"},
            {{{"sticky", 2}}, {}, "/sticky", 2, "kept"},
            {{{"cooldown", 1}}, {}, "/cooldown", 1, "kept"},
            {{{"delay", 4}}, {}, "/delay", 4, "kept"},
            {{{"role", 1}}, {}, "/role", 1, "kept"},
            {{{"vectorized", true}}, {}, "/vectorized", true},
            {{{"comment", "Rook"}}, {}, "/comment", "Rook", "kept"},
            // The program's own export switch and trigger share stay behind:
            // the entry goes out as the editor left it.
            {{{"_enabled", false}}, {}, "/_enabled", NOT_WRITTEN},
            {{{"_enabled", false}}, {}, "/disable", false, "arrives enabled and is activated by its key"},
            {{{"_trigger_pct", 40}}, {}, "/_trigger_pct", NOT_WRITTEN},
            {{{"_internal_tags", {"npc"}}}, {}, "/_internal_tags", NOT_WRITTEN},
        });
}

TEST(ExportFields, NovelAiTakesConstantEnabledAndKeys) {
    expect_cases(ExportSchema::NovelAI,
                 {
                     {{{"constant", true}},
                      {},
                      "/forceActivation",
                      true,
                      "dropped: the entry arrives with constant false and needs its key"},
                     {{{"constant", false}}, {}, "/forceActivation", false},
                     {{}, {"constant"}, "/forceActivation", false},
                     {{{"key", {"rook", "crow"}}}, {}, "/keys", json{"rook", "crow"}, "read as key"},
                     {{{"content", "A bird."}}, {}, "/text", "A bird.", "read as content"},
                     {{{"comment", "Rook"}}, {}, "/displayName", "Rook", "read as comment"},
                     {{}, {"comment"}, "/displayName", "Entry 1", "read as comment \"Entry 1\""},
                     {{{"selectiveLogic", 3}}, {}, "/searchRange", 3, "dropped; selectiveLogic arrives 0"},
                     {{}, {"selectiveLogic"}, "/searchRange", 2000},
                     // The export switch decides; the editor's Disable does not reach it.
                     {{{"_enabled", false}}, {}, "/enabled", false, "arrives disabled"},
                     {{{"disable", true}}, {}, "/enabled", true, "arrives enabled"},
                     // The entry's order, position and depth do not reach the file.
                     {{{"order", 7}, {"position", 4}, {"depth", 2}},
                      {},
                      "/contextConfig",
                      json{{"prefix", ""},
                           {"suffix", "\n"},
                           {"tokenBudget", 2048},
                           {"reservedTokens", 0},
                           {"budgetPriority", 400},
                           {"trimDirection", "trimBottom"},
                           {"insertionType", "newline"},
                           {"maximumTrimType", "sentence"},
                           {"insertionPosition", -1}},
                      "budgetPriority read as order 400, position 0, depth 4"},
                     {{{"selective", false}, {"keysecondary", {"night"}}}, {}, "/keyRelative", false},
                     {{}, {}, "/nonStoryActivatable", false},
                 });
}

TEST(ExportFields, OobaboogaTakesKeysEnabledAndOrder) {
    expect_cases(ExportSchema::Oobabooga,
                 {
                     {{{"key", {"rook", "crow"}}}, {}, "/keys", json{"rook", "crow"}},
                     {{{"content", "A bird."}}, {}, "/content", "A bird."},
                     {{{"_enabled", false}}, {}, "/enabled", false},
                     {{{"disable", true}}, {}, "/enabled", true},
                     {{{"displayIndex", 5}}, {}, "/insertion_order", 5},
                     {{}, {"displayIndex"}, "/insertion_order", 0},
                     {{{"order", 7}}, {}, "/insertion_order", 1},  // the list place, not the order
                     {{{"comment", "Rook"}}, {}, "/comment", "Rook"},
                     {{}, {"comment"}, "/comment", ""},
                 });
}

TEST(ExportFields, AgnAiTakesKeysEnabledPriorityAndWeight) {
    expect_cases(ExportSchema::AgnAI,
                 {
                     {{{"key", {"rook", "crow"}}}, {}, "/keywords", json{"rook", "crow"}, "read as key"},
                     {{{"content", "A bird."}}, {}, "/entry", "A bird.", "read as content"},
                     {{{"comment", "Rook"}}, {}, "/name", "Rook", "read as comment"},
                     {{}, {"comment"}, "/name", "Entry 1"},
                     {{{"_trigger_pct", 40}}, {}, "/weight", 40, "read as order 40"},
                     {{}, {}, "/weight", 100, "read as order 100"},
                     {{{"displayIndex", 5}}, {}, "/priority", 5, "dropped"},
                     {{}, {"displayIndex"}, "/priority", 0},
                     {{{"_enabled", false}}, {}, "/enabled", false, "arrives disabled"},
                     {{{"disable", true}}, {}, "/enabled", true, "arrives enabled"},
                 });
}

TEST(ExportFields, PlainJsonTakesNameKeysAndEnabled) {
    expect_cases(ExportSchema::PlainJson,
                 {
                     {{{"comment", "Rook"}}, {}, "/name", "Rook"},
                     {{}, {"comment"}, "/name", ""},
                     {{{"content", "A bird."}}, {}, "/content", "A bird."},
                     {{{"key", {"rook", "crow"}}}, {}, "/triggers", json{"rook", "crow"}},
                     {{{"_enabled", false}}, {}, "/enabled", false},
                     {{{"disable", true}}, {}, "/enabled", true},
                 });
}

// Every schema writes exactly its own members, in order: no activation field
// of the entry leaks into a schema that has no place for it.
TEST(ExportFields, EachSchemaWritesExactlyItsMembers) {
    FieldCase every_field;
    every_field.set = {{"constant", true},  {"selective", false}, {"keysecondary", {"night"}},
                       {"order", 7},        {"position", 4},      {"depth", 2},
                       {"probability", 35}, {"group", "birds"},   {"caseSensitive", true}};
    every_field.member = "";
    const std::vector<std::pair<ExportSchema, std::vector<std::string>>> members = {
        {ExportSchema::NovelAI,
         {"text", "contextConfig", "lastUpdatedAt", "displayName", "keys", "searchRange", "enabled",
          "forceActivation", "keyRelative", "nonStoryActivatable", "category", "loreBiasGroups",
          "identifier"}},
        {ExportSchema::Oobabooga, {"keys", "content", "enabled", "insertion_order", "comment"}},
        {ExportSchema::AgnAI, {"name", "entry", "keywords", "priority", "weight", "enabled"}},
        {ExportSchema::PlainJson, {"name", "content", "triggers", "enabled"}},
    };
    for (const auto& [schema, names] : members) {
        EXPECT_EQ(member_names(exported_entry(schema, every_field)), names) << schema_name(schema);
    }
    // SillyTavern V2: the entry's own fields in the entry's order, those
    // beginning with "_" left out.
    every_field.set["_enabled"] = false;
    every_field.set["_trigger_pct"] = 40;
    std::vector<std::string> own;
    for (const std::string& name : member_names(case_book(every_field).at(1)))
        if (name.front() != '_') own.push_back(name);
    EXPECT_EQ(member_names(exported_entry(ExportSchema::SillyTavernV2, every_field)), own);
    EXPECT_EQ(own.size(), DEFAULT_ENTRY().size() - 3 + 1);  // the template minus its "_" fields, plus uid
}
