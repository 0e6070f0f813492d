// tomewright-cli entries list: the editor's rows of a project as JSON.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/util/json_io.h"
#include "support/cli_runner.h"
#include "support/temp_home.h"
#include "support/test_data.h"

namespace fs = std::filesystem;
using tw::json;
using tw::test::CliRun;

namespace {

class EntriesCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(tw::test::cli_path())) GTEST_SKIP() << "tomewright-cli not built";
        project_ = (tw::test::fixtures_dir() / "projects" / "editor_odd_fields.twproj").string();
    }

    json list(std::vector<std::string> extra) {
        std::vector<std::string> args = {"entries", "list", project_};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun r = tw::test::run_cli(args, home_.path());
        EXPECT_EQ(r.status, 0) << r.err;
        auto out = tw::parse_json(r.out);
        EXPECT_TRUE(out.ok()) << r.out;
        return out.ok() ? *out : json();
    }

    static std::vector<long long> uids(const json& out) {
        std::vector<long long> u;
        for (const auto& row : out["rows"]) u.push_back(row["uid"].get<long long>());
        return u;
    }

    tw::test::TempHome home_;
    std::string project_;
};

}  // namespace

TEST_F(EntriesCli, ListsOddEntriesWithRowTextHealthAndTotal) {
    const json out = list({});
    ASSERT_EQ(out["rows"].size(), 5u);
    // Unnamed (and oddly named) entries sort first as the empty name.
    EXPECT_EQ(uids(out), (std::vector<long long>{1, 3, 4, 2, 0}));
    EXPECT_EQ(out["rows"][0]["text"], "○Entry 1                 0t");
    EXPECT_EQ(out["rows"][0]["health"], "empty");
    EXPECT_EQ(out["rows"][1]["text"], "◐Entry 3                 1t");
    EXPECT_EQ(out["rows"][3]["text"], "◐✨⊘ Harbor                  6t");
    EXPECT_EQ(out["rows"][3]["health"], "weak");
    EXPECT_EQ(out["rows"][3]["disabled"], true);
    EXPECT_EQ(out["rows"][4]["text"], "●Lyra                   57t");
    EXPECT_EQ(out["total"], "64t total");
}

TEST_F(EntriesCli, FilterSearchSortAndThresholds) {
    EXPECT_EQ(uids(list({"--filter", "Content", "--search", "LYRA"})), std::vector<long long>{2});
    EXPECT_EQ(uids(list({"--filter", "No Keys"})), (std::vector<long long>{3, 4, 2}));
    EXPECT_EQ(uids(list({"--sort", "Token Health: High→Low", "--filter", "Enabled Only"})),
              (std::vector<long long>{0, 3, 1, 4}));
    const json tight = list({"--warn", "5", "--danger", "10", "--search", "lyra", "--filter", "Name"});
    ASSERT_EQ(tight["rows"].size(), 1u);
    EXPECT_EQ(tight["rows"][0]["health"], "danger");
    EXPECT_EQ(tight["total"], "57t total");
}

TEST_F(EntriesCli, UnknownLabelsAndOptionsAreUsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"entries", "list", project_, "--filter", "Everything"},
          std::vector<std::string>{"entries", "list", project_, "--sort", "Newest"},
          std::vector<std::string>{"entries", "list", project_, "--colour"},
          std::vector<std::string>{"entries", "list"},
          std::vector<std::string>{"entries", "show", project_}}) {
        const CliRun r = tw::test::run_cli(args, home_.path());
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
    const CliRun missing = tw::test::run_cli({"entries", "list", "missing.twproj"}, home_.path());
    EXPECT_EQ(missing.status, 1);
}

// entries set and entries replace work on a copy of the fixture project.
class EntriesEditCli : public EntriesCli {
protected:
    void SetUp() override {
        EntriesCli::SetUp();
        if (IsSkipped()) return;
        copy_ = (home_.path() / "book.twproj").string();
        fs::copy_file(project_, copy_);
    }

