/*
 * Tests the way from source text to lorebook entry through a language model: filling the prompt,
 * sending it, and splitting the answer into content and keys. There are two entry points.
 * summarize_content fills a template and cuts the source, while safe_summarize sends a ready
 * prompt whole and adds a call cap, a fallback model and the panel's settings. FakeProvider plays
 * the service and keeps the requests, so a test can read what was sent or see that nothing was.
 * Providers and counters belong to one test, but STATUS_LOG is shared by the process, so it is
 * cleared before its records are checked.
 */
#include <gtest/gtest.h>

#include "core/ai/providers.h"
#include "core/ai/summarize.h"
#include "core/helpers/logs.h"
#include "core/util/utf8.h"
#include "support/http_test_server.h"

using namespace tw::ai;
using tw::json;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

namespace {

const std::string kKey = "sk-summary-KEY-987654";

// An OpenAI-format provider that answers `reply`, and fails with 500 for the
// model "broken".
class FakeProvider {
public:
    // Read when a request arrives, so a test can change it after the server has started. It stands
    // before `server` because members are destroyed in reverse order: the server goes first, and
    // its handler uses this string.
    std::string reply = "Entry text.\nKEYS: one, two";
    // The handler holds `this`, so a FakeProvider must stay where it was made; in a copy or a
    // moved object it would still point at the old one.
    HttpTestServer server{[this](const RecordedRequest& r) {
        TestResponse resp;
        const json body = json::parse(r.body);
        if (body["model"] == "broken") {
            resp.status = 500;
            resp.body = "{\"error\":\"model down\"}";
            return resp;
        }
        resp.body = json{{"choices", json::array({{{"message", {{"content", reply}}}}})},
                         {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}}}}
                        .dump();
        return resp;
    }};

    // Requests are numbered in order of arrival, failed ones included: after a failure of the
    // primary model, index 1 is the fallback's request. at() throws if there was no such request.
    std::string sent_prompt(std::size_t i) const {
        return json::parse(server.requests().at(i).body)["messages"][0]["content"];
    }
    json sent_body(std::size_t i) const { return json::parse(server.requests().at(i).body); }
};

// Tone, detail, perspective, prices and the token limit keep their defaults, and
// SendsTemplateAndParsesAnswer compares against those defaults.
SummarizeOptions options_for(const FakeProvider& p) {
    SummarizeOptions o;
    o.title = "Alice";
    o.content = "Alice is a girl who falls down a rabbit hole.";
    o.api_key = kKey;
    o.model = "m";
    o.base_url = p.server.base_url();
    o.timeout = 10;
    return o;
}

AiPanelSettings panel_for(const FakeProvider& p) {
    AiPanelSettings s;
    s.provider = "OpenAI";
    s.api_key = kKey;
    s.model = "m";
    s.base_url = p.server.base_url();
    s.timeout = 10;
    return s;
}

const std::string kLongPrompt(60, 'p');

}  // namespace

TEST(SummaryAnswer, KeysLinesAreParsedAndRemoved) {
    struct Case {
        std::string answer;
        std::string content;
        std::vector<std::string> keys;
    };
    // A KEYS line counts in any letter case, indented or not, and anywhere in the answer; it is
    // taken out of the content. With two of them the last one gives the keys: x is dropped for y
    // and z. Keys are trimmed and lowercased, also beyond ASCII, and empty ones are dropped, but a
    // repeated key stays twice. With bold marks the line is ordinary text.
    const std::vector<Case> cases = {
        {"Body line\nKEYS: Alice, Wonderland ,, Rabbit", "Body line", {"alice", "wonderland", "rabbit"}},
        {"Body\nkeys: a, b\n", "Body", {"a", "b"}},
        {"Body\n**KEYS:** a, b", "Body\n**KEYS:** a, b", {}},
        {"KEYS: x\nMiddle\n  Keys: Y, Z  \nEnd", "Middle\nEnd", {"y", "z"}},
        {"  \n Text with spaces \n\n", "Text with spaces", {}},
        {"KEYS: only", "", {"only"}},
        {"", "", {}},
        {"Ärger\nKEYS: ÄRGER, Ωmega, dup, dup", "Ärger", {"ärger", "ωmega", "dup", "dup"}},
    };
    for (const auto& c : cases) {
        const ParsedAnswer p = parse_summary_answer(c.answer);
        EXPECT_EQ(p.content, c.content) << c.answer;
        EXPECT_EQ(p.keys, c.keys) << c.answer;
    }
}

