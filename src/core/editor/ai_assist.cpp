#include "core/editor/ai_assist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "core/ai/providers.h"
#include "core/editor/editor_rows.h"
#include "core/editor/entry_ops.h"
#include "core/helpers/logs.h"
#include "core/helpers/tokens.h"
#include "core/util/clock.h"
#include "core/util/utf8.h"

namespace tw {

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

constexpr std::size_t ASK_CONTENT_LIMIT = 4000;
constexpr double DEFAULT_INPUT_PRICE = 3.0;
constexpr double DEFAULT_OUTPUT_PRICE = 15.0;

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

std::vector<std::string> merged(std::vector<std::string> keys, const std::vector<std::string>& add) {
    keys.insert(keys.end(), add.begin(), add.end());
    std::vector<std::string> out;
    for (auto& k : keys)
        if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(std::move(k));
    return out;
}

json& provenance_of(Entry& entry) {
    json& p = entry["_provenance"];
    if (!p.is_object()) p = json::object();
    return p;
}

bool retryable(long status) { return status == 429 || (status >= 500 && status <= 599); }

// Waits before retry number `attempt` + 1: the server's Retry-After (at most
// max_wait_s) or the backoff. False when the wait was cut short.
bool wait_before_retry(const std::string& retry_after, int attempt, const Sleeper& sleep,
                       const RetryPolicy& policy) {
    double wait_s = 0;
    if (auto ra = parse_retry_after(retry_after)) {
        wait_s = std::min<double>(*ra, policy.max_wait_s);
    } else if (!policy.backoff_s.empty()) {
        const auto i = std::min<std::size_t>(static_cast<std::size_t>(attempt), policy.backoff_s.size() - 1);
        wait_s = policy.backoff_s[i];
    }
    const auto wait = std::chrono::milliseconds(static_cast<long long>(std::llround(wait_s * 1000)));
    if (policy.on_retry)
        policy.on_retry(static_cast<int>(std::ceil(wait_s)), attempt + 1, policy.max_retries);
    return !sleep || sleep(wait);
}

}  // namespace

std::string retry_status(int seconds, int retry, int of) {
    return "⏳ Retrying in " + std::to_string(seconds) + " s (" + std::to_string(retry) + " of " +
           std::to_string(of) + ")…";
}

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

std::optional<std::string> addable_answer(const std::string& response_box) {
    std::string text = trim(response_box);
    if (text.empty() || starts_with(text, "Ask a question") || starts_with(text, "Error:") ||
        text == "Thinking...")
        return std::nullopt;
    return text;
}

Result<std::string> usable_answer(const Result<ai::AiAnswer>& answer) {
    if (!answer) return make_error(answer.error());
    if (answer->cut_off) return make_error(ANSWER_CUT_OFF);
    if (trim(answer->text).empty()) return make_error(ANSWER_EMPTY);
    return answer->text;
}

std::string append_answer(const std::string& content_box, const std::string& answer) {
    const std::string current = trim(content_box);
    return current.empty() ? answer : current + "\n\n" + answer;
}

std::string merge_keys_field(const std::string& keys_field, const std::vector<std::string>& new_keys) {
    const std::vector<std::string> keys = merged(split_trimmed(keys_field), new_keys);
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ", ";
        out += keys[i];
    }
    return out;
}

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

void mark_summarized(Entry& entry, const std::string& model, const std::string& provider,
                     int original_tokens) {
    if (!entry.is_object()) return;
    json& p = provenance_of(entry);
    p["ai_model"] = model;
    p["ai_provider"] = provider;
    p["is_ai_generated"] = true;
    p["original_tokens"] = original_tokens;
}

