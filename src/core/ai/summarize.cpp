/*
 * Turns lorebook text into a model request and the model's answer into entry text plus trigger
 * keys. There are two ways in: one builds the prompt from a template and cuts the source first,
 * the other takes a finished prompt and adds a minimum length, a call cap and a fallback model.
 * Both validate their input before anything is sent, fill an AiRequest and hand it to the same
 * helper, which calls the adapter for the format and parses the reply. Failures travel back as the
 * Result's error. The only state kept between calls is the counter that the guarded caller passes
 * in.
 */
#include "core/ai/summarize.h"

#include <algorithm>

#include "core/ai/providers.h"
#include "core/helpers/logs.h"
#include "core/util/utf8.h"

namespace tw::ai {

namespace {

// Counted in code points after trimming, and only for the guarded call; a prompt of exactly 50
// passes.
constexpr std::size_t SAFE_MINIMUM_CHARS = 50;

// Fallback for templates with placeholders of the user's own. Only the two exact markers are
// replaced, so "{mood}" and doubled braces stay as typed: "{{a}} {mood} {title}" with the title
// "Elf" gives "{{a}} {mood} Elf".
std::string plain_fill(std::string tmpl, const std::string& content, const std::string& title) {
    // One pass over the template, so a title holding "{content}" is not expanded.
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t c = tmpl.find("{content}", pos);
        const std::size_t t = tmpl.find("{title}", pos);
        // npos is the largest size_t, so the minimum is the nearer marker, and it equals npos only
        // when neither is left.
        const std::size_t hit = std::min(c, t);
        if (hit == std::string::npos) break;
        out.append(tmpl, pos, hit - pos);
        if (hit == c) {
            out += content;
            // 9 is the length of "{content}", and 7 below that of "{title}"; both must change with
            // the markers.
            pos = hit + 9;
        } else {
            out += title;
            pos = hit + 7;
        }
    }
    out.append(tmpl, pos, std::string::npos);
    return out;
}

Result<Summary> request_summary(const AiRequest& request, const std::string& format) {
    auto answer = call_with_format(format, request);
    if (!answer) return make_error(answer.error());
    ParsedAnswer parsed = parse_summary_answer(answer->text);
    Summary s;
    s.content = std::move(parsed.content);
    s.keys = std::move(parsed.keys);
    s.usage = answer->usage;
    s.cut_off = answer->cut_off;
    return s;
}

}  // namespace

ParsedAnswer parse_summary_answer(const std::string& answer) {
    ParsedAnswer out;
    const std::string text = trim(answer);
    std::vector<std::string> kept;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // The test runs on a trimmed, upper-cased copy, while the line itself is kept unchanged
        // for the entry text.
        if (starts_with(utf8_upper(trim(line)), "KEYS:")) {
            std::vector<std::string> keys;
            // The test above guarantees a colon. A line "Keys: Elf, , Moon" yields "elf" and
            // "moon": the empty piece is dropped, but repeated keys are kept.
            const std::string list = line.substr(line.find(':') + 1);
            std::size_t p = 0;
            for (;;) {
                const std::size_t comma = list.find(',', p);
                const std::string piece =
                    trim(list.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
                if (!piece.empty()) keys.push_back(utf8_lower(piece));
                if (comma == std::string::npos) break;
                p = comma + 1;
            }
            // Assigning rather than appending makes the last line win, so a later "KEYS:" line
            // with nothing after it clears the keys found earlier.
            out.keys = std::move(keys);
        } else {
            kept.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) joined += '\n';
        joined += kept[i];
    }
    // Trimming again removes blank lines left at either end once a "KEYS:" line is gone.
    out.content = trim(joined);
    return out;
}

