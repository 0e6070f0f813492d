// CSV import: rows of valid UTF-8, an unbalanced quote is an error with the
// rows before it kept, one entry per data row with content, and a table that
// adds nothing is an error.

#include <cstddef>
#include <cstdint>

#include "core/formats/import_csv.h"
#include "fuzz_support.h"

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const CsvParse parsed = parse_csv(text);
    std::size_t fields = 0;
    for (const auto& row : parsed.rows) {
        for (const auto& field : row) {
            fuzz::require_utf8(field, "a CSV field is not valid UTF-8");
            fields += field.size();
        }
    }
    // Fields hold at most the input's bytes, each invalid byte grown to U+FFFD.
    fuzz::require(fields <= 3 * size, "CSV fields larger than the input");
    fuzz::require(text.find('"') != std::string_view::npos || parsed.error.empty(),
                  "CSV error without any quote in the input", parsed.error);

    Lorebook book;
    Uid next_uid = 0;
    const CsvImport imported = import_csv_text(text, book, next_uid);
    fuzz::require(imported.added == book.size(), "added count differs from the entries stored");
    fuzz::require(imported.added + 1 <= parsed.rows.size() || imported.added == 0,
                  "more entries than data rows");
    // A parse error is the import's error; without one, the import fails
    // exactly when it added nothing (a table that adds no entry is an error).
    if (!parsed.error.empty())
        fuzz::require(imported.error == parsed.error, "import and parse disagree on the error");
    else
        fuzz::require(imported.error.empty() == (imported.added > 0),
                      "import error and entries added disagree", imported.error);
    for (Uid uid : book.uids()) {
        fuzz::require(uid < next_uid, "uid at or past next_uid");
        fuzz::require_utf8_json(book.at(uid), "an imported entry holds invalid UTF-8");
        fuzz::require(!entry_content(book.at(uid)).empty(), "an entry without content");
    }
    fuzz::end_input();
    return 0;
}
