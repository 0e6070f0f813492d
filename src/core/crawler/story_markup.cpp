/*
 * Pulls story data out of a page's markup without building a tree. Tags are located in the
 * lower-cased copy and values are cut from the original text at the same offsets, so the two views
 * must match byte for byte. JSON-LD goes from script elements through a parser into a flat list of
 * objects, which can then be searched by type. Style elements yield a set of class names, and the
 * markup filter uses that set to drop hidden paragraphs. Other helpers read single values, balance
 * nested elements and tidy the resulting text.
 */
#include "core/crawler/story_markup.h"

#include "core/util/html_entities.h"
#include "core/util/utf8.h"

namespace tw::crawler::story {

namespace {

using html::NPOS;

std::string_view tag_text(const Markup& page, const html::OpenTag& tag) {
    return page.text.substr(tag.start, tag.end - tag.start);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && html::ascii_lower(a) == html::ascii_lower(b);
}

// The text of every script element whose type is `type`, in order.
std::vector<std::string_view> scripts_of_type(const Markup& page, std::string_view type) {
    std::vector<std::string_view> out;
    html::OpenTagFinder opens(page.lower, "script");
    html::CloseFinder close(page.lower, "script");
    std::size_t pos = 0;
    while (auto tag = opens.next(pos)) {
        pos = tag->start + 1;
        const std::size_t c = close.find(tag->end);
        // With no closing tag after this one, no later script can have one either, so the scan
        // ends here.
        if (c == NPOS) break;
        const auto t = html::attr_value(tag_text(page, *tag), "type");
        // A script without a type attribute is skipped.
        if (t && equals_ignoring_case(trim(*t), type))
            out.push_back(page.text.substr(tag->end, c - tag->end));
        // Continuing after the closing tag keeps a "<script" inside the script's own text from
        // being taken for an element.
        pos = close.end();
    }
    return out;
}

// Adds an object before the members of its "@graph", so document order is kept. Arrays and
// "@graph" each use one level of depth, and values deeper than 3 are ignored, which bounds the
// recursion. For example, a top-level array (0) holds an object (1) whose "@graph" list (2) holds
// objects (3): these are still added, but their own "@graph" (4) is not.
void add_ld_object(const json& value, std::vector<json>& out, int depth = 0) {
    if (depth > 3) return;
    if (value.is_array()) {
        for (const json& v : value) add_ld_object(v, out, depth + 1);
    } else if (value.is_object()) {
        out.push_back(value);
        const auto graph = value.find("@graph");
        if (graph != value.end()) add_ld_object(*graph, out, depth + 1);
    }
}

// Compares whole white-space-separated words, case included: with "cjAbc" in the set, class="x
// cjAbc" matches and class="cjAbcd" does not.
bool has_class(std::string_view tag, const std::set<std::string>& classes) {
    const auto value = html::attr_value(tag, "class");
    if (!value) return false;
    std::size_t i = 0;
    while (i < value->size()) {
        while (i < value->size() && html::is_space((*value)[i])) ++i;
        const std::size_t start = i;
        while (i < value->size() && !html::is_space((*value)[i])) ++i;
        // The start check skips the empty word that trailing white space leaves at the end of the
        // value.
        if (i > start && classes.count(std::string(value->substr(start, i - start)))) return true;
    }
    return false;
}

// ".name" alone, the name of letters, digits, "-" and "_".
std::optional<std::string> single_class_selector(std::string_view selector) {
    const std::string s = trim(selector);
    // The length test refuses a lone ".". Compound selectors such as "p.x", ".a .b", ".a,.b" and
    // ".a:hover" fail here or in the loop, because they do not hide every element of the class.
    if (s.size() < 2 || s[0] != '.') return std::nullopt;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) return std::nullopt;
    }
    return s.substr(1);
}