std::string build_summarize_prompt(const std::string& title, const std::string& content,
                                   const std::string& tone, int detail_level,
                                   const std::string& perspective) {
    const std::string tmpl = SUMMARIZE_PROMPT;
    // Each placeholder is replaced once, scanning left to right, so braces in
    // the inserted values are never interpreted.
    std::string out;
    std::size_t pos = 0;
    while (pos < tmpl.size()) {
        const std::size_t open = tmpl.find('{', pos);
        if (open == std::string::npos) break;
        const std::size_t close = tmpl.find('}', open);
        out.append(tmpl, pos, open - pos);
        // The name without its braces. One that matches no case below is copied back with its
        // braces, so it stays visible in the prompt.
        const std::string name = tmpl.substr(open + 1, close - open - 1);
        if (name == "tone") out += tone_description(tone);
        else if (name == "detail_level") out += std::to_string(detail_level);
        else if (name == "perspective") out += perspective;
        else if (name == "perspective_note") out += perspective_note(perspective);
        else if (name == "content") out += content;
        else if (name == "title") out += title;
        else out.append(tmpl, open, close - open + 1);
        pos = close + 1;
    }
    // The loop leaves the text after the last placeholder uncopied; nothing remains when the
    // template ends with one.
    if (pos < tmpl.size()) out.append(tmpl, pos, std::string::npos);
    return out;
}

