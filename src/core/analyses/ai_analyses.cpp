/*
 * Builds the prompts for four AI analyses of a lorebook (tone, proofreading, glossary and gaps)
 * and handles what comes back. Each builder returns either a title with a complete prompt or a
 * refusal text, and sends nothing itself. Once an answer exists, answer_lines splits it and the
 * line-tone functions pick a colour by looking for the words and symbols the prompts ask for, so
 * prompt wording and colour tests must change together. A glossary answer can also be turned into
 * a lorebook entry. No state is kept between calls.
 */
#include "core/analyses/ai_analyses.h"

#include <algorithm>
#include <cctype>

#include "core/analyses/analysis_entries.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

// The tone and proofreading entry limits count positions looked at, including entries skipped as
// empty. The glossary and gaps limits count lines or samples actually written.
constexpr std::size_t TONE_ENTRIES = 25;
constexpr std::size_t TONE_CHARS = 300;
constexpr std::size_t PROOF_ENTRIES = 20;
constexpr std::size_t PROOF_CHARS = 500;
constexpr std::size_t GLOSSARY_LINES = 50;
constexpr std::size_t GLOSSARY_CHARS = 200;
constexpr std::size_t GAP_NAME_LINES = 60;
constexpr std::size_t GAP_SAMPLES = 15;
constexpr std::size_t GAP_CHARS = 300;

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string ascii_upper(std::string s) {
    // The cast matters because toupper is undefined for negative values, which bytes of multi-byte
    // characters can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool has(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// The entries of the scope in lorebook order, or the refusal.
std::vector<AnalysisEntry> scoped(const Lorebook& book, const AnalysisScope& scope, const char* no_entries,
                                  std::string& refusal) {
    // An entry that is no longer in the book is refused just like no selection. The optional is
    // tested before it is dereferenced.
    if (scope.current_only) {
        if (!scope.current || !book.contains(*scope.current)) {
            refusal = "⚠ Select an entry first (Editor tab)";
            return {};
        }
        // A book holding just this entry lets the single case go through analysis_entries too, so
        // both scopes yield records made the same way.
        Lorebook one;
        one.set(*scope.current, book.at(*scope.current));
        return analysis_entries(one);
    }
    // Written only on refusal, so the caller must pass in an empty string and test it before using
    // the returned entries.
    if (book.empty()) refusal = no_entries;
    return analysis_entries(book);
}

}  // namespace

AiAnalysisRequest build_tone_request(const Lorebook& book, const AnalysisScope& scope,
                                     const std::string& current_tone) {
    AiAnalysisRequest r;
    const auto entries = scoped(book, scope, "⚠ No entries to analyze", r.refusal);
    if (r.refused()) return r;
    std::vector<std::string> items;
    // Empty entries use up a place: if 5 of the first 25 have no content, 20 items are sent and
    // the 26th entry is not considered.
    for (std::size_t i = 0; i < entries.size() && i < TONE_ENTRIES; ++i) {
        if (entries[i].content.empty()) continue;
        items.push_back("[" + entries[i].name + "]: " + utf8_prefix(entries[i].content, TONE_CHARS));
    }
    // Refuses when none of the entries looked at has text, which keeps a prompt without material
    // from being sent.
    if (items.empty()) {
        r.refusal = "⚠ Entries have no content";
        return r;
    }
    r.title = "Tone Analysis";
    // The target tone is named twice, as the setting and as the thing to compare with. The MATCH
    // or MISMATCH asked for here is what tone_line_tone searches for.
    r.prompt = "You are a writing tone analyst. The user's lorebook is set to '" + current_tone +
               "' tone.\n\nAnalyze each entry below and report:\n"
               "1. The detected tone for each entry (e.g. comedic, serious, lyrical, neutral, dramatic, "
               "deadpan, narrative)\n"
               "2. Whether it matches the target '" +
               current_tone +
               "' tone\n"
               "3. Any entries with inconsistent tone\n\n"
               "Format each entry as: ENTRY_NAME | detected_tone | MATCH or MISMATCH\n"
               "Then give a brief overall assessment.\n\nEntries:\n" +
               join(items, "\n---\n");
    return r;
}

