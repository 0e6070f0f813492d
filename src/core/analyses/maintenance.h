#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lorebook.h"
#include "core/util/result.h"

namespace tw {

// One line of the health check: an icon ("✅", "⚠️", "❌", "ℹ️"), a short
// name and a detail.
struct HealthRow {
    std::string icon;
    std::string name;
    std::string detail;
    bool operator==(const HealthRow&) const = default;
};

// An optional run-time component the health check reports on.
struct HealthComponent {
    std::string name;
    bool present = false;
    std::string purpose;
    std::string install_hint;
};

struct HealthCheckInput {
    // Without the program around it (the command line): no component,
    // configuration or mode rows.
    bool lorebook_only = false;
    std::vector<HealthComponent> components;
    std::size_t config_keys = 0;
    std::size_t trash_items = 0;
    std::size_t history_entries = 0;   // entries that have a history
    std::size_t history_versions = 0;  // versions over all histories
    bool persistent = false;
    std::string profile;
};

struct HealthReport {
    std::vector<HealthRow> rows;
    long long errors = 0;
    long long warnings = 0;
    std::string summary;  // the panel's first line
    std::string status;   // the status bar's text
    bool summary_is_error() const { return errors > 0; }
};

HealthReport run_health_check(const Lorebook& book, const HealthCheckInput& input);

// Repairs the lorebook in place: drops items that are not entry records,
// gives keyless named entries their name (trimmed, lower case) as key and
// adds missing basic fields. Returns the number of repairs.
long long auto_fix_entries(Lorebook& book);
// "🔧 Auto-fixed N issue(s)" or "🔧 No issues to fix!".
std::string auto_fix_status(long long repairs);

struct TokenReport {
    long long total = 0;
    long long large = 0;  // entries above TOKEN_BUDGET_DANGER
    std::string text;     // the message box's text
};
TokenReport token_report(const Lorebook& book);

// Removes heading marks at line starts, then **bold** and *italic* marks
// around text without "*"; underscores, links, lists and code stay.
std::string strip_markdown(std::string_view text);
// Strips every entry's content; returns the number of entries changed.
std::size_t strip_markdown_all(Lorebook& book);

// What Normalize Length does with one entry.
struct NormalizePlan {
    enum class Action { NoContent, BadTarget, NearTarget, Condense, Expand };
    Action action = Action::NoContent;
    long long current_words = 0;
    long long target_words = 0;
    std::string prompt;  // for Condense and Expand
    std::string status;  // the status text to show now
};
inline constexpr long long DEFAULT_TARGET_WORDS = 300;
// `target_text` is the target field (empty means 300); `title` the entry's name.
NormalizePlan plan_normalize(std::string_view content, std::string_view title, std::string_view target_text);
// "✅ C→N words" once the answer is in.
std::string normalize_done_status(long long old_words, std::string_view answer);

long long word_count(std::string_view text);

// Deletes the program's settings folder for a factory reset. A folder that
// is a symbolic link loses only the link; links inside the folder are
// removed as links, never followed. A missing folder is no error.
Result<void> remove_settings_folder(const std::filesystem::path& folder);

}  // namespace tw
