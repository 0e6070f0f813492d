#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json_io.h"

namespace tw {

// The project chest: a short list of project files kept in the profile under
// `project_chest`, oldest first, each path at most once.
inline constexpr std::size_t PROJECT_CHEST_LIMIT = 20;

struct ChestItem {
    std::string path;
    std::string name;
    std::optional<long long> entry_count;  // absent in items written by hand
    std::string added;
};

// The usable items of a stored chest: records without a text `path` are
// skipped, a missing name is the path's base name.
std::vector<ChestItem> chest_items(const json& chest);

// Adds `path` (or, when it is already listed, updates its name and entry
// count in place) and keeps the newest PROJECT_CHEST_LIMIT items. `chest`
// that is not a list starts empty.
void add_to_chest(json& chest, const std::string& path, long long entry_count, const std::string& now);

// Removes the item with that path; false when none had it.
bool remove_from_chest(json& chest, const std::string& path);

// What a chest item's file looks like from here, without reading it whole.
enum class ChestFileState { Ok, Missing, Unreadable, NotAFile };
ChestFileState chest_file_state(const std::filesystem::path& path);

// The row of an item: "📁 " name " (" count or "?" " entries)", followed by a
// warning when its file is missing or cannot be read.
std::string chest_row_text(const ChestItem& item, ChestFileState state);

// A clear, one-line reason why an item's file cannot be opened ("" for Ok).
std::string chest_problem_text(ChestFileState state);

// True when saving to `path` would replace a file that exists (Save As asks
// first then).
bool save_would_replace(const std::filesystem::path& path);

}  // namespace tw
