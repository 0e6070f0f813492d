#include "core/analyses/cross_refs.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/analyses/text_scanner.h"
#include "core/simulate/key_automaton.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

bool is_upper_ascii(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower_ascii(char c) { return c >= 'a' && c <= 'z'; }

// The code point that ends just before byte `pos` of valid UTF-8 text.
char32_t code_point_before(std::string_view text, std::size_t pos) {
    std::size_t start = pos;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) --start;
    return decode_utf8(text, start);
}

bool word_char_before(std::string_view text, std::size_t pos) {
    return pos > 0 && is_word_char(code_point_before(text, pos));
}

bool word_char_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return false;
    return is_word_char(decode_utf8(text, pos));
}

// Length of "[A-Z][a-z]+" at `pos`, or 0.
std::size_t capital_word_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || !is_upper_ascii(text[pos])) return 0;
    std::size_t end = pos + 1;
    while (end < text.size() && is_lower_ascii(text[end])) ++end;
    return end - pos >= 2 ? end - pos : 0;
}

template <typename F>
void for_each_capitalized_run(std::string_view text, F&& on_run) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t first = capital_word_at(text, pos);
        if (first == 0 || word_char_before(text, pos)) {
            ++pos;
            continue;
        }
        // The longest run whose end stands at a word boundary; runs that end
        // inside a word give way to shorter ones.
        std::size_t end = pos + first;
        std::size_t good = word_char_at(text, end) ? 0 : end;
        while (end < text.size()) {
            std::size_t after_space = end;
            const char32_t cp = decode_utf8(text, after_space);
            if (!is_unicode_space(cp)) break;
            const std::size_t next = capital_word_at(text, after_space);
            if (next == 0) break;
            end = after_space + next;
            if (!word_char_at(text, end)) good = end;
        }
        if (good == 0) {
            pos += first;
            continue;
        }
        on_run(text.substr(pos, good - pos));
        pos = good;
    }
}

// One name table row: the trimmed, lower-cased name and the entry that owns it.
struct NameRow {
    std::string name;
    std::size_t owner;  // position in the entries
};

// Lower-case name -> its row, looked up by views without a copy.
struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameIndex = std::unordered_map<std::string, std::size_t, ViewHash, std::equal_to<>>;

// The table in the order names first appear; a later entry with the same
// name takes it over.
std::vector<NameRow> name_table(const std::vector<AnalysisEntry>& entries, NameIndex& index) {
    std::vector<NameRow> table;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string trimmed = trim(entries[i].comment);
        if (codepoint_count(trimmed) < 3) continue;
        std::string lower = utf8_lower(trimmed);
        auto [it, added] = index.emplace(lower, table.size());
        if (added) table.push_back({std::move(lower), i});
        else table[it->second].owner = i;
    }
    return table;
}

// One source's keys in lower case (a handful: a list is quicker than a set).
class LowerKeys {
public:
    void load(const AnalysisEntry& e) {
        _keys.resize(e.keys.size());
        for (std::size_t i = 0; i < e.keys.size(); ++i) utf8_lower_into(e.keys[i], _keys[i]);
    }
    bool has(std::string_view k) const { return std::find(_keys.begin(), _keys.end(), k) != _keys.end(); }

private:
    std::vector<std::string> _keys;
};

// Buffers the alias search reuses from one source to the next.
struct AliasScratch {
    std::string lower;
    std::string own_name;
    std::unordered_set<std::string_view> seen;
};

