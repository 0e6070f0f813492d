#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/crawler/crawler_regex.h"

#include <pcre2.h>

#include "core/util/utf8.h"

namespace tw::crawler {

namespace {
// Bounds on one match call: backtracking steps and nesting depth.
constexpr uint32_t kMatchLimit = 2'000'000;
constexpr uint32_t kDepthLimit = 10'000;
}  // namespace

struct Regex::Code {
    pcre2_code* code = nullptr;
    bool jit = false;
    ~Code() {
        if (code) pcre2_code_free(code);
    }
};

std::optional<Regex> Regex::compile(std::string_view pattern, unsigned flags, std::string* error) {
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (flags & kCaseless) options |= PCRE2_CASELESS;
    if (flags & kDotAll) options |= PCRE2_DOTALL;
    if (flags & kMultiline) options |= PCRE2_MULTILINE;
    int code_error = 0;
    PCRE2_SIZE offset = 0;
    const std::string valid = make_valid_utf8(pattern);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(valid.data()), valid.size(),
                                     options, &code_error, &offset, nullptr);
    if (!code) {
        if (error) {
            PCRE2_UCHAR buffer[256];
            pcre2_get_error_message(code_error, buffer, sizeof buffer);
            *error = reinterpret_cast<const char*>(buffer);
        }
        return std::nullopt;
    }
    Regex r;
    r._code = std::make_shared<Code>();
    r._code->code = code;
    r._code->jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    return r;
}

std::string_view Regex::Match::group(std::string_view subject, std::size_t i) const {
    if (i >= groups.size() || groups[i].first == std::string_view::npos) return {};
    return subject.substr(groups[i].first, groups[i].second - groups[i].first);
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t start) const {
    if (!_code || start > subject.size()) return std::nullopt;
    std::string owned;
    if (!is_valid_utf8(subject)) {
        owned = make_valid_utf8(subject);
        subject = owned;  // callers pass valid text; this only guards misuse
    }
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(_code->code, nullptr);
    pcre2_match_context* mc = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(mc, kMatchLimit);
    pcre2_set_depth_limit(mc, kDepthLimit);
    pcre2_jit_stack* stack = nullptr;
    if (_code->jit) {
        stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (stack) pcre2_jit_stack_assign(mc, nullptr, stack);
    }
    const int rc = pcre2_match(_code->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), start, PCRE2_NO_UTF_CHECK, md, mc);
    std::optional<Match> result;
    if (rc > 0) {
        Match m;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        const uint32_t count = pcre2_get_ovector_count(md);
        for (uint32_t i = 0; i < count; ++i) {
            if (ov[2 * i] == PCRE2_UNSET)
                m.groups.emplace_back(std::string_view::npos, std::string_view::npos);
            else
                m.groups.emplace_back(ov[2 * i], ov[2 * i + 1]);
        }
        result = std::move(m);
    }
    if (stack) pcre2_jit_stack_free(stack);
    pcre2_match_context_free(mc);
    pcre2_match_data_free(md);
    return result;
}

std::vector<Regex::Match> Regex::find_all(std::string_view subject) const {
    std::vector<Match> out;
    std::size_t pos = 0;
    while (pos <= subject.size()) {
        auto m = search(subject, pos);
        if (!m) break;
        const auto [s, e] = m->groups[0];
        pos = e > s ? e : e + 1;
        // Keep the next start on a character boundary.
        while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80)
            ++pos;
        out.push_back(std::move(*m));
    }
    return out;
}

std::string Regex::escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}-#/ \t\n").find(c) != std::string_view::npos)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace tw::crawler