// Rules at the top level of a style sheet only: a rule inside an at-rule
// ("@media print { ... }") hides only sometimes.
void collect_hidden_rules(std::string_view css, std::set<std::string>& out) {
    // Start of the selector now being read. In ".a{display:none}" the brace is at 2, so the
    // selector is bytes 0 to 2, ".a"; the rule closes at 15 and the next selector starts at 16.
    std::size_t segment = 0;
    int at_rule_depth = 0;
    for (std::size_t i = 0; i < css.size(); ++i) {
        // A closing brace met here ends an at-rule's block, since the scan jumps over the brace of
        // an ordinary rule. The depth check lets a stray brace pass without going below zero.
        if (css[i] == '}') {
            if (at_rule_depth > 0) --at_rule_depth;
            segment = i + 1;
            continue;
        }
        if (css[i] != '{') continue;
        const std::size_t close = css.find('}', i + 1);
        // An unclosed last rule is ignored; the names found before it stay in the set.
        if (close == NPOS) return;
        const std::string_view body = css.substr(i + 1, close - i - 1);
        if (body.find('{') != NPOS) {  // an at-rule's block: step inside
            ++at_rule_depth;
            segment = i + 1;
            continue;
        }
        // White space is removed before the search so that "display : none" and "display:none"
        // both match. The lower-casing covers the declarations only; the class name keeps its
        // case.
        std::string squeezed;
        for (char c : body)
            if (!html::is_space(c)) squeezed += c;
        if (at_rule_depth == 0 && html::ascii_lower(squeezed).find("display:none") != NPOS) {
            if (auto name = single_class_selector(css.substr(segment, i - segment)))
                out.insert(std::move(*name));
        }
        segment = close + 1;
        // Moves the scan to the closing brace, and the loop's increment then steps past it.
        i = close;
    }
}

}  // namespace

std::string meta_content(const Markup& page, std::string_view key) {
    html::OpenTagFinder metas(page.lower, "meta");
    std::size_t pos = 0;
    while (auto tag = metas.next(pos)) {
        pos = tag->end;
        const std::string_view t = tag_text(page, *tag);
        const auto property = html::attr_value(t, "property");
        const auto name = html::attr_value(t, "name");
        // Either attribute may carry the key, as pages write both property="og:title" and
        // name="description".
        if (!(property && equals_ignoring_case(*property, key)) &&
            !(name && equals_ignoring_case(*name, key)))
            continue;
        const auto content = html::attr_value(t, "content");
        // The first matching tag decides, even when it has no content attribute; later tags with
        // the same key are not tried. Decoding comes before trimming, so spaces written as
        // references are trimmed too.
        return content ? trim(decode_html_entities(*content, {.nbsp_as_space = true})) : std::string{};
    }
    return {};
}

std::vector<json> json_ld_objects(const Markup& page) {
    std::vector<json> out;
    for (std::string_view script : scripts_of_type(page, "application/ld+json")) {
        auto parsed = parse_json(script);
        if (parsed) add_ld_object(*parsed, out);
    }
    return out;
}

// The result points into `objects`, so it holds only while that vector lives and is not changed.
// The order of the objects decides, not the order of `types`, and type names are compared with
// case.
const json* first_of_type(const std::vector<json>& objects, const std::vector<std::string_view>& types) {
    auto matches = [&](const json& t) {
        if (!t.is_string()) return false;
        const std::string& s = t.get_ref<const std::string&>();
        for (std::string_view want : types)
            if (s == want) return true;
        return false;
    };
    for (const json& o : objects) {
        const auto t = o.find("@type");
        if (t == o.end()) continue;
        if (matches(*t)) return &o;
        if (t->is_array())
            for (const json& each : *t)
                if (matches(each)) return &o;
    }
    return nullptr;
}

std::optional<json> script_assignment(const Markup& page, std::string_view name) {
    std::size_t at = page.text.find(name);
    while (at != NPOS) {
        std::size_t i = at + name.size();
        while (i < page.text.size() && html::is_space(page.text[i])) ++i;
        // A mention of the name counts only when "=" follows it, with white space allowed between;
        // other mentions are passed over. The first one that qualifies settles the result, whether
        // or not its value parses.
        if (i < page.text.size() && page.text[i] == '=') {
            ++i;
            while (i < page.text.size() && html::is_space(page.text[i])) ++i;
            // The value runs to the end of the script, or of the page when no closing tag follows.
            // Trailing semicolons and white space are then cut, as they are not JSON: "{\"a\":1};"
            // becomes "{\"a\":1}".
            std::size_t end = page.lower.find("</script", i);
            if (end == NPOS) end = page.text.size();
            std::string_view value = page.text.substr(i, end - i);
            while (!value.empty() && (html::is_space(value.back()) || value.back() == ';'))
                value.remove_suffix(1);
            auto parsed = parse_json(value);
            if (parsed) return std::move(parsed).value();
            return std::nullopt;
        }
        at = page.text.find(name, at + 1);
    }
    return std::nullopt;
}

