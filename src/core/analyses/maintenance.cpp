/*
 * Checks and repairs a lorebook, totals its tokens, strips Markdown marks and plans the rewriting
 * of an entry toward a word count. The functions keep no state between calls and return counts or
 * ready-made status texts for the caller to show. Those that change the book ask for an editable
 * entry only where something will change. A rewrite is only planned here: the plan carries the
 * prompt, and normalize_done_status words the outcome once the answer is there. Removing the
 * settings folder stands apart and works on the disk.
 */
#include "core/analyses/maintenance.h"

#include "core/analyses/stats.h"
#include "core/helpers/tokens.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

std::string plural(long long n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

// Adds a word at each step from blank to non-blank, so runs of blanks count once: "a  b" gives 2
// and blank text 0.
long long word_count(std::string_view text) {
    long long words = 0;
    bool in_word = false;
    for (std::size_t p = 0; p < text.size();) {
        const auto c = static_cast<unsigned char>(text[p]);
        bool blank;
        if (c < 0x80) {
            blank = c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
            ++p;
        } else {
            // decode_utf8 moves p past the whole character, which is why this branch does not
            // advance it.
            blank = is_unicode_space(decode_utf8(text, p));
        }
        if (!blank && !in_word) ++words;
        in_word = !blank;
    }
    return words;
}

namespace {

// A missing component or an empty configuration is a warning, never an error, but it is enough to
// keep the summary from saying that all is healthy.
void add_app_rows(const HealthCheckInput& input, HealthReport& r) {
    for (const auto& c : input.components) {
        if (c.present) {
            r.rows.push_back({"✅", c.name, "Installed - " + c.purpose});
        } else {
            r.rows.push_back({"⚠️", c.name, "Optional - " + c.purpose + ". Install: " + c.install_hint});
            ++r.warnings;
        }
    }
    if (input.config_keys > 0) {
        r.rows.push_back({"✅", "Config", "Loaded (" + std::to_string(input.config_keys) + " keys)"});
    } else {
        r.rows.push_back({"⚠️", "Config", "Empty config - defaults will be used"});
        ++r.warnings;
    }
}

}  // namespace

// Collects rows and totals together, then words the summary from the totals. The totals count
// findings, not rows: three keyless entries make one row but three warnings, and an entry with
// neither content nor keys adds two.
HealthReport run_health_check(const Lorebook& book, const HealthCheckInput& input) {
    HealthReport r;
    if (!input.lorebook_only) add_app_rows(input, r);
    long long corrupt = 0, empty = 0, keyless = 0;
    book.for_each([&](Uid, const Entry& e) {
        if (!e.is_object()) {
            // What is not an object has no fields to judge, so it counts as corrupt alone and not
            // as empty or keyless too.
            ++corrupt;
            return;
        }
        if (trim(entry_content(e)).empty()) ++empty;
        if (entry_keys(e).empty()) ++keyless;
    });
    if (corrupt > 0) {
        r.rows.push_back({"❌", "Entries", std::to_string(corrupt) + " corrupted entries found"});
        r.errors += corrupt;
    } else {
        r.rows.push_back({"✅", "Entries", std::to_string(book.size()) + " entries, all valid structure"});
    }
    if (empty > 0) {
        r.rows.push_back({"⚠️", "Empty", std::to_string(empty) + " entries have no content"});
        r.warnings += empty;
    }
    if (keyless > 0) {
        r.rows.push_back({"⚠️", "Keys", std::to_string(keyless) + " entries have no trigger keys"});
        r.warnings += keyless;
    }
    r.rows.push_back({"ℹ️", "Trash", std::to_string(input.trash_items) + " items in trash bin"});
    r.rows.push_back({"ℹ️", "History",
                      std::to_string(input.history_versions) + " saved versions across " +
                          std::to_string(input.history_entries) + " entries"});
    if (!input.lorebook_only) {
        if (input.persistent) r.rows.push_back({"✅", "Mode", "Persistent - profile: " + input.profile});
        else r.rows.push_back({"ℹ️", "Mode", "Ephemeral - data will not persist after exit"});
    }

    if (r.errors == 0 && r.warnings == 0) {
        r.summary = "✅ Everything looks healthy!";
    } else {
        if (r.errors > 0) r.summary = "❌ " + plural(r.errors, "error");
        if (r.warnings > 0) {
            if (r.errors > 0) r.summary += "  |  ";
            r.summary += " ⚠️ " + plural(r.warnings, "warning");
        }
    }
    r.status = "🏥 Health check complete - " + std::to_string(r.errors) + " errors, " +
               std::to_string(r.warnings) + " warnings";
    return r;
}

// Works in two passes, because the second reads fields and needs the non-objects gone. It counts
// single repairs, not entries: a record holding only the comment "Elf" gets the key "elf", then
// content, uid and displayIndex, which makes 4.
long long auto_fix_entries(Lorebook& book) {
    long long repairs = 0;
    for (const Uid uid : book.uids()) {
        if (!book.at(uid).is_object()) {
            book.erase(uid);
            ++repairs;
        }
    }
    for (const Uid uid : book.uids()) {
        const Entry& e = book.at(uid);
        const std::string name = trim(entry_comment(e));
        const bool keyless = entry_keys(e).empty();
        const bool missing = !e.contains("comment") || !e.contains("content") || !e.contains("key") ||
                             !e.contains("uid") || !e.contains("displayIndex");
        if (!(keyless && !name.empty()) && !missing) continue;
        // Everything needed from `e` was read before this call, so nothing below relies on the old
        // reference.
        Entry* w = book.edit(uid);
        if (keyless && !name.empty()) {
            (*w)["key"] = json::array({utf8_lower(name)});
            ++repairs;
        }
        // A key made from the name just above is already present here, so it is neither
        // overwritten nor counted twice.
        for (const char* field : {"comment", "content", "key", "uid", "displayIndex"}) {
            if (w->contains(field)) continue;
            const std::string f = field;
            if (f == "key") (*w)[f] = json::array();
            else if (f == "uid" || f == "displayIndex") (*w)[f] = uid;
            else (*w)[f] = "";
            ++repairs;
        }
    }
    return repairs;
}

std::string auto_fix_status(long long repairs) {
    if (repairs == 0) return "🔧 No issues to fix!";
    return "🔧 Auto-fixed " + plural(repairs, "issue");
}

TokenReport token_report(const Lorebook& book) {
    TokenReport r;
    book.for_each([&](Uid, const Entry& e) {
        const long long t = estimate_tokens(entry_content(e));
        r.total += t;
        // An entry exactly at the limit is not large.
        if (t > TOKEN_BUDGET_DANGER) ++r.large;
    });
    r.text = "Total: " + group_digits(r.total) + " tokens\nLarge entries (>" +
             std::to_string(TOKEN_BUDGET_DANGER) + "t): " + std::to_string(r.large);
    return r;
}

namespace {

// Heading marks: one to six "#" at a line start and the white space after
// them, which may run over line ends.
std::string strip_headings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t p = 0;
    while (p < text.size()) {
        // The line start is judged on the input, so "# # a" becomes "# a": the second mark follows
        // a blank, not a line end.
        if (text[p] == '#' && (p == 0 || text[p - 1] == '\n')) {
            std::size_t h = p;
            while (h < text.size() && text[h] == '#') ++h;
            std::size_t after = h;
            const std::size_t hashes = h - p;
            // Seven or more marks, marks at the very end and marks followed directly by text, as
            // in "#tag", are copied as they stand.
            if (hashes <= 6 && after < text.size()) {
                std::size_t q = after;
                std::size_t end = after;
                while (q < text.size()) {
                    std::size_t next = q;
                    if (!is_unicode_space(decode_utf8(text, next))) break;
                    q = next;
                    end = q;
                }
                if (end > after) {
                    p = end;
                    continue;
                }
            }
        }
        out += text[p++];
    }
    return out;
}

// "<mark>text<mark>" with text holding no "*" becomes the text.
std::string strip_pairs(std::string_view text, std::string_view mark) {
    std::string out;
    out.reserve(text.size());
    std::size_t p = 0;
    while (p < text.size()) {
        if (text.compare(p, mark.size(), mark) == 0) {
            const std::size_t inner = p + mark.size();
            // The first "*" after the opening mark must itself begin the closing one. In "**a*b**"
            // the search stops at the single "*", so the opening mark stays and the scan moves on
            // by one character. An empty pair such as "****" stays as well.
            const std::size_t star = text.find('*', inner);
            if (star != std::string_view::npos && star > inner &&
                text.compare(star, mark.size(), mark) == 0) {
                out.append(text.substr(inner, star - inner));
                p = star + mark.size();
                continue;
            }
        }
        out += text[p++];
    }
    return out;
}

}  // namespace

