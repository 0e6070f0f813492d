#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/formats/export_archive.h"
#include "core/formats/export_schemas.h"
#include "core/formats/export_writers.h"
#include "core/formats/import_csv.h"
#include "core/formats/import_lorebook.h"
#include "core/formats/yaml_writer.h"
#include "core/helpers/logs.h"
#include "core/util/clock.h"
#include "core/util/utf8.h"
#include "support/temp_home.h"
#include "support/test_data.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

const ExportSchema kSchemas[] = {ExportSchema::SillyTavernV2, ExportSchema::NovelAI, ExportSchema::Oobabooga,
                                 ExportSchema::AgnAI, ExportSchema::PlainJson};

class PinnedClock {
public:
    explicit PinnedClock(std::int64_t seconds = 1740837909) : seconds_(seconds) {  // 2025-03-01 14:05:09
        setenv("TZ", "UTC", 1);
        tzset();
        Clock::set_override([this] { return Clock::time_point(std::chrono::seconds(seconds_)); });
    }
    ~PinnedClock() { Clock::clear_override(); }
    void advance(int s) { seconds_ += s; }

private:
    std::int64_t seconds_;
};

Entry make(const std::string& name, const std::string& content, json keys) {
    Entry e = make_default_entry();
    e["comment"] = name;
    e["content"] = content;
    e["key"] = std::move(keys);
    return e;
}

Lorebook sample_book() {
    Lorebook book;
    Uid next = 0;
    add_entry(book, next, make("Sword", "A blade.\nSharp, \"old\".", json::array({"sword", "blade"})));
    Entry off = make("Off: switched", "Hidden & <b>bold</b>", json::array({"off"}));
    off["_enabled"] = false;
    off["disable"] = true;
    add_entry(book, next, off);
    Entry weird = make("Caf\u00e9 \u2014 \U0001F600", "yes", json::array());
    weird["_trigger_pct"] = 40;
    add_entry(book, next, weird);
    return book;
}

// A lorebook read from a file; a file that does not load is a failed
// assertion and an empty book.
Lorebook file_book(const fs::path& path) {
    Lorebook book;
    Uid next = 0;
    auto r = import_lorebook_file(path, book, next);
    EXPECT_TRUE(r.ok()) << path << ": " << r.error();
    return book;
}

Lorebook fixture_book(const char* file) { return file_book(test::fixtures_dir() / "lorebooks" / file); }

Lorebook corpus_book(const char* file) {
    return file_book(test::corpus_dir().value_or(fs::path()) / "lorebooks" / file);
}

// Every record of a world file comes out of the SillyTavern export as it
// came in: nothing lost, added or reordered.
void expect_records_unchanged(const Lorebook& book, std::size_t count) {
    const json doc = build_export_data(book, ExportSchema::SillyTavernV2);
    ASSERT_EQ(doc["entries"].size(), count);
    book.for_each([&](Uid uid, const Entry& e) {
        EXPECT_EQ(doc["entries"][std::to_string(uid)], e);
        EXPECT_EQ(doc["entries"][std::to_string(uid)].dump(), e.dump());
    });
}

// Compares a parsed YAML node with the JSON value it must read back as. A
// bare text must not be one a YAML reader takes for null, a boolean or a
// number.
void expect_yaml_equal(const YAML::Node& n, const json& v, const std::string& where) {
    switch (v.type()) {
        case json::value_t::object: {
            ASSERT_TRUE(n.IsMap()) << where;
            ASSERT_EQ(n.size(), v.size()) << where;
            auto it = v.begin();
            for (const auto& kv : n) {
                EXPECT_EQ(kv.first.Scalar(), it.key()) << where;
                expect_yaml_equal(kv.second, it.value(), where + "/" + it.key());
                ++it;
            }
            return;
        }
        case json::value_t::array:
            ASSERT_TRUE(n.IsSequence()) << where;
            ASSERT_EQ(n.size(), v.size()) << where;
            for (std::size_t i = 0; i < v.size(); ++i)
                expect_yaml_equal(n[i], v[i], where + "/" + std::to_string(i));
            return;
        case json::value_t::string: {
            ASSERT_TRUE(n.IsScalar()) << where << " expected text " << v;
            EXPECT_EQ(n.Scalar(), v.get<std::string>()) << where;
            if (n.Tag() == "?") {
                bool b;
                double d;
                EXPECT_FALSE(YAML::convert<bool>::decode(n, b)) << where << " reads as boolean";
                EXPECT_FALSE(YAML::convert<double>::decode(n, d)) << where << " reads as number";
            }
            return;
        }
        case json::value_t::null: EXPECT_TRUE(n.IsNull()) << where; return;
        case json::value_t::boolean: EXPECT_EQ(n.as<bool>(), v.get<bool>()) << where; return;
        case json::value_t::number_float: EXPECT_EQ(n.as<double>(), v.get<double>()) << where; return;
        default: EXPECT_EQ(n.as<long long>(), v.get<long long>()) << where; return;
    }
}

