#include "core/model/entry.h"

#include <algorithm>
#include <cstdio>

#include "core/util/clock.h"
#include "core/util/utf8.h"

namespace tw {

json default_provenance() {
    json p = json::object();
    p["source_url"] = "";
    p["crawl_date"] = "";
    p["extraction_method"] = "";
    p["ai_model"] = "";
    p["ai_provider"] = "";
    p["ai_timestamp"] = "";
    p["original_tokens"] = 0;
    p["is_ai_generated"] = false;
    p["link_status"] = "";
    return p;
}

const Entry& DEFAULT_ENTRY() {
    static const Entry tmpl = [] {
        Entry e = json::object();
        e["key"] = json::array();
        e["keysecondary"] = json::array();
        e["comment"] = "";
        e["content"] = "";
        e["constant"] = false;
        e["vectorized"] = false;
        e["selective"] = true;
        e["selectiveLogic"] = 0;
        e["addMemo"] = true;
        e["order"] = 100;
        e["position"] = 0;
        e["disable"] = false;
        e["excludeRecursion"] = false;
        e["preventRecursion"] = false;
        e["delayUntilRecursion"] = false;
        e["probability"] = 100;
        e["useProbability"] = true;
        e["depth"] = 4;
        e["group"] = "";
        e["groupOverride"] = false;
        e["groupWeight"] = 100;
        e["scanDepth"] = nullptr;
        e["caseSensitive"] = nullptr;
        e["matchWholeWords"] = nullptr;
        e["useGroupScoring"] = nullptr;
        e["automationId"] = "";
        e["role"] = nullptr;
        e["sticky"] = 0;
        e["cooldown"] = 0;
        e["delay"] = 0;
        e["displayIndex"] = 0;
        e["_provenance"] = default_provenance();
        e["_content_warnings"] = json::array();
        e["_internal_tags"] = json::array();
        return e;
    }();
    return tmpl;
}

Entry make_default_entry() { return DEFAULT_ENTRY(); }

const std::vector<TagInfo> INTERNAL_TAGS = {
    {"character", "👤 Character", "#a78bfa"},
    {"location", "📍 Location", "#6ee7b7"},
    {"item", "🗡️ Item", "#fbbf24"},
    {"faction", "⚔️ Faction", "#f87171"},
    {"concept", "💡 Concept", "#60a5fa"},
    {"event", "📅 Event", "#c084fc"},
    {"protagonist", "⭐ Protagonist", "#fcd34d"},
    {"antagonist", "💀 Antagonist", "#ef4444"},
    {"npc", "👥 NPC", "#78716c"},
    {"favorite", "❤️ Favorite", "#ec4899"},
    {"needs_work", "🔧 Needs Work", "#f97316"},
    {"complete", "✅ Complete", "#22c55e"},
};

const std::vector<TagInfo> CONTENT_WARNINGS = {
    {"violence", "Violence", "#e74c3c"},     {"gore", "Gore/Body Horror", "#c0392b"},
    {"sexual", "Sexual Content", "#9b59b6"}, {"death", "Death/Dying", "#7f8c8d"},
    {"trauma", "Trauma", "#2980b9"},
};

const TagInfo* find_internal_tag(std::string_view id) {
    for (const auto& t : INTERNAL_TAGS)
        if (t.id == id) return &t;
    return nullptr;
}

namespace {
std::string text_field(const Entry& e, const char* name) {
    if (!e.is_object()) return {};
    auto it = e.find(name);
    if (it == e.end() || !it->is_string()) return {};
    return it->get<std::string>();
}
}  // namespace

std::string entry_comment(const Entry& e) { return text_field(e, "comment"); }
std::string entry_content(const Entry& e) { return text_field(e, "content"); }

std::string entry_display_name(const Entry& e, Uid uid) {
    std::string c = entry_comment(e);
    return c.empty() ? "Entry " + std::to_string(uid) : c;
}

std::vector<std::string> entry_keys(const Entry& e) { return entry_key_list(e, "key"); }

std::string join_keys(const std::vector<std::string>& keys) {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ", ";
        out += keys[i];
    }
    return out;
}

std::vector<std::string> entry_key_list(const Entry& e, const char* field) {
    std::vector<std::string> out;
    if (!e.is_object()) return out;
    auto it = e.find(field);
    if (it == e.end()) return out;
    if (it->is_array()) {
        for (const auto& k : *it)
            if (k.is_string()) out.push_back(k.get<std::string>());
    } else if (it->is_string()) {
        out = comma_pieces(it->get_ref<const std::string&>());
    }
    return out;
}

std::vector<std::string> comma_pieces(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string piece = trim(text.substr(start, comma - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        start = comma + 1;
    }
    return out;
}

bool entry_enabled(const Entry& e) {
    if (!e.is_object()) return true;
    auto it = e.find("_enabled");
    if (it == e.end() || it->is_null()) return true;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    return true;
}

int entry_trigger_pct(const Entry& e) {
    if (!e.is_object()) return 100;
    auto it = e.find("_trigger_pct");
    if (it == e.end() || !it->is_number()) return 100;
    double v = it->get<double>();
    if (!(v >= 0)) v = 0;  // NaN too
    if (v > 100) v = 100;
    return static_cast<int>(v);
}

std::string crawl_date_now() {
    const std::tm tm = Clock::local(Clock::now());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    return buf;
}

}  // namespace tw
