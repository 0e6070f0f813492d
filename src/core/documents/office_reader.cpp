#include "core/documents/office_reader.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "core/util/utf8.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view W_MAIN = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view W_STRICT = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view MARKUP_COMPAT = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr std::string_view PACKAGE_RELS = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view ODF_TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view ODF_STYLE = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr std::string_view ODF_OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view ODF_SVG = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";

// A style and what it inherits from, as both formats name them.
struct StyleInfo {
    std::string parent;
    bool heading = false;  // by its own name or outline level
};

// True when `id` or a style it is based on is a heading (chains are cut at
// 20 steps, so a loop ends).
bool resolves_to_heading(const std::map<std::string, StyleInfo>& styles, std::string id) {
    for (int step = 0; step < 20 && !id.empty(); ++step) {
        const auto it = styles.find(id);
        if (it == styles.end()) return false;
        if (it->second.heading) return true;
        id = it->second.parent;
    }
    return false;
}

bool heading_style_name(std::string_view name) {
    const std::string lower = utf8_lower(name);
    if (lower == "title") return true;
    // "heading 1" (Word's built-in names), "Heading_20_1" (OpenDocument's
    // encoded names), "Heading" (OpenDocument's parent heading style).
    for (std::string_view prefix : {"heading ", "heading_20_"}) {
        if (starts_with(lower, prefix) && lower.size() > prefix.size() && lower[prefix.size()] >= '0' &&
            lower[prefix.size()] <= '9')
            return true;
    }
    return lower == "heading";
}

// Paragraphs gathered in document order; nested ones (text boxes inside a
// paragraph) are finished before the one around them.
class Paragraphs {
public:
    struct Open {
        std::string text;
        bool heading = false;
        bool bullet = false;
        bool space_pending = true;  // OpenDocument: white space at the start is dropped
    };

    void open(bool heading, bool bullet) { _stack.push_back(Open{{}, heading, bullet, true}); }
    bool empty() const { return _stack.empty(); }
    Open& top() { return _stack.back(); }
    void append(std::string_view s) {
        if (_stack.empty()) return;
        _stack.back().text.append(s);
        _gathered += s.size();
    }
    void append(char c) {
        if (_stack.empty()) return;
        _stack.back().text += c;
        ++_gathered;
    }
    // The text's size so far: what is written out and what the open
    // paragraphs hold.
    std::size_t gathered() const { return _gathered; }
    void close() {
        if (_stack.empty()) return;
        Open p = std::move(_stack.back());
        _stack.pop_back();
        const std::size_t before = _out.size();
        std::string text = trim(p.text);
        if (!text.empty()) {
            if (!_out.empty()) _out += "\n\n";
            if (p.heading) _out += "## ";
            else if (p.bullet) _out += "\xE2\x80\xA2 ";
            _out += text;
        }
        _gathered = _gathered - p.text.size() + (_out.size() - before);
    }
    std::string finish() {
        while (!_stack.empty()) close();
        return std::move(_out);
    }

private:
    std::vector<Open> _stack;
    std::string _out;
    std::size_t _gathered = 0;
};

// Counts nested elements of a subtree that is being left out.
struct Skip {
    std::size_t depth = 0;
    bool active() const { return depth > 0; }
};

bool is_w(std::string_view ns) { return ns == W_MAIN || ns == W_STRICT; }

// ---- Word ----

// The target of the package's officeDocument relationship.
class RelsVisitor : public XmlVisitor {
public:
    std::string target;
    std::size_t gathered() const override { return 0; }
    void start(std::string_view ns, std::string_view local, const XmlAttributes& a) override {
        if (ns != PACKAGE_RELS || local != "Relationship" || !target.empty()) return;
        if (a.get({}, "TargetMode") == "External") return;
        if (ends_with(a.get({}, "Type"), "/officeDocument")) target = std::string(a.get({}, "Target"));
    }
    void end(std::string_view, std::string_view) override {}
    void text(std::string_view) override {}
};

class WordStylesVisitor : public XmlVisitor {
public:
    std::map<std::string, StyleInfo> styles;
    std::size_t gathered() const override { return 0; }
    void start(std::string_view ns, std::string_view local, const XmlAttributes& a) override {
        if (!is_w(ns)) return;
        if (local == "style") {
            _in = a.get(ns, "type") == "paragraph";
            _id = std::string(a.get(ns, "styleId"));
            _info = {};
        } else if (_in && local == "name") {
            _info.heading = _info.heading || heading_style_name(a.get(ns, "val"));
        } else if (_in && local == "basedOn") {
            _info.parent = std::string(a.get(ns, "val"));
        } else if (_in && local == "outlineLvl") {
            const std::string_view v = a.get(ns, "val");
            _info.heading = _info.heading || (v.size() == 1 && v[0] >= '0' && v[0] <= '8');
        }
    }
    void end(std::string_view ns, std::string_view local) override {
        if (is_w(ns) && local == "style" && _in) {
            if (!_id.empty()) styles.emplace(_id, _info);
            _in = false;
        }
    }
    void text(std::string_view) override {}

private:
    bool _in = false;
    std::string _id;
    StyleInfo _info;
};

