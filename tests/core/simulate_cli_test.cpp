// tomewright-cli simulate: the activated entries of a lorebook as JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

class SimulateCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(tw::test::cli_path())) GTEST_SKIP() << "tomewright-cli not built";
        book_ = (tw::test::fixtures_dir() / "lorebooks" / "simulator_farm.json").string();
    }

    json simulate(std::vector<std::string> extra) {
        std::vector<std::string> args = {"simulate", book_};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun r = tw::test::run_cli(args, home_.path());
        EXPECT_EQ(r.status, 0) << r.err;
        auto out = tw::parse_json(r.out);
        EXPECT_TRUE(out.ok()) << r.out;
        return out.ok() ? *out : json();
    }

    static std::vector<std::string> fired(const json& out) {
        std::vector<std::string> v;
        for (const auto& a : out["activated"])
            v.push_back(a["name"].get<std::string>() + "@" + std::to_string(a["step"].get<int>()));
        return v;
    }

    tw::test::TempHome home_;
    std::string book_;
};

}  // namespace

TEST_F(SimulateCli, FrontEndRulesWithRecursionAndReasons) {
    // SillyTavern 1.19 activates [Bessie, Barn, Farm rules] in its first scan
    // and [Rufus, Coin flip] in the second (recorded through its engine):
    // highest order first, the constant among them, ties by uid. The
    // unclosed pattern is read as the plain text it is.
    const json out = simulate({"--rules", "frontend", "--seed", "7", "I saw bessie", "by the barn"});
    EXPECT_EQ(fired(out),
              (std::vector<std::string>{"Bessie@0", "Barn@0", "Farm rules@0", "Rufus@1", "Coin flip@1"}));
    EXPECT_EQ(out["activated"][0]["reason"], "key 'Bessie'");
    EXPECT_EQ(out["activated"][1]["reason"], "key 'barn'");
    EXPECT_EQ(out["activated"][2]["reason"], "constant");
    EXPECT_EQ(out["activated"][0]["uid"], 0);
    EXPECT_EQ(out["skipped"].size(), 0u);
    EXPECT_EQ(out["label"], "⚡ 5 activated: Bessie, Barn, Farm rules, Rufus, Coin flip");

    // Scan depth 1 leaves the older message out; one scan in all leaves Rufus
    // out (SillyTavern: [Barn, Farm rules]).
    EXPECT_EQ(fired(simulate({"--rules", "frontend", "--scan-depth", "1", "--max-recursion", "1",
                              "I saw bessie", "by the barn"})),
              (std::vector<std::string>{"Barn@0", "Farm rules@0"}));
    // A budget of 11 tokens holds Bessie (10 tokens with its line end) but not
    // the constant after it (13 with both), and stops recursion.
    const json tight = simulate({"--rules", "frontend", "--budget", "11", "bessie"});
    EXPECT_EQ(fired(tight), (std::vector<std::string>{"Bessie@0"}));
    EXPECT_NE(tight["label"].get<std::string>().find("(token budget reached"), std::string::npos);
}

TEST_F(SimulateCli, UserAndCharNamesStandForTheMacros) {
    const fs::path book = fs::path(home_.path()) / "macros.json";
    std::ofstream(book)
        << R"({"entries": {"0": {"uid": 0, "key": ["{{user}}"], "comment": "U", "content": ""},
                                          "1": {"uid": 1, "key": ["{{char}}"], "comment": "C", "content": ""}}})";
    book_ = book.string();
    // {{user}} is "User" and {{char}} empty (never found) unless named.
    EXPECT_EQ(fired(simulate({"--rules", "frontend", "hello User"})), (std::vector<std::string>{"U@0"}));
    EXPECT_EQ(fired(simulate({"--rules", "frontend", "--user", "Ann", "--char", "Bob", "Ann meets Bob"})),
              (std::vector<std::string>{"U@0", "C@0"}));
}

