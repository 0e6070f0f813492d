// The editor's AI actions against a local server speaking the provider
// formats: the batch with Stop, retries of 429 and 5xx answers, answers that
// must change nothing, and the texts and merges of the single actions.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "core/editor/ai_assist.h"
#include "core/editor/editor_rows.h"
#include "core/editor/entry_ops.h"
#include "core/helpers/logs.h"
#include "core/model/lorebook.h"
#include "core/util/utf8.h"
#include "support/http_test_server.h"

using namespace tw;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

namespace {

// An answer body in the OpenAI chat shape with a single choice. The finish argument becomes
// finish_reason: "stop" marks a whole answer, and one test passes "length" to get an answer that
// counts as cut off. The usage numbers are fixed, and no test here checks them.
std::string openai_answer(const std::string& text, const char* finish = "stop") {
    return json{{"choices", json::array({{{"message", {{"content", text}}}, {"finish_reason", finish}}})},
                {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}}}}
        .dump();
}

// The title the prompt names, to tell the entries apart.
std::string title_in(const RecordedRequest& r) {
    const std::string prompt = json::parse(r.body)["messages"][0]["content"];
    // The last marker is taken, so an earlier one in the prompt is not mistaken for the title
    // line. The 13 is the length of "ENTRY TITLE: ". When no newline follows, find gives npos, the
    // count becomes huge and substr clamps it, so a title at the very end of the prompt is still
    // read whole.
    const auto at = prompt.rfind("ENTRY TITLE: ");
    return at == std::string::npos ? "" : prompt.substr(at + 13, prompt.find('\n', at) - at - 13);
}

// Options that send every request to the given local server. The API format keeps its default
// here, and the tests that do not set it answer in the OpenAI shape. Title and content are left
// for the caller to fill in.
ai::SummarizeOptions settings_for(const HttpTestServer& server) {
    ai::SummarizeOptions o;
    o.api_key = "sk-test-key-123456";
    o.model = "m1";
    o.base_url = server.base_url();
    o.timeout = 10;
    return o;
}

// The keys come in as raw JSON and not as a list of strings, so that a test can also store them in
// another form, such as the single text "dock, pier".
Entry entry(const std::string& name, const std::string& content, json keys) {
    Entry e = make_default_entry();
    e["comment"] = name;
    e["content"] = content;
    e["key"] = std::move(keys);
    return e;
}

// A sleeper that records the waits and never waits.
struct RecordingSleeper {
    std::vector<long long> waits_ms;
    // The returned function holds a pointer to this recorder, so the recorder must outlive each
    // call that uses it. Returning true means the wait ran to its end and the retries may go on;
    // false would mean a stop.
    Sleeper get() {
        return [this](std::chrono::milliseconds d) {
            waits_ms.push_back(d.count());
            return true;
        };
    }
};

}  // namespace