void expect_yaml_round_trip(const json& doc, const std::string& label) {
    const std::string text = yaml_text(doc);
    YAML::Node node;
    try {
        node = YAML::Load(text);
    } catch (const std::exception& e) {
        FAIL() << label << ": YAML did not parse: " << e.what() << "\n" << text.substr(0, 400);
    }
    expect_yaml_equal(node, doc, label);
}

void expect_every_schema_reads_back_from_yaml(const Lorebook& book, const std::string& label) {
    ASSERT_FALSE(book.empty()) << label;
    for (ExportSchema schema : kSchemas)
        expect_yaml_round_trip(build_export_data(book, schema, "Profile: x"),
                               label + " " + schema_name(schema));
}

}  // namespace

TEST(ExportSchemas, EveryJsonExportImportsBack) {
    const Lorebook book = sample_book();
    for (ExportSchema schema : kSchemas) {
        const std::string text = export_json_text(build_export_data(book, schema, "Writer"));
        Lorebook back;
        Uid next = 0;
        auto r = import_lorebook_text(text, "x.json", back, next);
        ASSERT_TRUE(r.ok()) << schema_name(schema);
        ASSERT_EQ(back.size(), book.size()) << schema_name(schema);
        for (Uid uid = 0; uid < 3; ++uid) {
            const Entry& a = book.at(uid);
            const Entry& b = back.at(uid);
            EXPECT_EQ(b["comment"], a["comment"]) << schema_name(schema);
            EXPECT_EQ(b["content"], a["content"]) << schema_name(schema);
            EXPECT_EQ(b["key"], a["key"]) << schema_name(schema);
            // SillyTavern V2 leaves the program's own switch behind.
            const bool expect_enabled = schema == ExportSchema::SillyTavernV2 || entry_enabled(a);
            EXPECT_EQ(entry_enabled(b), expect_enabled) << schema_name(schema) << " uid " << uid;
            EXPECT_EQ(b["disable"], schema == ExportSchema::SillyTavernV2 ? a["disable"] : json(false));
        }
    }
}

TEST(ExportSchemas, SillyTavernKeepsUnknownFieldsAndOrderWithoutOwnFields) {
    expect_records_unchanged(fixture_book("world_legacy.json"), 3);
    expect_records_unchanged(fixture_book("world_current.json"), 3);
    Lorebook mixed = sample_book();
    const json own = build_export_data(mixed, ExportSchema::SillyTavernV2);
    const json& sword = own["entries"]["0"];
    for (const char* gone : {"_provenance", "_internal_tags", "_content_warnings"})
        EXPECT_FALSE(sword.contains(gone));
    EXPECT_FALSE(own["entries"]["1"].contains("_enabled"));
    EXPECT_EQ(own["entries"]["1"]["disable"], true);
    EXPECT_EQ(sword.size(), DEFAULT_ENTRY().size() - 3 + 1);  // template minus "_" fields, plus uid
}

