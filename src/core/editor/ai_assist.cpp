/*
 * Turns AI answers into lorebook text, keys and provenance marks, and runs the summarize requests
 * behind them. A single request goes through one of two retry loops, which learn the HTTP status
 * from a callback and wait through an injected sleeper. A batch shares one SummarizeBatch between
 * the calling thread and helper threads: workers claim entries in list order, send requests
 * outside the lock and store each result in its slot. Results then reach the callbacks in list
 * order, whatever order the requests finish in. The remaining functions estimate tokens and cost
 * and build the texts shown to the user.
 */
#include "core/editor/ai_assist.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/ai/providers.h"
#include "core/editor/editor_rows.h"
#include "core/editor/entry_ops.h"
#include "core/helpers/logs.h"
#include "core/helpers/tokens.h"
#include "core/util/clock.h"
#include "core/util/utf8.h"

namespace tw {

// The text carries {content} and {title} as literal placeholders. The PROMPT delimiter of the raw
// string lets quotes and parentheses stand unescaped inside it.
const char* const DEFAULT_CUSTOM_PROMPT =
    R"PROMPT(You are a detailed lore archivist. Using the source material below, create a comprehensive character/world entry in this structured format:

=== IDENTITY ===
**Full Name:** [Name, titles, aliases]
**Race/Species:** [Race or species]
**Class/Role:** [Class, occupation, or role]
**Alignment:** [Moral alignment if applicable]
**Status:** [Alive/Dead/Unknown]

=== APPEARANCE ===
[Physical description: height, build, distinguishing features, typical attire, notable scars or markings]

=== PERSONALITY ===
**Traits:** [3-5 core personality traits]
**Flaws:** [Weaknesses, fears, or negative traits]
**Motivations:** [What drives them]
**Speech Pattern:** [How they talk - accent, vocabulary, catchphrases]

=== BACKGROUND ===
[Origin story, upbringing, key life events that shaped them. Be specific - dates, locations, people involved.]

=== ABILITIES & EQUIPMENT ===
[Powers, skills, spells, signature weapons, important possessions]

=== RELATIONSHIPS ===
[Key allies, enemies, romantic interests, family. Name each and describe the dynamic.]

=== LORE SIGNIFICANCE ===
[Role in the larger story/world. Why they matter.]

=== ROLEPLAY NOTES ===
[How an AI should portray this character/element. Behavioral quirks, speech examples, common reactions.]

---
KEYS: [suggest 5-10 trigger keywords, comma-separated, lowercase]

SOURCE MATERIAL:
{content}

ENTRY TITLE: {title})PROMPT";