AiAnalysisRequest build_proofread_request(const Lorebook& book, const AnalysisScope& scope) {
    AiAnalysisRequest r;
    const auto entries = scoped(book, scope, "⚠ No entries to proofread", r.refusal);
    if (r.refused()) return r;
    std::vector<std::string> items;
    // Same counting as in the tone request: an empty entry takes one of the 20 places.
    for (std::size_t i = 0; i < entries.size() && i < PROOF_ENTRIES; ++i) {
        if (entries[i].content.empty()) continue;
        items.push_back("[" + entries[i].name + "]:\n" + utf8_prefix(entries[i].content, PROOF_CHARS));
    }
    if (items.empty()) {
        r.refusal = "⚠ Entries have no content";
        return r;
    }
    r.title = "Proofread";
    // The "Issue", "→ Suggestion" and "✓ Clean" forms requested here are the marks
    // proofread_line_tone recognises.
    r.prompt =
        "You are a professional copyeditor for a lorebook (world-building reference document). Review each "
        "entry below for:\n"
        "1. Grammar and spelling errors\n"
        "2. Awkward phrasing or unclear sentences\n"
        "3. Inconsistent tense or perspective\n"
        "4. Redundant or filler language\n\n"
        "For each entry with issues, format as:\n"
        "ENTRY_NAME:\n"
        "  - Issue: description of problem → Suggestion: fix\n\n"
        "If an entry is clean, say: ENTRY_NAME: ✓ Clean\n\n"
        "Entries:\n" +
        join(items, "\n\n---\n\n");
    return r;
}

AiAnalysisRequest build_glossary_request(const Lorebook& book) {
    AiAnalysisRequest r;
    if (book.empty()) {
        r.refusal = "⚠ No entries to build glossary from";
        return r;
    }
    std::vector<std::string> lines;
    for (const AnalysisEntry& e : analysis_entries(book)) {
        // An entry without a comment has no name to list and takes none of the 50 places, unlike
        // the empty entries in the tone request. One with a comment but no content still gets its
        // line.
        if (e.comment.empty()) continue;
        lines.push_back(e.comment + " (keys: " + join(e.keys, ", ") +
                        "): " + utf8_prefix(e.content, GLOSSARY_CHARS));
        if (lines.size() == GLOSSARY_LINES) break;
    }
    r.title = "Glossary Generation";
    r.prompt =
        "You are a lorebook editor. Based on the entries below, generate a comprehensive GLOSSARY that "
        "defines "
        "all key terms, proper nouns, abbreviations, and important concepts.\n\n"
        "Format the glossary alphabetically as:\n"
        "TERM: Brief definition (1-2 sentences)\n\n"
        "Include terms that appear across multiple entries. Also note any aliases (e.g. 'The Dark Lord - see "
        "also: Morvath, Lord of Shadows').\n\n"
        "Entries:\n" +
        join(lines, "\n");
    return r;
}

