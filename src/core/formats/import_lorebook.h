#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/lorebook.h"
#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw {

// The lorebook shapes the import reads, in the order they are tried.
enum class LorebookShape {
    NovelAI,        // a member `lorebookVersion`
    CharacterCard,  // a V2/V3 character card (JSON or PNG) with `data.character_book`
    Risu,           // a RisuAI lorebook: `type` "risu"
    EntriesMap,     // `entries` is an object (SillyTavern and alike)
    EntriesList,    // `entries` is an array (Oobabooga, AgnAI, Plain JSON, ...)
    EntriesOther,   // `entries` of another type: nothing loaded, zero entries
    Unrecognised,
};

struct LorebookImport {
    LorebookShape shape = LorebookShape::Unrecognised;
    std::size_t added = 0;
    std::size_t replaced_bytes = 0;  // invalid UTF-8 bytes of the file read as U+FFFD
};

// Adds the entries of a parsed lorebook document after the existing ones,
// with fresh uids from next_uid (entry-creation rules). `file_name` is the
// file's name without folders (NovelAI provenance). Takes no undo snapshot:
// the caller takes one before. On an error (an entries-map member that is
// not an object) the entries stored before it stay in `book`. Records of an
// entries map move out of `doc`.
Result<LorebookImport> import_lorebook_document(json doc, const std::string& file_name, Lorebook& book,
                                                Uid& next_uid);

// Parses `text` as JSON and imports it; invalid JSON adds nothing.
Result<LorebookImport> import_lorebook_text(std::string_view text, const std::string& file_name,
                                            Lorebook& book, Uid& next_uid);

// Reads the file (at most LOREBOOK_READ_LIMIT bytes; a PNG character card at
// most CARD_FILE_LIMIT) and imports it.
Result<LorebookImport> import_lorebook_file(const std::filesystem::path& path, Lorebook& book, Uid& next_uid);

// Trigger keys given by a NovelAI or list file: a list is taken unchanged; a
// single text is split at commas, each piece trimmed, empty pieces dropped.
json keys_from_file_value(const json& value);

// The status texts of the Import tab for a finished lorebook import.
std::string lorebook_import_status(const LorebookImport& result);

// A text file loaded into the paste box: its text (valid UTF-8) and its name
// without folders and extension. Word (.docx) and OpenDocument (.odt) files
// give their text, headings as "## " lines.
struct TextFileLoad {
    std::string text;
    std::string name;
    std::size_t replaced_bytes = 0;  // invalid UTF-8 bytes read as U+FFFD
};
Result<TextFileLoad> load_text_file(const std::filesystem::path& path);

// The paste box's "+ Add Entry": adds one entry with the trimmed text as
// content, `name` (or "New Entry" when empty) as comment and its lower case as
// the single key, provenance extraction_method "pasted". Returns the new uid,
// or nothing when the trimmed text is empty (nothing is added).
std::optional<Uid> import_pasted(std::string_view text, std::string_view name, Lorebook& book, Uid& next_uid);

}  // namespace tw