Result<std::string> fill_custom_prompt(const std::string& tmpl, const std::string& content,
                                       const std::string& title) {
    std::string out;
    std::size_t i = 0;
    while (i < tmpl.size()) {
        const char c = tmpl[i];
        if (c == '{') {
            // Escapes are tested before looking for a closing brace, otherwise "{{" would be read
            // as the start of a placeholder.
            if (i + 1 < tmpl.size() && tmpl[i + 1] == '{') {
                out += '{';
                i += 2;
                continue;
            }
            const std::size_t close = tmpl.find('}', i + 1);
            if (close == std::string::npos) {
                return make_error("Invalid custom prompt: single '{' without a closing '}'");
            }
            const std::string field = tmpl.substr(i + 1, close - i - 1);
            if (field.find('{') != std::string::npos) {
                return make_error("Invalid custom prompt: unexpected '{' in a placeholder");
            }
            // The name ends at the first conversion, format or member mark: "{title!r}" has the
            // name "title", and "{user.name}" has "user".
            const std::string name = field.substr(0, field.find_first_of("!:.["));
            if (name.empty()) {
                return make_error("Invalid custom prompt: empty placeholder {" + field + "}");
            }
            if (name.find_first_not_of("0123456789") == std::string::npos) {
                return make_error("Invalid custom prompt: numbered placeholder {" + field + "}");
            }
            // Starts over from the whole template and drops what was built so far, so "{{" seen
            // earlier is not reduced to "{". Braces after this placeholder are no longer checked.
            if (name != "content" && name != "title") {
                // A placeholder of the user's own: fill by plain replacement.
                return plain_fill(tmpl, content, title);
            }
            // A known name with anything attached, such as "{title!r}", is refused rather than
            // filled without its suffix.
            if (field != name) {
                return make_error("Invalid custom prompt: unsupported placeholder {" + field + "}");
            }
            out += name == "content" ? content : title;
            i = close + 1;
        } else if (c == '}') {
            if (i + 1 < tmpl.size() && tmpl[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            return make_error("Invalid custom prompt: single '}' without an opening '{'");
        } else {
            // Copies the run up to the next brace in one step. The current character is not a
            // brace, so the index moves forward every time.
            const std::size_t next = tmpl.find_first_of("{}", i);
            const std::size_t end = next == std::string::npos ? tmpl.size() : next;
            out.append(tmpl, i, end - i);
            i = end;
        }
    }
    return out;
}

Result<Summary> summarize_content(const SummarizeOptions& o) {
    if (o.api_key.empty()) return make_error("API key is required");
    if (o.model.empty()) return make_error("Model is required");
    if (o.content.empty()) return make_error("Content is required");

    // The text is made valid UTF-8 before it is cut, so the limit counts whole characters. Cutting
    // here, before the prompt is built, keeps the template's own text and the title intact.
    const std::string content = utf8_prefix(make_valid_utf8(o.content), SUMMARIZE_CONTENT_LIMIT);
    std::string prompt;
    if (o.custom_prompt && !o.custom_prompt->empty()) {
        auto filled = fill_custom_prompt(*o.custom_prompt, content, o.title);
        // A malformed template ends the call before any request, so none of the callbacks run.
        if (!filled) return make_error(filled.error());
        prompt = std::move(filled.value());
    } else {
        prompt = build_summarize_prompt(o.title, content, o.tone, o.detail_level, o.perspective);
    }

    AiRequest req;
    req.api_key = o.api_key;
    req.model = o.model;
    req.prompt = std::move(prompt);
    req.base_url = o.base_url;
    req.input_cost_per_m = o.input_cost_per_m;
    req.output_cost_per_m = o.output_cost_per_m;
    req.timeout = o.timeout;
    req.max_tokens = o.max_tokens;
    req.temperature = o.temperature;
    req.on_success = o.on_success;
    req.on_failure = o.on_failure;
    req.on_error_status = o.on_error_status;
    return request_summary(req, o.api_format);
}

Result<Summary> safe_summarize(const AiPanelSettings& s, AiCallCounter& counter, const std::string& title,
                               const std::string& prompt, bool show_errors) {
    (void)title;  // names the request for the caller; the prompt is complete
    // The repaired copy serves only for measuring; the prompt is sent as it was given.
    if (codepoint_count(trim(make_valid_utf8(prompt))) < SAFE_MINIMUM_CHARS) {
        return make_error("Content too short to summarize");
    }
    if (s.api_key.empty()) return make_error("No API key configured");
    if (s.model.empty()) return make_error("No model configured");
    if (s.base_url.empty()) return make_error("No base URL configured");
    // With a cap of 3, calls pass while the counter is 0, 1 or 2 and are refused at 3. Zero or a
    // negative cap turns the check off.
    if (s.call_cap > 0 && counter.load() >= s.call_cap) {
        return make_error("Call cap reached (" + std::to_string(s.call_cap) +
                          "). Reset in settings or increase cap.");
    }

    // An unknown name gives an empty record, which means zero prices and, further down, the
    // OpenAI-compatible format.
    const ProviderInfo& provider = find_provider(s.provider);
    AiRequest req;
    req.api_key = s.api_key;
    req.model = s.model;
    req.prompt = prompt;
    req.base_url = s.base_url;
    req.input_cost_per_m = provider.input_price();
    req.output_cost_per_m = provider.output_price();
    req.timeout = s.timeout;
    req.max_tokens = s.advanced ? s.max_tokens : 2048;
    if (s.advanced) req.temperature = s.temperature;
    req.on_success = s.on_success;
    req.on_failure = s.on_failure;
    req.on_error_status = s.on_error_status;
    const std::string format = provider.format.empty() ? "openai" : provider.format;

    Result<Summary> result = request_summary(req, format);
    // A fallback equal to the primary model would only repeat the same request, so it is skipped.
    // The second attempt keeps the key, address, prices and callbacks and changes just the model.
    if (!result && !s.fallback_model.empty() && s.fallback_model != s.model) {
        STATUS_LOG().info("Primary model failed, trying fallback: " + s.fallback_model);
        req.model = s.fallback_model;
        // The first error is overwritten here; if both attempts fail, the caller receives the
        // fallback's error.
        result = request_summary(req, format);
        if (result) result->usage.used_fallback = true;
    }
    if (!result) {
        if (show_errors) STATUS_LOG().error("Summarize failed: " + result.error());
        return result;
    }
    // Counts one per successful call, whichever model answered, so failed attempts do not use up
    // the cap.
    counter.fetch_add(1);
    return result;
}

}  // namespace tw::ai