class WordDocumentVisitor : public XmlVisitor {
public:
    explicit WordDocumentVisitor(const std::map<std::string, StyleInfo>& styles) : _styles(styles) {}
    Paragraphs paragraphs;
    std::size_t gathered() const override { return paragraphs.gathered(); }

    void start(std::string_view ns, std::string_view local, const XmlAttributes& a) override {
        if (_skip.active()) {
            ++_skip.depth;
            return;
        }
        // The fallback copy of a drawing repeats its text box; moved-from
        // text shows again where it was moved to.
        if ((ns == MARKUP_COMPAT && local == "Fallback") || (is_w(ns) && local == "moveFrom")) {
            _skip.depth = 1;
            return;
        }
        if (!is_w(ns)) return;
        if (local == "p") {
            paragraphs.open(false, false);
        } else if (local == "pPr") {
            _in_ppr = true;
        } else if (_in_ppr && !paragraphs.empty()) {
            if (local == "pStyle") {
                const std::string id(a.get(ns, "val"));
                // Without a styles part the built-in ids ("Heading1",
                // "Title") are all there is to go by.
                const std::string lower = utf8_lower(id);
                if (resolves_to_heading(_styles, id) ||
                    (_styles.empty() && (starts_with(lower, "heading") || lower == "title")))
                    paragraphs.top().heading = true;
            } else if (local == "outlineLvl") {
                const std::string_view v = a.get(ns, "val");
                if (v.size() == 1 && v[0] >= '0' && v[0] <= '8') paragraphs.top().heading = true;
            } else if (local == "numPr") {
                paragraphs.top().bullet = true;
            }
        } else if (local == "t") {
            _in_t = true;
        } else if (local == "tab" && !_in_ppr) {
            paragraphs.append("\t");
        } else if ((local == "br" || local == "cr") && !_in_ppr) {
            paragraphs.append("\n");
        } else if (local == "noBreakHyphen") {
            paragraphs.append("-");
        }
    }
    void end(std::string_view ns, std::string_view local) override {
        if (_skip.active()) {
            --_skip.depth;
            return;
        }
        if (!is_w(ns)) return;
        if (local == "p") paragraphs.close();
        else if (local == "pPr") _in_ppr = false;
        else if (local == "t") _in_t = false;
    }
    void text(std::string_view chars) override {
        if (_in_t && !_skip.active()) paragraphs.append(chars);
    }

private:
    const std::map<std::string, StyleInfo>& _styles;
    Skip _skip;
    bool _in_ppr = false;
    bool _in_t = false;
};

std::string folder_of(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string{} : part.substr(0, slash + 1);
}

// ---- OpenDocument ----

class OdfStylesVisitor : public XmlVisitor {
public:
    explicit OdfStylesVisitor(std::map<std::string, StyleInfo>& styles) : _styles(styles) {}
    std::size_t gathered() const override { return 0; }
    void start(std::string_view ns, std::string_view local, const XmlAttributes& a) override {
        if (ns != ODF_STYLE || local != "style") return;
        StyleInfo info;
        info.parent = std::string(a.get(ns, "parent-style-name"));
        info.heading = heading_style_name(a.get(ns, "name")) ||
                       heading_style_name(a.get(ns, "display-name")) ||
                       !a.get(ns, "default-outline-level").empty();
        const std::string name(a.get(ns, "name"));
        if (!name.empty()) _styles[name] = std::move(info);
    }
    void end(std::string_view, std::string_view) override {}
    void text(std::string_view) override {}

protected:
    std::map<std::string, StyleInfo>& _styles;
};

// content.xml: its automatic styles, then the body.
class OdfContentVisitor : public OdfStylesVisitor {
public:
    explicit OdfContentVisitor(std::map<std::string, StyleInfo>& styles) : OdfStylesVisitor(styles) {}
    Paragraphs paragraphs;
    std::size_t gathered() const override { return paragraphs.gathered(); }