TEST_F(SimulateCli, SimpleRulesAreReproducibleWithASeed) {
    // The simple rules read the messages as one and draw against _trigger_pct.
    const json a = simulate({"--seed", "1", "a cow", "at the barn"});
    const json b = simulate({"--seed", "1", "a cow", "at the barn"});
    EXPECT_EQ(a, b);
    const std::vector<std::string> names = fired(a);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "Barn@0");
    EXPECT_EQ(names[1], "Farm rules@0");
    bool varied = false;
    for (int seed = 0; seed < 40 && !varied; ++seed)
        varied = simulate({"--seed", std::to_string(seed), "a cow"})["activated"].size() !=
                 simulate({"--seed", std::to_string(seed + 40), "a cow"})["activated"].size();
    EXPECT_TRUE(varied) << "the 50 % entry should fire for some seeds and not others";
}

TEST_F(SimulateCli, BadArgumentsAreUsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"simulate", book_}, std::vector<std::string>{"simulate"},
          std::vector<std::string>{"simulate", book_, "--rules", "strict", "hi"},
          std::vector<std::string>{"simulate", book_, "--seed", "-3", "hi"},
          std::vector<std::string>{"simulate", book_, "--budget", "ten", "hi"},
          std::vector<std::string>{"simulate", book_, "--colour", "hi"}}) {
        const CliRun r = tw::test::run_cli(args, home_.path());
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
    }
    EXPECT_EQ(tw::test::run_cli({"simulate", "missing.json", "hi"}, home_.path()).status, 1);
    // A message that looks like an option after "--".
    EXPECT_EQ(tw::test::run_cli({"simulate", book_, "--", "--not-an-option"}, home_.path()).status, 0);
}

TEST_F(SimulateCli, ShowPromptAddsTheEntriesWhereSillyTavernPutsThem) {
    const std::vector<std::string> chat = {"--rules", "frontend",     "--seed",
                                           "7",       "I saw bessie", "by the barn"};
    EXPECT_FALSE(simulate(chat).contains("prompt"));

    std::vector<std::string> args = {"--show-prompt", "--budget", "30"};
    args.insert(args.end(), chat.begin(), chat.end());
    const json out = simulate(args);
    // The rest of the answer stays as it was (SillyTavern's order: by order,
    // highest first, the constant among the others).
    EXPECT_EQ(fired(out),
              (std::vector<std::string>{"Bessie@0", "Barn@0", "Farm rules@0", "Rufus@1", "Coin flip@1"}));
    ASSERT_TRUE(out.contains("prompt"));
    const json& prompt = out["prompt"];
    // All five sit before the character definitions, the highest order last
    // and Bessie and Barn (equal orders) in reverse activation order.
    ASSERT_EQ(prompt["groups"].size(), 1u);
    const json& group = prompt["groups"][0];
    EXPECT_EQ(group["position"], 0);
    std::vector<std::string> names;
    for (const auto& e : group["entries"]) names.push_back(e["name"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"Coin flip", "Farm rules", "Barn", "Bessie", "Rufus"}));
    EXPECT_EQ(group["entries"][3]["uid"], 0);
    EXPECT_EQ(group["entries"][3]["tokens"], 10);
    EXPECT_EQ(group["tokens"], 18);
    EXPECT_EQ(prompt["tokens"], 18);
    EXPECT_EQ(prompt["budget"], 30);
    EXPECT_EQ(prompt["budget_reached"], false);
    EXPECT_EQ(prompt["text"],
              "Before the character definitions — 18 tokens\n"
              "  Coin flip (uid 4) — 1 token\n"
              "  Farm rules (uid 3) — 2 tokens\n"
              "  Barn (uid 2) — 2 tokens\n"
              "  Bessie (uid 0) — 10 tokens\n"
              "  Rufus (uid 1) — 3 tokens\n"
              "Total: 18 tokens, budget 30 tokens");

    // A budget that cuts the activations is named in the budget line:
    // Bessie (10 tokens) comes first, and the constant after it would pass 11.
    const json tight = simulate({"--show-prompt", "--rules", "frontend", "--budget", "11", "bessie"});
    EXPECT_EQ(tight["prompt"]["text"],
              "Before the character definitions — 10 tokens\n"
              "  Bessie (uid 0) — 10 tokens\n"
              "Total: 10 tokens, budget 11 tokens (reached)");
}
