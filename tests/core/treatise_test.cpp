// The analysis of long material: what each request carries, the run over
// the ticked items against a local server, and the `treatise` command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/documents/treatise.h"
#include "core/formats/project_file.h"
#include "core/util/utf8.h"
#include "support/cli_runner.h"
#include "support/http_test_server.h"
#include "support/temp_home.h"

using namespace tw;
namespace fs = std::filesystem;
using test::HttpTestServer;
using test::RecordedRequest;
using test::TestResponse;

namespace {

std::string ten_lines() {
    std::string t;
    for (int i = 1; i <= 10; ++i) t += "line " + std::to_string(i) + (i < 10 ? "\n" : "");
    return t;
}

std::string prompt_of(const RecordedRequest& r) { return json::parse(r.body)["messages"][0]["content"]; }

TestResponse openai_answer(const std::string& text) {
    TestResponse resp;
    resp.body = json{{"choices", json::array({{{"message", {{"content", text}}}}})}}.dump();
    return resp;
}

const std::string THREE_BLOCKS =
    "===ENTRY===\nNAME: Maren\nKEYS: Maren, Story, keeper\nCONTENT:\nMaren keeps the lighthouse at the "
    "spit.\n"
    "===ENTRY===\nNAME: Ilse\nKEYS: ilse\nCONTENT:\nIlse maps the drowned coast for the guild.\n"
    "=== ENTRY ===\nNAME: Saltmarch\nCONTENT:\nSaltmarch floods twice a year, road and all.\n";

// Fails every request whose prompt holds `fail_marker`; answers the others
// with THREE_BLOCKS.
HttpTestServer::Handler failing_on(const std::string& fail_marker) {
    return [fail_marker](const RecordedRequest& r) {
        if (prompt_of(r).find(fail_marker) != std::string::npos) {
            TestResponse resp;
            resp.status = 500;
            resp.body = "{\"error\": \"overloaded\"}";
            return resp;
        }
        return openai_answer(THREE_BLOCKS);
    };
}

}  // namespace

TEST(TreatiseInputs, SectionFollowsTheRangeFields) {
    const std::string text = ten_lines();
    struct Case {
        const char* start;
        const char* end;
        std::string want;
    };
    const Case cases[] = {
        {"3", "5", "line 3\nline 4\nline 5"},
        {"", "2", "line 1\nline 2"},
        {" 9 ", "", "line 9\nline 10"},
        {"8", "20", "line 8\nline 9\nline 10"},  // clipped to the text
        {"0", "1", "line 1"},
        {"6", "4", ""},
        {"abc", "5", text},  // not a whole number: the first 12,000 characters
        {"3", "5.0", text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + ".." + c.end);
        EXPECT_EQ(treatise_section(text, c.start, c.end), c.want);
    }
    const std::string long_text(20000, 'x');
    EXPECT_EQ(treatise_section(long_text, "x", ""), std::string(12000, 'x'));
}

TEST(TreatiseInputs, MaterialAndPromptTakeTheirCuts) {
    std::vector<ChatMessage> chat;
    for (int i = 0; i < 100; ++i) chat.push_back({"Bob", "msg " + std::to_string(i), false, ""});
    const std::string material = treatise_material("ignored", chat);
    EXPECT_TRUE(starts_with(material, "Bob: msg 0\n\nBob: msg 1"));
    EXPECT_NE(material.find("Bob: msg 79"), std::string::npos);
    EXPECT_EQ(material.find("msg 80"), std::string::npos);
    // Characters, not bytes: 20,000 two-byte letters give 15,000 of them.
    std::string umlauts;
    for (int i = 0; i < 20000; ++i) umlauts += "ä";
    EXPECT_EQ(codepoint_count(treatise_material(umlauts, {})), 15000u);

    const std::string p =
        build_treatise_prompt("character_profile", treatise_target("  "), umlauts, "SECTION");
    EXPECT_TRUE(
        starts_with(p,
                    "Analyze this text and create SEPARATE lorebook entries for EACH character (focus on "
                    "the characters). For each character"));
    EXPECT_NE(p.find(".\n\nOUTPUT FORMAT - You MUST use this exact format with ===ENTRY=== "
                     "delimiters:\n===ENTRY===\n"),
              std::string::npos);
    const std::size_t text_at = p.find("say 'continued'.\n\nTEXT:\n");
    ASSERT_NE(text_at, std::string::npos);
    EXPECT_EQ(codepoint_count(std::string_view(p).substr(text_at + 24)), 14000u);
    EXPECT_EQ(p.find("SECTION"), std::string::npos);

    const std::string s = build_treatise_prompt("message_range", "Ilse", "MATERIAL", "line 3\nline 4");
    EXPECT_TRUE(s.ends_with("\n\nTEXT SECTION:\nline 3\nline 4"));
    EXPECT_NE(build_treatise_prompt("relationships", "Ilse", "m", "").find("involving Ilse. Name each"),
              std::string::npos);
}

