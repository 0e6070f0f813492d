#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/editor/entry_ops.h"
#include "core/editor/existing_entries.h"
#include "core/formats/import_csv.h"
#include "core/formats/import_lorebook.h"
#include "core/util/fs.h"
#include "core/util/invalid_utf8.h"
#include "core/util/utf8.h"
#include "support/temp_home.h"
#include "support/test_data.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

fs::path lorebook_fixture(const std::string& name) { return test::fixtures_dir() / "lorebooks" / name; }

fs::path corpus_lorebooks() { return test::corpus_dir().value_or(fs::path()) / "lorebooks"; }

LorebookImport import_ok(const std::string& text, Lorebook& book, Uid& next) {
    auto r = import_lorebook_text(text, "book.json", book, next);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : LorebookImport{};
}

}  // namespace

TEST(LorebookFiles, EntriesMapWorldsKeepTheirRecords) {
    Lorebook book;
    Uid next = 12;
    // The current world format: indented, with gaps in the entry numbers.
    auto current = import_lorebook_file(lorebook_fixture("world_current.json"), book, next);
    ASSERT_TRUE(current.ok()) << current.error();
    EXPECT_EQ(current->shape, LorebookShape::EntriesMap);
    EXPECT_EQ(lorebook_import_status(*current), "📚 Loaded 3 entries");
    ASSERT_EQ(book.uids(), (std::vector<Uid>{12, 13, 14}));
    const Entry& first = book.at(12);
    EXPECT_EQ(first["uid"], 12);
    EXPECT_EQ(first["displayIndex"], 12);
    EXPECT_EQ(first["key"], json::array({"vellmoor", "marsh", "reed country"}));
    EXPECT_TRUE(starts_with(first["content"].get<std::string>(), "{{user}}: \"What is Vellmoor?\"\n"));
    EXPECT_EQ(book.at(13)["keysecondary"], json::array({"night"}));
    EXPECT_EQ(book.at(14)["uid"], 14);  // "4" in the file
    EXPECT_EQ(book.at(14)["disable"], true);
    EXPECT_EQ(book.at(14)["comment"], "Odile (retired)");

    // The legacy format: one line, fewer fields per record.
    auto legacy = import_lorebook_file(lorebook_fixture("world_legacy.json"), book, next);
    ASSERT_TRUE(legacy.ok()) << legacy.error();
    EXPECT_EQ(legacy->shape, LorebookShape::EntriesMap);
    EXPECT_EQ(legacy->added, 3u);
    EXPECT_EQ(next, 18);
    ASSERT_TRUE(book.contains(15));
    const Entry& l0 = book.at(15);
    EXPECT_EQ(l0["key"], json::array({"Saint Brannoc Academy", "Brannoc"}));
    EXPECT_EQ(l0["order"], 8);  // fields of the file stay, in their order
    EXPECT_EQ(l0.begin().key(), "uid");
    EXPECT_EQ(std::next(l0.begin()).key(), "key");
    EXPECT_FALSE(l0.contains("_provenance"));
    EXPECT_FALSE(l0.contains("position"));  // nothing added from the template
}

TEST(LorebookFiles, NovelAIAndListFilesFollowTheirTables) {
    struct Case {
        const char* file;
        LorebookShape shape;
        const char* status;
        std::vector<std::string> names;
        json first_keys;
        std::vector<bool> enabled;
    };
    const Case cases[] = {
        {"novelai.lorebook",
         LorebookShape::NovelAI,
         "📚 Imported 2 entries from NovelAI lorebook",
         {"Copper Road", "Salt wardens"},
         json::array({"copper road", "road"}),
         {true, false}},
        {"agnai_memory_book.json",
         LorebookShape::EntriesList,
         "📚 Loaded 2 entries",
         {"Sunken chapel", "Peat cutters"},
         json::array({"chapel", "bell"}),
         {true, false}},
        {"oobabooga_list.json",
         LorebookShape::EntriesList,
         "📚 Loaded 1 entries",
         {"Glass harbour"},
         json::array({"harbour", "glass quay"}),
         {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Lorebook book;
        Uid next = 7;
        auto r = import_lorebook_file(lorebook_fixture(c.file), book, next);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->shape, c.shape);
        EXPECT_EQ(lorebook_import_status(*r), c.status);
        ASSERT_EQ(book.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const Entry& e = book.at(static_cast<Uid>(7 + i));
            EXPECT_EQ(e["comment"], c.names[i]);
            EXPECT_FALSE(e["content"].get<std::string>().empty());
            EXPECT_EQ(entry_enabled(e), c.enabled[i]) << i;
        }
        EXPECT_EQ(book.at(7)["key"], c.first_keys);
    }
    Lorebook nai;
    Uid next = 0;
    ASSERT_TRUE(import_lorebook_file(lorebook_fixture("novelai.lorebook"), nai, next).ok());
    ASSERT_EQ(nai.size(), 2u);
    EXPECT_EQ(nai.at(1)["constant"], true);  // forceActivation
    EXPECT_EQ(nai.at(1)["_provenance"]["source_file"], "novelai.lorebook");
}

TEST(LorebookFiles, OtherShapesAreUnrecognisedAndAddNothing) {
    for (const char* name : {"aidungeon_world_info.json", "koboldai_story.json", "novelai_story.story"}) {
        SCOPED_TRACE(name);
        Lorebook book;
        Uid next = 3;
        auto r = import_lorebook_file(lorebook_fixture(name), book, next);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->shape, LorebookShape::Unrecognised);
        EXPECT_EQ(lorebook_import_status(*r), "⚠ Unrecognized lorebook format");
        EXPECT_TRUE(book.empty());
        EXPECT_EQ(next, 3);
    }
}

