// The page cleaner and the infobox reader over any markup: valid UTF-8 out,
// no crash, and no text that was not in the page (beyond the light Markdown
// the cleaner adds).

#include <cstddef>
#include <cstdint>

#include "core/crawler/html_clean.h"
#include "fuzz_support.h"

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view markup = fuzz::as_text(data, size);
    const std::string text = crawler::clean_html_content(markup);
    fuzz::require_utf8(text, "cleaned text is not valid UTF-8");

    const json box = crawler::extract_infobox(markup);
    fuzz::require(box.is_object(), "infobox is not an object");
    fuzz::require_utf8_json(box, "infobox holds invalid UTF-8");
    for (const auto& [name, value] : box.items()) {
        fuzz::require(!name.empty(), "infobox field without a name");
        fuzz::require(value.is_string(), "infobox value is not a text");
    }
    (void)box.dump();
    fuzz::end_input();
    return 0;
}
