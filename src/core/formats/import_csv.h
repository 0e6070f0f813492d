#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lorebook.h"
#include "core/util/result.h"

namespace tw {

using CsvRow = std::vector<std::string>;

// Rows of a comma-separated table: quoted fields may hold commas, quotes
// (doubled) and line breaks; rows end at LF, CR LF or CR; a leading UTF-8
// byte-order mark is dropped; invalid UTF-8 becomes U+FFFD. Text after a
// closing quote is kept as part of the field. `error` is set (and the rows
// read so far returned) when a quoted field never ends.
struct CsvParse {
    std::vector<CsvRow> rows;
    std::string error;
};
CsvParse parse_csv(std::string_view text);

// Adds one entry per data row with content (columns found by their header
// names in any case: name/title/comment, content/description and
// keys/key/triggers), with fresh uids. Returns the number added; on an
// unbalanced quote the rows before it are added and the error returned. A
// table that adds nothing is an error too. Takes no undo snapshot: the
// caller takes one before.
struct CsvImport {
    std::size_t added = 0;
    std::string error;               // empty on success
    std::size_t replaced_bytes = 0;  // invalid UTF-8 bytes read as U+FFFD
};
CsvImport import_csv_text(std::string_view text, Lorebook& book, Uid& next_uid);
CsvImport import_csv_file(const std::filesystem::path& path, Lorebook& book, Uid& next_uid);

}  // namespace tw