TEST(ExportSchemas, OtherSchemasFollowTheirTables) {
    PinnedClock clock;
    const Lorebook book = sample_book();
    const json nai = build_export_data(book, ExportSchema::NovelAI);
    EXPECT_EQ(nai["lorebookVersion"], 5);
    EXPECT_EQ(nai["settings"], (json{{"orderByKeyLocations", false}}));
    const json& e0 = nai["entries"][0];
    EXPECT_EQ(e0["lastUpdatedAt"], 1740837909000LL);
    EXPECT_EQ(e0["contextConfig"]["suffix"], "\n");
    EXPECT_EQ(e0["searchRange"], 0);
    EXPECT_EQ(nai["entries"][1]["enabled"], false);
    const std::string id = e0["identifier"];
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    const json again = build_export_data(book, ExportSchema::NovelAI);
    EXPECT_NE(again["entries"][0]["identifier"], e0["identifier"]);
    EXPECT_NE(again["entries"][0]["identifier"], nai["entries"][1]["identifier"]);

    const json agn = build_export_data(book, ExportSchema::AgnAI, std::nullopt);
    EXPECT_EQ(agn["name"], "Lorebook");
    EXPECT_EQ(agn["entries"][2]["weight"], 40);
    EXPECT_EQ(agn["entries"][2]["priority"], 2);
    const json ooba = build_export_data(book, ExportSchema::Oobabooga, "Ann");
    EXPECT_EQ(ooba.begin().key(), "entries");
    EXPECT_EQ(ooba["name"], "Ann");
    EXPECT_EQ(ooba["entries"][1]["insertion_order"], 1);
    EXPECT_EQ(schema_from_name("Plain JSON"), ExportSchema::PlainJson);
    EXPECT_FALSE(format_from_name("yaml").has_value());
    EXPECT_EQ(export_file_type(ExportFormat::Json, ExportSchema::NovelAI).extension, ".lorebook");
    EXPECT_EQ(export_file_type(ExportFormat::Csv, ExportSchema::NovelAI).extension, ".csv");
}