namespace {

// Bounds only the entry content quoted in the question prompt; title and question go in whole.
constexpr std::size_t ASK_CONTENT_LIMIT = 4000;
// Prices per million tokens, used for a provider that lists none.
constexpr double DEFAULT_INPUT_PRICE = 3.0;
constexpr double DEFAULT_OUTPUT_PRICE = 15.0;

// Pieces that are blank after trimming are dropped and duplicates are kept: "a, ,b,a," gives a, b,
// a.
std::vector<std::string> split_trimmed(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::string piece = trim(std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Existing keys come first and the first occurrence wins, so {a, b} with {b, c} gives a, b, c. The
// comparison is exact, so "Elf" and "elf" both stay. Duplicates already among the existing keys
// are collapsed too.
std::vector<std::string> merged(std::vector<std::string> keys, const std::vector<std::string>& add) {
    keys.insert(keys.end(), add.begin(), add.end());
    std::vector<std::string> out;
    for (auto& k : keys)
        if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(std::move(k));
    return out;
}

// Creates the record, or replaces one that is not an object, so the caller can assign members
// directly. The entry itself must already be an object, which mark_summarized checks first.
json& provenance_of(Entry& entry) {
    json& p = entry["_provenance"];
    if (!p.is_object()) p = json::object();
    return p;
}

// Callers reset the status to 0 before each request, so a failure that reported no status is not
// retried.
bool retryable(long status) { return status == 429 || (status >= 500 && status <= 599); }

// Waits before retry number `attempt` + 1: the server's Retry-After (at most
// max_wait_s) or the backoff. False when the wait was cut short.
// The wait before retry number `attempt` + 1, in seconds.
double retry_wait_s(const std::string& retry_after, int attempt, const RetryPolicy& policy) {
    // A Retry-After that parses takes precedence over the backoff, even when it is shorter; with
    // max_wait_s at 60, a value of 300 waits 60.
    if (auto ra = parse_retry_after(retry_after)) return std::min<double>(*ra, policy.max_wait_s);
    if (policy.backoff_s.empty()) return 0;
    // Attempts beyond the end of the list reuse its last value: with a backoff of 2, 5, 10,
    // attempt 4 is clamped to index 2 and waits 10 seconds.
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(attempt), policy.backoff_s.size() - 1);
    return policy.backoff_s[i];
}

// Rounds to the nearest millisecond, so fractions of a second survive: 1.5 becomes 1500.
std::chrono::milliseconds in_ms(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

// Reports the wait before it begins, so a countdown can be shown while the thread sleeps. The
// reported seconds are rounded up (1.2 shows as 2) and the retry number counts from 1.
bool wait_before_retry(const std::string& retry_after, int attempt, const Sleeper& sleep,
                       const RetryPolicy& policy) {
    const double wait_s = retry_wait_s(retry_after, attempt, policy);
    const auto wait = in_ms(wait_s);
    if (policy.on_retry)
        policy.on_retry(static_cast<int>(std::ceil(wait_s)), attempt + 1, policy.max_retries);
    // An empty sleeper means no wait at all, and the retry goes ahead at once.
    return !sleep || sleep(wait);
}

}  // namespace

std::string retry_status(int seconds, int retry, int of) {
    return "⏳ Retrying in " + std::to_string(seconds) + " s (" + std::to_string(retry) + " of " +
           std::to_string(of) + ")…";
}

// The section with the present content is left out when there is none, so the model is not shown
// an empty block.
std::string build_ask_ai_prompt(const std::string& title, const std::string& content,
                                const std::string& question) {
    std::string p =
        "You are a knowledgeable research assistant for fiction and media.\n"
        "The user is building a lorebook entry about \"" +
        title + "\".\n\n";
    if (!content.empty()) {
        p += "Here is what they have so far:\n---\n" + utf8_prefix(content, ASK_CONTENT_LIMIT) + "\n---\n\n";
    }
    p += "Answer this question as specifically and accurately as possible. Include concrete "
         "details (names, numbers, descriptions) when available. If you are not certain about "
         "something, say so clearly.\n\nQuestion: " +
         question +
         "\n\nRespond with just the factual answer, formatted for a lorebook entry. Keep it "
         "concise but detailed.";
    return p;
}

// Hints, errors and the waiting text appear in the same box as answers and must not end up in an
// entry. The hint and the error are recognized by how they begin, "Thinking..." only as the whole
// text. What passes is returned trimmed.
std::optional<std::string> addable_answer(const std::string& response_box) {
    std::string text = trim(response_box);
    if (text.empty() || starts_with(text, "Ask a question") || starts_with(text, "Error:") ||
        text == "Thinking...")
        return std::nullopt;
    return text;
}

// Being cut off is checked before being empty, so an answer that is both is reported as cut off. A
// usable text is returned untrimmed.
Result<std::string> usable_answer(const Result<ai::AiAnswer>& answer) {
    if (!answer) return make_error(answer.error());
    if (answer->cut_off) return make_error(ANSWER_CUT_OFF);
    if (trim(answer->text).empty()) return make_error(ANSWER_EMPTY);
    return answer->text;
}

// Only the existing content is trimmed; the answer is added as given after one blank line, or
// stands alone when the box is blank.
std::string append_answer(const std::string& content_box, const std::string& answer) {
    const std::string current = trim(content_box);
    return current.empty() ? answer : current + "\n\n" + answer;
}

// Works on the editor's comma-separated form: "a, b" with {b, c} becomes "a, b, c".
std::string merge_keys_field(const std::string& keys_field, const std::vector<std::string>& new_keys) {
    const std::vector<std::string> keys = merged(split_trimmed(keys_field), new_keys);
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ", ";
        out += keys[i];
    }
    return out;
}

// Accepts a key field held as one text or as a list. In a list, items that are not texts or are
// blank are dropped, and an item containing a comma stays one key. A field of another type counts
// as empty, leaving just the new keys.
std::vector<std::string> merge_key_list(const json& key_field, const std::vector<std::string>& new_keys) {
    std::vector<std::string> keys;
    if (key_field.is_string()) {
        keys = split_trimmed(key_field.get<std::string>());
    } else if (key_field.is_array()) {
        for (const auto& k : key_field) {
            if (!k.is_string()) continue;
            std::string t = trim(k.get<std::string>());
            if (!t.empty()) keys.push_back(std::move(t));
        }
    }
    return merged(std::move(keys), new_keys);
}

// Sets these four members and leaves other provenance as it was; an entry that is not an object is
// left untouched.
void mark_summarized(Entry& entry, const std::string& model, const std::string& provider,
                     int original_tokens) {
    if (!entry.is_object()) return;
    json& p = provenance_of(entry);
    p["ai_model"] = model;
    p["ai_provider"] = provider;
    p["is_ai_generated"] = true;
    p["original_tokens"] = original_tokens;
}

// Saves through save_entry_fields and then puts the key list and the AI mark on the saved entry.
// The result tells whether the content changed, not whether anything was written: new keys with
// unchanged content are stored, yet the result is false. It is also false for an unknown uid or a
// save that did not go through.
bool save_ai_rewrite(LorebookState& state, Uid uid, const std::string& content,
                     const std::vector<std::string>& new_keys, const std::optional<AiMark>& mark,
                     const std::string& saved_at) {
    const Entry* stored = state.entries.find(uid);
    if (!stored || !stored->is_object()) return false;
    const json* key = stored->contains("key") ? &stored->at("key") : nullptr;
    // The stored keys as they are (the editor's field would lower-case them),
    // with the AI's new ones added.
    std::optional<std::vector<std::string>> keys;
    // The list stays unset when there are no new keys and the stored field is missing or not a
    // list; the key field is then left as the save made it.
    if (!new_keys.empty() || (key && key->is_array()))
        keys = merge_key_list(key ? *key : json::array(), new_keys);
    EntryFields fields = entry_fields(*stored);
    // Must be compared before the next line overwrites the old content. The new text is trimmed
    // first, so whitespace around it alone does not count as a change.
    const bool changed = trim(content) != fields.content;
    fields.content = content;
    if (!save_entry_fields(state, uid, fields, saved_at).saved) return false;
    // The entry is looked up again after the save, and the keys are written last so that their
    // stored letter case replaces what the save wrote.
    Entry& e = *state.entries.edit(uid);
    if (keys) e["key"] = *keys;
    if (changed && mark) mark_summarized(e, mark->model, mark->provider, mark->original_tokens);
    return changed;
}

std::string summarize_status(int tokens_before, int tokens_after, std::int64_t latency_ms) {
    return "✅ " + std::to_string(tokens_before) + "→" + std::to_string(tokens_after) + "t (" +
           std::to_string(latency_ms) + "ms)";
}

std::string refine_status(int tokens_before, int tokens_after) {
    return "🔄 Refined: " + std::to_string(tokens_before) + "→" + std::to_string(tokens_after) + "t";
}

// Each refinement goes one level down and stops at 1: 3 gives 2, and 1 stays 1.
int refine_detail_level(int detail_level) { return std::max(1, detail_level - 1); }

// The limit applies to the error text alone, not to the mark in front of it.
std::string failure_status(const std::string& error, std::size_t chars) {
    return "❌ " + utf8_prefix(error, chars);
}

// A selection is taken as it is, including entries that were already rewritten. Without one, the
// targets are the entries not marked as AI generated.
std::vector<Uid> summarize_all_targets(const Lorebook& entries, const std::vector<Uid>& selected) {
    if (!selected.empty()) return selected;
    std::vector<Uid> out;
    entries.for_each([&](Uid uid, const Entry& e) {
        if (!entry_ai_generated(e)) out.push_back(uid);
    });
    return out;
}

// Uids without an entry add nothing, and a uid listed twice is counted twice.
long long targets_tokens(const Lorebook& entries, const std::vector<Uid>& targets) {
    long long t = 0;
    for (const Uid uid : targets)
        if (const Entry* e = entries.find(uid)) t += estimate_tokens(entry_content(*e));
    return t;
}

// Assumes the output is 30% of the input. With the fallback prices, 1,000,000 tokens cost 3.0 for
// input plus 0.3 * 15.0 = 4.5 for output, 7.5 in all. A listed price of 0 is kept, since the
// fallback replaces only a missing one.
double summarize_all_cost(const std::string& provider, long long tokens) {
    const ai::ProviderInfo& p = ai::find_provider(provider);
    const double in = p.input_cost_per_m.value_or(DEFAULT_INPUT_PRICE);
    const double out = p.output_cost_per_m.value_or(DEFAULT_OUTPUT_PRICE);
    const auto t = static_cast<double>(tokens);
    return t * in / 1000000.0 + t * 0.3 * out / 1000000.0;
}

SummarizeScope summarize_all_scope(const Lorebook& entries, const std::vector<Uid>& selected_rows) {
    SummarizeScope scope;
    // A single selected row does not count as a selection, so the selected list is either empty or
    // holds at least two uids.
    if (selected_rows.size() >= 2) scope.selected = selected_rows;
    // The empty selection makes the helper go through the whole lorebook, so this alternative is
    // filled in even when rows are selected.
    scope.not_rewritten = summarize_all_targets(entries, {});
    return scope;
}

std::string summarize_scope_words(std::size_t count, bool selected) {
    return selected ? "the " + std::to_string(count) + " selected"
                    : "all " + std::to_string(count) + " not yet rewritten";
}

// A nonzero `other` adds the line that offers the entries not yet rewritten in place of the
// selection. The cost is shown with four decimals, so small batches do not all read as zero.
std::string summarize_all_question(std::size_t targets, bool selected, long long tokens, double cost,
                                   std::size_t other) {
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.4f", cost);
    const std::string n = std::to_string(targets);
    std::string scope = selected       ? "Summarize the " + n + " selected entries?"
                        : targets == 1 ? "Summarize the 1 entry not yet rewritten?"
                                       : "Summarize all " + n + " entries not yet rewritten?";
    if (other > 0) scope += "\n(Yes to All: " + summarize_scope_words(other, false) + " instead)";
    return scope + "\n\n" + "📊 Input tokens: ~" + with_thousands(tokens) + "\n" + "💰 Estimated cost: ~$" +
           amount + "\n\n" + "⚠️ DISCLAIMER: You are responsible for all API costs.\n" +
           "Tomewright is not liable for charges incurred.\n\n" + "This may take a few minutes.";
}

// The returned function keeps the pointer, so the flag must outlive it; a null pointer means the
// sleep cannot be interrupted. The steady clock keeps the length right when the system time is
// changed.
Sleeper stoppable_sleeper(const std::atomic<bool>* stop) {
    return [stop](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            if (stop && stop->load()) return false;
            const auto left = until - std::chrono::steady_clock::now();
            // Sleeps in slices of at most 50 ms so that a stop is noticed soon: 120 ms is slept as
            // about 50, 50 and 20.
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
        }
        // Looks once more, for a stop set during the last slice or a span of zero that skipped the
        // loop.
        return !(stop && stop->load());
    };
}