// The recorded lorebooks made by others, when present.
TEST(CorpusLorebookImport, ReadableShapesLoadWithTheirTexts) {
    TW_REQUIRE_CORPUS();
    const fs::path dir = corpus_lorebooks();
    Lorebook book;
    Uid next = 12;
    auto eld = import_lorebook_file(dir / "sillytavern_world_Eldoria.json", book, next);
    ASSERT_TRUE(eld.ok()) << eld.error();
    EXPECT_EQ(eld->shape, LorebookShape::EntriesMap);
    EXPECT_EQ(eld->added, 4u);
    ASSERT_EQ(book.uids(), (std::vector<Uid>{12, 13, 14, 15}));
    const Entry& first = book.at(12);
    EXPECT_EQ(first["uid"], 12);
    EXPECT_EQ(first["displayIndex"], 12);
    EXPECT_EQ(first["key"], json::array({"eldoria", "wood", "forest", "magical forest"}));
    EXPECT_TRUE(starts_with(first["content"].get<std::string>(), "{{user}}: \"What is Eldoria?\""));

    auto toaru = import_lorebook_file(dir / "tavernai_world_Toaru_legacy.json", book, next);
    ASSERT_TRUE(toaru.ok()) << toaru.error();
    EXPECT_EQ(toaru->shape, LorebookShape::EntriesMap);
    EXPECT_EQ(toaru->added, 18u);
    EXPECT_EQ(next, 34);
    ASSERT_TRUE(book.contains(16));
    const Entry& t0 = book.at(16);
    EXPECT_EQ(t0["key"], json::array({"Tokiwadai Middle School", "Tokiwadai"}));
    EXPECT_EQ(t0["order"], 8);
    EXPECT_EQ(t0.begin().key(), "uid");
    EXPECT_FALSE(t0.contains("_provenance"));
}

TEST(CorpusLorebookImport, OtherShapesAreUnrecognisedAndAddNothing) {
    TW_REQUIRE_CORPUS();
    const fs::path dir = corpus_lorebooks();
    for (const char* name :
         {"aidungeon_world_info_export_races.json", "koboldai_story_with_worldinfo_HalfLife2.json",
          "novelai_story_v1_with_embedded_lorebook_v1_Tamriel.story"}) {
        SCOPED_TRACE(name);
        Lorebook book;
        Uid next = 3;
        auto r = import_lorebook_file(dir / name, book, next);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->shape, LorebookShape::Unrecognised);
        EXPECT_TRUE(book.empty());
        EXPECT_EQ(next, 3);
    }
}

