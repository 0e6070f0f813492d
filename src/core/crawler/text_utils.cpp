/*
 * Works on crawled text without any network access: it finds glossary terms and sections, derives
 * trigger keys, shortens descriptions and estimates what a crawl will cost. Text is first repaired
 * to valid UTF-8, since the patterns and the code point counting depend on it. Patterns match by
 * byte offset while limits and reported positions count code points, so offsets are converted
 * before they leave. Key generation builds on the glossary search, run over the beginning of the
 * page only.
 */
#include "core/crawler/text_utils.h"

#include <cmath>
#include <set>

#include "core/crawler/crawler_regex.h"
#include "core/helpers/logs.h"
#include "core/util/utf8.h"

namespace tw::crawler {

namespace {

// Keeps one compiled pattern per thread, so no lock is needed. The lookup compares the pointer and
// not the text, so callers must pass a constant string, and `flags` count only on the first call
// for it. A returned reference holds until a later call adds a pattern, because the vector may
// then move its elements.
const Regex& cached(const char* pattern, unsigned flags) {
    // Patterns below are constants; a compile failure is a programming error.
    thread_local std::vector<std::pair<const char*, Regex>> cache;
    for (const auto& [p, r] : cache)
        if (p == pattern) return r;
    cache.emplace_back(pattern, *Regex::compile(pattern, flags));
    return cache.back().second;
}

// "Mira is a healer from the north." gives the term "Mira" and the definition "healer from the
// north". The closing period is left unconsumed, so the next sentence can start its own match
// there.
constexpr const char* PROSE_DEFINITION =
    R"((?:^|\.\s+)([A-Z][a-zA-Z]+(?:\s+[A-Z][a-z]+)*)\s+(?:is|are|was|were)\s+(?:a|an|the)\s+([^.]+))";
// Takes a capitalised name, a dash or colon, and the rest up to a period or line end: "Ember Keep:
// a ruined fort" gives "Ember Keep" and "a ruined fort".
constexpr const char* GLOSSARY_LINE =
    "^([A-Z][a-zA-Z]+(?:\\s+[A-Z][a-z]+)*)\\s*(?:-|\xE2\x80\x93|\xE2\x80\x94|:)\\s*([^.\\n]+)";

// `byte_offset` must lie on a character boundary. The count starts from the beginning of the text
// on each call.
std::size_t cp_offset_of(std::string_view text, std::size_t byte_offset) {
    return codepoint_count(text.substr(0, byte_offset));
}

}  // namespace

std::vector<GlossaryTerm> extract_glossary_terms(std::string_view raw) {
    std::vector<GlossaryTerm> terms;
    if (raw.empty()) return terms;
    const std::string text = make_valid_utf8(raw);
    std::set<std::string> found;
    auto consider = [&](std::string_view term_text, std::string_view def_text, bool dedupe) {
        std::string term = trim(term_text);
        std::string def = trim(def_text);
        // A term needs at least 3 code points and a definition at least 11, which drops fragments.
        if (codepoint_count(term) <= 2 || codepoint_count(def) <= 10) return;
        // Only the line matches are checked for duplicates. They run second, so a term already
        // found in prose keeps its prose definition.
        if (dedupe && found.count(term)) return;
        // The set takes its copy before the term is moved into the list; the other way round it
        // would store a moved-from string.
        found.insert(term);
        terms.push_back({std::move(term), utf8_prefix(def, 200)});
    };
    for (const auto& m : cached(PROSE_DEFINITION, Regex::NONE).find_all(text))
        consider(m.group(text, 1), m.group(text, 2), false);
    for (const auto& m : cached(GLOSSARY_LINE, Regex::MULTILINE).find_all(text))
        consider(m.group(text, 1), m.group(text, 2), true);
    // Prose terms were added first, so line terms are the first to be cut.
    if (terms.size() > 50) terms.resize(50);
    return terms;
}

// Reports at most one position per section type, in the order of the keyword table and not of the
// text.
std::vector<std::pair<std::string, std::size_t>> detect_article_structure(std::string_view raw) {
    struct SectionType {
        const char* type;
        std::vector<Regex> headings;  // one per keyword, in order
    };
    // Compiled once: matching a compiled pattern is safe from any thread.
    static const std::vector<SectionType> types = [] {
        const std::pair<const char*, std::vector<const char*>> keywords[] = {
            {"biography", {"biography", "history", "background", "early life", "life", "origin"}},
            {"appearance", {"appearance", "physical description", "looks", "design"}},
            {"personality", {"personality", "character", "traits", "behavior"}},
            {"abilities", {"abilities", "powers", "skills", "magic", "equipment", "weapons"}},
            {"relationships", {"relationships", "family", "friends", "allies", "enemies"}},
            {"trivia", {"trivia", "notes", "facts", "behind the scenes", "gallery"}},
        };
        std::vector<SectionType> out;
        for (const auto& [type, words] : keywords) {
            SectionType t{type, {}};
            // A keyword counts only when it stands alone on its line, after optional "#" signs and
            // blanks, so the word inside a sentence doesn't match.
            for (const char* word : words)
                t.headings.push_back(
                    *Regex::compile("(?:^|\\n)#*\\h*" + Regex::escape(word) + "\\h*(?:\\n|$)"));
            out.push_back(std::move(t));
        }
        return out;
    }();
    std::vector<std::pair<std::string, std::size_t>> out;
    // The keywords are lower-case and compiled without a case flag, so the text has to be lowered
    // first.
    const std::string text = utf8_lower(make_valid_utf8(raw));
    for (const auto& [type, headings] : types) {
        // Keyword order beats text order: if "history" comes early and "biography" late, the
        // position of "biography" is reported.
        for (const Regex& heading : headings) {
            if (const auto m = heading.search(text)) {
                // The match includes the line break before the heading, so "Intro\nHistory\n"
                // reports biography at 5, not 6.
                out.emplace_back(type, cp_offset_of(text, m->groups[0].first));
                break;
            }
        }
    }
    return out;
}

std::string extract_section(std::string_view raw, std::string_view section_name,
                            std::optional<std::size_t> end_position) {
    if (raw.empty()) return {};
    const std::string text = make_valid_utf8(raw);
    // Escaping makes a name such as "Powers (former)" match literally instead of forming a group.
    const std::string name = Regex::escape(make_valid_utf8(section_name));
    // The first form is a heading on its own line, the second a bold label: "**History**: Founded
    // long ago." gives "Founded long ago.".
    const std::string forms[] = {
        "(?:^|\\n)#*\\h*" + name + "\\h*\\n(.*?)(?=\\n#*\\h*[a-zA-Z]|$)",
        "(?:^|\\n)\\*\\*" + name + "\\*\\*:*\\s*(.*?)(?=\\n\\*\\*|$)",
    };
    for (const std::string& form : forms) {
        const auto re = Regex::compile(form, Regex::CASELESS | Regex::DOT_ALL);
        if (!re) continue;
        const auto m = re->search(text);
        if (!m) continue;
        std::string section = trim(m->group(text, 1));
        // The end is a code point position in the whole text, and 0 means no limit, just like
        // none. A match starting at 100 with an end of 120 leaves at most 20 code points. The
        // comparison with `start` also keeps the unsigned subtraction from wrapping.
        if (end_position && *end_position != 0) {
            const std::size_t start = cp_offset_of(text, m->groups[0].first);
            section = *end_position > start ? utf8_prefix(section, *end_position - start) : std::string{};
        }
        return utf8_prefix(section, 2000);
    }
    return {};
}

// Keys are added from the most to the least specific source, because `max_keys` cuts from the end.
// "Mira Vale (Healer)" gives "mira vale (healer)", "mira vale" and "mira" before any quoted part
// or glossary term.
std::vector<std::string> smart_key_generation(std::string_view raw_title, std::string_view text,
                                              std::size_t max_keys) {
    std::vector<std::string> keys;
    auto add = [&](std::string key) {
        if (key.empty()) return;
        for (const auto& k : keys)
            if (k == key) return;
        keys.push_back(std::move(key));
    };
    const std::string title = make_valid_utf8(raw_title);
    if (!title.empty()) {
        add(utf8_lower(title));
        // Parenthesised parts with the white space around them become one
        // space, so words on either side stay apart.
        std::string cleaned;
        const auto& paren = cached(R"(\s*\([^)]*\)\s*)", Regex::NONE);
        std::size_t pos = 0;
        for (const auto& m : paren.find_all(title)) {
            cleaned.append(title, pos, m.groups[0].first - pos);
            cleaned += ' ';
            pos = m.groups[0].second;
        }
        cleaned.append(title, pos, std::string::npos);
        cleaned = trim(cleaned);
        if (utf8_lower(cleaned) != utf8_lower(title)) add(utf8_lower(cleaned));
        const auto& words = cached(R"(\S+)", Regex::NONE);
        const auto word_matches = words.find_all(cleaned);
        if (word_matches.size() >= 2) {
            std::size_t p = 0;
            const char32_t first = decode_utf8(cleaned, p);
            std::string first_char;
            append_utf8(first_char, first);
            // The first word becomes a key only if lower-casing changes the title's first
            // character, so "the old ring" doesn't add "the".
            if (utf8_lower(first_char) != first_char) add(utf8_lower(word_matches[0].group(cleaned, 0)));
        }
        if (const auto m = cached(R"delim("([^"]+)")delim", Regex::NONE).search(title))
            add(utf8_lower(m->group(title, 1)));
    }
    // 3000 code points take at most 12000 bytes (an invalid byte becomes one
    // U+FFFD), so the rest of a long text is never read.
    constexpr std::size_t GLOSSARY_CHARS = 3000;
    const auto terms = extract_glossary_terms(
        utf8_prefix(make_valid_utf8(text.substr(0, 4 * GLOSSARY_CHARS)), GLOSSARY_CHARS));
    for (std::size_t i = 0; i < terms.size() && i < 5; ++i) add(utf8_lower(terms[i].term));
    if (keys.size() > max_keys) keys.resize(max_keys);
    return keys;
}

std::string summarize_description_safe(std::string_view raw, std::size_t max_length) {
    if (raw.empty()) return {};
    try {
        const std::string text = make_valid_utf8(raw);
        std::string collapsed;
        bool in_space = false;
        collapsed.reserve(text.size());
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t start = pos;
            if (is_unicode_space(decode_utf8(text, pos))) {
                in_space = true;
                continue;
            }
            // A space is written only once another character follows, so runs shrink to one space
            // and those at either end vanish.
            if (in_space && !collapsed.empty()) collapsed += ' ';
            in_space = false;
            collapsed.append(text, start, pos - start);
        }
        if (codepoint_count(collapsed) <= max_length) return collapsed;
        const std::string cut = utf8_prefix(collapsed, max_length);
        const std::size_t dot = cut.rfind('.');
        // Ending at the last period is accepted only when more than half the limit remains. "Mira
        // heals the sick. She travels." with a limit of 24 has its period after 19 code points,
        // above 12, and gives "Mira heals the sick."
        if (dot != std::string::npos &&
            codepoint_count(std::string_view(cut).substr(0, dot)) > max_length / 2)
            return cut.substr(0, dot + 1);
        // The dots come on top of the limit, so the result can be `max_length` + 3 code points
        // long.
        return cut + "...";
    } catch (...) {
        log_caught_exception("Summarizing a description failed");
        return utf8_prefix(make_valid_utf8(raw), max_length);
    }
}

json CrawlCostEstimate::to_json() const {
    json j = json::object();
    j["pages"] = pages;
    j["input_tokens"] = input_tokens;
    j["output_tokens"] = output_tokens;
    j["estimated_cost"] = estimated_cost;
    j["model"] = model;
    return j;
}

CrawlCostEstimate estimate_crawl_cost(long long page_count, long long avg_tokens_per_page,
                                      const std::string& model) {
    struct Price {
        const char* model;
        double input;
        double output;
    };
    static const Price prices[] = {
        {"gpt-4.1-mini", 0.4, 1.6},
        {"gpt-4o-mini", 0.15, 0.6},
        {"gpt-4o", 2.5, 10.0},
        {"claude-sonnet-4-20250514", 3.0, 15.0},
        {"claude-3-5-sonnet", 3.0, 15.0},
        {"claude-3-haiku", 0.25, 1.25},
        {"gemini-2.0-flash", 0.1, 0.4},
        {"deepseek-chat", 0.14, 0.28},
    };
    // These rates apply when no table name equals `model` exactly. As the division below shows,
    // rates are per million tokens.
    double in_price = 1.0;
    double out_price = 4.0;
    for (const Price& p : prices) {
        if (model == p.model) {
            in_price = p.input;
            out_price = p.output;
        }
    }
    CrawlCostEstimate e;
    e.pages = page_count;
    e.model = model;
    // Each page is charged a fixed 2000 input tokens besides its own text, and 500 output tokens.
    // Ten pages of 1000 tokens on gpt-4o make 30000 in and 5000 out: 0.075 + 0.05 = 0.125.
    e.input_tokens = page_count * (2000 + avg_tokens_per_page);
    e.output_tokens = page_count * 500;
    const double cost = static_cast<double>(e.input_tokens) / 1e6 * in_price +
                        static_cast<double>(e.output_tokens) / 1e6 * out_price;
    e.estimated_cost = std::round(cost * 10000.0) / 10000.0;
    return e;
}

}  // namespace tw::crawler