TEST(TreatiseRun, AFailedItemLeavesTheOthersAndStopEndsTheRun) {
    HttpTestServer server(failing_on("EACH character"));
    TreatiseJob job;
    job.item_keys = {"character_profile", "locations", "themes"};
    job.target = "the characters";
    job.material = "Maren and Ilse walk to Saltmarch.";
    job.api_format = "openai";
    job.api_key = "k";
    job.model = "m-1";
    job.base_url = server.base_url();
    std::vector<TreatiseItemResult> results;
    std::atomic<bool> stop{false};
    const std::size_t run = run_treatise(
        job,
        [&](TreatiseItemResult r) {
            results.push_back(std::move(r));
            if (results.size() == 2) stop = true;  // Stop pressed while the second request ran
        },
        &stop);
    EXPECT_EQ(run, 2u);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].key, "character_profile");
    ASSERT_TRUE(results[0].error);
    EXPECT_NE(results[0].error->find("HTTP 500"), std::string::npos) << *results[0].error;
    EXPECT_TRUE(results[0].entries.empty());
    EXPECT_FALSE(results[1].error);
    ASSERT_EQ(results[1].entries.size(), 3u);
    const Entry& first = results[1].entries[0];
    EXPECT_EQ(first["comment"], "Maren");
    EXPECT_EQ(first["key"], json::array({"maren", "keeper"}));
    EXPECT_EQ(first["_provenance"], (json{{"extraction_method", "treatise_analysis"},
                                          {"analysis_type", "locations"},
                                          {"is_ai_generated", true},
                                          {"ai_model", "m-1"}}));
    EXPECT_EQ(results[1].entries[2]["key"], json::array({"saltmarch"}));  // no KEYS line
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(json::parse(server.requests()[1].body)["max_tokens"], 4096);
}

TEST(TreatiseCli, RunsTheItemsAndAddsTheEntriesToTheProject) {
    test::TempHome home;
    HttpTestServer server(failing_on("EACH character"));
    const fs::path book = home.path() / "book.txt";
    std::ofstream(book) << ten_lines();
    const fs::path project = home.path() / "p.twproj";
    ::setenv("TOMEWRIGHT_API_KEY", "sk-treatise-SECRET", 1);
    auto run = test::run_cli({"treatise", book.string(), "--into", project.string(), "--provider", "OpenAI",
                              "--model", "gpt-x", "--base-url", server.base_url(), "--items",
                              "character_profile,message_range", "--lines", "3-5", "--focus", "Ilse"},
                             home.path());
    ::unsetenv("TOMEWRIGHT_API_KEY");
    EXPECT_EQ(run.status, 1) << run.err;  // one item failed
    const json out = json::parse(run.out);
    EXPECT_EQ(out["entries"], 3);
    ASSERT_EQ(out["items"].size(), 2u);
    EXPECT_EQ(out["items"][0]["key"], "character_profile");
    EXPECT_EQ(out["items"][0]["entries"], 0);
    EXPECT_TRUE(out["items"][0]["error"].is_string());
    EXPECT_EQ(out["items"][1], (json{{"key", "message_range"}, {"entries", 3}, {"error", nullptr}}));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_NE(prompt_of(server.requests()[0]).find("(focus on Ilse)"), std::string::npos);
    EXPECT_TRUE(prompt_of(server.requests()[1]).ends_with("TEXT SECTION:\nline 3\nline 4\nline 5"));
    EXPECT_EQ(server.requests()[1].header("authorization"), "Bearer sk-treatise-SECRET");

    auto data = load_project_file(project);
    ASSERT_TRUE(data.ok()) << data.error();
    ASSERT_EQ(data->entries.size(), 3u);
    EXPECT_EQ(data->entries.at(0)["_provenance"]["analysis_type"], "message_range");

    // Bad arguments are refused before any request.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"treatise", book.string(), "--into", project.string(), "--provider",
                                   "OpenAI", "--model", "m", "--items", "characters"},
          std::vector<std::string>{"treatise", book.string(), "--into", project.string(), "--provider",
                                   "OpenAI", "--model", "m", "--lines", "7"},
          std::vector<std::string>{"treatise", book.string(), "--provider", "OpenAI", "--model", "m"}}) {
        auto r = test::run_cli(bad, home.path());
        EXPECT_EQ(r.status, 2) << r.err;
    }
    EXPECT_EQ(server.requests().size(), 2u);
}