TEST(ExportWriters, JsonCsvMarkdownAndHtmlTexts) {
    PinnedClock clock;
    const Lorebook book = sample_book();
    const json st = build_export_data(book, ExportSchema::SillyTavernV2);
    const std::string js = export_json_text(st);
    EXPECT_NE(js.find("Caf\u00e9 \u2014 \U0001F600"), std::string::npos);  // UTF-8, not escaped
    EXPECT_EQ(js.back(), '}');
    EXPECT_NE(js.find("\"keysecondary\": [],"), std::string::npos);

    EXPECT_EQ(export_csv_text(st),
              "Name,Triggers,Content,Enabled,Order,Tokens\r\n"
              "Sword,\"sword, blade\",\"A blade.\nSharp, \"\"old\"\".\",True,0,5\r\n"
              "Off: switched,off,Hidden & <b>bold</b>,True,1,5\r\n"
              "Caf\u00e9 \u2014 \U0001F600,,yes,True,2,1\r\n");
    const json plain = build_export_data(book, ExportSchema::PlainJson);
    EXPECT_NE(export_csv_text(plain).find("Off: switched,off,Hidden & <b>bold</b>,False,0,5"),
              std::string::npos);

    const json agn = build_export_data(book, ExportSchema::AgnAI, "Ann");
    ExportMeta meta{"Ann", Clock::now()};
    const std::string md = export_markdown_text(agn, meta);
    EXPECT_TRUE(md.rfind("# Lorebook - Ann\n\n*3 entries | Exported 2025-03-01 14:05*\n\n---\n\n"
                         "## Sword\n\n**Triggers:** sword, blade\n\nA blade.\nSharp, \"old\".\n\n---\n",
                         0) == 0)
        << md;
    EXPECT_TRUE(ends_with(md, "\n## Caf\u00e9 \u2014 \U0001F600\n\n**Triggers:** \n\nyes\n\n---\n"));

    const std::string html = export_html_text(plain, ExportMeta{std::nullopt, Clock::now()});
    EXPECT_NE(html.find("<title>Lorebook - Export</title>"), std::string::npos);
    EXPECT_NE(html.find("<h3>Off: switched</h3>"), std::string::npos);
    EXPECT_NE(html.find("Hidden &amp; &lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(html.find("A blade.<br>Sharp, &quot;old&quot;."), std::string::npos);
    EXPECT_NE(html.find("3 entries | 11 tokens | Exported 2025-03-01 14:05"), std::string::npos);

    Lorebook big;
    Uid next = 0;
    add_entry(big, next, make("Big", std::string(8000, 'x'), json::array()));
    EXPECT_NE(export_html_text(build_export_data(big, ExportSchema::PlainJson), meta).find("2,000 tokens"),
              std::string::npos);
}

TEST(ExportWriters, CsvOfEverySchemaImportsBack) {
    const Lorebook book = sample_book();
    for (ExportSchema schema : kSchemas) {
        SCOPED_TRACE(schema_name(schema));
        const std::string csv = export_csv_text(build_export_data(book, schema));
        Lorebook back;
        Uid next = 0;
        const CsvImport r = import_csv_text(csv, back, next);
        EXPECT_TRUE(r.error.empty()) << r.error;
        ASSERT_EQ(r.added, book.size());
        for (Uid uid = 0; uid < static_cast<Uid>(book.size()); ++uid) {
            EXPECT_EQ(back.at(uid)["comment"], book.at(uid)["comment"]);
            EXPECT_EQ(back.at(uid)["key"], book.at(uid)["key"]);
            EXPECT_EQ(back.at(uid)["content"], book.at(uid)["content"]);
        }
    }
}

TEST(ExportWriters, HtmlHasOneBreakPerLineAndNoForbiddenCharacters) {
    const struct {
        std::string content;
        std::string html;
    } cases[] = {
        {"one\r\ntwo", "one<br>two"},
        {"one\rtwo\r\r\nthree", "one<br>two<br><br>three"},
        {"one\n\rtwo", "one<br><br>two"},
        {"tab\tand\fform feed", "tab\tand\fform feed"},
        {std::string("nul\0bell", 8) + "\x07"
                                       "esc\x1b del\x7f",
         "nulbellesc del"},
        {"c1\xC2\x80\xC2\x85\xC2\x9F end", "c1 end"},
        {"non\xEF\xB7\x90\xEF\xB7\xAF\xEF\xBF\xBE\xEF\xBF\xBF\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBF end",
         "non end"},
        {"kept \xC2\xA0\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD \xF0\x9F\x98\x80",
         "kept \xC2\xA0\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xBF\xBD \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        Lorebook book;
        Uid next = 0;
        add_entry(book, next, make("Name\x01\r\nsecond", c.content, json::array({"k\x7f"})));
        const std::string html =
            export_html_text(build_export_data(book, ExportSchema::PlainJson), ExportMeta{"Pro\x02"
                                                                                          "file",
                                                                                          Clock::now()});
        EXPECT_NE(html.find("<div class=\"content\">" + c.html + "</div>"), std::string::npos) << html;
        EXPECT_NE(html.find("<h3>Name\nsecond</h3>"), std::string::npos);
        EXPECT_NE(html.find("Triggers: k</div>"), std::string::npos);
        EXPECT_NE(html.find("<title>Lorebook - Profile</title>"), std::string::npos);
        EXPECT_EQ(html.find('\r'), std::string::npos);
    }
}

TEST(ExportWriters, ClipboardTexts) {
    const json doc = build_export_data(sample_book(), ExportSchema::PlainJson);
    EXPECT_EQ(export_clipboard_text(doc, ExportFormat::Yaml), export_json_text(doc));
    EXPECT_EQ(export_clipboard_text(doc, ExportFormat::Html), export_json_text(doc));
    const std::string csv = export_clipboard_text(doc, ExportFormat::Csv);
    EXPECT_TRUE(csv.rfind("Name,Triggers,Content,Enabled\r\nSword,\"sword, blade\",", 0) == 0) << csv;
    EXPECT_NE(csv.find("Hidden & <b>bold</b>,False\r\n"), std::string::npos);
    const std::string md = export_clipboard_text(doc, ExportFormat::Markdown);
    EXPECT_TRUE(md.rfind("# Lorebook\n\n## Sword\nA blade.\nSharp, \"old\".\n---\n\n## Off", 0) == 0) << md;
}

TEST(YamlWriter, DocumentedCasesAndLayout) {
    const json doc = json::parse(R"({"entries": [{"content": "two\nlines", "name": "Sword",
        "comment": "a: b", "prefix": "", "num": 3, "f": 0.5, "t": true, "z": null,
        "keys": [], "o": {}, "nested": [["x"], {"k": "v"}]}]})");
    EXPECT_EQ(yaml_text(doc),
              "entries:\n"
              "  - \n"
              "    content: \"two\\nlines\"\n"
              "    name: Sword\n"
              "    comment: \"a: b\"\n"
              "    prefix: \"\"\n"
              "    num: 3\n"
              "    f: 0.5\n"
              "    t: true\n"
              "    z: null\n"
              "    keys: []\n"
              "    o: {}\n"
              "    nested:\n"
              "      - \n"
              "        - x\n"
              "      - \n"
              "        k: v");
    expect_yaml_round_trip(doc, "documented");
}