// Five targets cover the ways a batch can treat an entry: two are rewritten, one is refused by the
// server, one has blank content and one uid does not exist. The results are first collected
// through the callbacks and then saved in a second step.
TEST(EditorAiBatch, RewritesMergesKeysAndSkipsWhatItCannotUse) {
    HttpTestServer server([](const RecordedRequest& r) {
        TestResponse resp;
        const std::string title = title_in(r);
        if (title == "Broken") {
            resp.status = 400;
            resp.body = "{\"error\":\"bad\"}";
        } else {
            // The KEYS line must be split off the content again: for Lyra the summary's content is
            // "Rewritten Lyra." and its keys come from the last line.
            resp.body = openai_answer("Rewritten " + title + ".\nKEYS: " + "Lyra, starlight");
        }
        return resp;
    });
    Lorebook book;
    Uid next = 0;
    // The spaces around " Sword " are there on purpose: the merge below must store the key
    // trimmed.
    add_entry(book, next, entry("Lyra", "raw text", json::array({"Lyra", " Sword "})));  // 0
    add_entry(book, next, entry("Blank", "  \n ", json::array()));                       // 1
    add_entry(book, next, entry("Broken", "raw", json::array()));                        // 2
    // Without a comment the prompt has to name the entry by its uid, which is why its rewrite
    // reads "Rewritten Entry 3." further down. Its keys are one text that the merge has to split.
    Entry text_keys = entry("Harbor", "raw", json("dock, pier"));
    text_keys.erase("comment");
    add_entry(book, next, text_keys);  // 3: no comment, keys as one text

    std::atomic<bool> stop{false};
    // The success callback only collects the summaries. Nothing in it writes to the book, so the
    // saves further down are what changes the entries.
    std::vector<std::pair<Uid, ai::Summary>> done;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    std::vector<Uid> failed;
    BatchCallbacks cb;
    cb.on_success = [&](Uid uid, const ai::Summary& s) { done.emplace_back(uid, s); };
    cb.on_progress = [&](std::size_t n, std::size_t total) { progress.emplace_back(n, total); };
    cb.on_failure = [&](Uid uid, const std::string&) { failed.push_back(uid); };
    RecordingSleeper sleeper;

    // Uid 42 belongs to no entry. It stands before 3 to show that the batch goes on after a
    // missing entry, just as it goes on after the failed one.
    const std::vector<Uid> targets = {0, 1, 2, 42, 3};
    const BatchOutcome out =
        run_summarize_batch(book, targets, settings_for(server), stop, cb, sleeper.get());
    // Entries 0 and 3 succeed and entry 2 fails. The blank entry and the missing uid count in the
    // total of 5 but neither as success nor as failure, so the two counts need not add up to the
    // total.
    EXPECT_EQ(out.successes, 2u);
    EXPECT_EQ(out.total, 5u);
    EXPECT_FALSE(out.stopped);
    EXPECT_EQ(out.failures, 1u);
    // A failure is never reported with a check mark.
    EXPECT_EQ(out.status, "⚠ Batch summarized 2/5 entries (1 failed: see the status log)");
    EXPECT_EQ(server.requests().size(), 3u);  // blank and missing entries send nothing
    EXPECT_EQ(failed, std::vector<Uid>{2});
    // The first number is the 1-based place in the target list, not the count of finished entries:
    // uid 0 is target 1 and uid 3 is target 5. The skipped and failed targets report no progress.
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 5}, {5, 5}}));
    EXPECT_TRUE(sleeper.waits_ms.empty());  // a 400 is not retried

    // The rewrites are applied as the editor applies them.
    LorebookState state;
    state.entries = book;
    // Each collected summary must lead to a real write, since both differ from the stored "raw"
    // texts.
    for (const auto& [uid, s] : done)
        EXPECT_TRUE(save_ai_rewrite(state, uid, s.content, s.keys, AiMark{"m1", "", 0}, "t"));
    book = state.entries;
    EXPECT_EQ(book.at(0)["content"], "Rewritten Lyra.");
    // The answer's "Lyra" arrives in lower case. The merge compares case, so "lyra" joins as a new
    // key beside the stored "Lyra".
    EXPECT_EQ(book.at(0)["key"], json::array({"Lyra", "Sword", "lyra", "starlight"}));
    EXPECT_EQ(book.at(0)["_provenance"]["is_ai_generated"], true);
    EXPECT_EQ(book.at(0)["_provenance"]["ai_model"], "m1");
    EXPECT_EQ(book.at(3)["content"], "Rewritten Entry 3.");
    // The text "dock, pier" is split at the comma, and the field is stored as a list from then on.
    EXPECT_EQ(book.at(3)["key"], json::array({"dock", "pier", "lyra", "starlight"}));
    EXPECT_EQ(book.at(2)["content"], "raw");

    // An entry can be deleted between the answer and the save. The save must then report false and
    // not bring the entry back.
    state.entries.erase(0);
    EXPECT_FALSE(
        save_ai_rewrite(state, 0, done[0].second.content, done[0].second.keys, AiMark{"m1", "", 0}, "t"));
}