    void start(std::string_view ns, std::string_view local, const XmlAttributes& a) override {
        if (_skip.active()) {
            ++_skip.depth;
            return;
        }
        OdfStylesVisitor::start(ns, local, a);
        const bool skipped = (ns == ODF_TEXT &&
                              (local == "note" || local == "tracked-changes" || local == "sequence-decls")) ||
                             (ns == ODF_OFFICE && local == "annotation") ||
                             (ns == ODF_SVG && (local == "title" || local == "desc"));
        if (skipped) {
            _skip.depth = 1;
            return;
        }
        if (ns != ODF_TEXT) return;
        if (local == "h" || local == "p") {
            const bool heading =
                local == "h" || resolves_to_heading(_styles, std::string(a.get(ns, "style-name")));
            const bool bullet = !_list_items.empty() && _list_items.back();
            if (bullet) _list_items.back() = false;  // only the item's first paragraph
            paragraphs.open(heading, bullet);
        } else if (local == "list-item" || local == "list-header") {
            _list_items.push_back(local == "list-item");
        } else if (local == "s") {
            std::size_t count = 1;
            const std::string_view c = a.get(ns, "c");
            if (!c.empty()) {
                count = 0;
                for (char d : c) {
                    if (d < '0' || d > '9') break;
                    count = std::min<std::size_t>(count * 10 + static_cast<std::size_t>(d - '0'), 1000);
                }
            }
            literal(std::string(count, ' '));
        } else if (local == "tab") {
            literal("\t");
        } else if (local == "line-break") {
            literal("\n");
        }
    }
    void end(std::string_view ns, std::string_view local) override {
        if (_skip.active()) {
            --_skip.depth;
            return;
        }
        if (ns != ODF_TEXT) return;
        if (local == "h" || local == "p") paragraphs.close();
        else if ((local == "list-item" || local == "list-header") && !_list_items.empty())
            _list_items.pop_back();
    }
    // Runs of spaces, tabs and line ends in the markup are one space.
    void text(std::string_view chars) override {
        if (_skip.active() || paragraphs.empty()) return;
        Paragraphs::Open& p = paragraphs.top();
        for (char c : chars) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!p.space_pending) {
                    paragraphs.append(' ');
                    p.space_pending = true;
                }
            } else {
                paragraphs.append(c);
                p.space_pending = false;
            }
        }
    }

private:
    void literal(const std::string& s) {
        if (paragraphs.empty()) return;
        paragraphs.append(s);
        paragraphs.top().space_pending = false;
    }
    Skip _skip;
    std::vector<bool> _list_items;  // per open list item: its first paragraph still to come
};

}  // namespace

Result<std::string> read_docx_text(const fs::path& path, const OfficeLimits& limits) {
    auto package = OfficePackage::open(path, "DOCX", limits);
    if (!package) return package.error_info();
    const std::string name = path.filename().string();

    std::string main;
    if (package->has("_rels/.rels")) {
        RelsVisitor rels;
        Result<void> read = package->read_xml("_rels/.rels", rels);
        if (!read) return read.error_info();
        main = rels.target;
        if (starts_with(main, "/")) main.erase(0, 1);  // from the package's root
        if (part_name_escapes(main))
            return make_error(name + ": its document part is named \"" + utf8_prefix(main, 80) +
                              "\", outside the document (a damaged or hostile file)");
    }
    if (main.empty() || !package->has(main)) main = "word/document.xml";
    if (!package->has(main)) return make_error(name + " has no Word document part (" + main + ")");

    WordStylesVisitor styles;
    const std::string styles_part = folder_of(main) + "styles.xml";
    if (package->has(styles_part)) {
        Result<void> read = package->read_xml(styles_part, styles);
        if (!read) return read.error_info();
    }
    WordDocumentVisitor document(styles.styles);
    Result<void> read = package->read_xml(main, document);
    if (!read) return read.error_info();
    return document.paragraphs.finish();
}

Result<std::string> read_odt_text(const fs::path& path, const OfficeLimits& limits) {
    auto package = OfficePackage::open(path, "ODT", limits);
    if (!package) return package.error_info();
    if (!package->has("content.xml"))
        return make_error(path.filename().string() + " has no OpenDocument content part (content.xml)");
    std::map<std::string, StyleInfo> styles;
    if (package->has("styles.xml")) {
        OdfStylesVisitor common(styles);
        Result<void> read = package->read_xml("styles.xml", common);
        if (!read) return read.error_info();
    }
    OdfContentVisitor content(styles);
    Result<void> read = package->read_xml("content.xml", content);
    if (!read) return read.error_info();
    return content.paragraphs.finish();
}

}  // namespace tw
