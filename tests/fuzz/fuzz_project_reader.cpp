// The project reader: the program's JSON reader against the JSON library's
// parser, the fast writer against the library writer, and a project that was
// read must survive being written and read again unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/formats/json_text.h"
#include "core/formats/project_file.h"
#include "fuzz_support.h"

using namespace tw;

namespace {

// The library's parser under the program's rules where the two can agree: no
// NUL byte, no nesting deeper than the limit, invalid UTF-8 made valid first.
// Empty when the library refuses the text; `surrogate` tells that it refused
// a lone surrogate escape, which the program's reader repairs instead.
std::optional<json> library_reading(std::string_view text, bool& surrogate) {
    surrogate = false;
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH) return std::nullopt;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    try {
        return json::parse(make_valid_utf8(text));
    } catch (const json::exception& e) {
        surrogate = std::string_view(e.what()).find("surrogate") != std::string_view::npos;
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);

    // The program's reader and the library accept the same texts and read the
    // same values, but for the lone surrogates the program repairs.
    auto fast = parse_json(text);
    bool lone_surrogate = false;
    auto reference = library_reading(text, lone_surrogate);
    if (fast.ok() != reference.has_value() && !lone_surrogate)
        fuzz::fail("parse_json and the JSON library disagree on validity",
                   fast.ok() ? std::string_view{} : std::string_view{fast.error()});
    if (fast.ok()) {
        fuzz::require(lone_surrogate || *fast == *reference,
                      "parse_json and the JSON library read different values");
        fuzz::require_utf8_json(*fast, "parse_json gave invalid UTF-8");
        fuzz::require(formats::to_json_text(*fast, true) == dump_own_json(*fast),
                      "to_json_text differs from dump_own_json");
        fuzz::require(formats::to_json_text(*fast, false) == dump_utf8_json(*fast),
                      "to_json_text differs from dump_utf8_json");
        // What was written reads back as the same value.
        auto again = parse_json(formats::to_json_text(*fast, false, -1));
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
        fuzz::require(reread->entry_history == project->entry_history, "histories changed on a round trip");
    } else {
        fuzz::require(!project.error().empty(), "project error without a message");
    }
    fuzz::end_input();
    return 0;
}
