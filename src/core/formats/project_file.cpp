#include "core/formats/project_file.h"

#include <algorithm>
#include <limits>

#include "core/formats/json_text.h"
#include "core/util/clock.h"
#include "core/util/fs.h"
#include "core/util/invalid_utf8.h"

namespace tw {

namespace {

void append_member_name(std::string& out, const char* name) {
    out += "\n  \"";
    out += name;
    out += "\": ";
}

}  // namespace

std::optional<Uid> parse_decimal_uid(std::string_view text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    Uid v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Written piece by piece so the entries are never copied into one big
// document first; the text equals dump_own_json of the equivalent object.
std::string project_text(const ProjectData& project, const std::string& saved_at) {
    std::string out;
    out.reserve(project.entries.size() * 2048 + 4096);
    out += "{";
    append_member_name(out, "version");
    out += "\"1.0\",";
    append_member_name(out, "entries");
    if (project.entries.empty()) {
        out += "{}";
    } else {
        out += "{";
        bool first = true;
        project.entries.for_each([&](Uid uid, const Entry& e) {
            out += first ? "\n    \"" : ",\n    \"";
            first = false;
            out += std::to_string(uid);
            out += "\": ";
            formats::append_json(out, e, true, 2, 2);
        });
        out += "\n  }";
    }
    out += ",";
    append_member_name(out, "next_uid");
    out += std::to_string(project.next_uid);
    out += ",";
    append_member_name(out, "saved_at");
    formats::append_json_string(out, saved_at, true);
    out += ",";
    append_member_name(out, "trash_bin");
    formats::append_json(out, project.trash_bin.is_array() ? project.trash_bin : json::array(), true, 2, 1);
    out += ",";
    append_member_name(out, "entry_history");
    if (project.entry_history.empty()) {
        out += "{}";
    } else {
        out += "{";
        bool first = true;
        for (const auto& [uid, versions] : project.entry_history) {
            out += first ? "\n    \"" : ",\n    \"";
            first = false;
            out += std::to_string(uid);
            out += "\": ";
            formats::append_json(out, versions, true, 2, 2);
        }
        out += "\n  }";
    }
    out += "\n}";
    return out;
}

Result<void> save_project_file(const std::filesystem::path& path, const ProjectData& project) {
    return atomic_write_file(path, project_text(project, iso_now()));
}

Result<FileStamp> save_project_file(const std::filesystem::path& path, const ProjectData& project,
                                    const FileStamp& read, const FileLock* held) {
    return write_if_unchanged(path, project_text(project, iso_now()), read, 0644, held);
}

Result<ProjectData> project_from_json(json doc) {
    if (!doc.is_object()) return make_error("Not a project file: the top level is not a JSON object");

    ProjectData project;
    Uid max_key = -1;
    if (auto it = doc.find("entries"); it != doc.end() && !it->is_null()) {
        if (!it->is_object()) return make_error("Not a project file: \"entries\" is not an object");
        for (auto& [key, value] : it->get_ref<json::object_t&>()) {
            const auto uid = parse_decimal_uid(key);
            if (!uid) return make_error("Entry key \"" + key + "\" is not a decimal number");
            if (!value.is_object()) return make_error("Entry " + key + " is not an object");
            max_key = std::max(max_key, *uid);
            project.entries.set(*uid, std::move(value));
        }
    }

    // A stored next_uid at or below an existing key would hand out a uid that
    // is taken and overwrite that entry, so it never goes below max key + 1.
    project.next_uid = max_key + 1;
    if (auto it = doc.find("next_uid"); it != doc.end() && it->is_number_integer()) {
        if (it->is_number_unsigned() || it->get<std::int64_t>() >= 0) {
            const auto v = it->get<std::uint64_t>();
            if (v < static_cast<std::uint64_t>(std::numeric_limits<Uid>::max()))
                project.next_uid = std::max(project.next_uid, static_cast<Uid>(v));
        }
    }

    if (auto it = doc.find("trash_bin"); it != doc.end() && !it->is_null()) {
        if (!it->is_array()) return make_error("\"trash_bin\" is not a list");
        project.trash_bin = std::move(*it);
    }
    if (auto it = doc.find("entry_history"); it != doc.end() && !it->is_null()) {
        if (!it->is_object()) return make_error("\"entry_history\" is not an object");
        for (auto& [key, value] : it->get_ref<json::object_t&>()) {
            const auto uid = parse_decimal_uid(key);
            if (!uid) return make_error("History key \"" + key + "\" is not a decimal number");
            project.entry_history[*uid] = std::move(value);
        }
    }
    return project;
}

Result<ProjectData> parse_project_text(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return make_error(parsed.error());
    auto project = project_from_json(std::move(*parsed));
    if (project) project->replaced_bytes = invalid_utf8_bytes(text);
    return project;
}

Result<ProjectData> load_project_file(const std::filesystem::path& path) {
    auto text = read_file(path, LOREBOOK_READ_LIMIT);
    if (!text) return make_error(text.error());
    return parse_project_text(*text);
}

}  // namespace tw