TEST(YamlWriter, FloatsAreNumbersToBothYamlVersionsAndIntegersStayIntegers) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        json value;
        const char* text;
    } cases[] = {
        {json(1e20), "1.0e+20"},
        {json(-1e20), "-1.0e+20"},
        {json(1.5e300), "1.5e+300"},
        {json(1e-5), "1.0e-05"},
        {json(-2.5e-7), "-2.5e-07"},
        {json(0.5), "0.5"},
        {json(3.0), "3.0"},
        {json(-0.0), "-0.0"},
        {json(inf), ".inf"},
        {json(-inf), "-.inf"},
        {json(std::numeric_limits<double>::quiet_NaN()), ".nan"},
        {json(100000000000000000000.0), "1.0e+20"},
        {json(42), "42"},
        {json(-7), "-7"},
        {json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const json doc = {{"order", c.value}};
        EXPECT_EQ(yaml_text(doc), std::string("order: ") + c.text);
        const YAML::Node n = YAML::Load(yaml_text(doc))["order"];
        const double d = n.as<double>();
        if (std::isnan(c.value.get<double>())) {
            EXPECT_TRUE(std::isnan(d));
        } else {
            EXPECT_EQ(d, c.value.get<double>());
        }
    }
}

TEST(YamlWriter, AwkwardTextsReadBackUnchanged) {
    const char* texts[] = {
        "",
        " ",
        "  lead",
        "trail  ",
        "\ttab",
        "yes",
        "No",
        "ON",
        "off",
        "y",
        "n",
        "true",
        "False",
        "null",
        "Null",
        "~",
        "123",
        "-7",
        "+1",
        "0x1F",
        "0o17",
        "1e5",
        ".5",
        "1_000",
        "12:30",
        ".inf",
        "-.Inf",
        ".NaN",
        "- item",
        "-",
        "? q",
        ": c",
        "a #hash",
        "#c",
        "&anchor",
        "*alias",
        "!tag",
        "!!str x",
        "|",
        ">",
        "%dir",
        "@at",
        "`tick",
        "'single'",
        "\"double\"",
        "[x]",
        "{y}",
        "a, b",
        "---",
        "...",
        "<<",
        "=",
        "back\\slash",
        "bell\x07",
        "del\x7f",
        "cr\rlf\r\n",
        "nel\xC2\x85x",
        "ls\xE2\x80\xA8ps\xE2\x80\xA9",
        "bom\xEF\xBB\xBF",
        "\xEF\xBF\xBE",
        "c1\xC2\x9B",
        "emoji \xF0\x9F\x98\x80 \xE2\x80\x94 caf\xC3\xA9",
        "plain words",
        "it's",
        "50%",
        "a: ",
        "key:value",
        "2025-03-01",
        "{{user}}: \"hi\"",
    };
    json doc = json::object();
    json list = json::array();
    for (const char* t : texts) {
        list.push_back(t);
        doc[t] = t;  // as member names too
    }
    doc["list"] = list;
    doc["0"] = json::object({{"12", json::array({"1", 1, "true", true, "null", nullptr})}});
    expect_yaml_round_trip(doc, "awkward");
}