// The stop flag is read between entries, not in the middle of a request. Setting it from inside
// the server's handler makes the timing certain: the request for B has been sent, and its answer
// is not yet back.
TEST(EditorAiBatch, StopLetsTheRequestInFlightFinish) {
    std::atomic<bool> stop{false};
    HttpTestServer server([&](const RecordedRequest& r) {
        // The user presses Stop while the second request is on its way.
        if (title_in(r) == "B") stop = true;
        TestResponse resp;
        resp.body = openai_answer("Done " + title_in(r) + ".");
        return resp;
    });
    Lorebook book;
    Uid next = 0;
    // The content is not blank, so that each of the four entries would send a request if the batch
    // were not stopped.
    for (const char* name : {"A", "B", "C", "D"}) add_entry(book, next, entry(name, "raw", json::array()));
    std::vector<Uid> done;
    BatchCallbacks cb;
    cb.on_success = [&](Uid uid, const ai::Summary&) { done.push_back(uid); };
    RecordingSleeper sleeper;
    const BatchOutcome out =
        run_summarize_batch(book, book.uids(), settings_for(server), stop, cb, sleeper.get());
    EXPECT_TRUE(out.stopped);
    // B still counts although the flag was set before its answer came back. C and D are not sent,
    // which the two recorded requests confirm.
    EXPECT_EQ(done, (std::vector<Uid>{0, 1}));
    EXPECT_EQ(server.requests().size(), 2u);
    // The status counts against all 4 targets, including the ones that were not tried.
    EXPECT_EQ(out.status, "⏹ Batch stopped: 2/4 entries summarized");
}

// The server's Retry-After takes the place of the usual first wait: 7 seconds are recorded as 7000
// ms, where the back-off of the next test would begin with 2000.
TEST(EditorAiRetry, TooManyRequestsWaitsForRetryAfter) {
    std::atomic<int> calls{0};
    HttpTestServer server([&](const RecordedRequest&) {
        TestResponse resp;
        // Only the first call is refused, so a single retry is enough to get the answer.
        if (calls++ == 0) {
            resp.status = 429;
            resp.headers = {{"Retry-After", "7"}};
            resp.body = "{\"error\":\"slow down\"}";
        } else {
            resp.body = openai_answer("Fine.\nKEYS: a");
        }
        return resp;
    });
    RecordingSleeper sleeper;
    ai::SummarizeOptions o = settings_for(server);
    o.title = "T";
    o.content = "raw";
    auto r = summarize_with_retry(o, sleeper.get());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->content, "Fine.");
    EXPECT_EQ(sleeper.waits_ms, std::vector<long long>{7000});
}