TEST(LorebookImport, NovelAIEntriesFollowTheirTable) {
    Lorebook book;
    Uid next = 5;
    auto r = import_ok(R"({"lorebookVersion": 5, "entries": [
        {"text": "Alpha text", "keys": ["a", "b"], "forceActivation": true, "enabled": false},
        {"text": "", "displayName": "Skipped"},
        {"text": "Beta text", "displayName": "Beta", "keys": " x , ,Y ,"},
        "not an object"
    ]})",
                       book, next);
    EXPECT_EQ(r.shape, LorebookShape::NovelAI);
    EXPECT_EQ(r.added, 2u);
    EXPECT_EQ(lorebook_import_status(r), "📚 Imported 2 entries from NovelAI lorebook");
    const Entry& a = book.at(5);
    EXPECT_EQ(a["comment"], "Entry 5");
    EXPECT_EQ(a["content"], "Alpha text");
    EXPECT_EQ(a["key"], json::array({"a", "b"}));
    EXPECT_EQ(a["constant"], true);
    EXPECT_EQ(a["_enabled"], false);
    EXPECT_EQ(a["_provenance"],
              (json{{"extraction_method", "novelai_import"}, {"source_file", "book.json"}}));
    EXPECT_EQ(a["depth"], 4);  // template fields stay
    const Entry& b = book.at(6);
    EXPECT_EQ(b["comment"], "Beta");
    EXPECT_EQ(b["key"], json::array({"x", "Y"}));  // one text split at commas
    EXPECT_EQ(b["_enabled"], true);
    EXPECT_EQ(b["constant"], false);
}

TEST(LorebookImport, EntriesListReadsEachSchemasNames) {
    Lorebook book;
    Uid next = 0;
    auto r = import_ok(R"({"entries": [
        {"name": "Plain", "content": "c1", "triggers": ["t1"], "enabled": false},
        {"name": "", "comment": "Ooba", "content": "c2", "keys": ["k2"], "insertion_order": 9},
        {"name": "Agn", "entry": "c3", "keywords": "w1, w2", "priority": 1, "weight": 50},
        {"text": "c4", "key": []},
        {"name": "Empty", "content": ""},
        {"name": "Wrong", "content": 42}
    ]})",
                       book, next);
    EXPECT_EQ(r.shape, LorebookShape::EntriesList);
    EXPECT_EQ(r.added, 4u);
    EXPECT_EQ(lorebook_import_status(r), "📚 Loaded 4 entries");
    EXPECT_EQ(book.uids(), (std::vector<Uid>{0, 1, 2, 3}));
    EXPECT_EQ(book.at(0)["comment"], "Plain");
    EXPECT_EQ(book.at(0)["key"], json::array({"t1"}));
    EXPECT_EQ(book.at(0)["_enabled"], false);
    EXPECT_EQ(book.at(1)["comment"], "Ooba");
    EXPECT_EQ(book.at(1)["displayIndex"], 1);
    EXPECT_EQ(book.at(2)["content"], "c3");
    EXPECT_EQ(book.at(2)["key"], json::array({"w1", "w2"}));
    EXPECT_EQ(book.at(3)["comment"], "Entry 3");
    EXPECT_EQ(book.at(3)["key"], json::array());
}

TEST(LorebookImport, EntriesMapTakesRecordsWholeAndKeepsEmptyOnes) {
    Lorebook book;
    Uid next = 12;
    auto r = import_ok(R"({"entries": {"57": {"zz": 1, "uid": 57, "content": "", "key": "a, b"},
                                       "3": {"content": "x"}}})",
                       book, next);
    EXPECT_EQ(r.added, 2u);
    // In the order SillyTavern holds the members (a JavaScript object):
    // index-like names ascending, so "3" before "57".
    EXPECT_EQ(book.at(12)["content"], "x");
    EXPECT_EQ(book.at(12)["displayIndex"], 12);
    EXPECT_EQ(book.at(13)["uid"], 13);
    EXPECT_EQ(book.at(13).begin().key(), "zz");
    EXPECT_EQ(book.at(13)["key"], "a, b");  // taken unchanged
    EXPECT_EQ(next, 14);
}

TEST(LorebookImport, BadDocumentsReportAndKeepWhatCameBefore) {
    Lorebook book;
    Uid next = 0;
    auto partial = import_lorebook_text(R"({"entries": {"0": {"content": "ok"}, "1": "bad", "2": {}}})",
                                        "f.json", book, next);
    ASSERT_FALSE(partial.ok());
    EXPECT_NE(partial.error().find("\"1\" is not an object"), std::string::npos) << partial.error();
    EXPECT_EQ(book.size(), 1u);

    const struct {
        const char* text;
        LorebookShape shape;
    } shapes[] = {
        {R"([{"entries": {}}])", LorebookShape::Unrecognised},
        {R"("text")", LorebookShape::Unrecognised},
        {R"({"name": "x"})", LorebookShape::Unrecognised},
        {R"({"entries": 5})", LorebookShape::EntriesOther},
        {R"({"lorebookVersion": 1, "entries": {"0": {"text": "x"}}})", LorebookShape::NovelAI},
    };
    for (const auto& s : shapes) {
        Lorebook b;
        Uid n = 0;
        auto r = import_ok(s.text, b, n);
        EXPECT_EQ(r.shape, s.shape) << s.text;
        EXPECT_EQ(r.added, 0u) << s.text;
        EXPECT_TRUE(b.empty());
    }
    for (const std::string& bad : {std::string(""), std::string("{\"entries\": {\"0\": {"),
                                   std::string(100000, '{'), std::string("\0\1\2\3", 4)}) {
        Lorebook b;
        Uid n = 0;
        EXPECT_FALSE(import_lorebook_text(bad, "f", b, n).ok());
        EXPECT_TRUE(b.empty());
    }
}

