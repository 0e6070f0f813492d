#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/formats/export_schemas.h"
#include "core/util/clock.h"
#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw {

// What the Markdown and HTML headers show besides the document.
struct ExportMeta {
    std::optional<std::string> profile_name;  // "Export" without one
    Clock::time_point time = Clock::now();
};

// One writer per format; each returns the whole file text (UTF-8).
std::string export_json_text(const json& doc);
std::string export_csv_text(const json& doc);
std::string export_markdown_text(const json& doc, const ExportMeta& meta);
std::string export_html_text(const json& doc, const ExportMeta& meta);
// YAML: yaml_text() in yaml_writer.h.

std::string render_export(const json& doc, ExportFormat format, const ExportMeta& meta);

// Writes the export file atomically, replacing any existing file.
Result<void> write_export_file(const std::filesystem::path& path, const json& doc, ExportFormat format,
                               const ExportMeta& meta);

// The text the "📋 Copy" button puts on the clipboard.
std::string export_clipboard_text(const json& doc, ExportFormat format);

// Fields of a document entry, whatever the schema calls them.
std::string export_entry_name(const json& entry, const char* fallback);
std::string export_entry_triggers(const json& entry);
std::string export_entry_content(const json& entry);

// "2025-03-01 14:05" in local time.
std::string export_date_time(Clock::time_point t);

}  // namespace tw