// Without a Retry-After header the wait doubles each time. The server answers 503 to each request,
// so the retries run out and the last error is returned.
TEST(EditorAiRetry, ServerErrorsBackOffThenFail) {
    HttpTestServer server([](const RecordedRequest&) {
        TestResponse resp;
        resp.status = 503;
        resp.body = "down";
        return resp;
    });
    RecordingSleeper sleeper;
    ai::SummarizeOptions o = settings_for(server);
    o.content = "raw";
    auto r = summarize_with_retry(o, sleeper.get());
    ASSERT_FALSE(r.ok());
    // rfind from position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the rest of it free.
    EXPECT_EQ(r.error().rfind("API Error: HTTP 503", 0), 0u) << r.error();
    // Three waits lie between four tries. There is no wait after the last one, since nothing would
    // follow it.
    EXPECT_EQ(sleeper.waits_ms, (std::vector<long long>{2000, 4000, 8000}));
    EXPECT_EQ(server.requests().size(), 4u);

    // A stop during the wait ends the retries at once.
    Sleeper stopped = [](std::chrono::milliseconds) { return false; };
    // The sleeper returns false at the first wait, so only one request is added to the four from
    // before.
    EXPECT_FALSE(summarize_with_retry(o, stopped).ok());
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST(EditorAiRetry, GuardedCallRetriesRateLimitsAndCountsOnce) {
    // Primary and fallback are both rate-limited once; the call as a whole is
    // made again after Retry-After, and only the success counts.
    std::atomic<int> calls{0};
    HttpTestServer server([&](const RecordedRequest&) {
        TestResponse resp;
        // The first two requests are the primary model m1 and the fallback m2 of the same call.
        // Both must be refused for the call as a whole to fail with a rate limit.
        if (calls++ < 2) {
            resp.status = 429;
            resp.headers = {{"Retry-After", "3"}};
            resp.body = "busy";
        } else {
            resp.body = openai_answer("Answer line.\nKEYS: k");
        }
        return resp;
    });
    ai::AiPanelSettings s;
    s.api_key = "sk-test-key-123456";
    s.model = "m1";
    s.fallback_model = "m2";
    s.base_url = server.base_url();
    s.timeout = 10;
    ai::AiCallCounter counter{0};
    RecordingSleeper sleeper;
    const std::string prompt(80, 'p');
    auto r = safe_summarize_with_retry(s, counter, "t", prompt, sleeper.get());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->content, "Answer line.");
    // Two refusals lead to one wait: the fallback is tried at once, and only the repeat of the
    // whole call waits the 3 seconds.
    EXPECT_EQ(sleeper.waits_ms, std::vector<long long>{3000});
    EXPECT_EQ(server.requests().size(), 3u);
    // Three requests went out, but the counter rises by one, because it counts successful calls
    // and not requests.
    EXPECT_EQ(counter.load(), 1);

    // A refusal that is no rate limit is not retried, and is logged once.
    STATUS_LOG().clear();
    // The counter already stands at 1 from the call above, so a cap of 1 refuses the next call
    // before anything is sent. The request count therefore stays at 3.
    s.call_cap = 1;
    r = safe_summarize_with_retry(s, counter, "t", prompt, sleeper.get());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Call cap reached (1). Reset in settings or increase cap.");
    EXPECT_EQ(server.requests().size(), 3u);
    const auto log = STATUS_LOG().records();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, "Summarize failed: " + r.error());
}

// The header may hold seconds, also with a fraction, or an HTTP date. A past date gives 0 and not
// a negative wait. Text that is neither gives no value, which callers can tell apart from a wait
// of 0.
TEST(EditorAiRetry, RetryAfterForms) {
    EXPECT_EQ(parse_retry_after("3"), 3.0);
    EXPECT_EQ(parse_retry_after(" 1.5 "), 1.5);
    EXPECT_EQ(parse_retry_after("Wed, 21 Oct 2015 07:28:00 GMT"), 0.0);  // in the past
    EXPECT_FALSE(parse_retry_after("soon").has_value());
    EXPECT_FALSE(parse_retry_after("").has_value());
}