// Calls on_alias(run, target position) for each alias suggestion of source
// `s`, in the order the runs first occur in `content`.
template <typename F>
void for_each_alias(const std::vector<AnalysisEntry>& entries, std::size_t s, std::string_view content,
                    const std::vector<NameRow>& table, const NameIndex& index, const LowerKeys& keys,
                    AliasScratch& scratch, F&& on_alias) {
    scratch.seen.clear();
    bool own_name_ready = false;
    for_each_capitalized_run(content, [&](std::string_view run) {
        // A run holds ASCII letters and blanks that have no case: lowering
        // its letters is utf8_lower.
        scratch.lower.assign(run);
        for (char& c : scratch.lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        auto it = index.find(std::string_view(scratch.lower));
        if (it == index.end()) return;
        const std::size_t t = table[it->second].owner;
        if (t == s || keys.has(scratch.lower)) return;
        if (!own_name_ready) {
            utf8_lower_into(entries[s].comment, scratch.own_name);
            own_name_ready = true;
        }
        if (scratch.lower == scratch.own_name) return;
        if (!scratch.seen.insert(run).second) return;
        on_alias(run, t);
    });
}

// The alias suggestions of source `s` the plain way, every run lowered
// and looked up as a string of its own (the pair-by-pair scan's, to check
// the fast one against).
void add_aliases(const std::vector<AnalysisEntry>& entries, std::size_t s, std::string_view content,
                 const std::vector<NameRow>& table, const NameIndex& index, CrossReferenceScan& out) {
    const std::string own_name = utf8_lower(entries[s].comment);
    std::unordered_set<std::string> keys;
    for (const auto& k : entries[s].keys) keys.insert(utf8_lower(k));
    std::unordered_set<std::string_view> seen;
    for (const std::string_view run : capitalized_runs(content)) {
        if (!seen.insert(run).second) continue;
        const std::string lower = utf8_lower(run);
        auto it = index.find(lower);
        if (it == index.end()) continue;
        const std::size_t t = table[it->second].owner;
        if (t == s || lower == own_name || keys.count(lower)) continue;
        out.aliases.push_back(
            {{entries[s].uid, entries[s].name}, std::string(run), {entries[t].uid, entries[t].name}});
    }
}

// One (source name, alias) pair, the strings held elsewhere.
using AliasKey = std::pair<std::string_view, std::string_view>;
struct AliasKeyHash {
    std::size_t operator()(const AliasKey& k) const {
        const std::size_t a = std::hash<std::string_view>{}(k.first);
        return a ^ (std::hash<std::string_view>{}(k.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

void merge_aliases(CrossReferenceScan& out) {
    // One suggestion per (source name, alias); the strings stay in
    // out.aliases while the set is used.
    std::unordered_set<AliasKey, AliasKeyHash> seen;
    seen.reserve(out.aliases.size());
    for (const auto& a : out.aliases)
        if (seen.insert({a.source.name, a.alias}).second) out.merged_aliases.push_back(a);
}

}  // namespace

std::vector<std::string_view> capitalized_runs(std::string_view text) {
    std::vector<std::string_view> runs;
    for_each_capitalized_run(text, [&](std::string_view run) { runs.push_back(run); });
    return runs;
}

namespace {

// The fast scan: on_reference(source, target) for every unlinked
// reference and on_alias(source, run, target) for every alias suggestion,
// sources in lorebook order (positions in `entries`).
template <typename OnReference, typename OnAlias>
void scan_all(const std::vector<AnalysisEntry>& entries, const std::vector<std::string_view>& contents,
              OnReference&& on_reference, OnAlias&& on_alias) {
    NameIndex index;
    const std::vector<NameRow> table = name_table(entries, index);
    TextScanner automaton;
    std::vector<std::size_t> row_of_pattern;
    for (std::size_t r = 0; r < table.size(); ++r) {
        const int id = automaton.add(table[r].name);
        if (static_cast<std::size_t>(id) >= row_of_pattern.size()) row_of_pattern.resize(id + 1);
        row_of_pattern[static_cast<std::size_t>(id)] = r;
    }
    automaton.build();

    std::vector<std::size_t> seen_at(table.size(), SIZE_MAX);
    std::vector<std::size_t> found;
    std::string lower;
    LowerKeys keys;
    AliasScratch scratch;
    for (std::size_t s = 0; s < entries.size(); ++s) {
        found.clear();
        utf8_lower_into(contents[s], lower);
        automaton.scan(lower, [&](int id, std::size_t) {
            const std::size_t r = row_of_pattern[static_cast<std::size_t>(id)];
            if (seen_at[r] != s) {
                seen_at[r] = s;
                found.push_back(r);
            }
        });
        std::sort(found.begin(), found.end());
        keys.load(entries[s]);
        for (const std::size_t r : found) {
            const std::size_t t = table[r].owner;
            if (t == s || keys.has(table[r].name)) continue;
            on_reference(s, t);
        }
        for_each_alias(entries, s, contents[s], table, index, keys, scratch,
                       [&](std::string_view run, std::size_t t) { on_alias(s, run, t); });
    }
}

std::string status_of(std::size_t references, std::size_t aliases) {
    return "🔗 Found " + std::to_string(references) + " unlinked refs, " + std::to_string(aliases) +
           " alias suggestions";
}

}  // namespace

CrossReferenceScan scan_cross_references(const Lorebook& book) {
    const std::vector<AnalysisEntry> entries = analysis_entries(book, false);
    const std::vector<std::string_view> contents = analysis_contents(book);
    CrossReferenceScan out;
    // (source, target) positions first; the records, with their names, once
    // their number is known.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    scan_all(
        entries, contents, [&](std::size_t s, std::size_t t) { pairs.emplace_back(s, t); },
        [&](std::size_t s, std::string_view run, std::size_t t) {
            out.aliases.push_back(
                {{entries[s].uid, entries[s].name}, std::string(run), {entries[t].uid, entries[t].name}});
        });
    out.references.reserve(pairs.size());
    for (const auto& [s, t] : pairs)
        out.references.push_back({{entries[s].uid, entries[s].name}, {entries[t].uid, entries[t].name}});
    merge_aliases(out);
    return out;
}

CrossReferenceSummary scan_cross_reference_summary(const Lorebook& book) {
    const std::vector<AnalysisEntry> entries = analysis_entries(book, false);
    const std::vector<std::string_view> contents = analysis_contents(book);
    CrossReferenceSummary out;
    std::size_t aliases = 0;
    // Suggestions are merged by (source name, alias). One source never
    // suggests the same run twice, so only sources whose name another entry
    // also has can repeat a pair: only theirs are kept in a set.
    std::unordered_map<std::string_view, std::size_t> name_uses;
    for (const auto& e : entries) ++name_uses[e.name];
    std::unordered_set<AliasKey, AliasKeyHash> merged;
    std::size_t merged_unique = 0;
    scan_all(
        entries, contents,
        [&](std::size_t s, std::size_t t) {
            if (out.references.size() < SHOWN_REFERENCES)
                out.references.push_back(
                    {{entries[s].uid, entries[s].name}, {entries[t].uid, entries[t].name}});
            ++out.reference_count;
        },
        [&](std::size_t s, std::string_view run, std::size_t t) {
            ++aliases;
            if (name_uses[entries[s].name] == 1) ++merged_unique;
            else if (!merged.insert({entries[s].name, run}).second) return;
            if (out.merged_aliases.size() < SHOWN_ALIASES)
                out.merged_aliases.push_back(
                    {{entries[s].uid, entries[s].name}, std::string(run), {entries[t].uid, entries[t].name}});
        });
    out.merged_alias_count = merged_unique + merged.size();
    out.status = status_of(out.reference_count, aliases);
    return out;
}

CrossReferenceScan scan_cross_references_naive(const Lorebook& book) {
    const std::vector<AnalysisEntry> entries = analysis_entries(book, false);
    const std::vector<std::string_view> contents = analysis_contents(book);
    NameIndex index;
    const std::vector<NameRow> table = name_table(entries, index);
    CrossReferenceScan out;
    LowerKeys keys;
    for (std::size_t s = 0; s < entries.size(); ++s) {
        const std::string content = utf8_lower(contents[s]);
        keys.load(entries[s]);
        for (const auto& row : table) {
            if (row.owner == s) continue;
            if (content.find(row.name) != std::string::npos && !keys.has(row.name))
                out.references.push_back(
                    {{entries[s].uid, entries[s].name}, {entries[row.owner].uid, entries[row.owner].name}});
        }
        add_aliases(entries, s, contents[s], table, index, out);
    }
    merge_aliases(out);
    return out;
}

std::string cross_reference_status(const CrossReferenceScan& scan) {
    return status_of(scan.references.size(), scan.aliases.size());
}

CrossReferenceSummary summarize_cross_references(const CrossReferenceScan& scan) {
    CrossReferenceSummary s;
    s.reference_count = scan.references.size();
    s.references.assign(scan.references.begin(),
                        scan.references.begin() + std::min(scan.references.size(), SHOWN_REFERENCES));
    s.merged_alias_count = scan.merged_aliases.size();
    s.merged_aliases.assign(
        scan.merged_aliases.begin(),
        scan.merged_aliases.begin() + std::min(scan.merged_aliases.size(), SHOWN_ALIASES));
    s.status = cross_reference_status(scan);
    return s;
}

}  // namespace tw