// Reads both forms of the header, a number of seconds or an HTTP date, and returns the seconds
// from now. A negative number such as "-5" fits neither form and gives nothing.
std::optional<double> parse_retry_after(const std::string& value) {
    const std::string v = trim(value);
    if (v.empty()) return std::nullopt;
    if (v.find_first_not_of("0123456789.") == std::string::npos) {
        try {
            return std::stod(v);
        } catch (const std::invalid_argument&) {  // "." alone
            return std::nullopt;
        } catch (const std::out_of_range&) {
            return std::nullopt;
        }
    }
    // An HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT".
    std::tm tm{};
    char month[4] = {};
    char zone[4] = {};
    // The weekday is skipped by %*3s and not counted, which leaves seven conversions that must all
    // succeed. The width of 3 leaves room for the terminating zero in the four-byte buffers.
    if (std::sscanf(v.c_str(), "%*3s, %d %3s %d %d:%d:%d %3s", &tm.tm_mday, month, &tm.tm_year, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, zone) != 7)
        return std::nullopt;
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm.tm_mon = -1;
    for (int i = 0; i < 12; ++i)
        if (std::string(month) == MONTHS[i]) tm.tm_mon = i;
    if (tm.tm_mon < 0) return std::nullopt;
    // std::tm counts years from 1900, so 2015 is stored as 115.
    tm.tm_year -= 1900;
    // timegm reads the fields as UTC, where mktime would apply the local time zone and shift the
    // wait by its offset.
    const std::time_t at = timegm(&tm);
    const std::time_t now = std::chrono::system_clock::to_time_t(Clock::now());
    // A date already past gives 0, an immediate retry, rather than a negative wait.
    return std::max(0.0, std::difftime(at, now));
}