TEST(LorebookImport, ByteOrderMarkAndInvalidUtf8AreRepaired) {
    Lorebook book;
    Uid next = 0;
    auto r = import_ok("\xEF\xBB\xBF{\"entries\": [{\"name\": \"N\xC3\", \"content\": \"bad \xFF byte\"}]}",
                       book, next);
    EXPECT_EQ(r.added, 1u);
    EXPECT_EQ(book.at(0)["comment"], "N\xEF\xBF\xBD");
    EXPECT_EQ(book.at(0)["content"], "bad \xEF\xBF\xBD byte");
}

TEST(CsvImport, RowsBecomeEntriesByTheirHeaders) {
    Lorebook book;
    Uid next = 2;
    const std::string text =
        "\xEF\xBB\xBFname,keys,content,Extra\r\n"
        "Sword,\" Sword, Blade ,,\",\"A blade, \"\"sharp\"\"\r\nand long\",x\r\n"
        "Empty,k,,x\r\n"
        "\r\n"
        "Short,K1\r\n"
        "Caf\xC3\xA9,\xC3\x89P\xC3\x89\x45,content \xFF here\r\n";
    auto r = import_csv_text(text, book, next);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.added, 2u);
    const Entry& sword = book.at(2);
    EXPECT_EQ(sword["comment"], "Sword");
    EXPECT_EQ(sword["key"], json::array({"sword", "blade"}));
    EXPECT_EQ(sword["content"], "A blade, \"sharp\"\r\nand long");
    EXPECT_EQ(sword["_provenance"]["extraction_method"], "");
    const Entry& cafe = book.at(3);
    EXPECT_EQ(cafe["key"], json::array({"\xC3\xA9p\xC3\xA9\x65"}));  // Unicode lower case
    EXPECT_EQ(cafe["content"], "content \xEF\xBF\xBD here");
}

TEST(CsvImport, FallbackColumnsMissingCellsAndWideTables) {
    Lorebook book;
    Uid next = 0;
    auto r = import_csv_text("title,description\nThe Keep,A castle\n,Nameless\n", book, next);
    EXPECT_EQ(r.added, 2u);
    EXPECT_EQ(book.at(0)["comment"], "The Keep");
    EXPECT_EQ(book.at(0)["key"], json::array());
    EXPECT_EQ(book.at(1)["comment"], "");

    // "content" wins over "description" only when non-empty.
    Lorebook b2;
    Uid n2 = 0;
    r = import_csv_text("Name,content,description\nX,,desc\n", b2, n2);
    EXPECT_EQ(r.added, 1u);
    EXPECT_EQ(b2.at(0)["comment"], "X");
    EXPECT_EQ(b2.at(0)["content"], "desc");

    std::string header, row;
    for (int i = 0; i < 5000; ++i) {
        header += "c" + std::to_string(i) + ",";
        row += std::to_string(i) + ",";
    }
    Lorebook b3;
    Uid n3 = 0;
    r = import_csv_text(header + "content\n" + row + "wide\n", b3, n3);
    EXPECT_EQ(r.added, 1u);
    EXPECT_EQ(b3.at(0)["content"], "wide");
}

