// Pattern keys: a JavaScript regular expression of any shape (valid, invalid,
// hostile) is either refused or compiled for PCRE2, and a compiled one searches
// any text without crashing, under its limits. The first byte picks the flags.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/simulate/js_regex.h"
#include "core/simulate/pattern_key.h"
#include "fuzz_support.h"

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr const char* FLAGS[] = {"",   "i",  "m",  "s",  "u",   "y",
                                            "gi", "im", "su", "iu", "msy", "gimsuy"};
    const std::string flags = FLAGS[data[0] % (sizeof FLAGS / sizeof FLAGS[0])];
    const std::string pattern = make_valid_utf8(fuzz::as_text(data + 1, size - 1));
    const auto translated = translate_js_regex(pattern, flags);
    if (translated) fuzz::require_utf8(translated->pattern, "translated pattern is not valid UTF-8");
    // A pattern of ASCII letters and digits only means itself.
    bool literal = !pattern.empty();
    for (const char c : pattern) literal = literal && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    if (literal) fuzz::require(translated.ok(), "a literal pattern was refused", pattern);

    const auto key = PatternKey::compile(pattern, flags);
    if (literal) fuzz::require(key.ok(), "a literal pattern did not compile", pattern);
    if (!key) {
        fuzz::end_input();
        return 0;
    }
    const std::string subjects[] = {
        "",
        "\x01" + pattern,
        "\x01"
        "hello\n\x01" +
            pattern +
            " world\n\x01"
            "caf\xC3\xA9 \xD0\xBA\xD0\xBE\xD1\x82",
        std::string(2000, 'a') + "!",
    };
    for (const auto& subject : subjects) {
        const auto outcome = key->search(subject);
        fuzz::require(outcome == PatternKey::Outcome::Match || outcome == PatternKey::Outcome::NoMatch ||
                          outcome == PatternKey::Outcome::LimitReached,
                      "unknown search outcome");
    }
    if (literal && flags.find('y') == std::string::npos)
        fuzz::require(key->search("\x01" + pattern) == PatternKey::Outcome::Match,
                      "a literal pattern missed itself", pattern);
    fuzz::end_input();
    return 0;
}
