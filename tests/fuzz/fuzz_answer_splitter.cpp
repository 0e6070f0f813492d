// The analysis answer splitter: a non-blank answer gives at least one entry,
// keys are trimmed lower case, and every entry makes a lorebook entry.

#include <cstddef>
#include <cstdint>

#include "core/documents/answer_splitter.h"
#include "fuzz_support.h"

using namespace tw;

// Splits arbitrary bytes as an analysis answer, checks each parsed entry's texts and keys, then
// turns it into a treatise entry and checks that JSON too. Any broken rule aborts through the fuzz
// helpers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer = fuzz::as_text(data, size);
    const auto entries = split_analysis_answer(answer, "Fallback");
    // Blankness is judged after invalid bytes are repaired, so an input of broken bytes alone
    // counts as text and must give an entry.
    const bool blank = trim(make_valid_utf8(answer)).empty();
    fuzz::require(blank == entries.empty(), "blank answers and empty results do not match");
    for (const auto& parsed : entries) {
        fuzz::require_utf8(parsed.name, "entry name is not valid UTF-8");
        fuzz::require_utf8(parsed.content, "entry content is not valid UTF-8");
        for (const auto& key : parsed.keys) {
            fuzz::require_utf8(key, "key is not valid UTF-8");
            // Trimming or lowering a finished key again must change nothing.
            fuzz::require(key == trim(key), "key not trimmed", key);
            fuzz::require(key == utf8_lower(key), "key not lower case", key);
        }
        const Entry e = make_treatise_entry(parsed, "characters", "fuzz-model");
        fuzz::require(e.is_object(), "treatise entry is not an object");
        fuzz::require_utf8_json(e, "treatise entry holds invalid UTF-8");
    }
    fuzz::end_input();
    return 0;
}