std::string text_member(const json& object, std::string_view key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// Lists are handled by recursion, and empty names are left out so that no stray separator appears:
// [{"name":"Ann"}, "", "Bo"] gives "Ann, Bo". An object's name counts only when it is a text.
std::string person_names(const json& value) {
    if (value.is_string()) return trim(value.get<std::string>());
    if (value.is_object()) return trim(text_member(value, "name"));
    std::string out;
    if (value.is_array()) {
        for (const json& v : value) {
            const std::string one = person_names(v);
            if (one.empty()) continue;
            if (!out.empty()) out += ", ";
            out += one;
        }
    }
    return out;
}

std::optional<std::string_view> balanced_inner(const Markup& page, std::string_view name,
                                               std::size_t open_end) {
    html::OpenTagFinder opens(page.lower, name);
    html::CloseFinder close(page.lower, name);
    // Starts at 1 for the element the caller has already opened. In "<div>a<div>b</div>c</div>"
    // with open_end 5, the inner tag at 6 raises it to 2, the closing tag at 12 lowers it to 1 and
    // the one at 19 to 0, so the result is "a<div>b</div>c".
    std::size_t depth = 1;
    std::size_t pos = open_end;
    // The next opening tag is looked for only once the scan has passed the
    // last one found, so the walk stays one pass over the page.
    auto next_open = opens.next(pos);
    while (true) {
        const std::size_t c = close.find(pos);
        // Whichever tag comes first in the page is handled first; taking them out of order would
        // upset the depth.
        if (next_open && (c == NPOS || next_open->start < c)) {
            // A tag ending in "/>" has no closing tag to pair with, so it must not raise the
            // depth.
            const bool self_closing = next_open->end >= 2 && page.text[next_open->end - 2] == '/';
            if (!self_closing) ++depth;
            pos = next_open->end;
            next_open = opens.next(pos);
            continue;
        }
        // Neither an opening nor a closing tag is left, so the element runs to the end of the
        // page.
        if (c == NPOS) return page.text.substr(open_end);
        if (--depth == 0) return page.text.substr(open_end, c - open_end);
        pos = close.end();
    }
}

std::set<std::string> hidden_classes(const Markup& page) {
    std::set<std::string> out;
    html::OpenTagFinder opens(page.lower, "style");
    html::CloseFinder close(page.lower, "style");
    std::size_t pos = 0;
    while (auto tag = opens.next(pos)) {
        const std::size_t c = close.find(tag->end);
        if (c == NPOS) break;
        // Names from all style elements gather in one set, so a class named in several of them
        // appears once.
        collect_hidden_rules(page.text.substr(tag->end, c - tag->end), out);
        pos = close.end();
    }
    return out;
}

std::string without_hidden(std::string_view markup, const std::set<std::string>& hidden) {
    if (hidden.empty()) return std::string(markup);
    const std::string lower = html::ascii_lower(markup);
    html::OpenTagFinder opens(lower, "p|div|span");
    // One finder for each tag name, in the order used by the index below.
    html::CloseFinder closers[3] = {{lower, "p"}, {lower, "div"}, {lower, "span"}};
    std::string out;
    out.reserve(markup.size());
    // `pos` marks the first byte not yet copied and `search` the place to look for the next tag. A
    // visible tag moves only `search`, so its text is kept and hidden elements inside it are still
    // found. With x hidden, "a<p class=\"x\">b</p>c" copies "a", skips to after "</p>" and ends
    // with "c".
    std::size_t pos = 0;
    std::size_t search = 0;
    while (auto tag = opens.next(search)) {
        search = tag->start + 1;
        if (!has_class(markup.substr(tag->start, tag->end - tag->start), hidden)) continue;
        html::CloseFinder& close = closers[tag->name == "p" ? 0 : tag->name == "div" ? 1 : 2];
        const std::size_t c = close.find(tag->end);
        // A hidden element that is never closed is kept, together with everything after it,
        // instead of losing the rest of the text.
        if (c == NPOS) break;
        out.append(markup.substr(pos, tag->start - pos));
        pos = search = close.end();
    }
    out.append(markup.substr(pos));
    return out;
}

std::string plain_block(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t blank_run = 0;
    std::size_t i = 0;
    // The bound includes text.size(), so empty text and text ending in a line break get one last
    // empty line, which adds nothing.
    while (i <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == NPOS) end = text.size();
        std::string_view line = text.substr(i, end - i);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty()) {
            ++blank_run;
        } else {
            // The separator is written before a line, not after it, so blank lines at either end
            // leave no trace. "a \r\n\r\n\r\n b" becomes "a", one blank line, "b".
            if (!out.empty()) out += blank_run > 0 ? "\n\n" : "\n";
            out.append(line);
            blank_run = 0;
        }
        if (end == text.size()) break;
        // "\r\n" counts as one break; taken as two, each Windows line end would look like a blank
        // line.
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return trim(out);
}

}  // namespace tw::crawler::story