bool save_ai_rewrite(LorebookState& state, Uid uid, const std::string& content,
                     const std::vector<std::string>& new_keys, const std::optional<AiMark>& mark,
                     const std::string& saved_at) {
    const Entry* stored = state.entries.find(uid);
    if (!stored || !stored->is_object()) return false;
    const json* key = stored->contains("key") ? &stored->at("key") : nullptr;
    // The stored keys as they are (the editor's field would lower-case them),
    // with the AI's new ones added.
    std::optional<std::vector<std::string>> keys;
    if (!new_keys.empty() || (key && key->is_array()))
        keys = merge_key_list(key ? *key : json::array(), new_keys);
    EntryFields fields = entry_fields(*stored);
    const bool changed = trim(content) != fields.content;
    fields.content = content;
    if (!save_entry_fields(state, uid, fields, saved_at).saved) return false;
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

int refine_detail_level(int detail_level) { return std::max(1, detail_level - 1); }

std::string failure_status(const std::string& error, std::size_t chars) {
    return "❌ " + utf8_prefix(error, chars);
}

std::vector<Uid> summarize_all_targets(const Lorebook& entries, const std::vector<Uid>& selected) {
    if (!selected.empty()) return selected;
    std::vector<Uid> out;
    entries.for_each([&](Uid uid, const Entry& e) {
        if (!entry_ai_generated(e)) out.push_back(uid);
    });
    return out;
}

long long targets_tokens(const Lorebook& entries, const std::vector<Uid>& targets) {
    long long t = 0;
    for (const Uid uid : targets)
        if (const Entry* e = entries.find(uid)) t += estimate_tokens(entry_content(*e));
    return t;
}

double summarize_all_cost(const std::string& provider, long long tokens) {
    const ai::ProviderInfo& p = ai::find_provider(provider);
    const double in = p.input_cost_per_m.value_or(DEFAULT_INPUT_PRICE);
    const double out = p.output_cost_per_m.value_or(DEFAULT_OUTPUT_PRICE);
    const auto t = static_cast<double>(tokens);
    return t * in / 1000000.0 + t * 0.3 * out / 1000000.0;
}

SummarizeScope summarize_all_scope(const Lorebook& entries, const std::vector<Uid>& selected_rows) {
    SummarizeScope scope;
    if (selected_rows.size() >= 2) scope.selected = selected_rows;
    scope.not_rewritten = summarize_all_targets(entries, {});
    return scope;
}

std::string summarize_scope_words(std::size_t count, bool selected) {
    return selected ? "the " + std::to_string(count) + " selected"
                    : "all " + std::to_string(count) + " not yet rewritten";
}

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

Sleeper stoppable_sleeper(const std::atomic<bool>* stop) {
    return [stop](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            if (stop && stop->load()) return false;
            const auto left = until - std::chrono::steady_clock::now();
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)));
        }
        return !(stop && stop->load());
    };
}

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
    if (std::sscanf(v.c_str(), "%*3s, %d %3s %d %d:%d:%d %3s", &tm.tm_mday, month, &tm.tm_year, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, zone) != 7)
        return std::nullopt;
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm.tm_mon = -1;
    for (int i = 0; i < 12; ++i)
        if (std::string(month) == MONTHS[i]) tm.tm_mon = i;
    if (tm.tm_mon < 0) return std::nullopt;
    tm.tm_year -= 1900;
    const std::time_t at = timegm(&tm);
    const std::time_t now = std::chrono::system_clock::to_time_t(Clock::now());
    return std::max(0.0, std::difftime(at, now));
}

Result<ai::Summary> summarize_with_retry(ai::SummarizeOptions options, const Sleeper& sleep,
                                         const RetryPolicy& policy) {
    long status = 0;
    std::string retry_after;
    options.on_error_status = [&](long s, const std::string& ra) {
        status = s;
        retry_after = ra;
    };
    for (int attempt = 0;; ++attempt) {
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
        if (!retryable(status) || attempt >= policy.max_retries ||
            !wait_before_retry(retry_after, attempt, sleep, policy)) {
            STATUS_LOG().error("Summarize failed: " + r.error());
            return r;
        }
    }
}

BatchOutcome run_summarize_batch(const Lorebook& entries, const std::vector<Uid>& uids,
                                 const ai::SummarizeOptions& settings, const std::atomic<bool>& stop,
                                 const BatchCallbacks& callbacks, const Sleeper& sleep,
                                 const RetryPolicy& policy) {
    BatchOutcome out;
    out.total = uids.size();
    for (std::size_t i = 0; i < uids.size(); ++i) {
        if (stop.load()) {
            out.stopped = true;
            break;
        }
        const Uid uid = uids[i];
        const Entry* e = entries.find(uid);
        if (!e) continue;
        const std::string content = entry_content(*e);
        if (trim(content).empty()) continue;

        ai::SummarizeOptions o = settings;
        o.custom_prompt.reset();
        o.content = content;
        const auto comment = e->is_object() ? e->find("comment") : e->end();
        if (comment != e->end() && comment->is_string()) o.title = comment->get<std::string>();
        else o.title = "Entry " + std::to_string(uid);

        Result<ai::Summary> r = summarize_with_retry(std::move(o), sleep, policy);
        if (r) {
            ++out.successes;
            if (callbacks.on_success) callbacks.on_success(uid, *r);
            if (callbacks.on_progress) callbacks.on_progress(i + 1, out.total);
        } else {
            ++out.failures;
            STATUS_LOG().error("Batch summarize error (" + std::to_string(uid) + "): " + r.error());
            if (callbacks.on_failure) callbacks.on_failure(uid, r.error());
        }
    }
    const std::string count = std::to_string(out.successes) + "/" + std::to_string(out.total);
    // Failures are never reported as success: the check mark is kept for a
    // batch in which every entry was rewritten.
    const std::size_t failed = out.failures;
    const std::string why = " (" + std::to_string(failed) + " failed: see the status log)";
    if (out.stopped) out.status = "⏹ Batch stopped: " + count + " entries summarized";
    else if (failed == 0) out.status = "✅ Batch summarized " + count + " entries";
    else if (out.successes == 0) out.status = "❌ Batch summarized " + count + " entries" + why;
    else out.status = "⚠ Batch summarized " + count + " entries" + why;
    return out;
}

std::string batch_progress_status(std::size_t n, std::size_t total) {
    return "⏳ Summarizing " + std::to_string(n) + "/" + std::to_string(total) + "...";
}

}  // namespace tw