TEST(SummaryPrompt, TemplateIsFilledWithoutInterpretingValues) {
    // The braces inside title and content must come through as written. If the values were put in
    // and the result scanned again, {tone} in the title would be replaced by the voice text.
    const std::string p = build_summarize_prompt("T {tone}", "C {title} {{x}}", "Deadpan", 4, "In-World");
    EXPECT_EQ(p.rfind("You are a lorebook writer", 0), 0u);
    EXPECT_NE(p.find("VOICE/TONE: Dry humor, understated observations, matter-of-fact about absurdity.\n"),
              std::string::npos);
    EXPECT_NE(p.find("DETAIL LEVEL: 4/5 (1=brief"), std::string::npos);
    EXPECT_NE(p.find("PERSPECTIVE: In-World\n"), std::string::npos);
    EXPECT_NE(p.find("roleplay\n- IMPORTANT: Do NOT mention episodes"), std::string::npos);
    EXPECT_NE(p.find("CONTENT TO SUMMARIZE:\nC {title} {{x}}\n\nENTRY TITLE: T {tone}"), std::string::npos);
    EXPECT_TRUE(tw::ends_with(p, "ENTRY TITLE: T {tone}"));  // no final line break

    // A tone without a description of its own is used as the voice text itself. These values hold
    // no braces, so one found in the result would be a placeholder left unfilled.
    const std::string meta = build_summarize_prompt("T", "C", "My Own Voice", 1, "Meta/References");
    EXPECT_NE(meta.find("VOICE/TONE: My Own Voice\n"), std::string::npos);
    EXPECT_NE(meta.find("- You may reference episodes, chapters, or other media when relevant."),
              std::string::npos);
    EXPECT_EQ(meta.find("{"), std::string::npos);
}

TEST(SummaryPrompt, CustomTemplates) {
    struct Case {
        std::string tmpl;
        bool ok;
        std::string expected;
    };
    // What happens to doubled braces depends on the rest of the template. With known placeholders
    // alone, {{literal}} becomes {literal}. Once an unknown name such as {character} occurs, it
    // stays and so does {{x}}, while content and title are still filled in. Lone braces and empty
    // or numbered placeholders make the fill fail.
    const std::vector<Case> cases = {
        {"Write {title}: {content}", true, "Write Bob: text {x}"},
        {"{{literal}} {title}", true, "{literal} Bob"},
        {"For {character}: {content} / {title} / {{x}}", true, "For {character}: text {x} / Bob / {{x}}"},
        {"Bad } brace {content}", false, ""},
        {"Open { brace", false, ""},
        {"Empty {} placeholder", false, ""},
        {"Numbered {0}", false, ""},
    };
    for (const auto& c : cases) {
        const auto r = fill_custom_prompt(c.tmpl, "text {x}", "Bob");
        EXPECT_EQ(r.ok(), c.ok) << c.tmpl;
        if (r.ok() && c.ok) {
            EXPECT_EQ(r.value(), c.expected) << c.tmpl;
        }
    }
}

