#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/crawler/crawler_regex.h"

#include <pcre2.h>

#include "core/util/utf8.h"

namespace tw::crawler {

namespace {
// Bounds on one match call: backtracking steps and nesting depth.
constexpr uint32_t MATCH_LIMIT = 2'000'000;
constexpr uint32_t DEPTH_LIMIT = 10'000;
}  // namespace

struct Regex::Code {
    pcre2_code* code = nullptr;
    bool jit = false;
    ~Code() {
        if (code) pcre2_code_free(code);
    }
};

Result<Regex> Regex::compile(std::string_view pattern, unsigned flags) {
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (flags & CASELESS) options |= PCRE2_CASELESS;
    if (flags & DOT_ALL) options |= PCRE2_DOTALL;
    if (flags & MULTILINE) options |= PCRE2_MULTILINE;
    int code_error = 0;
    PCRE2_SIZE offset = 0;
    const std::string valid = make_valid_utf8(pattern);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(valid.data()), valid.size(), options,
                                     &code_error, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(code_error, buffer, sizeof buffer);
        return make_error(reinterpret_cast<const char*>(buffer));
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

// The buffers of one match call, reused across the calls of one walk over a
// subject.
class Regex::Scratch {
public:
    explicit Scratch(const Code& code)
        : _md(pcre2_match_data_create_from_pattern(code.code, nullptr)),
          _mc(pcre2_match_context_create(nullptr)) {
        pcre2_set_match_limit(_mc, MATCH_LIMIT);
        pcre2_set_depth_limit(_mc, DEPTH_LIMIT);
        if (code.jit) {
            _stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
            if (_stack) pcre2_jit_stack_assign(_mc, nullptr, _stack);
        }
    }
    ~Scratch() {
        if (_stack) pcre2_jit_stack_free(_stack);
        pcre2_match_context_free(_mc);
        pcre2_match_data_free(_md);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    pcre2_match_data* _md;
    pcre2_match_context* _mc;
    pcre2_jit_stack* _stack = nullptr;
};

std::optional<Regex::Match> Regex::_match(std::string_view valid, std::size_t start, Scratch& scratch) const {
    // The subject is known to be valid UTF-8, so PCRE2's own check, which
    // reads the subject from `start` to its end on every call, is skipped.
    // With JIT code pcre2_match runs the compiled matcher directly.
    const int rc = pcre2_match(_code->code, reinterpret_cast<PCRE2_SPTR>(valid.data()), valid.size(), start,
                               PCRE2_NO_UTF_CHECK, scratch._md, scratch._mc);
    if (rc <= 0) return std::nullopt;
    Match m;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(scratch._md);
    const uint32_t count = pcre2_get_ovector_count(scratch._md);
    m.groups.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (ov[2 * i] == PCRE2_UNSET) m.groups.emplace_back(std::string_view::npos, std::string_view::npos);
        else m.groups.emplace_back(ov[2 * i], ov[2 * i + 1]);
    }
    return m;
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t start) const {
    if (!_code || start > subject.size()) return std::nullopt;
    std::string owned;
    if (!is_valid_utf8(subject)) {
        owned = make_valid_utf8(subject);
        subject = owned;  // callers pass valid text; this only guards misuse
    }
    // Matching starts on a character boundary.
    while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) ++start;
    Scratch scratch(*_code);
    return _match(subject, start, scratch);
}

std::vector<Regex::Match> Regex::find_all(std::string_view subject) const {
    std::vector<Match> out;
    if (!_code) return out;
    // Checked once for the whole walk, not once per match.
    std::string owned;
    if (!is_valid_utf8(subject)) {
        owned = make_valid_utf8(subject);
        subject = owned;  // callers pass valid text; this only guards misuse
    }
    // The buffers are kept per thread for the pattern walked last: a caller
    // walking many small subjects with one pattern (a find and replace over
    // every name, key and content of a lorebook) sets them up once, not once
    // per subject.
    thread_local std::weak_ptr<Code> kept_for;
    thread_local std::unique_ptr<Scratch> kept;
    if (!kept || kept_for.lock() != _code) {
        kept.reset();
        kept = std::make_unique<Scratch>(*_code);
        kept_for = _code;
    }
    Scratch& scratch = *kept;
    std::size_t pos = 0;
    while (pos <= subject.size()) {
        auto m = _match(subject, pos, scratch);
        if (!m) break;
        const auto [s, e] = m->groups[0];
        pos = e > s ? e : e + 1;
        // Keep the next start on a character boundary.
        while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80) ++pos;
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
