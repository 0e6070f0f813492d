// tomewright-cli analyze: every local analysis of a lorebook as JSON, uncut
// and in the panels' order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/fs.h"
#include "core/util/json_io.h"
#include "support/cli_runner.h"
#include "support/temp_home.h"
#include "support/test_data.h"

namespace fs = std::filesystem;
using tw::json;
using tw::test::CliRun;

namespace {

// Runs the command-line tool on one lorebook fixture and pins the JSON, exit status and output
// streams of its analyze command. SetUp picks the fixture, analyze() runs one kind of analysis and
// hands back the parsed output, and names() flattens result lists for comparison. The expected
// numbers are tied to the contents of analyses_keep.json, so editing that fixture means recounting
// them here. The refusal test calls the runner directly, because analyze() expects status 0.
class AnalyzeCli : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so book_ is never used while
        // still empty.
        if (!fs::exists(tw::test::cli_path())) GTEST_SKIP() << "tomewright-cli not built";
        book_ = (tw::test::fixtures_dir() / "lorebooks" / "analyses_keep.json").string();
    }

    // Extra options go after the book path. The checks are EXPECT because ASSERT cannot be used in
    // a function that returns a value; unparsable output therefore records a failure and yields a
    // default json.
    json analyze(const std::string& kind, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"analyze", kind, book_};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun r = tw::test::run_cli(args, home_.path());
        EXPECT_EQ(r.status, 0) << r.err;
        auto out = tw::parse_json(r.out);
        EXPECT_TRUE(out.ok()) << r.out;
        return out.ok() ? *out : json();
    }

    // Keeps the list's order, so comparing the result with a vector checks ranking as well as
    // content.
    static std::vector<std::string> names(const json& list, const char* member = "name") {
        std::vector<std::string> v;
        for (const auto& item : list) v.push_back(item[member].get<std::string>());
        return v;
    }

    tw::test::TempHome home_;
    std::string book_;
};

}  // namespace

TEST_F(AnalyzeCli, CrossReferencesAndAliasesInPanelOrder) {
    const json out = analyze("autolink");
    EXPECT_EQ(out["status"], "🔗 Found 7 unlinked refs, 5 alias suggestions");
    std::vector<std::string> pairs;
    for (const auto& r : out["references"])
        pairs.push_back(std::to_string(r["source"]["uid"].get<int>()) + ">" +
                        std::to_string(r["target"]["uid"].get<int>()));
    // Each pair is source uid>target uid, in output order; the seven pairs match the 7 in the
    // status line.
    EXPECT_EQ(pairs, (std::vector<std::string>{"0>1", "0>2", "0>3", "1>4", "2>1", "3>2", "3>4"}));
    EXPECT_EQ(out["aliases"][0]["alias"], "Red Keep");
    EXPECT_EQ(out["aliases"].size(), 5u);
}

TEST_F(AnalyzeCli, ClustersRelationshipsDuplicatesAndStats) {
    const json c = analyze("clusters");
    ASSERT_EQ(c["clusters"].size(), 1u);
    EXPECT_EQ(c["clusters"][0]["shared_keys"], json::array({"duke"}));
    EXPECT_EQ(names(c["clusters"][0]["members"]), (std::vector<std::string>{"Iron Duke", "Sword of Dawn"}));
    EXPECT_EQ(c["isolated"].size(), 5u);

    const json r = analyze("relationships");
    EXPECT_EQ(r["total_connections"], 9);
    ASSERT_FALSE(r["hubs"].empty());
    EXPECT_EQ(r["hubs"][0]["name"], "Iron Duke");
    EXPECT_EQ(r["hubs"][0]["score"], 4 + 8 + 6);
    EXPECT_EQ(names(r["hubs"][0]["strongest"]),
              (std::vector<std::string>{"Red Keep", "Sword of Dawn", "iron duke"}));
    EXPECT_EQ(names(r["isolated"]), (std::vector<std::string>{"Hermit", "Chronicle"}));

    const json d = analyze("duplicates");
    EXPECT_EQ(d["total_pairs"], 1);
    ASSERT_EQ(d["pairs"].size(), 1u);
    EXPECT_EQ(d["pairs"][0]["second"]["name"], "iron duke");
    EXPECT_GT(d["pairs"][0]["likeness"].get<double>(), 0.0);
    EXPECT_LE(d["pairs"][0]["likeness"].get<double>(), 1.0);

    const json s = analyze("stats");
    EXPECT_EQ(s["total_entries"], 7);
    EXPECT_EQ(s["empty_entries"], 1);
    EXPECT_EQ(s["longest"]["name"], "Chronicle");
    EXPECT_EQ(s["keywords"][0]["key"], "duke");  // the one key used twice
    EXPECT_EQ(s["token_distribution"].size(), 5u);
}

