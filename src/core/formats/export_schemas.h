#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lorebook.h"
#include "core/util/json_io.h"

namespace tw {

enum class ExportSchema { SillyTavernV2, NovelAI, Oobabooga, AgnAI, PlainJson };
enum class ExportFormat { Json, Csv, Markdown, Yaml, Html };

// Display names, in the order of the choice boxes.
const std::vector<std::string>& export_schema_names();  // "SillyTavern V2", ...
const std::vector<std::string>& export_format_names();  // "JSON", "CSV", ...
std::string schema_name(ExportSchema schema);
std::string format_name(ExportFormat format);
std::optional<ExportSchema> schema_from_name(std::string_view name);
std::optional<ExportFormat> format_from_name(std::string_view name);

// The description line shown under the choices.
std::string schema_description(ExportSchema schema);
inline constexpr const char* SCHEMA_DESCRIPTION_INITIAL =
    "SillyTavern V2: Standard lorebook format with entries dict";

// The schema document of the lorebook, entries in insertion order.
// `profile_name` is the current profile (the Oobabooga and AgnAI `name`,
// "Lorebook" without one). NovelAI entries get the export time from
// tw::Clock and a fresh random version-4 UUID each.
json build_export_data(const Lorebook& entries, ExportSchema schema = ExportSchema::SillyTavernV2,
                       const std::optional<std::string>& profile_name = std::nullopt);

// A random version-4 UUID in its 36-character text form.
std::string random_uuid_v4();

// The entries of a schema document: the values of the SillyTavern `entries`
// object or the items of the `entries` array, in order.
std::vector<const json*> document_entries(const json& doc);

// The default file ending and the file-dialog filters (label, pattern).
struct ExportFileType {
    std::string extension;
    std::vector<std::pair<std::string, std::string>> filters;
};
ExportFileType export_file_type(ExportFormat format, ExportSchema schema);

// The file an export to the chosen path writes: its extension always matches
// the format. An extension the format's filters accept is kept; none, or
// another export format's, gives the format's own ("world.json" as Markdown
// is "world.md"); any other stays part of the name ("my.world" is
// "my.world.md").
std::string export_target_path(const std::string& chosen, const ExportFileType& type);
// The name the save dialog suggests: the open project's name (its file name
// without the extension), else "lorebook", with the format's extension.
std::string export_suggested_name(const std::string& project_path, const ExportFileType& type);

}  // namespace tw
