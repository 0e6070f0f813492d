#include "core/formats/export_schemas.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "core/util/clock.h"

namespace tw {

namespace {

const json* member(const Entry& e, const char* name) {
    if (!e.is_object()) return nullptr;
    auto it = e.find(name);
    return it == e.end() ? nullptr : &*it;
}

json value_or(const Entry& e, const char* name, json fallback) {
    const json* v = member(e, name);
    return v ? *v : fallback;
}

json keys_of(const Entry& e) { return value_or(e, "key", json::array()); }

json enabled_of(const Entry& e) { return entry_enabled(e); }

json name_or_entry(const Entry& e, Uid uid) {
    const json* c = member(e, "comment");
    return c ? *c : json("Entry " + std::to_string(uid));
}

}  // namespace

const std::vector<std::string>& export_schema_names() {
    static const std::vector<std::string> names = {"SillyTavern V2", "NovelAI", "Oobabooga", "AgnAI",
                                                   "Plain JSON"};
    return names;
}

const std::vector<std::string>& export_format_names() {
    static const std::vector<std::string> names = {"JSON", "CSV", "Markdown", "YAML", "HTML"};
    return names;
}

std::string schema_name(ExportSchema schema) { return export_schema_names()[static_cast<int>(schema)]; }
std::string format_name(ExportFormat format) { return export_format_names()[static_cast<int>(format)]; }

std::optional<ExportSchema> schema_from_name(std::string_view name) {
    const auto& names = export_schema_names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<ExportSchema>(i);
    return std::nullopt;
}

std::optional<ExportFormat> format_from_name(std::string_view name) {
    const auto& names = export_format_names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<ExportFormat>(i);
    return std::nullopt;
}

std::string schema_description(ExportSchema schema) {
    switch (schema) {
        case ExportSchema::SillyTavernV2:
            return "Standard lorebook with entries dict - native SillyTavern import";
        case ExportSchema::NovelAI:
            return "NovelAI .lorebook format - exports as .lorebook file with NAI context config";
        case ExportSchema::Oobabooga:
            return "Text-generation-webui character book format - keys list + content";
        case ExportSchema::AgnAI: return "AgnAI memory book format - name, entry, keywords, priority";
        case ExportSchema::PlainJson:
            return "Flat JSON array - name, content, triggers - universal compatibility";
    }
    return {};
}

std::string random_uuid_v4() {
    static thread_local std::mt19937_64 gen{std::random_device{}() ^
                                            (static_cast<std::uint64_t>(std::random_device{}()) << 32)};
    const std::uint64_t hi = (gen() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    const std::uint64_t lo = (gen() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

json build_export_data(const Lorebook& entries, ExportSchema schema,
                       const std::optional<std::string>& profile_name) {
    const std::string book_name = profile_name ? *profile_name : "Lorebook";
    json doc = json::object();
    switch (schema) {
        case ExportSchema::SillyTavernV2: {
            json map = json::object();
            auto& vec =
                static_cast<std::vector<std::pair<const std::string, json>>&>(map.get_ref<json::object_t&>());
            vec.reserve(entries.size());
            entries.for_each([&](Uid uid, const Entry& e) {
                json out = json::object();
                if (e.is_object()) {
                    auto& fields = static_cast<std::vector<std::pair<const std::string, json>>&>(
                        out.get_ref<json::object_t&>());
                    for (const auto& [k, v] : e.get_ref<const json::object_t&>())
                        if (k.empty() || k[0] != '_') fields.emplace_back(k, v);
                }
                vec.emplace_back(std::to_string(uid), std::move(out));
            });
            doc["entries"] = std::move(map);
            break;
        }
        case ExportSchema::NovelAI: {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                    .count();
            doc["lorebookVersion"] = 5;
            json list = json::array();
            entries.for_each([&](Uid uid, const Entry& e) {
                json out = json::object();
                out["text"] = value_or(e, "content", "");
                out["contextConfig"] = json{{"prefix", ""},
                                            {"suffix", "\n"},
                                            {"tokenBudget", 2048},
                                            {"reservedTokens", 0},
                                            {"budgetPriority", 400},
                                            {"trimDirection", "trimBottom"},
                                            {"insertionType", "newline"},
                                            {"maximumTrimType", "sentence"},
                                            {"insertionPosition", -1}};
                out["lastUpdatedAt"] = static_cast<std::int64_t>(ms);
                out["displayName"] = name_or_entry(e, uid);
                out["keys"] = keys_of(e);
                out["searchRange"] = value_or(e, "selectiveLogic", 2000);
                out["enabled"] = enabled_of(e);
                out["forceActivation"] = value_or(e, "constant", false);
                out["keyRelative"] = false;
                out["nonStoryActivatable"] = false;
                out["category"] = "";
                out["loreBiasGroups"] = json::array();
                out["identifier"] = random_uuid_v4();
                list.push_back(std::move(out));
            });
            doc["entries"] = std::move(list);
            doc["settings"] = json{{"orderByKeyLocations", false}};
            doc["categories"] = json::array();
            break;
        }
        case ExportSchema::Oobabooga: {
            json list = json::array();
            entries.for_each([&](Uid, const Entry& e) {
                json out = json::object();
                out["keys"] = keys_of(e);
                out["content"] = value_or(e, "content", "");
                out["enabled"] = enabled_of(e);
                out["insertion_order"] = value_or(e, "displayIndex", 0);
                out["comment"] = value_or(e, "comment", "");
                list.push_back(std::move(out));
            });
            doc["entries"] = std::move(list);
            doc["name"] = book_name;
            break;
        }
        case ExportSchema::AgnAI: {
            doc["kind"] = "memory";
            doc["name"] = book_name;
            json list = json::array();
            entries.for_each([&](Uid uid, const Entry& e) {
                json out = json::object();
                out["name"] = name_or_entry(e, uid);
                out["entry"] = value_or(e, "content", "");
                out["keywords"] = keys_of(e);
                out["priority"] = value_or(e, "displayIndex", 0);
                out["weight"] = entry_trigger_pct(e);
                out["enabled"] = enabled_of(e);
                list.push_back(std::move(out));
            });
            doc["entries"] = std::move(list);
            break;
        }
        case ExportSchema::PlainJson: {
            json list = json::array();
            entries.for_each([&](Uid, const Entry& e) {
                json out = json::object();
                out["name"] = value_or(e, "comment", "");
                out["content"] = value_or(e, "content", "");
                out["triggers"] = keys_of(e);
                out["enabled"] = enabled_of(e);
                list.push_back(std::move(out));
            });
            doc["entries"] = std::move(list);
            break;
        }
    }
    return doc;
}

std::vector<const json*> document_entries(const json& doc) {
    std::vector<const json*> out;
    if (!doc.is_object()) return out;
    auto it = doc.find("entries");
    if (it == doc.end()) return out;
    if (it->is_object() || it->is_array()) {
        out.reserve(it->size());
        for (const auto& v : *it) out.push_back(&v);
    }
    return out;
}

namespace {

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string export_target_path(const std::string& chosen, const ExportFileType& type) {
    const std::filesystem::path path(chosen);
    const std::string ext = lower_ascii(path.extension().string());
    if (ext.empty() || path.stem().string().empty()) return chosen + type.extension;
    for (const auto& [label, pattern] : type.filters)
        if (ext == lower_ascii(pattern.substr(1))) return chosen;  // "*.md" accepts ".md"
    static const std::vector<std::string> known = {".json", ".lorebook", ".csv", ".md",
                                                   ".yaml", ".yml",      ".html"};
    if (std::find(known.begin(), known.end(), ext) != known.end())
        return chosen.substr(0, chosen.size() - ext.size()) + type.extension;
    return chosen + type.extension;
}

std::string export_suggested_name(const std::string& project_path, const ExportFileType& type) {
    std::string stem = std::filesystem::path(project_path).stem().string();
    if (stem.empty()) stem = "lorebook";
    return stem + type.extension;
}

ExportFileType export_file_type(ExportFormat format, ExportSchema schema) {
    switch (format) {
        case ExportFormat::Json:
            if (schema == ExportSchema::NovelAI)
                return {".lorebook", {{"NovelAI Lorebook", "*.lorebook"}, {"JSON", "*.json"}}};
            return {".json", {{"JSON", "*.json"}}};
        case ExportFormat::Csv: return {".csv", {{"CSV", "*.csv"}}};
        case ExportFormat::Markdown: return {".md", {{"Markdown", "*.md"}}};
        case ExportFormat::Yaml: return {".yaml", {{"YAML", "*.yaml"}, {"YAML", "*.yml"}}};
        case ExportFormat::Html: return {".html", {{"HTML", "*.html"}}};
    }
    return {};
}

}  // namespace tw