// Makes at most max_retries + 1 requests. The options are taken by value because the status
// callback is replaced with one that refers to locals of this call. A cut-off or empty answer
// becomes an error at once and is not retried, since the request itself succeeded.
Result<ai::Summary> summarize_with_retry(ai::SummarizeOptions options, const Sleeper& sleep,
                                         const RetryPolicy& policy) {
    long status = 0;
    std::string retry_after;
    options.on_error_status = [&](long s, const std::string& ra) {
        status = s;
        retry_after = ra;
    };
    for (int attempt = 0;; ++attempt) {
        // Cleared before each request; otherwise a failure that reports no status would be judged
        // by the previous attempt's.
        status = 0;
        retry_after.clear();
        Result<ai::Summary> r = ai::summarize_content(options);
        if (r) {
            if (r->cut_off) return make_error(ANSWER_CUT_OFF);
            if (trim(r->content).empty()) return make_error(ANSWER_EMPTY);
            return r;
        }
        if (!retryable(status) || attempt >= policy.max_retries) return r;
        if (!wait_before_retry(retry_after, attempt, sleep, policy)) return r;  // stopped while waiting
    }
}

// The same retry loop around safe_summarize, which is handed the shared call counter. A success is
// returned as it comes, and a failure is logged once, after the last attempt or a wait that was
// cut short.
Result<ai::Summary> safe_summarize_with_retry(ai::AiPanelSettings settings, ai::AiCallCounter& counter,
                                              const std::string& title, const std::string& prompt,
                                              const Sleeper& sleep, const RetryPolicy& policy) {
    long status = 0;
    std::string retry_after;
    settings.on_error_status = [&](long s, const std::string& ra) {
        status = s;
        retry_after = ra;
    };
    for (int attempt = 0;; ++attempt) {
        status = 0;
        retry_after.clear();
        Result<ai::Summary> r = ai::safe_summarize(settings, counter, title, prompt, false);
        if (r) return r;
        // The order matters: the wait runs only when the status can be retried and attempts are
        // left.
        if (!retryable(status) || attempt >= policy.max_retries ||
            !wait_before_retry(retry_after, attempt, sleep, policy)) {
            STATUS_LOG().error("Summarize failed: " + r.error());
            return r;
        }
    }
}

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// One batch's shared state. Entries are claimed in list order, so the
// results that may still be missing are always those of requests in flight;
// they are told in list order by whichever worker completes the run.
class SummarizeBatch {
public:
    // Keeps references to its arguments, so they must outlive the batch and the entries must not
    // change while it runs. Without a counter from the caller it counts in its own, and the cap
    // then holds for this batch alone.
    SummarizeBatch(const Lorebook& entries, const std::vector<Uid>& uids,
                   const ai::SummarizeOptions& settings, const std::atomic<bool>& stop,
                   const BatchCallbacks& callbacks, const Sleeper& sleep, const RetryPolicy& policy,
                   const BatchLimits& limits)
        : _entries(entries),
          _uids(uids),
          _settings(settings),
          _stop(stop),
          _callbacks(callbacks),
          _sleep(sleep),
          _policy(policy),
          _cap(limits.call_cap),
          _calls(limits.calls ? *limits.calls : _own_calls),
          _slots(uids.size()) {}