TEST(YamlWriter, LorebookFilesInEverySchemaReadBackEqual) {
    for (const char* file : {"world_current.json", "world_legacy.json", "novelai.lorebook"})
        expect_every_schema_reads_back_from_yaml(fixture_book(file), file);
}

// The recorded lorebooks made by others, when present.
TEST(CorpusExport, WorldRecordsLeaveUnchangedAndReadBackFromYaml) {
    TW_REQUIRE_CORPUS();
    expect_records_unchanged(corpus_book("tavernai_world_Toaru_legacy.json"), 18);
    for (const char* file : {"sillytavern_world_Eldoria.json", "tavernai_world_Toaru_legacy.json"})
        expect_every_schema_reads_back_from_yaml(corpus_book(file), file);
}

TEST(ExportArchive, QuotaPerBaseNameAndTimestampsKept) {
    PinnedClock clock;
    test::TempHome home;
    const fs::path lore = home.path() / "lore.json";
    const fs::path other = home.path() / "lorebook.json";
    std::ofstream(other) << "{}";
    auto kept = auto_archive(other);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(*kept, "lorebook_20250301_140509.json");
    for (int i = 0; i < 21; ++i) {
        clock.advance(1);
        std::ofstream(lore) << "{\"n\": " << i << "}";
        fs::last_write_time(lore, fs::file_time_type::clock::now() - std::chrono::hours(5));
        auto name = auto_archive(i == 20 ? home.path() / "lore.yaml" : lore);
        if (i == 20) {
            EXPECT_FALSE(name.ok());  // no lore.yaml exists
            std::ofstream(home.path() / "lore.yaml") << "a: 1";
            name = auto_archive(home.path() / "lore.yaml");
        }
        ASSERT_TRUE(name.ok()) << name.error();
    }
    std::vector<std::string> lore_archives;
    bool other_kept = false;
    for (const auto& f : fs::directory_iterator(home.path() / "tws_archives")) {
        const std::string n = f.path().filename().string();
        if (is_archive_of(n, "lore")) lore_archives.push_back(n);
        if (n == *kept) other_kept = true;
    }
    EXPECT_EQ(lore_archives.size(), 20u);
    EXPECT_TRUE(other_kept);
    std::sort(lore_archives.begin(), lore_archives.end());
    EXPECT_EQ(lore_archives.front(), "lore_20250301_140511.json");  // the oldest one went
    EXPECT_EQ(lore_archives.back(), "lore_20250301_140530.yaml");
    const auto age = fs::file_time_type::clock::now() -
                     fs::last_write_time(home.path() / "tws_archives" / lore_archives.front());
    EXPECT_GT(age, std::chrono::hours(4));
    EXPECT_FALSE(is_archive_of("lorebook_20250301_140509.json", "lore"));
    EXPECT_TRUE(is_archive_of("lore_20250301_140509", "lore"));
}

TEST(ExportArchive, SameSecondArchivesKeepTheirOwnNamesAndAFullDiskLeavesNoPart) {
    PinnedClock clock;
    test::TempHome home;
    const fs::path lore = home.path() / "lore.json";
    // What a killed archive left: cleaned by the next one.
    fs::create_directories(home.path() / "tws_archives");
    std::ofstream(home.path() / "tws_archives" / ".lore_20250228_000000.json.tmp-1-2-3") << "part";
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::ofstream(lore) << "{\"n\": " << i << "}";
        auto name = auto_archive(lore);
        ASSERT_TRUE(name.ok()) << name.error();
        names.push_back(*name);
        EXPECT_TRUE(is_archive_of(*name, "lore")) << *name;
        EXPECT_EQ(test::slurp(home.path() / "tws_archives" / *name), "{\"n\": " + std::to_string(i) + "}");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"lore_20250301_140509.json", "lore_20250301_140509-2.json",
                                               "lore_20250301_140509-3.json"}));
    // The quota keeps the newest: a numbered one is newer than the plain one.
    ASSERT_EQ(auto_archive(lore, 2).value_or(""), "lore_20250301_140509-4.json");
    names = {};
    for (const auto& f : fs::directory_iterator(home.path() / "tws_archives"))
        names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"lore_20250301_140509-3.json", "lore_20250301_140509-4.json"}));
    EXPECT_FALSE(is_archive_of("lore_20250301_140509-.json", "lore"));
    EXPECT_FALSE(is_archive_of("lore_20250301_140509-x.json", "lore"));

    // A disk that fills during the copy (a file-size limit of a child):
    // the archive fails and says so, and no part of it stays.
    std::ofstream(lore) << std::string(35311, 'x');
    clock.advance(1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{24576, 24576};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        ::_exit(auto_archive(lore).ok() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the archive claimed success on a full disk";
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(home.path() / "tws_archives"))
        left.push_back(f.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"lore_20250301_140509-3.json", "lore_20250301_140509-4.json"}));
}

