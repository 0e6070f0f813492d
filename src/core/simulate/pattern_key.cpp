#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/simulate/pattern_key.h"

#include <pcre2.h>

#include "core/simulate/js_regex.h"

namespace tw {

std::optional<PatternKeyText> split_pattern_key(std::string_view key) {
    // The shortest pattern after the opening slash that leaves only flags
    // from "gimsuy" after the next slash.
    if (key.size() < 3 || key.front() != '/') return std::nullopt;
    constexpr std::string_view FLAG_LETTERS = "gimsuy";
    std::size_t close = std::string_view::npos;
    for (std::size_t i = 2; i < key.size(); ++i) {
        if (key[i] != '/') continue;
        const std::string_view flags = key.substr(i + 1);
        if (flags.find_first_not_of(FLAG_LETTERS) == std::string_view::npos) {
            close = i;
            break;
        }
    }
    if (close == std::string_view::npos) return std::nullopt;
    std::string pattern(key.substr(1, close - 1));
    // A slash inside must be escaped.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '/' && (i == 0 || pattern[i - 1] != '\\')) return std::nullopt;
    // The first escaped slash (only the first) loses its backslash.
    if (const std::size_t at = pattern.find("\\/"); at != std::string::npos) pattern.erase(at, 1);
    return PatternKeyText{std::move(pattern), std::string(key.substr(close + 1))};
}

struct PatternKey::Code {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;
    pcre2_match_data* data = nullptr;
    ~Code() {
        if (data) pcre2_match_data_free(data);
        if (stack) pcre2_jit_stack_free(stack);
        if (context) pcre2_match_context_free(context);
        if (code) pcre2_code_free(code);
    }
};

Result<PatternKey> PatternKey::compile(std::string_view pattern, std::string_view flags) {
    if (pattern.size() > PATTERN_KEY_MAX_LENGTH)
        return make_error("pattern longer than " + std::to_string(PATTERN_KEY_MAX_LENGTH) + " characters");
    auto js = translate_js_regex(pattern, flags);
    if (!js) return make_error(js.error());
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C | js->options;
    if (js->sticky) options |= PCRE2_ANCHORED;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(js->pattern.data()), js->pattern.size(),
                                     options, &error, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(error, buffer, sizeof buffer);
        return make_error(reinterpret_cast<const char*>(buffer));
    }
    PatternKey key;
    key._code = std::make_shared<Code>();
    key._code->code = code;
    key._code->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(key._code->context, PATTERN_KEY_MATCH_LIMIT);
    pcre2_set_depth_limit(key._code->context, PATTERN_KEY_DEPTH_LIMIT);
    pcre2_set_heap_limit(key._code->context, PATTERN_KEY_HEAP_LIMIT_KIB);
    if (pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0) {
        key._code->stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (key._code->stack) pcre2_jit_stack_assign(key._code->context, nullptr, key._code->stack);
    }
    key._code->data = pcre2_match_data_create(1, nullptr);
    return key;
}

PatternKey::Outcome PatternKey::search(std::string_view subject) const {
    if (!_code) return Outcome::NoMatch;
    const int rc = pcre2_match(_code->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                               PCRE2_NO_UTF_CHECK, _code->data, _code->context);
    if (rc >= 0) return Outcome::Match;
    if (rc == PCRE2_ERROR_NOMATCH) return Outcome::NoMatch;
    return Outcome::LimitReached;  // match, depth, heap or JIT stack limit
}

}  // namespace tw