    // Takes entries until none is left, Stop or the cap.
    void work() {
        std::optional<SteadyTime> waited;  // the end of the last pause this worker sat through
        while (const auto claimed = _claim()) {
            const std::size_t i = claimed->first;
            Slot done;
            // An exception must not leave the thread, which would end the program, nor skip the
            // bookkeeping below, which would leave the slot pending and the claim counted as in
            // flight.
            try {
                done = _summarize(std::move(claimed->second), waited);
            } catch (const std::exception& e) {
                done.state = Slot::Failed;
                done.error = e.what();
            }
            {
                const std::lock_guard lock(_mutex);
                // Only rewritten entries use up the cap. Counting the call and releasing the claim
                // under one lock keeps another worker from seeing a sum in which this entry is
                // missing or counted twice.
                if (done.state == Slot::Rewritten) _calls.fetch_add(1);
                --_in_flight;
                _slots[i] = std::move(done);
            }
            // Wakes workers waiting in _claim, since a failed request leaves room under the cap.
            _changed.notify_all();
            _tell_ready();
        }
        _tell_ready();
    }

    // To be called after every worker has finished, as it reads the flags without locking. When
    // both flags are set, the stop is reported and the cap is not.
    BatchOutcome outcome() {
        _tell_ready();
        _out.total = _uids.size();
        _out.stopped = _stopped;
        _out.capped = _capped && !_stopped;
        return _out;
    }

private:
    // Pending holds back the telling of all later slots. Skipped means no usable entry, and
    // Untried means stopped before a first answer; both are passed over without a callback and
    // count as neither success nor failure.
    struct Slot {
        enum State { Pending, Skipped, Untried, Rewritten, Failed } state = Pending;
        ai::Summary summary;
        std::string error;
    };