TEST(ExportChangelogTest, LinesDescribeWhatChanged) {
    PinnedClock clock;
    ExportChangelog log;
    Lorebook book = sample_book();
    EXPECT_EQ(log.update(book, "JSON", "SillyTavern V2"),
              "[14:05:09] Initial export: 3 entries as JSON (SillyTavern V2)");
    EXPECT_EQ(log.update(book, "CSV", "AgnAI"), "[14:05:09] No changes since last export → CSV (AgnAI)");
    Uid next = 3;
    add_entry(book, next, make("New", "n", json::array()));
    (*book.edit(0))["content"] = "changed";
    (*book.edit(1))["content"] = "changed too";
    (*book.edit(2))["comment"] = "renamed only";
    (*book.edit(2))["_enabled"] = false;
    clock.advance(60);
    EXPECT_EQ(log.update(book, "JSON", "SillyTavern V2"),
              "[14:06:09] +1 new (New) | ~2 modified (Sword, Off: switched) → JSON (SillyTavern V2)");
    for (Uid u = 0; u < 4; ++u) book.erase(u);
    for (int i = 0; i < 5; ++i) add_entry(book, next, make("", "x", json::array()));
    EXPECT_EQ(log.update(book, "YAML", "NovelAI"),
              "[14:06:09] +5 new (Entry 4, Entry 5, Entry 6...) | -4 removed → YAML (NovelAI)");
    for (int i = 0; i < 8; ++i) log.update(book, "JSON", "NovelAI");
    EXPECT_EQ(log.history().size(), 12u);
    const std::string box = log.box_text();
    EXPECT_EQ(std::count(box.begin(), box.end(), '\n'), 10);
    EXPECT_EQ(box.find("Initial"), std::string::npos);
}

// The written file's extension always matches the format; the dialog offers
// the project's name (or "lorebook") with it.
TEST(ExportFileNames, TargetPathMatchesTheFormatAndTheSuggestionNamesTheProject) {
    const ExportFileType md = export_file_type(ExportFormat::Markdown, ExportSchema::SillyTavernV2);
    const ExportFileType yaml = export_file_type(ExportFormat::Yaml, ExportSchema::SillyTavernV2);
    const ExportFileType novel = export_file_type(ExportFormat::Json, ExportSchema::NovelAI);
    struct Case {
        const char* chosen;
        const ExportFileType* type;
        const char* written;
    };
    const Case cases[] = {
        {"/x/world", &md, "/x/world.md"},
        {"/x/world.json", &md, "/x/world.md"},
        {"/x/world.MD", &md, "/x/world.MD"},
        {"/x/my.world", &md, "/x/my.world.md"},
        {"/x/world.yml", &yaml, "/x/world.yml"},
        {"/x/world.json", &novel, "/x/world.json"},
        {"/x/world.csv", &novel, "/x/world.lorebook"},
        {"/x/.hidden", &md, "/x/.hidden.md"},
    };
    for (const Case& c : cases) EXPECT_EQ(export_target_path(c.chosen, *c.type), c.written) << c.chosen;
    EXPECT_EQ(export_suggested_name("/home/a/Greycoast.twproj", md), "Greycoast.md");
    EXPECT_EQ(export_suggested_name("", novel), "lorebook.lorebook");
}