// Double marks must go before single ones: run first, the single pass would turn "**a**" into
// "*a*" and leave the double pass nothing to find.
std::string strip_markdown(std::string_view text) {
    return strip_pairs(strip_pairs(strip_headings(text), "**"), "*");
}

std::size_t strip_markdown_all(Lorebook& book) {
    std::size_t changed = 0;
    for (const Uid uid : book.uids()) {
        const Entry& e = book.at(uid);
        if (!e.is_object()) continue;
        auto it = e.find("content");
        if (it == e.end() || !it->is_string()) continue;
        std::string stripped = strip_markdown(it->get_ref<const std::string&>());
        // Unchanged text is left unedited, so the count covers real changes only.
        if (stripped == it->get_ref<const std::string&>()) continue;
        (*book.edit(uid))["content"] = std::move(stripped);
        ++changed;
    }
    return changed;
}

// Empty content returns first, with the action still at its initial NoContent. The prompt is
// filled only for Condense and Expand, and current_words stays 0 when the target is refused.
NormalizePlan plan_normalize(std::string_view content, std::string_view title, std::string_view target_text) {
    NormalizePlan plan;
    if (content.empty()) {
        plan.status = "⚠ Entry has no content";
        return plan;
    }
    const std::string target = trim(target_text);
    if (target.empty()) {
        plan.target_words = DEFAULT_TARGET_WORDS;
    } else {
        long long v = 0;
        // At most nine digits keep v below a billion, so the sum cannot overflow. "007" reads as
        // 7, while signs, points and inner blanks are refused.
        bool ok = target.size() <= 9;
        for (const char c : target) {
            if (c < '0' || c > '9') ok = false;
            else v = v * 10 + (c - '0');
        }
        if (!ok || v <= 0) {
            plan.action = NormalizePlan::Action::BadTarget;
            plan.status = "⚠ Target length must be a whole number of words";
            return plan;
        }
        plan.target_words = v;
    }
    plan.current_words = word_count(content);
    const double c = static_cast<double>(plan.current_words);
    const double t = static_cast<double>(plan.target_words);
    std::string instruction;
    const std::string words = std::to_string(plan.target_words);
    // Within 30% either way counts as near: for a target of 300, 210 to 390 words are left alone,
    // 391 is condensed and 209 expanded.
    if (c > 1.3 * t) {
        plan.action = NormalizePlan::Action::Condense;
        instruction = "Condense this to approximately " + words + " words while keeping key information.";
        plan.status = "⏳ Condensing entry...";
    } else if (c < 0.7 * t) {
        plan.action = NormalizePlan::Action::Expand;
        instruction = "Expand this to approximately " + words + " words with more detail.";
        plan.status = "⏳ Expanding entry...";
    } else {
        plan.action = NormalizePlan::Action::NearTarget;
        plan.status = "✅ Entry already near target (" + std::to_string(plan.current_words) + " words)";
        return plan;
    }
    plan.prompt = "You are a lorebook editor. " + instruction + "\n\nENTRY TITLE: " + std::string(title) +
                  "\nCURRENT CONTENT (" + std::to_string(plan.current_words) + " words):\n" +
                  std::string(content) +
                  "\n\nReturn ONLY the revised entry content, no preamble. Maintain the same style and tone.";
    return plan;
}

Result<void> remove_settings_folder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status looks at the path itself; status would follow a link and describe its target
    // instead.
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (ec || !fs::exists(st)) return {};
    // A link must not reach remove_all's branch by way of its target, so links and plain files go
    // through remove, which deletes just that one name.
    if (fs::is_symlink(st) || !fs::is_directory(st)) {
        if (!fs::remove(folder, ec) || ec)
            return make_error("Cannot remove " + folder.string() + ": " + ec.message());
        return {};
    }
    // remove_all removes links inside as links; it does not follow them.
    fs::remove_all(folder, ec);
    if (ec) return make_error("Cannot remove " + folder.string() + ": " + ec.message());
    return {};
}

// Counts the answer with the same word_count as the plan, so the two numbers compare: 420 and an
// answer of 300 words give "420→300".
std::string normalize_done_status(long long old_words, std::string_view answer) {
    return "✅ " + std::to_string(old_words) + "→" + std::to_string(word_count(answer)) + " words";
}

}  // namespace tw
