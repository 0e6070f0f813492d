/*
 * Runs the command-line program's ai commands against a local HTTP server and checks the exit
 * status, both output streams, the requests sent and the project file saved. Each test starts a
 * server whose handler plays the provider, passes its address with --base-url, and then compares
 * what the program printed with what the server recorded. The fixture supplies a temporary folder
 * as HOME and puts the key in the environment. Request counts add up over the runs within a test,
 * so the order of those runs matters to the later checks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/formats/project_file.h"
#include "core/model/lorebook.h"
#include "core/util/json_io.h"
#include "support/cli_runner.h"
#include "support/http_test_server.h"

using tw::json;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

using tw::test::cli_path;
using tw::test::CliRun;
using tw::test::run_cli;

namespace {

// A distinctive value, so that finding it in the error output can only mean the key itself was
// printed.
const std::string kKey = "sk-cli-SECRET-55555";
namespace fs = std::filesystem;

class AiCli : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = cli_path();
        // GTEST_SKIP returns from SetUp, but TearDown still runs. dir_ is then empty and
        // remove_all finds nothing to delete.
        if (!fs::exists(cli_)) GTEST_SKIP() << "tomewright-cli not built";
        // The process id keeps test processes running at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("tw_ai_cli_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("HOME", dir_.c_str(), 1);
        ::setenv("TOMEWRIGHT_API_KEY", kKey.c_str(), 1);
    }
    void TearDown() override {
        // The error_code form reports a failed cleanup without throwing, so it cannot turn a
        // passed test into a failure.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Relative file names in args, such as p.twproj, are found in dir_. The input reaches the
    // program as the text to work on.
    CliRun run(const std::vector<std::string>& args, const std::string& input = "") {
        return run_cli(args, dir_, input);
    }

    fs::path cli_;
    fs::path dir_;
};

}  // namespace

TEST_F(AiCli, AskAndSummarizeUseTheProviderFormat) {
    // One handler answers in both reply formats and picks by path, so a request sent to the wrong
    // endpoint gets a body the program cannot read as expected.
    HttpTestServer server([](const RecordedRequest& r) {
        TestResponse resp;
        if (r.path == "/v1/messages") {
            resp.body = json{{"content", json::array({{{"text", "Wonder land.\nKEYS: Alice, Hole"}}})},
                             {"usage", {{"input_tokens", 7}, {"output_tokens", 3}}}}
                            .dump();
        } else {
            resp.body = json{{"choices", json::array({{{"message", {{"content", "Grüße"}}}}})}}.dump();
        }
        return resp;
    });
    CliRun ask = run({"ai", "ask", "--provider", "Ollama (Local)", "--model", "m", "--base-url",
                      server.base_url(), "Say", "hi"});
    ASSERT_EQ(ask.status, 0) << ask.err;
    // The non-ASCII reply must come through unchanged, with one line end added. The two words
    // "Say" and "hi" were joined by a blank into one message.
    EXPECT_EQ(ask.out, "Grüße\n");
    EXPECT_EQ(json::parse(server.requests().at(0).body)["messages"][0]["content"], "Say hi");
    EXPECT_EQ(server.requests().at(0).header("authorization"), "Bearer " + kKey);

    CliRun sum = run({"ai", "summarize", "--provider", "Anthropic (Claude)", "--model", "c", "--base-url",
                      server.base_url(), "--title", "Alice", "--tone", "Deadpan", "--detail", "5",
                      "--perspective", "Meta/References"},
                     "Alice falls down a hole.");
    ASSERT_EQ(sum.status, 0) << sum.err;
    const json out = json::parse(sum.out);
    // The KEYS line is cut from the content and its names become lower-case keys.
    EXPECT_EQ(out["content"], "Wonder land.");
    EXPECT_EQ(out["keys"], json::array({"alice", "hole"}));
    EXPECT_EQ(out["usage"]["prompt_tokens"], 7);
    // 7 input tokens at 3 per million and 3 output tokens at 15 per million: 0.000021 + 0.000045 =
    // 0.000066.
    EXPECT_DOUBLE_EQ(out["usage"]["cost"].get<double>(), 7 / 1e6 * 3.0 + 3 / 1e6 * 15.0);
    const std::string prompt = json::parse(server.requests().at(1).body)["messages"][0]["content"];
    EXPECT_NE(prompt.find("DETAIL LEVEL: 5/5"), std::string::npos);
    EXPECT_NE(prompt.find("CONTENT TO SUMMARIZE:\nAlice falls down a hole.\n"), std::string::npos);
}

TEST_F(AiCli, ErrorsGoToStderrWithoutTheKey) {
    HttpTestServer server([](const RecordedRequest&) {
        TestResponse resp;
        resp.status = 401;
        // The reply repeats the key, so the program has to remove it from the server's text before
        // printing the error.
        resp.body = "Incorrect API key provided: " + kKey;
        return resp;
    });
    CliRun r =
        run({"ai", "ask", "--provider", "OpenAI", "--model", "m", "--base-url", server.base_url(), "hello"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("API Error: HTTP 401"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(kKey), std::string::npos);

    // An unknown provider, a missing model, a key given as an argument and a summary without input
    // text must each end with status 1 and a message.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"ai", "ask", "--provider", "Nope", "--model", "m", "x"},
             {"ai", "ask", "--provider", "OpenAI", "x"},
             {"ai", "ask", "--provider", "OpenAI", "--model", "m", "--api-key", "k", "x"},
             {"ai", "summarize", "--provider", "OpenAI", "--model", "m"},
         }) {
        CliRun e = run(bad);
        EXPECT_EQ(e.status, 1) << bad[2];
        EXPECT_FALSE(e.err.empty());
    }
    EXPECT_EQ(server.requests().size(), 1u);
}

// The batch over a project: the entries not yet rewritten, several at once;
// the rewrites saved into the project and the counts printed.
TEST_F(AiCli, SummarizeAllRewritesTheProjectAndCounts) {
    HttpTestServer server([](const RecordedRequest& r) {
        const std::string prompt = json::parse(r.body)["messages"][0]["content"];
        // The title is taken as everything after the last marker, whose length is 13. The
        // comparison with "Broken" below therefore needs the title to end the prompt.
        const std::string title = prompt.substr(prompt.rfind("ENTRY TITLE: ") + 13);
        TestResponse resp;
        if (title == "Broken") {
            resp.status = 400;
            resp.body = "{\"error\":\"bad\"}";
        } else {
            resp.body =
                json{{"choices",
                      json::array({{{"message", {{"content", "Short " + title + ".\nKEYS: " + title}}}}})}}
                    .dump();
        }
        return resp;
    });
    // Builds the project from nothing on each call, so a later run does not see the rewrites of an
    // earlier one. The uids follow the order of the names: Lyra 0, Done 1, Broken 2, Mara 3. A
    // failed ASSERT leaves only this lambda.
    auto write_project = [&](const fs::path& path) {
        tw::ProjectData p;
        for (const char* name : {"Lyra", "Done", "Broken", "Mara"}) {
            tw::Entry e = tw::make_default_entry();
            e["comment"] = name;
            e["content"] = std::string("Raw page text about ") + name + ".";
            e["key"] = json::array({name});
            // This mark is what makes the batch pass over the entry as already rewritten.
            if (std::string(name) == "Done") e["_provenance"] = {{"is_ai_generated", true}};
            tw::add_entry(p.entries, p.next_uid, e);
        }
        ASSERT_TRUE(tw::save_project_file(path, p).ok());
    };
    const fs::path project = dir_ / "p.twproj";
    write_project(project);
    const std::vector<std::string> common = {"--provider", "Ollama (Local)", "--model",
                                             "m",          "--base-url",     server.base_url()};
    std::vector<std::string> args = {"ai", "summarize-all", "p.twproj", "--parallel", "3"};
    args.insert(args.end(), common.begin(), common.end());
    CliRun r = run(args);
    EXPECT_EQ(r.status, 1) << r.err;  // one entry failed
    const json out = json::parse(r.out);
    EXPECT_EQ(out["done"], 2);
    EXPECT_EQ(out["failed"], 1);
    EXPECT_TRUE(out["seconds"].is_number());
    EXPECT_NE(r.err.find("Batch summarize error (2): API Error: HTTP 400"), std::string::npos) << r.err;
    EXPECT_EQ(server.requests().size(), 3u);  // the entry already rewritten is not sent
    auto saved = tw::load_project_file(project);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->entries.at(0)["content"], "Short Lyra.");
    // The old key stays and the reply's key is added in lower case. The two differ in capitals, so
    // both are kept.
    EXPECT_EQ(saved->entries.at(0)["key"], json::array({"Lyra", "lyra"}));
    EXPECT_EQ(saved->entries.at(0)["_provenance"]["ai_model"], "m");
    EXPECT_EQ(saved->entries.at(1)["content"], "Raw page text about Done.");
    EXPECT_EQ(saved->entries.at(2)["content"], "Raw page text about Broken.");
    EXPECT_EQ(saved->entries.at(3)["content"], "Short Mara.");

    // The call cap holds: one call, then the batch ends.
    write_project(project);
    // Three entries are waiting and four calls may run at once, so the cap of 1 has to hold across
    // parallel work. The server's count goes from 3 to 4.
    args = {"ai", "summarize-all", "p.twproj", "--call-cap", "1", "--parallel", "4"};
    args.insert(args.end(), common.begin(), common.end());
    r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(json::parse(r.out)["done"], 1);
    EXPECT_NE(r.err.find("call cap of 1 reached"), std::string::npos) << r.err;
    EXPECT_EQ(server.requests().size(), 4u);

    // Too many parallel calls, no project name, a project that does not exist, and --parallel on a
    // command that does not take it. These runs do carry the server's address, so the unchanged
    // count of 4 shows that they stop before sending.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"ai", "summarize-all", "p.twproj", "--parallel", "9"},
             {"ai", "summarize-all", "--parallel", "2"},
             {"ai", "summarize-all", "missing.twproj"},
             {"ai", "ask", "--parallel", "2", "hello"},
         }) {
        std::vector<std::string> a = bad;
        a.insert(a.end(), common.begin(), common.end());
        CliRun e = run(a);
        EXPECT_EQ(e.status, 1) << bad[2];
        EXPECT_FALSE(e.err.empty());
    }
    EXPECT_EQ(server.requests().size(), 4u);
}
