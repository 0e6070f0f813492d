#include "core/formats/yaml_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/formats/json_text.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

bool needs_escape(char32_t cp) {
    if (cp < 0x20 || cp == 0x7F) return true;
    if (cp >= 0x80 && cp <= 0x9F) return true;  // C1 controls, NEL among them
    return cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A float in a form YAML 1.1 and 1.2 readers both take for a number: a dot
// in the mantissa and a sign in the exponent ("1.0e+20", not "1e+20").
void append_float(std::string& out, double d) {
    if (std::isnan(d)) {
        out += ".nan";
        return;
    }
    if (std::isinf(d)) {
        out += d < 0 ? "-.inf" : ".inf";
        return;
    }
    std::string text;
    formats::append_json(text, json(d), false, -1);  // shortest round-trip form
    std::size_t e = text.find_first_of("eE");
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') == std::string::npos) mantissa += ".0";
    out += mantissa;
    if (e == std::string::npos) return;
    out += 'e';
    if (text[e + 1] != '+' && text[e + 1] != '-') out += '+';
    out.append(text, e + 1);
}

void append_indent(std::string& out, int level) { out.append(static_cast<std::size_t>(2 * level), ' '); }

void append_scalar(std::string& out, const json& v) {
    switch (v.type()) {
        case json::value_t::null: out += "null"; return;
        case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case json::value_t::string: {
            const auto& s = v.get_ref<const std::string&>();
            if (yaml_needs_quotes(s)) out += yaml_quoted(s);
            else out += s;
            return;
        }
        case json::value_t::array: out += "[]"; return;
        case json::value_t::object: out += "{}"; return;
        case json::value_t::number_float: append_float(out, v.get<double>()); return;
        default: formats::append_json(out, v, false, -1); return;  // integers
    }
}

// Bytes, so never more than the 1024 characters YAML allows an implicit key.
constexpr std::size_t MAX_IMPLICIT_KEY_BYTES = 1000;

bool is_open_container(const json& v) { return (v.is_object() || v.is_array()) && !v.empty(); }

void render(std::string& out, const json& v, int level);

void render_object(std::string& out, const json& obj, int level) {
    bool first = true;
    for (const auto& [k, v] : obj.get_ref<const json::object_t&>()) {
        if (!first || !out.empty()) out.push_back('\n');
        first = false;
        append_indent(out, level);
        const std::string key = yaml_needs_quotes(k) ? yaml_quoted(k) : k;
        if (key.size() > MAX_IMPLICIT_KEY_BYTES) {
            // A longer key may not stand before its ":" on one line (YAML
            // allows 1024 characters there): it becomes an explicit "? " key.
            out += "? ";
            out += key;
            out.push_back('\n');
            append_indent(out, level);
        } else {
            out += key;
        }
        out.push_back(':');
        if (is_open_container(v)) {
            render(out, v, level + 1);
        } else {
            out.push_back(' ');
            append_scalar(out, v);
        }
    }
}

void render_array(std::string& out, const json& arr, int level) {
    bool first = true;
    for (const auto& v : arr) {
        if (!first || !out.empty()) out.push_back('\n');
        first = false;
        append_indent(out, level);
        out += "- ";
        if (is_open_container(v)) render(out, v, level + 1);
        else append_scalar(out, v);
    }
}

void render(std::string& out, const json& v, int level) {
    if (v.is_object() && !v.empty()) render_object(out, v, level);
    else if (v.is_array() && !v.empty()) render_array(out, v, level);
    else append_scalar(out, v);
}

}  // namespace

bool yaml_needs_quotes(std::string_view s) {
    if (s.empty()) return true;
    const char first = s.front();
    const char last = s.back();
    if (first == ' ' || first == '\t' || last == ' ' || last == '\t') return true;
    // Indicator characters, and the starts of numbers (digits, signs, ".5",
    // ".inf", ".nan").
    if (std::strchr("-?:,[]{}#&*!|>'\"%@`+.0123456789", first)) return true;
    if (s.find_first_of(":#\n\r") != std::string_view::npos) return true;
    static const char* const YAML_RESERVED_WORDS[] = {"null", "~", "true", "false", "yes", "no",
                                                      "y",    "n", "on",   "off",   "=",   "<<"};
    if (s.size() <= 5) {
        const std::string lower = lower_ascii(s);
        for (const char* w : YAML_RESERVED_WORDS)
            if (lower == w) return true;
    }
    for (std::size_t pos = 0; pos < s.size();) {
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return true;
            ++pos;
            continue;
        }
        const std::size_t at = pos;
        const char32_t cp = decode_utf8(s, pos);
        if (cp == 0xFFFD && pos == at + 1) return true;  // invalid byte
        if (needs_escape(cp)) return true;
    }
    return false;
}

std::string yaml_quoted(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    out.push_back('"');
    for (std::size_t pos = 0; pos < s.size();) {
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out.push_back(static_cast<char>(c));
            ++pos;
            continue;
        }
        const char32_t cp = decode_utf8(s, pos);
        char buf[16];
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0x2028: out += "\\L"; break;
            case 0x2029: out += "\\P"; break;
            default:
                if (cp < 0xA0 && needs_escape(cp)) {
                    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(cp));
                    out += buf;
                } else if (needs_escape(cp)) {
                    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
                    out += buf;
                } else {
                    append_utf8(out, cp);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string yaml_text(const json& doc) {
    std::string out;
    render(out, doc, 0);
    return out;
}

}  // namespace tw