TEST(EditorAiAnswers, EmptyCutOffOrNonTextAnswersChangeNothing) {
    // The same answers to AI Summarize (through summarize_with_retry) and to
    // Ask AI (through usable_answer); empty means the answer is used.
    struct Case {
        std::string format;
        std::string body;
        std::string summarize_error;
        std::string ask_error;
    };
    // The two columns differ in one case: a lone KEYS line leaves AI Summarize without content,
    // while Ask AI uses the text as it stands. An image part and a null content both count as
    // having no text. Each format names a cut-off in its own way: "length", "max_tokens" or
    // "MAX_TOKENS".
    const std::vector<Case> cases = {
        {"openai", openai_answer(""), "AI answer was empty", "AI answer was empty"},
        {"openai", openai_answer(" \n "), "AI answer was empty", "AI answer was empty"},
        {"openai", openai_answer("KEYS: a, b"), "AI answer was empty", ""},
        {"openai", openai_answer("Half a sent", "length"), "AI answer was cut off", "AI answer was cut off"},
        {"openai", R"({"choices":[{"message":{"content":[{"type":"image"}]}}]})",
         "API response has no answer text", "API response has no answer text"},
        {"openai", R"({"choices":[{"message":{"content":null}}]})", "API response has no answer text",
         "API response has no answer text"},
        {"openai", "<html>busy</html>", "Invalid JSON in API response", "Invalid JSON in API response"},
        {"anthropic", R"({"content":[{"type":"text","text":"Half"}],"stop_reason":"max_tokens"})",
         "AI answer was cut off", "AI answer was cut off"},
        {"gemini", R"({"candidates":[{"content":{"parts":[{"text":"Half"}]},"finishReason":"MAX_TOKENS"}]})",
         "AI answer was cut off", "AI answer was cut off"},
        {"gemini", R"({"candidates":[{"content":{"parts":[{"text":"Whole."}]},"finishReason":"STOP"}]})", "",
         ""},
    };
    // Expected errors are compared by their beginning only. ASSERT_FALSE returns from this lambda
    // and not from the test, so the remaining cases still run after a failure.
    auto expect_outcome = [](bool ok, const std::string& error, const std::string& expected) {
        if (expected.empty()) {
            EXPECT_TRUE(ok) << error;
            return;
        }
        ASSERT_FALSE(ok);
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + " " + c.body);
        HttpTestServer server([&](const RecordedRequest&) {
            TestResponse resp;
            resp.body = c.body;
            return resp;
        });
        ai::SummarizeOptions o = settings_for(server);
        o.api_format = c.format;
        o.content = "raw";
        RecordingSleeper sleeper;
        const auto summary = summarize_with_retry(o, sleeper.get());
        expect_outcome(summary.ok(), summary.ok() ? "" : summary.error(), c.summarize_error);

        // Ask AI has no retry step here: the call is made once, and usable_answer turns an empty
        // or cut-off answer into an error.
        ai::AiRequest req;
        req.api_key = o.api_key;
        req.model = o.model;
        req.base_url = o.base_url;
        req.prompt = "What is Lyra's height?";
        const auto answer = usable_answer(ai::call_with_format(c.format, req));
        expect_outcome(answer.ok(), answer.ok() ? "" : answer.error(), c.ask_error);
    }
    // The reasons are short enough to read at a glance on the status line.
    EXPECT_LE(codepoint_count(ANSWER_CUT_OFF), 40u);
    EXPECT_LE(codepoint_count(ANSWER_EMPTY), 40u);
}

// Pieces are trimmed, empty ones are dropped and each key keeps the place where it first appeared:
// " a ,, b, a" with b, c, c becomes "a, b, c". A field that is neither text nor list, such as 42,
// counts as having no keys.
TEST(EditorAiTexts, KeysMergeOnlyIdenticalKeys) {
    EXPECT_EQ(merge_keys_field("Lyra, Sword", {"lyra", "starlight"}), "Lyra, Sword, lyra, starlight");
    EXPECT_EQ(merge_keys_field(" a ,, b, a", {"b", "c", "c"}), "a, b, c");
    EXPECT_EQ(merge_keys_field("", {}), "");
    EXPECT_EQ(merge_key_list(json(42), {"x"}), std::vector<std::string>{"x"});
}

