#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/summarize.h"
#include "core/model/lorebook.h"
#include "core/model/lorebook_state.h"
#include "core/util/result.h"

namespace tw {

// ---- texts and small rules of the editor's AI actions ----------------------

// The template offered when the user first ticks "Use custom prompt" and by
// "Restore Default"; {content} and {title} are its placeholders.
extern const char* const DEFAULT_CUSTOM_PROMPT;

// The Ask AI prompt for a question about an entry (content cut to 4,000
// characters; left out when empty).
std::string build_ask_ai_prompt(const std::string& title, const std::string& content,
                                const std::string& question);

// The Ask AI answer worth adding to the entry, trimmed; nullopt for an empty
// box, the placeholder, "Thinking..." or an error text.
std::optional<std::string> addable_answer(const std::string& response_box);
// Why an AI answer changes nothing: one cut off at the length limit, or one
// with no text once the KEYS line is gone. Short enough to show whole in a
// 40-character status.
inline constexpr const char* ANSWER_CUT_OFF = "AI answer was cut off; nothing changed";
inline constexpr const char* ANSWER_EMPTY = "AI answer was empty; nothing changed";
// An Ask AI answer's text, or the reason it is no use (a failed call, an
// empty answer, one cut off at the length limit).
Result<std::string> usable_answer(const Result<ai::AiAnswer>& answer);

// The content box with `answer` appended after a blank line (alone when the
// box is empty).
std::string append_answer(const std::string& content_box, const std::string& answer);

// The keys field after AI Summarize: its keys (split at commas, trimmed, empty
// ones dropped), then the new keys, repeats dropped keeping the first; joined
// by ", ". Only identical keys merge.
std::string merge_keys_field(const std::string& keys_field, const std::vector<std::string>& new_keys);
// The same merge over a stored `key` field (a list, or one comma-separated text).
std::vector<std::string> merge_key_list(const json& key_field, const std::vector<std::string>& new_keys);

// The provenance AI Summarize writes (created when the entry has none).
void mark_summarized(Entry& entry, const std::string& model, const std::string& provider,
                     int original_tokens);

// What an AI rewrite leaves on the entry it changed: the model and provider
// that wrote it and the entry's size before, in tokens.
struct AiMark {
    std::string model;
    std::string provider;
    int original_tokens = 0;
};
// Writes an AI rewrite into the entry `uid` as the editor's save of those
// fields would: the content (trimmed) and `new_keys` merged into its keys,
// with a history version when the content changes. The AI mark goes on only
// when the content really changed. Returns whether it did; false too when the
// entry is gone.
bool save_ai_rewrite(LorebookState& state, Uid uid, const std::string& content,
                     const std::vector<std::string>& new_keys, const std::optional<AiMark>& mark,
                     const std::string& saved_at);

// "✅ 120→80t (950ms)".
std::string summarize_status(int tokens_before, int tokens_after, std::int64_t latency_ms);
// "🔄 Refined: 120→80t".
std::string refine_status(int tokens_before, int tokens_after);
// Refine asks for one detail level less than the setting, at least 1.
int refine_detail_level(int detail_level);
// "❌ " and the first `chars` characters of an error.
std::string failure_status(const std::string& error, std::size_t chars = std::string::npos);

// ---- AI Summarize All --------------------------------------------------------

// The selected uids, or with none selected every entry not marked AI-generated,
// in lorebook order.
std::vector<Uid> summarize_all_targets(const Lorebook& entries, const std::vector<Uid>& selected);

// What "AI Summarize All" may work on: the rows selected, when two or more
// are (one highlighted row is ordinary editing, not a choice of scope), and
// every entry not yet rewritten by the AI.
struct SummarizeScope {
    std::vector<Uid> selected;       // empty unless two or more rows are selected
    std::vector<Uid> not_rewritten;  // in lorebook order
    // The scope offered first: the selection when there is one.
    const std::vector<Uid>& first() const { return selected.empty() ? not_rewritten : selected; }
};
SummarizeScope summarize_all_scope(const Lorebook& entries, const std::vector<Uid>& selected_rows);
// "the 3 selected" / "all 16 not yet rewritten".
std::string summarize_scope_words(std::size_t count, bool selected);
// Sum of the targets' content token estimates.
long long targets_tokens(const Lorebook& entries, const std::vector<Uid>& targets);
// T × input price / 1e6 + T × 0.3 × output price / 1e6, prices of the provider
// or 3.0 and 15.0 per million when it lists none.
double summarize_all_cost(const std::string& provider, long long tokens);
// The confirmation question for the scope offered first (`selected`: the
// selection). `other` > 0 names the other scope that "Yes to All" switches
// to: every entry not yet rewritten.
std::string summarize_all_question(std::size_t targets, bool selected, long long tokens, double cost,
                                   std::size_t other = 0);

// Waits for a span; returns false when the wait was cut short (Stop).
using Sleeper = std::function<bool(std::chrono::milliseconds)>;
// A real wait that ends early once `stop` is set (checked every 50 ms).
Sleeper stoppable_sleeper(const std::atomic<bool>* stop);

// Retries of answers with status 429 or 5xx.
struct RetryPolicy {
    int max_retries = 3;
    std::vector<int> backoff_s = {2, 4, 8};  // when the server sends no Retry-After
    int max_wait_s = 120;                    // longest Retry-After obeyed
    // Told before each wait, on the worker's thread: the whole seconds it
    // lasts, the number of the retry that follows it and the most there are.
    std::function<void(int seconds, int retry, int of)> on_retry;
};

// "⏳ Retrying in 4 s (2 of 3)…"
std::string retry_status(int seconds, int retry, int of);

// Seconds to wait for a Retry-After value (delta seconds or an HTTP date);
// nullopt when it cannot be read.
std::optional<double> parse_retry_after(const std::string& value);

// summarize_content with retries: an answer of status 429 or 5xx is retried
// after the server's Retry-After (or the backoff), at most max_retries times.
// An empty answer or one cut off at the length limit is an error, so it
// changes nothing.
Result<ai::Summary> summarize_with_retry(ai::SummarizeOptions options, const Sleeper& sleep,
                                         const RetryPolicy& policy = {});

// The guarded call (ai::safe_summarize) with the same retries: when the last
// request of an attempt was answered with status 429 or 5xx, the whole call
// (fallback included) is made again after the server's Retry-After or the
// backoff. The answer is returned as parsed, empty or cut off alike. A
// failure is written to STATUS_LOG once, as "Summarize failed: " · message.
Result<ai::Summary> safe_summarize_with_retry(ai::AiPanelSettings settings, ai::AiCallCounter& counter,
                                              const std::string& title, const std::string& prompt,
                                              const Sleeper& sleep, const RetryPolicy& policy = {});

struct BatchCallbacks {
    // A rewritten entry, on a worker's thread; apply with save_ai_rewrite.
    std::function<void(Uid, const ai::Summary&)> on_success;
    // After each success: n is the position of the uid in the list (1-based).
    std::function<void(std::size_t n, std::size_t total)> on_progress;
    std::function<void(Uid, const std::string& error)> on_failure;
};

struct BatchOutcome {
    std::size_t successes = 0;
    std::size_t failures = 0;
    std::size_t total = 0;
    bool stopped = false;
    bool capped = false;  // ended at the call cap with entries left
    std::string status;   // the final status line
};

// How many requests a batch keeps in flight at once ("Requests at once").
inline constexpr int BATCH_PARALLEL_MIN = 1, BATCH_PARALLEL_MAX = 8;

// What a batch may spend: requests in flight at once, and the call cap.
struct BatchLimits {
    int parallel = 1;  // held in BATCH_PARALLEL_MIN..BATCH_PARALLEL_MAX
    // 0: no cap. Otherwise a request starts only while the calls counted so
    // far and the requests in flight stay below it, so the count never
    // passes the cap.
    int call_cap = 0;
    // The run's count of successful AI calls, shared with the guarded call;
    // each rewrite adds one. Null: the batch counts on its own, from 0.
    ai::AiCallCounter* calls = nullptr;
};

// Rewrites the entries `uids` of `entries` (a copy taken when the batch
// started, so the workers never read the live lorebook) with `settings`
// (title and content are filled per entry; no custom template), keeping up
// to `limits.parallel` requests in flight. Uids not in the copy and blank
// contents are skipped. The callbacks are told in the order of `uids`, one
// at a time, each result as soon as every earlier one has been told. Once
// `stop` is set no new request starts (retries included); those in flight
// finish. An answer of status 429 pauses every request about to start for
// its Retry-After (or the backoff); a 5xx answer waits for its own retry.
// Runs on the calling thread and on `limits.parallel` - 1 threads of its
// own, all ended when it returns.
BatchOutcome run_summarize_batch(const Lorebook& entries, const std::vector<Uid>& uids,
                                 const ai::SummarizeOptions& settings, const std::atomic<bool>& stop,
                                 const BatchCallbacks& callbacks, const Sleeper& sleep,
                                 const RetryPolicy& policy = {}, const BatchLimits& limits = {});

// "⏳ Summarizing n/total..."
std::string batch_progress_status(std::size_t n, std::size_t total);

}  // namespace tw
