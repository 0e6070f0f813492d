#include "core/formats/export_writers.h"

#include <cstdio>

#include "core/formats/json_text.h"
#include "core/formats/yaml_writer.h"
#include "core/helpers/tokens.h"
#include "core/util/fs.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

const json* first_present(const json& e, std::initializer_list<const char*> names) {
    if (!e.is_object()) return nullptr;
    for (const char* n : names) {
        auto it = e.find(n);
        if (it != e.end()) return &*it;
    }
    return nullptr;
}

std::string as_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return formats::to_json_text(v, false, -1);
}

bool truthy(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_null()) return false;
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    return true;
}

void append_csv_field(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void append_csv_row(std::string& out, std::initializer_list<std::string> fields) {
    bool first = true;
    for (const auto& f : fields) {
        if (!first) out.push_back(',');
        first = false;
        append_csv_field(out, f);
    }
    out += "\r\n";
}

std::string enabled_text(const json& e, bool read_own_field) {
    const json* v = first_present(e, {"enabled"});
    if (!v && read_own_field) v = first_present(e, {"_enabled"});
    return !v || truthy(*v) ? "True" : "False";
}

// Characters HTML text may not hold: C0 controls other than tab, line feed
// and form feed, DEL, C1 controls and the noncharacters.
bool html_forbidden(char32_t cp) {
    if (cp < 0x20) return cp != '\t' && cp != '\n' && cp != '\f';
    if (cp >= 0x7F && cp <= 0x9F) return true;
    if (cp >= 0xFDD0 && cp <= 0xFDEF) return true;
    return (cp & 0xFFFE) == 0xFFFE;
}

// Escapes text for HTML: CR LF and a lone CR become one line feed, and
// characters HTML forbids are dropped.
std::string html_escape(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (std::size_t pos = 0; pos < s.size();) {
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c >= 0x80) {
            const char32_t cp = decode_utf8(s, pos);
            if (!html_forbidden(cp)) append_utf8(out, cp);
            continue;
        }
        ++pos;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\r':
                if (pos < s.size() && s[pos] == '\n') ++pos;
                out.push_back('\n');
                break;
            default:
                if (!html_forbidden(c)) out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string with_thousands(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return n < 0 ? "-" + out : out;
}

constexpr const char* HTML_STYLE =
    "body { font-family: 'Segoe UI', sans-serif; background: #1a1025; color: #e0d8f0; "
    "max-width: 800px; margin: 0 auto; padding: 24px; }\n"
    "h1 { color: #ff3366; border-bottom: 2px solid #ff3366; padding-bottom: 8px; }\n"
    "h3 { color: #ff6699; margin-bottom: 4px; }\n"
    ".meta { color: #8a7fa8; font-size: 0.85em; margin-bottom: 24px; }\n"
    ".entry { background: #231430; border: 1px solid #3a2850; border-radius: 8px; "
    "padding: 16px; margin-bottom: 12px; }\n"
    ".triggers { color: #b8a0d0; font-size: 0.85em; margin-bottom: 8px; font-style: italic; }\n"
    ".content { white-space: pre-wrap; line-height: 1.6; }\n";

}  // namespace

std::string export_entry_name(const json& entry, const char* fallback) {
    const json* v = first_present(entry, {"comment", "name", "displayName"});
    return v ? as_text(*v) : std::string(fallback);
}

std::string export_entry_triggers(const json& entry) {
    const json* v = first_present(entry, {"key", "keys", "triggers", "keywords"});
    if (!v) return {};
    if (!v->is_array()) return as_text(*v);  // a single text stays as it is
    std::string out;
    bool first = true;
    for (const auto& k : *v) {
        if (!first) out += ", ";
        first = false;
        out += as_text(k);
    }
    return out;
}

std::string export_entry_content(const json& entry) {
    const json* v = first_present(entry, {"content", "entry", "text"});
    return v ? as_text(*v) : std::string();
}

std::string export_date_time(Clock::time_point t) {
    const std::tm tm = Clock::local(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    return buf;
}

std::string export_json_text(const json& doc) { return formats::to_json_text(doc, false, 2); }

std::string export_csv_text(const json& doc) {
    std::string out;
    append_csv_row(out, {"Name", "Triggers", "Content", "Enabled", "Order", "Tokens"});
    for (const json* e : document_entries(doc)) {
        const std::string content = export_entry_content(*e);
        const json* order = first_present(*e, {"displayIndex", "insertion_order", "priority"});
        append_csv_row(out,
                       {export_entry_name(*e, ""), export_entry_triggers(*e), content, enabled_text(*e, true),
                        order ? as_text(*order) : "0", std::to_string(estimate_tokens(content))});
    }
    return out;
}

std::string export_markdown_text(const json& doc, const ExportMeta& meta) {
    const auto entries = document_entries(doc);
    std::string out;
    out += "# Lorebook - " + meta.profile_name.value_or("Export") + "\n";
    out +=
        "\n*" + std::to_string(entries.size()) + " entries | Exported " + export_date_time(meta.time) + "*\n";
    out += "\n---\n";
    for (const json* e : entries) {
        out += "\n## " + export_entry_name(*e, "Unnamed") + "\n";
        out += "\n**Triggers:** " + export_entry_triggers(*e) + "\n";
        out += "\n" + export_entry_content(*e) + "\n";
        out += "\n---\n";
    }
    return out;
}

std::string export_html_text(const json& doc, const ExportMeta& meta) {
    const auto entries = document_entries(doc);
    const std::string profile = html_escape(meta.profile_name.value_or("Export"));
    long long tokens = 0;
    for (const json* e : entries) tokens += estimate_tokens(export_entry_content(*e));
    std::string out;
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Lorebook - " + profile +
           "</title>\n<style>\n" + HTML_STYLE + "</style>\n</head>\n<body>\n";
    out += "<h1>📚 Lorebook - " + profile + "</h1>\n";
    out += "<div class=\"meta\">" + std::to_string(entries.size()) + " entries | " + with_thousands(tokens) +
           " tokens | Exported " + export_date_time(meta.time) + "</div>\n";
    for (const json* e : entries) {
        std::string content = html_escape(export_entry_content(*e));
        std::string with_breaks;
        with_breaks.reserve(content.size());
        for (char c : content) {
            if (c == '\n') with_breaks += "<br>";
            else with_breaks.push_back(c);
        }
        out += "<div class=\"entry\">\n<h3>" + html_escape(export_entry_name(*e, "Unnamed")) +
               "</h3>\n<div class=\"triggers\">Triggers: " + html_escape(export_entry_triggers(*e)) +
               "</div>\n<div class=\"content\">" + with_breaks + "</div>\n</div>\n";
    }
    out +=
        "<p class=\"meta\" style=\"text-align: center; margin-top: 24px;\">Generated by "
        "Tomewright v1.0</p>\n</body>\n</html>\n";
    return out;
}

std::string render_export(const json& doc, ExportFormat format, const ExportMeta& meta) {
    switch (format) {
        case ExportFormat::Json: return export_json_text(doc);
        case ExportFormat::Csv: return export_csv_text(doc);
        case ExportFormat::Markdown: return export_markdown_text(doc, meta);
        case ExportFormat::Yaml: return yaml_text(doc);
        case ExportFormat::Html: return export_html_text(doc, meta);
    }
    return {};
}

Result<void> write_export_file(const std::filesystem::path& path, const json& doc, ExportFormat format,
                               const ExportMeta& meta) {
    return atomic_write_file(path, render_export(doc, format, meta));
}

std::string export_clipboard_text(const json& doc, ExportFormat format) {
    switch (format) {
        case ExportFormat::Csv: {
            std::string out;
            append_csv_row(out, {"Name", "Triggers", "Content", "Enabled"});
            for (const json* e : document_entries(doc))
                append_csv_row(out, {export_entry_name(*e, ""), export_entry_triggers(*e),
                                     export_entry_content(*e), enabled_text(*e, false)});
            return out;
        }
        case ExportFormat::Markdown: {
            std::string out = "# Lorebook\n";
            for (const json* e : document_entries(doc))
                out +=
                    "\n## " + export_entry_name(*e, "Unnamed") + "\n" + export_entry_content(*e) + "\n---\n";
            return out;
        }
        default: return export_json_text(doc);
    }
}

}  // namespace tw