    CliRun run(std::vector<std::string> args) { return tw::test::run_cli(args, home_.path()); }

    json entries_in_copy() {
        auto doc = tw::parse_json(tw::test::slurp(copy_));
        EXPECT_TRUE(doc.ok());
        return doc.ok() ? (*doc)["entries"] : json();
    }

    std::string copy_;
};

TEST_F(EntriesEditCli, SetChangesTheChosenEntriesAndPrintsThem) {
    const json before = entries_in_copy();
    CliRun r = run({"entries", "set", copy_, "--uid", "0", "--uid", "2", "order=5", "position=4", "depth=2",
                    "keysecondary=Coast,Sea", "constant=true", "key+=boat"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = tw::parse_json(r.out);
    ASSERT_TRUE(out.ok()) << r.out;
    EXPECT_EQ((*out)["changed"], 2);
    EXPECT_EQ((*out)["entries"], json::parse(R"([{"uid":0,"name":"Lyra"},{"uid":2,"name":"Harbor"}])"));
    json after = entries_in_copy();
    for (const char* uid : {"0", "2"}) {
        EXPECT_EQ(after[uid]["order"], 5);
        EXPECT_EQ(after[uid]["position"], 4);
        EXPECT_EQ(after[uid]["depth"], 2);
        EXPECT_EQ(after[uid]["keysecondary"], json::array({"coast", "sea"}));
        EXPECT_EQ(after[uid]["constant"], true);
    }
    EXPECT_EQ(after["0"]["key"], json::array({"lyra", "ranger", "boat"}));
    for (const char* uid : {"1", "3", "4"}) EXPECT_EQ(after[uid], before[uid]) << uid;

    // --search picks the entries whose name or content holds the text.
    r = run({"entries", "set", copy_, "--search", "LYRA", "probability=40"});
    ASSERT_EQ(r.status, 0) << r.err;
    out = tw::parse_json(r.out);
    EXPECT_EQ((*out)["changed"], 2);  // Lyra, and Harbor whose content names her
    after = entries_in_copy();
    EXPECT_EQ(after["2"]["probability"], 40);
    EXPECT_EQ(after["0"]["probability"], 40);
    EXPECT_EQ(after["3"], before["3"]);

    // Values out of range and unknown fields are usage errors that write nothing.
    const std::string kept = tw::test::slurp(copy_);
    for (const char* bad : {"order=10000", "position=8", "nosuch=1", "content=x"}) {
        r = run({"entries", "set", copy_, bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_FALSE(r.err.empty()) << bad;
    }
    EXPECT_EQ(tw::test::slurp(copy_), kept);
}

TEST_F(EntriesEditCli, ReplaceShowsEveryChangeAndDryRunWritesNothing) {
    const std::string kept = tw::test::slurp(copy_);
    CliRun r = run({"entries", "replace", copy_, "lyra", "Mira", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = tw::parse_json(r.out);
    ASSERT_TRUE(out.ok()) << r.out;
    EXPECT_EQ((*out)["changed"], 2);
    EXPECT_EQ(tw::test::slurp(copy_), kept);
    const json& lyra = (*out)["entries"][0];
    EXPECT_EQ(lyra["uid"], 0);
    EXPECT_EQ(lyra["changes"][0],
              json::parse(R"({"field":"comment","before":"Lyra","after":"Mira","count":1})"));
    EXPECT_EQ(lyra["changes"][1]["after"], "mira, ranger");

    r = run({"entries", "replace", copy_, "(\\w+) keeps", "$1 sails", "--regex", "--in", "content"});
    ASSERT_EQ(r.status, 0) << r.err;
    out = tw::parse_json(r.out);
    EXPECT_EQ((*out)["changed"], 2);
    EXPECT_EQ(entries_in_copy()["2"]["content"], "Where Lyra sails her boat.");

    r = run({"entries", "replace", copy_, "(", "x", "--regex"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("does not compile"), std::string::npos);
}