    // The next entry to rewrite, with its options; none when the list is
    // done, Stop was pressed or the cap leaves no call. Waits while the cap
    // is taken by requests in flight, one of which may yet fail.
    std::optional<std::pair<std::size_t, ai::SummarizeOptions>> _claim() {
        std::unique_lock lock(_mutex);
        for (;;) {
            while (_next < _uids.size() && !_usable(_next)) _slots[_next++].state = Slot::Skipped;
            // Checked after unusable entries are skipped and before Stop and the cap, so a list
            // that has run out is never reported as stopped or capped.
            if (_next >= _uids.size()) return std::nullopt;
            if (_stop.load()) {
                _stopped = true;
                return std::nullopt;
            }
            // Requests in flight are counted as if they will succeed. With a cap of 5, 3 calls
            // made and 2 in flight, this worker waits; if one of the two fails, 3 + 1 is below 5
            // and it may claim. A cap of 0 or less means no limit.
            if (_cap > 0 && _calls.load() + static_cast<std::int64_t>(_in_flight) >= _cap) {
                if (_in_flight == 0) {
                    _capped = true;
                    return std::nullopt;
                }
                _changed.wait_for(lock, std::chrono::milliseconds(50));  // Stop is looked at again
                continue;
            }
            ++_in_flight;
            const std::size_t i = _next++;
            const Uid uid = _uids[i];
            // The lookup cannot fail here, because _usable has just found this entry.
            const Entry& e = *_entries.find(uid);
            ai::SummarizeOptions o = _settings;
            // Batch entries do not use a custom prompt that the shared settings may hold.
            o.custom_prompt.reset();
            o.content = entry_content(e);
            // The entry's comment serves as the title; when it is missing or not a text, the title
            // is made from the uid, as in "Entry 12".
            const auto comment = e.is_object() ? e.find("comment") : e.end();
            if (comment != e.end() && comment->is_string()) o.title = comment->get<std::string>();
            else o.title = "Entry " + std::to_string(uid);
            return std::make_pair(i, std::move(o));
        }
    }

    bool _usable(std::size_t i) const {
        const Entry* e = _entries.find(_uids[i]);
        return e && !trim(entry_content(*e)).empty();
    }