TEST(CsvImport, UnbalancedQuoteKeepsTheRowsBeforeIt) {
    Lorebook book;
    Uid next = 0;
    auto r = import_csv_text("name,content\nA,first\nB,\"never closed\nC,third\n", book, next);
    EXPECT_EQ(r.added, 1u);
    EXPECT_NE(r.error.find("unbalanced quotes"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("line 3"), std::string::npos) << r.error;
    EXPECT_EQ(book.at(0)["content"], "first");

    Lorebook empty;
    Uid n = 0;
    EXPECT_EQ(import_csv_text("", empty, n).added, 0u);
    EXPECT_EQ(import_csv_text("name,content", empty, n).added, 0u);
    EXPECT_TRUE(empty.empty());
}

TEST(CsvImport, SpreadsheetFileWithMarkAndCrLf) {
    Lorebook book;
    Uid next = 4;
    auto r = import_csv_file(test::fixtures_dir() / "lorebooks/table.csv", book, next);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.added, 2u);
    ASSERT_EQ(book.uids(), (std::vector<Uid>{4, 5}));
    EXPECT_EQ(book.at(4)["comment"], "Beacon");  // the byte order mark is not part of "name"
    EXPECT_EQ(book.at(4)["key"], json::array({"beacon", "signal fire"}));
    EXPECT_EQ(book.at(4)["content"], "Lit when ships are lost;\r\nsee \"Harbour\"");
    EXPECT_EQ(book.at(5)["comment"], "Moth lamp");
    EXPECT_EQ(book.at(5)["key"], json::array({"motte"}));

    Lorebook none;
    Uid n = 0;
    auto missing = import_csv_file(test::fixtures_dir() / "lorebooks/no_such_table.csv", none, n);
    EXPECT_EQ(missing.added, 0u);
    EXPECT_FALSE(missing.error.empty());
}