AiAnalysisRequest build_gaps_request(const Lorebook& book) {
    AiAnalysisRequest r;
    if (book.empty()) {
        r.refusal = "⚠ No entries to analyze";
        return r;
    }
    // Both lists fill in the same walk over the named entries. The first 15 supply a name and a
    // sample each, and later ones only a name.
    std::vector<std::string> names, samples;
    for (const AnalysisEntry& e : analysis_entries(book)) {
        if (e.comment.empty()) continue;
        if (names.size() < GAP_NAME_LINES)
            names.push_back("• " + e.comment + " (keys: " + join(e.keys, ", ") + ")");
        if (samples.size() < GAP_SAMPLES) samples.push_back(utf8_prefix(e.content, GAP_CHARS));
        // Since samples fill up first, this stops the walk at the 60th named entry.
        if (names.size() == GAP_NAME_LINES && samples.size() == GAP_SAMPLES) break;
    }
    r.title = "What's Missing Analysis";
    // The coloured circles and priority words in this format are the ones gaps_line_tone tests
    // for.
    r.prompt =
        "You are a lorebook completeness analyzer. Given the lorebook entries below, identify what's "
        "MISSING. "
        "Look for:\n\n"
        "1. Characters mentioned in content but without their own entry\n"
        "2. Locations referenced but never defined\n"
        "3. Events or concepts that appear repeatedly but have no dedicated entry\n"
        "4. Obvious world-building gaps (e.g. has characters but no setting, has magic but no rules)\n"
        "5. Entries that reference other entries which don't exist\n\n"
        "Format your response as:\n"
        "🔴 HIGH PRIORITY (frequently referenced, no entry):\n"
        "  - Name: why it needs an entry\n"
        "🟡 MEDIUM PRIORITY (mentioned once or twice):\n"
        "  - Name: why it might need an entry\n"
        "🟢 SUGGESTIONS (would enhance the lorebook):\n"
        "  - Concept: why it would help\n\n"
        "Current entries:\n" +
        join(names, "\n") + "\n\nSample content:\n" + join(samples, "\n---\n");
    return r;
}

AnswerTone tone_line_tone(const std::string& line) {
    const std::string up = ascii_upper(line);
    // Has to come first because "MISMATCH" contains "MATCH"; in the other order every mismatch
    // would show as a success.
    if (has(up, "MISMATCH")) return AnswerTone::Warning;
    if (has(up, "MATCH")) return AnswerTone::Success;
    return AnswerTone::Plain;
}

// Symbols are looked for in the original line and words in the upper-cased copy, so finding a
// symbol does not depend on how toupper treats its bytes.
AnswerTone proofread_line_tone(const std::string& line) {
    const std::string up = ascii_upper(line);
    if (has(line, "✓") || has(up, "CLEAN")) return AnswerTone::Success;
    // Tested before "ISSUE" because the requested format puts both on one line: "Issue: typo →
    // Suggestion: fix" is a warning, and "Issue: typo" alone is an error.
    if (has(line, "→") || has(up, "SUGGESTION")) return AnswerTone::Warning;
    if (has(up, "ISSUE") || has(up, "ERROR")) return AnswerTone::Error;
    return AnswerTone::Plain;
}

// The first matching level wins, from high to low. Detail lines below a heading stay plain unless
// they contain one of the words themselves.
AnswerTone gaps_line_tone(const std::string& line) {
    const std::string up = ascii_upper(line);
    if (has(line, "🔴") || has(up, "HIGH")) return AnswerTone::Error;
    if (has(line, "🟡") || has(up, "MEDIUM")) return AnswerTone::Warning;
    if (has(line, "🟢") || has(up, "SUGGESTION")) return AnswerTone::Success;
    return AnswerTone::Plain;
}

std::vector<std::string> answer_lines(const std::string& answer) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A final newline leads to one more pass over an empty rest, which is dropped. After the last
    // line, start becomes size + 1 and the loop ends. "a\n\n b " gives "a" and "b".
    while (start <= answer.size()) {
        std::size_t end = answer.find('\n', start);
        if (end == std::string::npos) end = answer.size();
        std::string line = trim(answer.substr(start, end - start));
        if (!line.empty()) out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

Entry make_glossary_entry(const std::string& text, Uid uid, const std::string& provider,
                          const std::string& model) {
    // Starting from the default entry gives the fields not set below their usual values. The entry
    // is only returned, so adding it to a book and choosing a free uid are up to the caller.
    Entry e = make_default_entry();
    e["uid"] = uid;
    e["displayIndex"] = uid;
    e["comment"] = "📖 Glossary";
    e["content"] = text;
    e["key"] = json::array({"glossary", "terms", "definitions"});
    e["_provenance"] = json{{"source", "ai_brain_glossary"},
                            {"is_ai_generated", true},
                            {"ai_provider", provider},
                            {"ai_model", model}};
    return e;
}

}  // namespace tw