TEST(EditorAiTexts, SummarizeAllTargetsCostAndQuestion) {
    Lorebook book;
    Uid next = 0;
    add_entry(book, next, entry("A", std::string(4000, 'x'), json::array()));
    Entry ai_done = entry("B", std::string(400, 'x'), json::array());
    ai_done["_provenance"]["is_ai_generated"] = true;
    add_entry(book, next, ai_done);
    add_entry(book, next, entry("C", std::string(4000, 'x'), json::array()));

    // With nothing selected the targets are the entries without the AI mark. An explicit selection
    // is taken as it is, so entry 1 is included although it is already rewritten.
    EXPECT_EQ(summarize_all_targets(book, {}), (std::vector<Uid>{0, 2}));
    EXPECT_EQ(summarize_all_targets(book, {1}), std::vector<Uid>{1});
    // Four characters make one token: 4000 / 4 = 1000 for each of the two entries.
    EXPECT_EQ(targets_tokens(book, {0, 2}), 2000);

    // 1,000,000 tokens at 3.0 in and 15.0 out (a provider without prices).
    EXPECT_DOUBLE_EQ(summarize_all_cost("Custom (OpenAI-compatible)", 1000000), 3.0 + 0.3 * 15.0);
    // The output is estimated at 0.3 of the input: 0.15 for the input plus 0.3 * 0.6 = 0.18 for
    // the output gives 0.33.
    EXPECT_DOUBLE_EQ(summarize_all_cost("OpenAI", 1000000), 0.15 + 0.3 * 0.6);
    EXPECT_EQ(summarize_all_question(2, false, 12345, 0.0123456),
              "Summarize all 2 entries not yet rewritten?\n\n📊 Input tokens: ~12,345\n💰 Estimated cost: "
              "~$0.0123\n\n"
              "⚠️ DISCLAIMER: You are responsible for all API costs.\n"
              "Tomewright is not liable for charges incurred.\n\nThis may take a few minutes.");
    EXPECT_EQ(
        summarize_all_question(3, true, 10, 0.0, 16)
            .rfind("Summarize the 3 selected entries?\n(Yes to All: all 16 not yet rewritten instead)\n\n",
                   0),
        0u);
    EXPECT_EQ(
        summarize_all_question(1, false, 10, 0.0).rfind("Summarize the 1 entry not yet rewritten?\n\n", 0),
        0u);

    // One highlighted row is editing, not a scope; two or more are.
    EXPECT_TRUE(summarize_all_scope(book, {1}).selected.empty());
    // first() gives the selection when there is one and otherwise the entries not yet rewritten.
    // not_rewritten ignores the selection, so it stays 0 and 2 even when 1 and 2 are highlighted.
    EXPECT_EQ(summarize_all_scope(book, {1}).first(), (std::vector<Uid>{0, 2}));
    EXPECT_EQ(summarize_all_scope(book, {1, 2}).first(), (std::vector<Uid>{1, 2}));
    EXPECT_EQ(summarize_all_scope(book, {1, 2}).not_rewritten, (std::vector<Uid>{0, 2}));
}

TEST(EditorAiTexts, AskAiPromptAndAddingTheAnswer) {
    const std::string with = build_ask_ai_prompt("Lyra", "She sails.", "Who is she?");
    EXPECT_EQ(with,
              "You are a knowledgeable research assistant for fiction and media.\n"
              "The user is building a lorebook entry about \"Lyra\".\n\n"
              "Here is what they have so far:\n---\nShe sails.\n---\n\n"
              "Answer this question as specifically and accurately as possible. Include concrete details "
              "(names, numbers, descriptions) when available. If you are not certain about something, say so "
              "clearly.\n\nQuestion: Who is she?\n\n"
              "Respond with just the factual answer, formatted for a lorebook entry. Keep it concise but "
              "detailed.");
    // With no content yet, the whole "Here is what they have so far" part is left out, so no empty
    // block stands between the dashes.
    const std::string without = build_ask_ai_prompt("Lyra", "", "Who?");
    EXPECT_EQ(without.find("Here is what"), std::string::npos);
    EXPECT_NE(build_ask_ai_prompt("T", std::string(5000, 'x'), "q").find(std::string(4000, 'x') + "\n---"),
              std::string::npos);

    // The answer box also shows hints, progress and errors. None of these may end up in an entry,
    // nor may blank text.
    for (const char* nothing :
         {"", "  ", "Ask a question and click 'Ask AI' to get a response.", "Thinking...", "Error: boom"})
        EXPECT_FALSE(addable_answer(nothing).has_value()) << nothing;
    EXPECT_EQ(addable_answer(" Tall. "), "Tall.");
    EXPECT_EQ(append_answer("Body", "Tall."), "Body\n\nTall.");
    // A blank body is replaced, so the entry does not begin with spaces and empty lines.
    EXPECT_EQ(append_answer("  ", "Tall."), "Tall.");

    EXPECT_EQ(summarize_status(1200, 300, 950), "✅ 1200→300t (950ms)");
    EXPECT_EQ(refine_status(300, 200), "🔄 Refined: 300→200t");
    // Refining goes one detail level down but not below 1.
    EXPECT_EQ(refine_detail_level(1), 1);
    EXPECT_EQ(refine_detail_level(3), 2);

    // The mark must also work on an entry that has no _provenance object, so it is removed first.
    // The comparison is exact: these four fields and no others.
    Entry e = make_default_entry();
    e.erase("_provenance");
    mark_summarized(e, "m1", "OpenAI", 250);
    EXPECT_EQ(e["_provenance"], (json{{"ai_model", "m1"},
                                      {"ai_provider", "OpenAI"},
                                      {"is_ai_generated", true},
                                      {"original_tokens", 250}}));
}