TEST(SummarizeContent, SendsTemplateAndParsesAnswer) {
    FakeProvider provider;
    provider.reply = "The girl.\nKEYS: Alice, Girl";
    SummarizeOptions o = options_for(provider);
    o.input_cost_per_m = 1.0;
    o.output_cost_per_m = 2.0;
    o.max_tokens = 300;
    auto r = summarize_content(o);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->content, "The girl.");
    EXPECT_EQ(r->keys, (std::vector<std::string>{"alice", "girl"}));
    // 10 prompt tokens at 1.0 and 5 completion tokens at 2.0 per million: 0.00001 + 0.00001 =
    // 0.00002.
    EXPECT_DOUBLE_EQ(r->usage.cost, 10 / 1e6 * 1.0 + 5 / 1e6 * 2.0);
    EXPECT_EQ(provider.sent_prompt(0), build_summarize_prompt("Alice", o.content, "Neutral", 3, "In-World"));
    EXPECT_EQ(provider.sent_body(0)["max_tokens"], 300);
    EXPECT_FALSE(provider.sent_body(0).contains("temperature"));

    o.custom_prompt = "Only {content} please";
    ASSERT_TRUE(summarize_content(o).ok());
    EXPECT_EQ(provider.sent_prompt(1), "Only " + o.content + " please");
    o.custom_prompt = "broken {";
    // A template that cannot be filled fails before sending, so the count below stays at 2.
    EXPECT_FALSE(summarize_content(o).ok());
    EXPECT_EQ(provider.server.requests().size(), 2u);
}

TEST(SummarizeContent, CutsSourceTo15000Characters) {
    FakeProvider provider;
    SummarizeOptions o = options_for(provider);
    o.custom_prompt = "{content}";
    o.content.clear();
    // One-byte and two-byte letters take turns, so characters and bytes can be told apart: the
    // first 15000 characters are 22500 bytes, and a cut at 15000 bytes would leave just 10000
    // characters.
    for (int i = 0; i < 20000; ++i) o.content += (i % 2) ? "é" : "a";
    ASSERT_TRUE(summarize_content(o).ok());
    const std::string sent = provider.sent_prompt(0);
    EXPECT_EQ(tw::codepoint_count(sent), 15000u);
    EXPECT_EQ(sent, tw::utf8_prefix(o.content, 15000));
}

TEST(SummarizeContent, InputChecksComeFirst) {
    FakeProvider provider;
    struct Case {
        void (*change)(SummarizeOptions&);
        const char* message;
    };
    // Two of the cases break two things at once, and the message shows which is checked first: the
    // key, then the model, then the content.
    const std::vector<Case> cases = {
        {[](SummarizeOptions& o) {
             o.api_key.clear();
             o.model.clear();
         },
         "API key is required"},
        {[](SummarizeOptions& o) {
             o.model.clear();
             o.content.clear();
         },
         "Model is required"},
        {[](SummarizeOptions& o) { o.content.clear(); }, "Content is required"},
    };
    for (const auto& c : cases) {
        SummarizeOptions o = options_for(provider);
        c.change(o);
        const auto r = summarize_content(o);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.message);
    }
    EXPECT_TRUE(provider.server.requests().empty());
    // 49 characters are enough here (the guarded call refuses them).
    SummarizeOptions o = options_for(provider);
    o.content = std::string(49, 'c');
    EXPECT_TRUE(summarize_content(o).ok());
}

TEST(SafeSummarize, RefusesBeforeAnyRequest) {
    FakeProvider provider;
    AiCallCounter counter{0};
    struct Case {
        void (*change)(AiPanelSettings&);
        std::string prompt;
        std::string message;
    };
    // The first prompt has 53 characters but 49 once trimmed, so the length is taken after
    // trimming.
    const std::vector<Case> cases = {
        {[](AiPanelSettings&) {}, "  " + std::string(49, 'x') + "  ", "Content too short to summarize"},
        {[](AiPanelSettings& s) { s.api_key.clear(); }, kLongPrompt, "No API key configured"},
        {[](AiPanelSettings& s) { s.model.clear(); }, kLongPrompt, "No model configured"},
        {[](AiPanelSettings& s) { s.base_url.clear(); }, kLongPrompt, "No base URL configured"},
    };
    for (const auto& c : cases) {
        AiPanelSettings s = panel_for(provider);
        c.change(s);
        const auto r = safe_summarize(s, counter, "t", c.prompt);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.message);
    }
    EXPECT_TRUE(provider.server.requests().empty());
    EXPECT_EQ(counter.load(), 0);
}

