/*
 * Finds and replaces text in lorebook entries in two stages. plan_replace compiles one pattern,
 * walks the book in its own order and records, for each field with a match, the text before and
 * after, without writing anything. apply_replace takes that plan later, reads the entries again
 * through shown and writes only where the recorded text still stands. The field names "comment",
 * "key" and "content" tie the stages together: they choose what shown reads and which member is
 * written.
 */
#include "core/editor/find_replace.h"

#include <unordered_map>

#include "core/crawler/crawler_regex.h"
#include "core/editor/entry_ops.h"
#include "core/model/entry.h"

namespace tw {

namespace {

using crawler::Regex;

// The replacement for one match: $0..$9 name groups, $$ is a dollar sign;
// in plain mode the text as it is.
void append_replacement(std::string& out, std::string_view subject, const Regex::Match& m,
                        const std::string& replacement, bool groups) {
    if (!groups) {
        out += replacement;
        return;
    }
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        // A `$` at the very end, or before any other character, falls through and is copied as it
        // is.
        if (c == '$' && i + 1 < replacement.size()) {
            const char n = replacement[i + 1];
            if (n == '$') {
                out += '$';
                ++i;
                continue;
            }
            if (n >= '0' && n <= '9') {
                const std::size_t g = static_cast<std::size_t>(n - '0');
                // One digit is read, so "$12" is group 1 followed by "2". A number beyond the
                // match's groups adds nothing, yet the digit is still consumed.
                if (g < m.groups.size()) out += m.group(subject, g);
                ++i;
                continue;
            }
        }
        out += c;
    }
}

// `text` with every match replaced; the number of matches in `count`.
std::string replace_all(const Regex& re, const std::string& text, const ReplaceOptions& o,
                        std::size_t& count) {
    const std::vector<Regex::Match> matches = re.find_all(text);
    count = 0;
    if (matches.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // Positions refer to the original text, so replaced text is never searched again. Finding
    // "cat" in "a cat!" gives start 2 and end 5: "a " is copied, then the replacement, and the "!"
    // after the loop. This relies on matches that come in ascending order without overlap.
    for (const auto& m : matches) {
        const auto [start, end] = m.groups[0];
        out.append(text, at, start - at);
        append_replacement(out, text, m, o.replace, o.regex);
        at = end;
        ++count;
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::optional<FieldReplace> plan_field(const Regex& re, const char* field, const std::string& text,
                                       const ReplaceOptions& o) {
    FieldReplace f;
    f.field = field;
    f.before = text;
    f.after = replace_all(re, text, o, f.count);
    // Matches decide, not a difference in text: replacing "cat" with "cat" still gives a planned
    // field.
    if (f.count == 0) return std::nullopt;
    return f;
}

std::optional<FieldReplace> plan_keys(const Regex& re, const std::vector<std::string>& keys,
                                      const ReplaceOptions& o) {
    FieldReplace f;
    f.field = "key";
    f.before = join_keys(keys);
    std::vector<std::string> after;
    // Each key is searched alone, so `^` and `$` anchor to one key and no match can span the ", "
    // that joins them for display.
    for (const auto& k : keys) {
        std::size_t n = 0;
        after.push_back(replace_all(re, k, o, n));
        f.count += n;
    }
    if (f.count == 0) return std::nullopt;
    // Keys are stored trimmed and lower-cased, as the editor's keys field.
    f.after = join_keys(parse_keys_field(join_keys(after)));
    return f;
}

// What an entry's field shows now, as the plan read it.
std::string shown(const Entry& e, const std::string& field) {
    if (field == "comment") return entry_comment(e);
    if (field == "content") return entry_content(e);
    return join_keys(entry_keys(e));
}

}  // namespace

std::vector<Uid> ReplacePlan::uids() const {
    std::vector<Uid> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.uid);
    return out;
}

Result<ReplacePlan> plan_replace(const Lorebook& book, const std::optional<std::vector<Uid>>& uids,
                                 const ReplaceOptions& o) {
    if (o.find.empty()) return Error{"nothing to find"};
    // Plain text is escaped so that both modes share one matching path; "a.b" then finds just
    // those three characters.
    const std::string pattern = o.regex ? o.find : Regex::escape(o.find);
    auto re = Regex::compile(pattern, o.case_sensitive ? Regex::NONE : Regex::CASELESS);
    if (!re) return Error{"the pattern does not compile: " + re.error()};
    ReplacePlan plan;
    auto visit = [&](Uid uid, const Entry& e) {
        EntryReplace er;
        er.uid = uid;
        if (o.in_name)
            if (auto f = plan_field(*re, "comment", entry_comment(e), o)) er.fields.push_back(std::move(*f));
        if (o.in_keys)
            if (auto f = plan_keys(*re, entry_keys(e), o)) er.fields.push_back(std::move(*f));
        if (o.in_content)
            if (auto f = plan_field(*re, "content", entry_content(e), o)) er.fields.push_back(std::move(*f));
        if (er.fields.empty()) return;
        for (const auto& f : er.fields) plan.matches += f.count;
        plan.entries.push_back(std::move(er));
    };
    // No list means the whole book, while an empty list selects nothing. Uids the book doesn't
    // hold are simply never met.
    if (!uids) {
        book.for_each(visit);
    } else {
        // Lorebook order, each uid once.
        std::unordered_map<Uid, bool> wanted;
        for (const Uid u : *uids) wanted[u] = true;
        book.for_each([&](Uid uid, const Entry& e) {
            if (wanted.count(uid)) visit(uid, e);
        });
    }
    return plan;
}

std::vector<Uid> apply_replace(LorebookState& state, const ReplacePlan& plan, const std::string& saved_at) {
    std::vector<Uid> written;
    for (const auto& er : plan.entries) {
        const Entry* e = state.entries.find(er.uid);
        if (!e || !e->is_object()) continue;
        bool current = true;
        // One stale field rules out the whole entry, so an entry is never left half replaced.
        for (const auto& f : er.fields) current = current && shown(*e, f.field) == f.before;
        if (!current) continue;
        // Must come before the edit below, or the history would hold the new text instead of the
        // old.
        record_entry_version(state, er.uid, saved_at);
        Entry& w = *state.entries.edit(er.uid);
        for (const auto& f : er.fields) {
            // Keys are stored as a list, so the joined text of the plan is parsed back.
            if (f.field == "key") w["key"] = parse_keys_field(f.after);
            else w[f.field] = f.after;
        }
        written.push_back(er.uid);
    }
    return written;
}

}  // namespace tw