    // Pauses every request about to start until `until` (the latest pause wins).
    void _pause_all(SteadyTime until) {
        const std::lock_guard lock(_mutex);
        _paused_until = std::max(_paused_until, until);
    }

    // Waits out the shared pause; `waited` is the end of the last pause this
    // worker already sat through. False when Stop cut the wait short.
    bool _wait_for_pause(std::optional<SteadyTime>& waited) {
        // Looks again after each wait, because another worker may have moved the pause further out
        // in the meantime. The lock is released before sleeping, so others can go on.
        for (;;) {
            SteadyTime until;
            {
                const std::lock_guard lock(_mutex);
                until = _paused_until;
            }
            const auto now = std::chrono::steady_clock::now();
            // Comparing with `waited` ends the loop even if the sleeper returns before the clock
            // reaches `until`; without it, such a sleeper would be called over and over for the
            // same pause.
            if (until <= now || waited == until) return true;
            if (_sleep && !_sleep(std::chrono::ceil<std::chrono::milliseconds>(until - now))) return false;
            waited = until;
        }
    }

    // One entry's request, with the retries of summarize_with_retry.
    Slot _summarize(ai::SummarizeOptions o, std::optional<SteadyTime>& waited) {
        long status = 0;
        std::string retry_after;
        o.on_error_status = [&](long s, const std::string& ra) {
            status = s;
            retry_after = ra;
        };
        std::optional<std::string> last_error;  // the answer before a retry
        Slot out;
        out.state = Slot::Failed;
        for (int attempt = 0;; ++attempt) {
            if (!_wait_for_pause(waited) || _stop.load()) {
                // A stop before the first answer leaves the entry untried. After a failed attempt
                // it counts as failed, with the error of that attempt.
                if (!last_error) out.state = Slot::Untried;
                else out.error = *last_error;
                return out;
            }
            status = 0;
            retry_after.clear();
            Result<ai::Summary> r = ai::summarize_content(o);
            if (r) {
                if (r->cut_off) {
                    out.error = ANSWER_CUT_OFF;
                } else if (trim(r->content).empty()) {
                    out.error = ANSWER_EMPTY;
                } else {
                    out.state = Slot::Rewritten;
                    out.summary = std::move(r.value());
                }
                return out;
            }
            // Statuses from 500 to 599 pass this test as well, but below only this worker waits
            // for them; a 429 holds up the others too.
            if (!retryable(status) || attempt >= _policy.max_retries) {
                out.error = r.error();
                return out;
            }
            last_error = r.error();
            if (status == 429) {
                // The provider's limit holds for every request: all of them wait.
                const double wait_s = retry_wait_s(retry_after, attempt, _policy);
                const auto wait = in_ms(wait_s);
                const SteadyTime until = std::chrono::steady_clock::now() + wait;
                _pause_all(until);
                if (_policy.on_retry)
                    _policy.on_retry(static_cast<int>(std::ceil(wait_s)), attempt + 1, _policy.max_retries);
                if (_sleep && !_sleep(wait)) {
                    out.error = *last_error;
                    return out;
                }
                // Keeps _wait_for_pause from making this worker sit through its own pause twice.
                // If another worker has set a later end meanwhile, the rest is still waited out.
                waited = until;
            } else if (!wait_before_retry(retry_after, attempt, _sleep, _policy)) {
                out.error = *last_error;
                return out;
            }
        }
    }

    // Tells the results that are ready, in list order, one worker at a time.
    void _tell_ready() {
        // Held across the callbacks, so they run one at a time and in list order, though on
        // whichever thread got here. It is taken before _mutex, which is released before a
        // callback runs, so other workers can claim and store results meanwhile.
        const std::lock_guard telling(_tell_mutex);
        for (;;) {
            Slot slot;
            std::size_t i = 0;
            {
                const std::lock_guard lock(_mutex);
                // Stops at the first unfinished slot: if the third entry finishes before the
                // second, its result waits until the second is stored.
                if (_told >= _slots.size() || _slots[_told].state == Slot::Pending) return;
                i = _told++;
                slot = std::move(_slots[i]);
            }
            const Uid uid = _uids[i];
            if (slot.state == Slot::Rewritten) {
                ++_out.successes;
                if (_callbacks.on_success) _callbacks.on_success(uid, slot.summary);
                // Progress is the position in the list, not the number of successes: the fifth of
                // ten entries reports 5 of 10 even if earlier ones failed. Only successes report
                // it.
                if (_callbacks.on_progress) _callbacks.on_progress(i + 1, _uids.size());
            } else if (slot.state == Slot::Failed) {
                ++_out.failures;
                STATUS_LOG().error("Batch summarize error (" + std::to_string(uid) + "): " + slot.error);
                if (_callbacks.on_failure) _callbacks.on_failure(uid, slot.error);
            }
        }
    }

