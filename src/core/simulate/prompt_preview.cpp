/*
 * Lays out activated entries as they would stand in a SillyTavern prompt, with token counts.
 * prompt_preview looks up the uids, sorts the entries by order, and either files each into a group
 * or records why it is left out; it then fixes the order inside the groups and sorts the groups
 * themselves. Settings are read through field and number, which turn missing or unreadable values
 * into defaults. prompt_preview_text renders the finished structure and computes no placement of
 * its own.
 */
#include "core/simulate/prompt_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/editor/editor_rows.h"
#include "core/helpers/tokens.h"

namespace tw {

namespace {

constexpr double DEFAULT_ORDER = 100;
constexpr int DEFAULT_DEPTH = 4;
// Deeper than any chat the preview would meet; keeps the depth an int.
constexpr double MAX_DEPTH = 1e9;

// A null member counts as missing, so the callers' defaults apply to both. The pointer leads into
// the entry and is valid only while that entry stays unchanged.
const json* field(const Entry& e, const char* name) {
    if (!e.is_object()) return nullptr;
    const auto it = e.find(name);
    return it == e.end() || it->is_null() ? nullptr : &*it;
}

// A number, or a text holding one: SillyTavern's editor reads the position
// "1" as 1 and the order "300" as 300.
std::optional<double> number(const json* value) {
    if (!value) return std::nullopt;
    double v = 0;
    if (value->is_number()) {
        v = value->get<double>();
    } else if (value->is_string()) {
        const std::string& s = value->get_ref<const std::string&>();
        if (s.empty() || s.size() > 30) return std::nullopt;
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        // The whole text must be consumed: "12abc" is refused instead of being read as 12, and so
        // is "4 " with its trailing space.
        if (!end || *end != '\0') return std::nullopt;
    } else {
        return std::nullopt;
    }
    // strtod accepts "inf" and "nan". They must not get through: a NaN order would break the
    // ordering that the sort relies on.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

double order_of(const Entry& e) { return number(field(e, "order")).value_or(DEFAULT_ORDER); }

// SillyTavern keeps its outlets in a JavaScript object: names that read as
// array indices ("0", "2", "10") come first, in numeric order, then the
// others in the order they were first used.
std::optional<std::uint32_t> array_index(const std::string& name) {
    // A leading zero disqualifies a name, so "0" is an index but "01" is not. Ten digits at most
    // also keep v far from overflowing.
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The largest JavaScript array index is 4294967294; "4294967295" is therefore an ordinary
    // name.
    if (v >= 0xFFFFFFFFULL) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

const char* role_name(PromptRole role) {
    switch (role) {
        case PromptRole::User: return "user";
        case PromptRole::Assistant: return "assistant";
        case PromptRole::System: break;
    }
    return "system";
}

std::string title_of(const PromptGroup& g) {
    switch (g.slot) {
        case PromptSlot::BeforeCharacter: return "Before the character definitions";
        case PromptSlot::AfterCharacter: return "After the character definitions";
        case PromptSlot::ExamplesTop: return "Before the example messages";
        case PromptSlot::ExamplesBottom: return "After the example messages";
        case PromptSlot::AuthorNoteTop: return "Before the author's note";
        case PromptSlot::AuthorNoteBottom: return "After the author's note";
        case PromptSlot::AtDepth:
            return "At depth " + std::to_string(g.depth) + " (" + role_name(g.role) + ")";
        case PromptSlot::Outlet: return "Outlet \"" + g.outlet + "\"";
    }
    return {};
}

// A number as JavaScript prints it: 99, 2.5, -1.
std::string shown(double v) {
    // The size bound is tested before the cast, which would be undefined for values beyond long
    // long. Other values get six significant digits, so 1234.5678 shows as 1234.57.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Where each fixed slot's group stands in the prompt, before the chat.
int fixed_rank(PromptSlot slot) {
    // These ranks differ from the enum's numbers: the examples (5 and 6) come ahead of the
    // author's note (2 and 3). AtDepth falls to the default, behind all the fixed slots.
    switch (slot) {
        case PromptSlot::BeforeCharacter: return 0;
        case PromptSlot::AfterCharacter: return 1;
        case PromptSlot::ExamplesTop: return 2;
        case PromptSlot::ExamplesBottom: return 3;
        case PromptSlot::AuthorNoteTop: return 4;
        case PromptSlot::AuthorNoteBottom: return 5;
        default: return 6;
    }
}

// At one depth the chat holds the assistant's message first and the
// system's last, nearest the newer messages.
int role_rank(PromptRole role) {
    switch (role) {
        case PromptRole::Assistant: return 0;
        case PromptRole::User: return 1;
        case PromptRole::System: break;
    }
    return 2;
}

}  // namespace

PromptPreview prompt_preview(const Lorebook& entries, const std::vector<Uid>& activated, int token_budget,
                             bool budget_reached) {
    PromptPreview preview;
    // A negative budget becomes 0, which the text reports as no budget.
    preview.token_budget = std::max(0, token_budget);
    preview.budget_reached = budget_reached;

    struct Placed {
        Uid uid;
        // Points into `entries`, which stays untouched while the preview is built.
        const Entry* entry;
        double order;
    };
    std::vector<Placed> sorted;
    sorted.reserve(activated.size());
    for (const Uid uid : activated)
        if (const Entry* e = entries.find(uid)) sorted.push_back({uid, e, order_of(*e)});
    // Highest order first; equal orders keep activation order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Placed& a, const Placed& b) { return a.order > b.order; });

    // Groups in the order of their first entry in `sorted`; each group's
    // entries in `sorted` order until the end, where all but outlets turn round.
    std::vector<PromptGroup> groups;
    // Finds the group with this slot, depth, role and outlet, or appends it. Slots that do not use
    // the last three get their defaults, so they form one group per slot. The returned reference
    // may dangle after the next call, since push_back can move the groups.
    auto group_for = [&](PromptSlot slot, int depth, PromptRole role,
                         const std::string& outlet) -> PromptGroup& {
        for (auto& g : groups)
            if (g.slot == slot && g.depth == depth && g.role == role && g.outlet == outlet) return g;
        PromptGroup g;
        g.slot = slot;
        g.depth = depth;
        g.role = role;
        g.outlet = outlet;
        groups.push_back(std::move(g));
        return groups.back();
    };
    for (const Placed& p : sorted) {
        const Entry& e = *p.entry;
        const std::string name = entry_display_name(e, p.uid);
        const std::string content = entry_content(e);
        // Checked first, so an entry with both empty content and a bad position is listed once, as
        // empty.
        if (content.empty()) {
            preview.left_out.push_back({p.uid, name, "empty content"});
            continue;
        }
        // A missing or unreadable position counts as 0, before the character definitions.
        const double at = number(field(e, "position")).value_or(0);
        // Range and wholeness are tested while the value is still a double, so 2.5 is reported as
        // "unknown position 2.5" and not cut to 2. The cast below then yields one of the enum's
        // eight values.
        if (at < 0 || at > 7 || at != std::floor(at)) {
            preview.left_out.push_back({p.uid, name, "unknown position " + shown(at)});
            continue;
        }
        const auto slot = static_cast<PromptSlot>(static_cast<int>(at));
        int depth = 0;
        PromptRole role = PromptRole::System;
        std::string outlet;
        if (slot == PromptSlot::AtDepth) {
            // The chat takes insertions at whole depths from 0 up only.
            const double d = number(field(e, "depth")).value_or(DEFAULT_DEPTH);
            // The upper bound must hold before the cast to int, where a larger double could
            // overflow.
            if (d < 0 || d != std::floor(d) || d > MAX_DEPTH) {
                preview.left_out.push_back({p.uid, name, "depth " + shown(d) + " lies outside the chat"});
                continue;
            }
            depth = static_cast<int>(d);
            const double r = number(field(e, "role")).value_or(0);
            // Other values, such as 3 or 1.5, leave the role at System; a bad role does not drop
            // the entry.
            if (r == 1) role = PromptRole::User;
            else if (r == 2) role = PromptRole::Assistant;
        } else if (slot == PromptSlot::Outlet) {
            const json* o = field(e, "outletName");
            // A name that is not a string counts as no name.
            if (o && o->is_string()) outlet = o->get<std::string>();
            if (outlet.empty()) {
                preview.left_out.push_back({p.uid, name, "outlet without a name"});
                continue;
            }
        }
        // The group is requested only after every check has passed, so no group can end up empty.
        PromptGroup& g = group_for(slot, depth, role, outlet);
        const int tokens = estimate_tokens(content);
        g.entries.push_back({p.uid, name, tokens});
        g.tokens += tokens;
    }
    for (auto& g : groups) {
        // If A has order 100 and B has 50, they were filed as A, B and now read B, A; in an outlet
        // they stay A, B. Equal orders turn round too, so the entry activated later comes first.
        if (g.slot != PromptSlot::Outlet) std::reverse(g.entries.begin(), g.entries.end());
        g.title = title_of(g);
        preview.tokens += g.tokens;
    }

    // Prompt order: the fixed slots, the chat from its deepest insertion to
    // its end, then the outlets, which stand wherever a macro names them.
    std::stable_sort(groups.begin(), groups.end(), [](const PromptGroup& a, const PromptGroup& b) {
        // Outlets take 7 to fall behind the chat insertions, which fixed_rank puts at 6.
        const int ra = a.slot == PromptSlot::Outlet ? 7 : fixed_rank(a.slot);
        const int rb = b.slot == PromptSlot::Outlet ? 7 : fixed_rank(b.slot);
        if (ra != rb) return ra < rb;
        if (a.slot == PromptSlot::Outlet) {
            // Outlets first used in the order "b", "10", "2", "a" end up as "2", "10", "b", "a".
            const auto ia = array_index(a.outlet), ib = array_index(b.outlet);
            if (ia && ib) return *ia < *ib;
            // Two ordinary names compare as equal, and the stable sort then keeps them in order of
            // first use.
            return ia && !ib;
        }
        if (a.slot != PromptSlot::AtDepth) return false;
        // Depth counts back from the chat's end, so depth 4 stands before depth 0.
        if (a.depth != b.depth) return a.depth > b.depth;
        return role_rank(a.role) < role_rank(b.role);
    });
    preview.groups = std::move(groups);
    return preview;
}

std::string prompt_preview_text(const PromptPreview& preview) {
    // Takes long long so that group, entry, total and budget counts share one wording, with the
    // singular for exactly 1.
    auto tokens = [](long long n) { return with_thousands(n) + (n == 1 ? " token" : " tokens"); };
    std::string text;
    for (const auto& g : preview.groups) {
        text += g.title + " — " + tokens(g.tokens) + "\n";
        for (const auto& e : g.entries)
            text += "  " + e.name + " (uid " + std::to_string(e.uid) + ") — " + tokens(e.tokens) + "\n";
    }
    for (const auto& e : preview.left_out)
        text += "Not in the prompt: " + e.name + " (uid " + std::to_string(e.uid) + ") — " + e.reason + "\n";
    // The total covers grouped entries only; those left out add nothing. This last line ends
    // without a line feed.
    text += "Total: " + tokens(preview.tokens);
    if (preview.token_budget > 0) {
        text += ", budget " + tokens(preview.token_budget);
        if (preview.budget_reached) text += " (reached)";
    } else {
        text += ", no budget";
    }
    return text;
}

}  // namespace tw