TEST(EditorAiTexts, DefaultCustomPromptFillsBothPlaceholders) {
    auto filled = ai::fill_custom_prompt(DEFAULT_CUSTOM_PROMPT, "SOURCE TEXT", "Lyra");
    ASSERT_TRUE(filled.ok()) << filled.error();
    // Both placeholders are filled and the title is the last thing in the prompt, with no newline
    // after it.
    EXPECT_TRUE(filled->ends_with("SOURCE MATERIAL:\nSOURCE TEXT\n\nENTRY TITLE: Lyra")) << *filled;
    EXPECT_EQ(std::string(DEFAULT_CUSTOM_PROMPT).rfind("You are a detailed lore archivist.", 0), 0u);
}

// An AI rewrite saved into its entry: a history version and the AI mark only
// when the text changes; the stored keys keep their case, the new ones join
// (as the editor's merge does, a key differing only in case is a new one).
TEST(SaveAiRewrite, WritesAsASaveAndMarksOnlyARealChange) {
    LorebookState state;
    Entry e = make_default_entry();
    e["comment"] = "Lyra";
    e["content"] = "Raw page text.";
    e["key"] = json::array({"Lyra", "Sword"});
    const Uid uid = add_entry(state.entries, state.next_uid, e);
    // The fields are the model, the provider and the token count of the text before the rewrite,
    // as the _provenance checks below show.
    const AiMark mark{"m1", "OpenAI", 4};

    // The new text is trimmed before it is stored. "Sword" is already a key with the same case, so
    // only "starlight" is added.
    EXPECT_TRUE(save_ai_rewrite(state, uid, "  A ranger.  ", {"starlight", "Sword"}, mark, "t1"));
    const Entry& now = state.entries.at(uid);
    EXPECT_EQ(now["content"], "A ranger.");
    EXPECT_EQ(now["key"], json::array({"Lyra", "Sword", "starlight"}));
    EXPECT_EQ(now["_provenance"]["ai_provider"], "OpenAI");
    EXPECT_EQ(now["_provenance"]["original_tokens"], 4);
    // One save makes one version, and it holds the text from before the rewrite. The size is
    // asserted first because the next line reads element 0.
    ASSERT_EQ(entry_versions(state, uid).size(), 1u);
    EXPECT_EQ(entry_versions(state, uid)[0]["content"], "Raw page text.");

    // The same text again changes nothing and marks nothing.
    LorebookState plain;
    Entry p = make_default_entry();
    p["content"] = "Already short.";
    const Uid other = add_entry(plain.entries, plain.next_uid, p);
    // With the same text and no new keys there is nothing to write: the save returns false, and
    // the entry gets neither an AI mark nor a history version.
    EXPECT_FALSE(save_ai_rewrite(plain, other, "Already short.", {}, mark, "t2"));
    EXPECT_FALSE(entry_ai_generated(plain.entries.at(other)));
    EXPECT_TRUE(entry_versions(plain, other).empty());
    // A gone entry is no write.
    EXPECT_FALSE(save_ai_rewrite(plain, 99, "x", {}, mark, "t3"));
}
