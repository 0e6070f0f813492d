#include "core/simulate/prompt_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/editor/editor_rows.h"
#include "core/helpers/tokens.h"

namespace tw {

namespace {

constexpr double DEFAULT_ORDER = 100;
constexpr int DEFAULT_DEPTH = 4;

const json* field(const Entry& e, const char* name) {
    if (!e.is_object()) return nullptr;
    const auto it = e.find(name);
    return it == e.end() || it->is_null() ? nullptr : &*it;
}

// A whole number, or a text holding one (SillyTavern's editor reads the
// position "1" as 1).
std::optional<long long> whole_number(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<long long>();
    if (value->is_number_float()) {
        const double v = value->get<double>();
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return static_cast<long long>(v);
        return std::nullopt;
    }
    if (value->is_string()) {
        const std::string& s = value->get_ref<const std::string&>();
        if (s.empty() || s.size() > 15) return std::nullopt;
        char* end = nullptr;
        const long long v = std::strtoll(s.c_str(), &end, 10);
        if (end && *end == '\0') return v;
    }
    return std::nullopt;
}

double order_of(const Entry& e) {
    const json* v = field(e, "order");
    if (!v || !v->is_number()) return DEFAULT_ORDER;
    const double d = v->get<double>();
    return std::isfinite(d) ? d : DEFAULT_ORDER;
}

int clamped(long long v) { return static_cast<int>(std::clamp<long long>(v, -1'000'000'000, 1'000'000'000)); }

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

// Where each fixed slot's group stands in the prompt, before the chat.
int fixed_rank(PromptSlot slot) {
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
    preview.token_budget = std::max(0, token_budget);
    preview.budget_reached = budget_reached;

    struct Placed {
        Uid uid;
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
        if (content.empty()) {
            preview.left_out.push_back({p.uid, name, "empty content"});
            continue;
        }
        const std::optional<long long> position = whole_number(field(e, "position"));
        const long long at = position.value_or(0);
        if (at < 0 || at > 7) {
            preview.left_out.push_back({p.uid, name, "unknown position " + std::to_string(at)});
            continue;
        }
        const auto slot = static_cast<PromptSlot>(at);
        int depth = 0;
        PromptRole role = PromptRole::System;
        std::string outlet;
        if (slot == PromptSlot::AtDepth) {
            depth = clamped(whole_number(field(e, "depth")).value_or(DEFAULT_DEPTH));
            const long long r = whole_number(field(e, "role")).value_or(0);
            if (r == 1) role = PromptRole::User;
            else if (r == 2) role = PromptRole::Assistant;
        } else if (slot == PromptSlot::Outlet) {
            const json* o = field(e, "outletName");
            if (o && o->is_string()) outlet = o->get<std::string>();
            if (outlet.empty()) {
                preview.left_out.push_back({p.uid, name, "outlet without a name"});
                continue;
            }
        }
        PromptGroup& g = group_for(slot, depth, role, outlet);
        const int tokens = estimate_tokens(content);
        g.entries.push_back({p.uid, name, tokens});
        g.tokens += tokens;
    }
    for (auto& g : groups) {
        if (g.slot != PromptSlot::Outlet) std::reverse(g.entries.begin(), g.entries.end());
        g.title = title_of(g);
        preview.tokens += g.tokens;
    }

    // Prompt order: the fixed slots, the chat from its deepest insertion to
    // its end, then the outlets, which stand wherever a macro names them.
    std::stable_sort(groups.begin(), groups.end(), [](const PromptGroup& a, const PromptGroup& b) {
        const int ra = a.slot == PromptSlot::Outlet ? 7 : fixed_rank(a.slot);
        const int rb = b.slot == PromptSlot::Outlet ? 7 : fixed_rank(b.slot);
        if (ra != rb) return ra < rb;
        if (a.slot != PromptSlot::AtDepth) return false;
        if (a.depth != b.depth) return a.depth > b.depth;
        return role_rank(a.role) < role_rank(b.role);
    });
    preview.groups = std::move(groups);
    return preview;
}

std::string prompt_preview_text(const PromptPreview& preview) {
    auto tokens = [](long long n) { return with_thousands(n) + (n == 1 ? " token" : " tokens"); };
    std::string text;
    for (const auto& g : preview.groups) {
        text += g.title + " — " + tokens(g.tokens) + "\n";
        for (const auto& e : g.entries)
            text += "  " + e.name + " (uid " + std::to_string(e.uid) + ") — " + tokens(e.tokens) + "\n";
    }
    for (const auto& e : preview.left_out)
        text += "Not in the prompt: " + e.name + " (uid " + std::to_string(e.uid) + ") — " + e.reason + "\n";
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
