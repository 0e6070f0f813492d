/*
 * Edits the chest list straight inside the profile's JSON and turns it into typed items and row
 * texts for display. Stored records may have been written by hand, so their types are checked
 * before use and unusable ones are skipped. The state of an item's file is looked up separately by
 * chest_file_state, and the caller hands the result to the two text functions.
 */
#include "core/config/project_chest.h"

#include <fstream>
#include <system_error>

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

// The pointer refers into item and is good until that value is changed or destroyed; null means
// absent or not text.
const std::string* text_at(const json& item, const char* key) {
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::vector<ChestItem> chest_items(const json& chest) {
    std::vector<ChestItem> out;
    if (!chest.is_array()) return out;
    for (const json& item : chest) {
        if (!item.is_object()) continue;
        const std::string* path = text_at(item, "path");
        if (!path || path->empty()) continue;
        ChestItem c;
        c.path = *path;
        const std::string* name = text_at(item, "name");
        c.name = name && !name->empty() ? *name : base_name(*path);
        // A count such as 12.0 is stored as a float, not an integer, and leaves entry_count empty,
        // which the row shows as "?".
        if (auto it = item.find("entry_count"); it != item.end() && it->is_number_integer())
            c.entry_count = it->get<long long>();
        if (const std::string* added = text_at(item, "added")) c.added = *added;
        out.push_back(std::move(c));
    }
    return out;
}

void add_to_chest(json& chest, const std::string& path, long long entry_count, const std::string& now) {
    if (!chest.is_array()) chest = json::array();
    for (json& item : chest) {
        if (item.is_object()) {
            const std::string* p = text_at(item, "path");
            if (p && *p == path) {
                // The entry keeps its place and its added stamp, so adding a path again does not
                // postpone its removal as the oldest.
                item["entry_count"] = entry_count;
                item["name"] = base_name(path);
                return;
            }
        }
    }
    json item = json::object();
    item["path"] = path;
    item["name"] = base_name(path);
    item["entry_count"] = entry_count;
    item["added"] = now;
    chest.push_back(std::move(item));
    // Dropped from the front, where the oldest are: 21 items lose one, and a longer stored list of
    // 25 becomes 26 and loses six.
    if (chest.size() > PROJECT_CHEST_LIMIT)
        chest.erase(chest.begin(),
                    chest.begin() + static_cast<std::ptrdiff_t>(chest.size() - PROJECT_CHEST_LIMIT));
}

bool remove_from_chest(json& chest, const std::string& path) {
    if (!chest.is_array()) return false;
    for (auto it = chest.begin(); it != chest.end(); ++it) {
        if (!it->is_object()) continue;
        const std::string* p = text_at(*it, "path");
        if (p && *p == path) {
            chest.erase(it);
            return true;
        }
    }
    return false;
}

ChestFileState chest_file_state(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // Looking up an absent path may itself set ec, hence the separate test for that code.
    if (ec || !fs::exists(st)) {
        // A folder on the way that cannot be entered reads as unreadable.
        if (ec && ec != std::errc::no_such_file_or_directory) return ChestFileState::Unreadable;
        return ChestFileState::Missing;
    }
    // Tested before opening, since opening a folder can succeed on some platforms and opening a
    // pipe can block.
    if (!fs::is_regular_file(st)) return ChestFileState::NotAFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ChestFileState::Unreadable;
    return ChestFileState::Ok;
}

std::string chest_problem_text(ChestFileState state) {
    switch (state) {
        case ChestFileState::Ok: return {};
        case ChestFileState::Missing: return "The file is gone (moved, renamed or deleted).";
        case ChestFileState::Unreadable: return "The file cannot be read (check its permissions).";
        case ChestFileState::NotAFile: return "The path is not a file.";
    }
    return {};
}

std::string chest_row_text(const ChestItem& item, ChestFileState state) {
    // With no count and a missing file, "a.json" gives "📁 a.json (? entries)  ⚠ missing".
    std::string row = "📁 " + item.name + " (" +
                      (item.entry_count ? std::to_string(*item.entry_count) : std::string("?")) + " entries)";
    switch (state) {
        case ChestFileState::Ok: break;
        case ChestFileState::Missing: row += "  ⚠ missing"; break;
        case ChestFileState::Unreadable: row += "  ⚠ unreadable"; break;
        case ChestFileState::NotAFile: row += "  ⚠ not a file"; break;
    }
    return row;
}

bool save_would_replace(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace tw
