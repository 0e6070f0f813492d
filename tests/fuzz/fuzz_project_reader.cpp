// The project reader: the fast JSON reader against the library parser, the
// fast writer against the library writer, and a project that was read must
// survive being written and read again unchanged.

#include <cstddef>
#include <cstdint>

#include "core/formats/json_text.h"
#include "core/formats/project_file.h"
#include "fuzz_support.h"

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);

    // Both readers accept the same texts and read the same values.
    auto fast = formats::read_json(text);
    auto reference = parse_json(text);
    // The fast reader repairs a lone surrogate escape to U+FFFD by design
    // where the library parser refuses it; such texts are not compared.
    const bool lone_surrogate =
        !reference.ok() && reference.error().find("surrogate") != std::string::npos;
    if (fast.ok() != reference.ok() && !lone_surrogate)
        fuzz::fail("read_json and parse_json disagree on validity",
                   fast.ok() ? reference.error() : fast.error());
    if (fast.ok()) {
        fuzz::require(lone_surrogate || *fast == *reference, "read_json and parse_json read different values");
        fuzz::require_utf8_json(*fast, "read_json gave invalid UTF-8");
        fuzz::require(formats::to_json_text(*fast, true) == dump_own_json(*fast),
                      "to_json_text differs from dump_own_json");
        fuzz::require(formats::to_json_text(*fast, false) == dump_utf8_json(*fast),
                      "to_json_text differs from dump_utf8_json");
        // What was written reads back as the same value.
        auto again = formats::read_json(formats::to_json_text(*fast, false, -1));
        fuzz::require(again.ok() && *again == *fast, "compact JSON text does not read back");
    } else {
        fuzz::require(!fast.error().empty(), "JSON error without a message");
    }

    auto project = parse_project_text(text);
    if (project.ok()) {
        for (Uid uid : project->entries.uids())
            fuzz::require(uid < project->next_uid, "next_uid at or below an existing key");
        const std::string saved = project_text(*project, "2026-01-01T00:00:00");
        fuzz::require_utf8(saved, "project text is not valid UTF-8");
        auto reread = parse_project_text(saved);
        fuzz::require(reread.ok(), "a written project does not read back",
                      reread.ok() ? std::string_view{} : std::string_view{reread.error()});
        fuzz::require(reread->entries == project->entries, "entries changed on a round trip");
        fuzz::require(reread->next_uid == project->next_uid, "next_uid changed on a round trip");
        fuzz::require(reread->trash_bin == project->trash_bin, "trash changed on a round trip");
        fuzz::require(reread->entry_history == project->entry_history,
                      "histories changed on a round trip");
    } else {
        fuzz::require(!project.error().empty(), "project error without a message");
    }
    fuzz::end_input();
    return 0;
}