TEST(CsvImport, HeadersMatchInAnyCase) {
    const struct {
        const char* header;
        const char* name;
        json keys;
    } cases[] = {
        {"Name,Triggers,Content", "Vell", json::array({"vell", "harbour"})},
        {"NAME,KEYS,CONTENT", "Vell", json::array({"vell", "harbour"})},
        {" Title , Key ,Description ", "Vell", json::array({"vell", "harbour"})},
        {"\xC3\x9C"
         "BER,KEY,CONTENT",
         "", json::array({"vell", "harbour"})},  // no name column
        {"Comment,Triggers,Description", "Vell", json::array({"vell", "harbour"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        Lorebook book;
        Uid next = 0;
        auto r =
            import_csv_text(std::string(c.header) + "\r\nVell,\"Vell, Harbour\",A town.\r\n", book, next);
        EXPECT_TRUE(r.error.empty()) << r.error;
        ASSERT_EQ(r.added, 1u);
        EXPECT_EQ(book.at(0)["comment"], c.name);
        EXPECT_EQ(book.at(0)["key"], c.keys);
        EXPECT_EQ(book.at(0)["content"], "A town.");
    }
}

TEST(CsvImport, ATableThatAddsNothingIsAnError) {
    for (const char* text : {"", "\xEF\xBB\xBF", "name,content", "name,content\nA,\nB,\n",
                             "name,text\nA,something\n", "not a table at all"}) {
        SCOPED_TRACE(text);
        Lorebook book;
        Uid next = 0;
        auto r = import_csv_text(text, book, next);
        EXPECT_EQ(r.added, 0u);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(book.empty());
    }
}

TEST(InvalidUtf8, ImportsCountTheBytesTheyReplaced) {
    test::TempHome home;
    const std::string bad3 = "caf\xC3 \xFF\xFE";  // a cut sequence and two stray bytes
    Lorebook book;
    Uid next = 0;
    auto lore = import_lorebook_text("{\"entries\": [{\"keys\": [\"a\"], \"content\": \"" + bad3 + "\"}]}",
                                     "b.json", book, next);
    ASSERT_TRUE(lore.ok()) << lore.error();
    EXPECT_EQ(lore->replaced_bytes, 3u);
    auto map =
        import_lorebook_text("{\"entries\": {\"0\": {\"content\": \"\xC0\xAF\"}}}", "m.json", book, next);
    ASSERT_TRUE(map.ok()) << map.error();
    EXPECT_EQ(map->replaced_bytes, 2u);  // an overlong form: both bytes
    EXPECT_EQ(import_lorebook_text("{\"entries\": [{\"content\": \"fine\"}]}", "g.json", book, next)
                  ->replaced_bytes,
              0u);
    EXPECT_EQ(import_csv_text("name,content\nA," + bad3 + "\n", book, next).replaced_bytes, 3u);
    EXPECT_EQ(import_csv_text("name,content\nA,ok\n", book, next).replaced_bytes, 0u);
    std::ofstream(home.path() / "t.txt", std::ios::binary) << "\xEF\xBB\xBF" << bad3;
    auto text = load_text_file(home.path() / "t.txt");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->replaced_bytes, 3u);
    EXPECT_EQ(invalid_utf8_warning("t.txt", 3), "⚠ t.txt: 3 invalid UTF-8 bytes replaced with U+FFFD");
    EXPECT_EQ(invalid_utf8_warning("t.txt", 1), "⚠ t.txt: 1 invalid UTF-8 byte replaced with U+FFFD");
    EXPECT_EQ(invalid_utf8_warning("t.txt", 0), "");
}

TEST(TextImport, PastedTextAndTextFiles) {
    Lorebook book;
    Uid next = 0;
    EXPECT_FALSE(import_pasted(" \n\t ", "Name", book, next).has_value());
    EXPECT_TRUE(book.empty());
    auto uid = import_pasted("  Some lore.\n", "", book, next);
    ASSERT_TRUE(uid.has_value());
    const Entry& e = book.at(*uid);
    EXPECT_EQ(e["comment"], "New Entry");
    EXPECT_EQ(e["key"], json::array({"new entry"}));
    EXPECT_EQ(e["content"], "Some lore.");
    EXPECT_EQ(e["_provenance"]["extraction_method"], "pasted");
    import_pasted("x", "Dark Lord, Sauron", book, next);
    EXPECT_EQ(book.at(1)["key"], json::array({"dark lord, sauron"}));  // unsplit

    test::TempHome home;
    const fs::path path = home.path() / "chapter one.md";
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBFHello \xFE world";
    auto loaded = load_text_file(path);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->name, "chapter one");
    EXPECT_EQ(loaded->text, "Hello \xEF\xBF\xBD world");
    EXPECT_FALSE(load_text_file(home.path() / "missing.txt").ok());
}

// Re-importing merges instead of duplicating: the same name and keys (case
// and spaces aside) or the same content is an entry already there.
TEST(ImportMerge, FindsEntriesAlreadyThereAndAppliesTheChoice) {
    auto entry = [](const std::string& name, json keys, const std::string& content) {
        Entry e = make_default_entry();
        e["comment"] = name;
        e["key"] = std::move(keys);
        e["content"] = content;
        return e;
    };
    LorebookState state;
    (void)add_entry(state.entries, state.next_uid, entry("Lyra Vance", {"lyra"}, "A ranger."));
    (void)add_entry(state.entries, state.next_uid, entry("Mara", {"mara"}, "A smith."));
    Lorebook incoming;
    Uid next = state.next_uid;
    (void)add_entry(incoming, next, entry(" lyra vance ", {"LYRA"}, "A ranger."));        // same, unchanged
    (void)add_entry(incoming, next, entry("Mara", {"mara"}, "A smith of the north."));    // same, changed
    (void)add_entry(incoming, next, entry("Smith of Greywater", {"smith"}, "A smith."));  // same content
    (void)add_entry(incoming, next, entry("Oren", {"oren"}, "A villain."));               // new

    const MergePlan plan = plan_import_merge(state.entries, incoming);
    EXPECT_EQ(merge_counts_text(plan), "1 new, 3 already in the lorebook (2 changed)");
    ASSERT_EQ(plan.matches.size(), 4u);
    EXPECT_EQ(plan.matches[0].existing, std::optional<Uid>(0));
    EXPECT_FALSE(plan.matches[0].changed);
    EXPECT_EQ(plan.matches[2].existing, std::optional<Uid>(1));
    EXPECT_FALSE(plan.matches[3].existing);

    struct Case {
        OnExisting choice;
        std::size_t entries, added, updated, skipped;
    };
    for (const Case c : {Case{OnExisting::Skip, 3, 1, 0, 3}, Case{OnExisting::Update, 3, 1, 2, 1},
                         Case{OnExisting::Add, 6, 4, 0, 0}}) {
        LorebookState s = state;
        const MergeOutcome out = apply_import_merge(s, incoming, plan, c.choice, "t");
        EXPECT_EQ(s.entries.size(), c.entries);
        EXPECT_EQ(out.added, c.added);
        EXPECT_EQ(out.updated, c.updated);
        EXPECT_EQ(out.skipped, c.skipped);
        if (c.choice == OnExisting::Update) {
            // The later match wins: Mara took "Smith of Greywater" last.
            EXPECT_EQ(s.entries.at(1)["comment"], "Smith of Greywater");
            EXPECT_EQ(entry_versions(s, 1).size(), 2u);  // a history version per update
        }
    }
    EXPECT_EQ(on_existing_from_name("update"), OnExisting::Update);
    EXPECT_FALSE(on_existing_from_name("merge"));
}