TEST_F(AnalyzeCli, HealthWithThresholds) {
    json h = analyze("health");
    EXPECT_EQ(h["summary"], " ⚠️ 2 warnings");
    EXPECT_EQ(h["entries"][6]["status"], "good");  // 150 tokens
    // Entry 6 has 150 tokens, past both limits, so danger wins over warning, and the
    // recommendation quotes the 140 passed in.
    h = analyze("health", {"--warn", "100", "--danger", "140"});
    EXPECT_EQ(h["entries"][6]["status"], "danger");
    EXPECT_EQ(h["entries"][6]["recommendation"], "Strongly recommend compressing below 140 tokens");
    EXPECT_EQ(h["entries"][5]["status"], "empty");
}

// The trigger lint of a world file: every finding with its entry, key (null
// for the entry as a whole), kind, message and fix, in lorebook order, and
// the usual exit status whatever it finds.
TEST_F(AnalyzeCli, LintListsTriggerFindingsInLorebookOrder) {
    const fs::path world = home_.path() / "world.json";
    ASSERT_TRUE(tw::atomic_write_file(world, R"({"entries": {
        "0": {"uid": 0, "comment": "Gate", "key": ["/gate/v", "gate"], "content": "A gate."},
        "1": {"uid": 1, "comment": "Lamp", "key": ["lamp"], "disable": "true", "content": "A lamp."},
        "2": {"uid": 2, "comment": "Ward", "key": ["ward"], "content": "A ward."}}})"));
    book_ = world.string();
    const json out = analyze("lint");
    EXPECT_EQ(out["analysis"], "lint");
    EXPECT_EQ(out["status"], "🎯 Triggers: 2 findings");
    ASSERT_EQ(out["findings"].size(), 2u) << out.dump(2);
    const json& first = out["findings"][0];
    EXPECT_EQ(first["uid"], 0);
    EXPECT_EQ(first["name"], "Gate");
    EXPECT_EQ(first["key"], "/gate/v");
    EXPECT_EQ(first["kind"], "plain_looks_regex");
    EXPECT_EQ(first["fix"], "Drop \"v\": /gate/");
    EXPECT_EQ(out["findings"][1]["kind"], "disable_as_text");
    EXPECT_TRUE(out["findings"][1]["key"].is_null());
    EXPECT_FALSE(out["findings"][1]["message"].get<std::string>().empty());

    // A lorebook without findings: an empty list.
    book_ = (tw::test::fixtures_dir() / "lorebooks" / "analyses_keep.json").string();
    EXPECT_EQ(analyze("lint")["findings"], json::array());
    const CliRun help = tw::test::run_cli({"analyze", "--help"}, home_.path());
    EXPECT_NE(help.out.find("lint           findings [{uid, name, key, kind, message, fix}]"),
              std::string::npos);
}

TEST_F(AnalyzeCli, BadArgumentsAndFilesAreRefused) {
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"analyze"}, 2},
        {{"analyze", "moods", book_}, 2},
        {{"analyze", "stats"}, 2},
        {{"analyze", "stats", book_, "--warn", "5"}, 2},
        {{"analyze", "lint", book_, "--danger", "5"}, 2},
        {{"analyze", "health", book_, "--warn", "many"}, 2},
        {{"analyze", "health", book_, "--danger"}, 2},
        {{"analyze", "stats", (home_.path() / "missing.json").string()}, 1},
    };
    for (const auto& [args, status] : cases) {
        const CliRun r = tw::test::run_cli(args, home_.path());
        EXPECT_EQ(r.status, status) << args.back();
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(r.err.empty());
    }
}