TEST(SafeSummarize, CallCapCountsOnlySuccesses) {
    FakeProvider provider;
    AiCallCounter counter{0};
    AiPanelSettings s = panel_for(provider);
    s.call_cap = 2;
    AiPanelSettings broken = s;
    broken.model = "broken";
    EXPECT_FALSE(safe_summarize(broken, counter, "t", kLongPrompt, false).ok());
    EXPECT_EQ(counter.load(), 0);  // a failure does not count
    EXPECT_TRUE(safe_summarize(s, counter, "t", kLongPrompt).ok());
    EXPECT_TRUE(safe_summarize(s, counter, "t", kLongPrompt).ok());
    const auto refused = safe_summarize(s, counter, "t", kLongPrompt);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Call cap reached (2). Reset in settings or increase cap.");
    // One failure and two successes reached the server; the call over the cap did not.
    EXPECT_EQ(provider.server.requests().size(), 3u);
    // A cap of 0 means no cap: the counter stands at 2 and the call still goes out.
    s.call_cap = 0;
    EXPECT_TRUE(safe_summarize(s, counter, "t", kLongPrompt).ok());
    EXPECT_EQ(counter.load(), 3);
}

TEST(SafeSummarize, FallbackModelAnswersWhenThePrimaryFails) {
    FakeProvider provider;
    AiCallCounter counter{0};
    tw::STATUS_LOG().clear();
    AiPanelSettings s = panel_for(provider);
    s.model = "broken";
    s.fallback_model = "spare";
    const auto r = safe_summarize(s, counter, "t", kLongPrompt);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->usage.used_fallback);
    EXPECT_EQ(r->usage.to_json()["used_fallback"], true);
    EXPECT_EQ(r->keys, (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(provider.server.requests().size(), 2u);
    EXPECT_EQ(provider.sent_body(1)["model"], "spare");
    EXPECT_EQ(provider.sent_prompt(1), kLongPrompt);
    const auto log = tw::STATUS_LOG().records();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "Primary model failed, trying fallback: spare");

    // A fallback equal to the model is no fallback; the first failure stands.
    s.fallback_model = "broken";
    const auto failed = safe_summarize(s, counter, "t", kLongPrompt);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().rfind("API Error: HTTP 500\n", 0), 0u);
    // The count rises from 2 to 3, so the same model was not asked a second time.
    EXPECT_EQ(provider.server.requests().size(), 3u);
    EXPECT_EQ(tw::STATUS_LOG().records().back().message, "Summarize failed: " + failed.error());
    // The fallback's answer counted once, though it took two requests, and the failed call added
    // nothing.
    EXPECT_EQ(counter.load(), 1);
}

TEST(SafeSummarize, SendsPromptWholeWithAdvancedSettingsOnlyWhenTicked) {
    FakeProvider provider;
    AiCallCounter counter{0};
    AiPanelSettings s = panel_for(provider);
    s.max_tokens = 4096;
    s.temperature = 1.2;
    const std::string big(20000, 'w');
    ASSERT_TRUE(safe_summarize(s, counter, "t", big).ok());
    s.advanced = true;
    ASSERT_TRUE(safe_summarize(s, counter, "t", big).ok());
    EXPECT_EQ(provider.sent_prompt(0), big);  // no template, no cut
    // Without the tick the panel's 4096 and 1.2 are ignored: 2048 is sent, and no temperature at
    // all.
    EXPECT_EQ(provider.sent_body(0)["max_tokens"], 2048);
    EXPECT_FALSE(provider.sent_body(0).contains("temperature"));
    EXPECT_EQ(provider.sent_body(1)["max_tokens"], 4096);
    EXPECT_EQ(provider.sent_body(1)["temperature"], 1.2);
}
