// Lorebook import: any text either imports entries with fresh uids or gives
// an error, and what was imported saves and reads back.

#include <cstddef>
#include <cstdint>

#include "core/formats/import_lorebook.h"
#include "core/formats/project_file.h"
#include "fuzz_support.h"

using namespace tw;

// Imports the same text twice into one lorebook, checks uids, counts and UTF-8 along the way, then
// writes the book as a project and reads it back. The book and next_uid are shared by both
// imports, which is how a reused uid would show up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    Lorebook book;
    Uid next_uid = 0;
    auto result = import_lorebook_text(text, "fuzz.json", book, next_uid);
    if (result.ok()) {
        fuzz::require(result->added == book.size(), "added count differs from the entries stored");
        fuzz::require_utf8(lorebook_import_status(*result), "import status is not valid UTF-8");
    } else {
        fuzz::require(!result.error().empty(), "import error without a message");
    }
    // This loop runs after a failed import as well, so whatever the book holds then must keep the
    // same rules.
    for (Uid uid : book.uids()) {
        fuzz::require(uid >= 0 && uid < next_uid, "uid outside 0..next_uid");
        const Entry& e = book.at(uid);
        fuzz::require(e.is_object(), "an imported entry is not an object");
        fuzz::require_utf8_json(e, "an imported entry holds invalid UTF-8");
        fuzz::require_utf8(entry_display_name(e, uid), "display name is not valid UTF-8");
        for (const auto& key : entry_keys(e)) fuzz::require_utf8(key, "a key is not valid UTF-8");
    }
    // A second import appends after the first without reusing uids.
    const std::size_t before = book.size();
    const Uid first_next = next_uid;
    auto second = import_lorebook_text(text, "fuzz.json", book, next_uid);
    if (second.ok()) {
        // A reused uid would replace an entry and leave the book short: two entries imported twice
        // must make four.
        fuzz::require(book.size() == before + second->added, "second import lost entries");
        fuzz::require(next_uid >= first_next, "next_uid went back");
    }

    ProjectData project;
    project.entries = book;
    project.next_uid = next_uid;
    // The fixed time makes the saved text depend on the input alone, so a failure can be replayed.
    auto reread = parse_project_text(project_text(project, "2026-01-01T00:00:00"));
    fuzz::require(reread.ok(), "imported entries do not save and read back");
    fuzz::require(reread->entries == book, "imported entries changed on a round trip");
    fuzz::end_input();
    return 0;
}