    const Lorebook& _entries;
    const std::vector<Uid>& _uids;
    const ai::SummarizeOptions& _settings;
    const std::atomic<bool>& _stop;
    const BatchCallbacks& _callbacks;
    const Sleeper& _sleep;
    const RetryPolicy& _policy;
    const int _cap;
    ai::AiCallCounter _own_calls{0};
    ai::AiCallCounter& _calls;

    std::mutex _mutex;  // guards what follows, up to _tell_mutex
    std::condition_variable _changed;
    std::vector<Slot> _slots;
    std::size_t _next = 0;       // next entry to claim
    std::size_t _in_flight = 0;  // claimed and not yet done
    std::size_t _told = 0;       // next result to tell
    SteadyTime _paused_until{};
    bool _stopped = false;
    bool _capped = false;

    std::mutex _tell_mutex;  // one teller at a time; guards _out
    BatchOutcome _out;
};

}  // namespace

// Blocks until the whole batch is done. Callbacks may arrive on helper threads, so they must not
// rely on running on the caller's.
BatchOutcome run_summarize_batch(const Lorebook& entries, const std::vector<Uid>& uids,
                                 const ai::SummarizeOptions& settings, const std::atomic<bool>& stop,
                                 const BatchCallbacks& callbacks, const Sleeper& sleep,
                                 const RetryPolicy& policy, const BatchLimits& limits) {
    SummarizeBatch batch(entries, uids, settings, stop, callbacks, sleep, policy, limits);
    const auto parallel =
        static_cast<std::size_t>(std::clamp(limits.parallel, BATCH_PARALLEL_MIN, BATCH_PARALLEL_MAX));
    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread is a worker too, and starts no more workers than
    // entries: 3 entries with a limit of 8 give two helpers.
    for (std::size_t t = 1; t < std::min(parallel, uids.size()); ++t)
        helpers.emplace_back([&batch] { batch.work(); });
    batch.work();
    // All helpers must have ended before the outcome is read and the batch they refer to is
    // destroyed.
    for (auto& t : helpers) t.join();
    BatchOutcome out = batch.outcome();

    // The total is the length of the list, so entries that were skipped or never tried are
    // included in it.
    const std::string count = std::to_string(out.successes) + "/" + std::to_string(out.total);
    // Failures are never reported as success: the check mark is kept for a
    // batch in which every entry was rewritten.
    std::string why;
    if (out.failures > 0) why = std::to_string(out.failures) + " failed: see the status log";
    if (out.capped) {
        why += (why.empty() ? "" : "; ") + std::string("call cap of ") + std::to_string(limits.call_cap) +
               " reached";
        STATUS_LOG().error("Call cap reached (" + std::to_string(limits.call_cap) +
                           "). Reset in settings or increase cap.");
    }
    if (!why.empty()) why = " (" + why + ")";
    // A stop takes precedence over the other texts and leaves out the reason built above; failures
    // remain in the outcome's own count.
    if (out.stopped) out.status = "⏹ Batch stopped: " + count + " entries summarized";
    else if (why.empty()) out.status = "✅ Batch summarized " + count + " entries";
    else if (out.successes == 0) out.status = "❌ Batch summarized " + count + " entries" + why;
    else out.status = "⚠ Batch summarized " + count + " entries" + why;
    return out;
}

std::string batch_progress_status(std::size_t n, std::size_t total) {
    return "⏳ Summarizing " + std::to_string(n) + "/" + std::to_string(total) + "...";
}

}  // namespace tw
