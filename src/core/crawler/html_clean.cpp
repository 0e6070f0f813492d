/*
 * Turns page markup into readable text by running a chain of small rewriting steps over one
 * string, and reads infobox fields and wiki heading lines. The steps that drop or replace markup
 * scan the current text, copy the stretches they keep into a shared output buffer and swap that
 * buffer with the text, so a step sees only what earlier steps left. Tag searches run on a
 * lower-cased copy whose byte positions match the text. The order in clean_html_content matters:
 * structure is turned into line feeds and marks before the remaining tags go, and character
 * references are decoded last.
 */
#include "core/crawler/html_clean.h"

#include "core/crawler/html_scan.h"
#include "core/util/html_entities.h"
#include "core/util/utf8.h"

namespace tw::crawler {

namespace {

using html::NPOS;

// Work buffers reused by every step, so a page costs a few allocations in
// all rather than a few per step.
struct Buffers {
    // Lower-cased copy of the current text. Finders hold views into it, so it must not be refilled
    // before a step's last search.
    std::string lower;
    // Output of the running step. After the swap it holds that step's old input, which fresh_out
    // clears for the next one.
    std::string out;
};

const std::string& lower_into(const std::string& text, Buffers& b) {
    b.lower.assign(text);
    for (char& c : b.lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return b.lower;
}

std::string& fresh_out(Buffers& b, std::size_t size) {
    b.out.clear();
    b.out.reserve(size + 64);
    return b.out;
}

// Removes every `name` element with its content: opening tag to the first
// closing tag after it. `pred` decides on the opening tag's text.
template <typename Pred>
void remove_elements(std::string& text, Buffers& b, std::string_view name, Pred pred) {
    const std::string& lower = lower_into(text, b);
    html::OpenTagFinder opens(lower, name);
    html::CloseFinder close(lower, name);
    std::string& out = fresh_out(b, text.size());
    std::size_t pos = 0;
    std::size_t search = 0;
    while (auto tag = opens.next(search)) {
        // Restarting one byte past the tag's start passes over a rejected tag while tags inside
        // its element are still tried.
        search = tag->start + 1;
        if (!pred(std::string_view(text).substr(tag->start, tag->end - tag->start))) continue;
        const std::size_t c = close.find(tag->end);
        // An unclosed element keeps its tag and content. The loop can stop, because no later
        // opening tag could find a closing one either.
        if (c == NPOS) break;
        out.append(text, pos, tag->start - pos);
        pos = close.end();
        search = pos;
    }
    out.append(text, pos, NPOS);
    text.swap(out);
}

void remove_elements(std::string& text, Buffers& b, std::string_view name) {
    remove_elements(text, b, name, [](std::string_view) { return true; });
}

void remove_comments(std::string& text, Buffers& b) {
    std::string& out = fresh_out(b, text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t open = text.find("<!--", pos);
        if (open == NPOS) break;
        // Starting after the four opening characters keeps the opening's own dashes from serving
        // as the close. An unclosed comment is kept for the later steps.
        const std::size_t close = text.find("-->", open + 4);
        if (close == NPOS) break;
        out.append(text, pos, open - pos);
        pos = close + 3;
    }
    out.append(text, pos, NPOS);
    text.swap(out);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Drops "[" digits "]" (footnote marks and any bracketed number).
void remove_bracketed_numbers(std::string& text, Buffers& b) {
    std::string& out = fresh_out(b, text.size());
    std::size_t pos = 0;
    std::size_t i = 0;
    while ((i = text.find('[', i)) != NPOS) {
        std::size_t j = i + 1;
        while (j < text.size() && is_digit(text[j])) ++j;
        // At least one digit is required, so "[]" and "[a]" stay.
        if (j > i + 1 && j < text.size() && text[j] == ']') {
            out.append(text, pos, i - pos);
            pos = j + 1;
            i = j + 1;
        } else {
            // Digits that no bracket closes are not read again: in "[12[3]" the first bracket
            // fails at index 3, where "[3]" then matches, leaving "[12".
            i = j > i + 1 ? j : i + 1;
        }
    }
    out.append(text, pos, NPOS);
    text.swap(out);
}

// h1..h6 element -> "\n\n## " inner "\n".
void replace_headings(std::string& text, Buffers& b) {
    const std::string& lower = lower_into(text, b);
    html::OpenTagFinder opens(lower, "h1|h2|h3|h4|h5|h6");
    // One finder for each level, so a heading is closed only by a tag of its own level.
    html::CloseFinder closers[6] = {{lower, "h1"}, {lower, "h2"}, {lower, "h3"},
                                    {lower, "h4"}, {lower, "h5"}, {lower, "h6"}};
    std::string& out = fresh_out(b, text.size());
    std::size_t pos = 0;
    std::size_t search = 0;
    while (auto tag = opens.next(search)) {
        search = tag->start + 1;
        // The digit picks the finder: "h3" gives '3' - '1' = 2, the third entry.
        html::CloseFinder& close = closers[tag->name[1] - '1'];
        const std::size_t c = close.find(tag->end);
        // Only this level has run out of closing tags; a later heading of another level may still
        // be closed, so the search goes on.
        if (c == NPOS) continue;
        out.append(text, pos, tag->start - pos);
        out += "\n\n## ";
        // The inner markup is copied with its tags, which unwrap_links and tags_to_spaces deal
        // with later.
        out.append(text, tag->end, c - tag->end);
        out += "\n";
        pos = close.end();
        search = pos;
    }
    out.append(text, pos, NPOS);
    text.swap(out);
}

// <br>, <br/>, <br /> -> "\n"; </p> -> "\n\n"; <li ...> -> "\n• ".
void replace_breaks_paragraphs_items(std::string& text, Buffers& b) {
    const std::string& lower = lower_into(text, b);
    std::string& out = fresh_out(b, text.size());
    std::size_t pos = 0;
    std::size_t i = 0;
    html::ForwardFinder gt(lower, ">");
    while ((i = lower.find('<', i)) != NPOS) {
        // <br\s*/?>
        if (lower.compare(i + 1, 2, "br") == 0) {
            // Only white space and one slash may stand before the ">". A br tag with attributes is
            // left alone here and becomes a plain space in tags_to_spaces.
            std::size_t k = i + 3;
            while (k < lower.size() && html::is_space(lower[k])) ++k;
            if (k < lower.size() && lower[k] == '/') ++k;
            if (k < lower.size() && lower[k] == '>') {
                out.append(text, pos, i - pos);
                out += "\n";
                pos = i = k + 1;
                continue;
            }
        } else if (lower.compare(i + 1, 3, "/p>") == 0) {
            out.append(text, pos, i - pos);
            out += "\n\n";
            pos = i = i + 4;
            continue;
        } else if (lower.compare(i + 1, 2, "li") == 0 &&
                   (i + 3 >= lower.size() || !html::is_name_char(lower[i + 3]))) {
            // The boundary check above keeps "link" from passing for "li". The search starts right
            // behind the name, so a tag without attributes finds its own ">" at i + 3.
            const std::size_t g = gt.find(i + 3);
            if (g != NPOS) {
                out.append(text, pos, i - pos);
                out += "\n\xE2\x80\xA2 ";
                pos = i = g + 1;
                continue;
            }
        }
        ++i;
    }
    out.append(text, pos, NPOS);
    text.swap(out);
}

// <a ...>inner</a> -> inner.
void unwrap_links(std::string& text, Buffers& b) {
    const std::string& lower = lower_into(text, b);
    html::OpenTagFinder opens(lower, "a");
    html::CloseFinder close(lower, "a");
    std::string& out = fresh_out(b, text.size());
    std::size_t pos = 0;
    std::size_t search = 0;
    while (auto tag = opens.next(search)) {
        const std::size_t c = close.find(tag->end);
        // No closing tag is left for this or any later link, so the rest is copied as it is and
        // tags_to_spaces drops the tags.
        if (c == NPOS) break;
        out.append(text, pos, tag->start - pos);
        // The link text is joined directly to its surroundings, so a linked word in parentheses
        // does not gain the spaces that tags_to_spaces would put there.
        out.append(text, tag->end, c - tag->end);
        pos = search = close.end();
    }
    out.append(text, pos, NPOS);
    text.swap(out);
}

// Every remaining tag -> one space.
void tags_to_spaces(std::string& text, Buffers& b) {
    std::string& out = fresh_out(b, text.size());
    html::ForwardFinder gt(text, ">");
    std::size_t pos = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != NPOS) {
        const std::size_t g = gt.find(i + 1);
        // A "<" with no ">" after it is kept as text, with all that follows.
        if (g == NPOS) break;
        // An empty pair "<>" is not a tag and stays as text.
        if (g == i + 1) {
            ++i;
            continue;
        }
        out.append(text, pos, i - pos);
        // The space keeps neighbouring table cells from running together. A closing tag followed
        // by an opening one gives two spaces, which collapse_white_space makes one.
        out += ' ';
        pos = i = g + 1;
    }
    out.append(text, pos, NPOS);
    text.swap(out);
}

// Runs of spaces and tabs -> one space; runs of 3+ line feeds -> two.
void collapse_white_space(std::string& text, Buffers& b) {
    std::string& out = fresh_out(b, text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            out += ' ';
        } else {
            out += c;
            ++i;
        }
    }
    // The second pass reads b.out and writes back into text, so this step ends without a swap.
    // Text may be cleared only now that the first pass has copied all of it.
    std::string& result = text;
    result.clear();
    for (std::size_t i = 0; i < out.size();) {
        if (out[i] == '\n') {
            std::size_t j = i;
            while (j < out.size() && out[j] == '\n') ++j;
            // A run of 5 gives min(5, 2) = 2, and a run of 2 stays 2. A space between line feeds
            // splits a run, and each part is counted alone.
            result.append(std::min<std::size_t>(j - i, j - i >= 3 ? 2 : j - i), '\n');
            i = j;
        } else {
            result += out[i++];
        }
    }
}

}  // namespace

std::string clean_html_content(std::string_view markup) {
    if (markup.empty()) return {};
    // The steps cut the text at ASCII characters, which never occur inside a multi-byte UTF-8
    // sequence, so text made valid here stays valid.
    std::string text = make_valid_utf8(markup);
    Buffers b;
    // Scripts go before comments, since a "<!--" inside a script could otherwise pair with a "-->"
    // far below and take the page text between them.
    remove_elements(text, b, "script");
    remove_elements(text, b, "style");
    remove_elements(text, b, "noscript");
    remove_comments(text, b);
    remove_elements(text, b, "nav");
    remove_elements(text, b, "footer");
    remove_elements(text, b, "aside");
    remove_elements(text, b, "sup",
                    [](std::string_view tag) { return html::attr_contains(tag, "class", "reference"); });
    remove_bracketed_numbers(text, b);
    remove_elements(text, b, "span",
                    [](std::string_view tag) { return html::attr_contains(tag, "class", "mw-editsection"); });
    // Headings, breaks and list items are recognised by their tags, so they must be rewritten
    // before tags_to_spaces runs.
    replace_headings(text, b);
    replace_breaks_paragraphs_items(text, b);
    unwrap_links(text, b);
    tags_to_spaces(text, b);
    collapse_white_space(text, b);
    // Decoding after the tags are gone lets an escaped "<b>" come out as visible text instead of
    // being dropped as a tag. Trimming follows, so spaces decoded at the ends go too; those
    // decoded in the middle are not collapsed.
    return trim(decode_html_entities(text, {.nbsp_as_space = true}));
}

namespace {

// The heading's text when `line` is "== text ==" (2 to 6 equals signs, the
// same number on both sides); nullopt otherwise.
std::optional<std::string_view> wiki_heading(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    std::size_t level = 0;
    while (level < line.size() && line[level] == '=') ++level;
    // The length must leave room for both markers and at least one character: "====" has level 4
    // and would need 9, so it is no heading.
    if (level < 2 || level > 6 || line.size() < 2 * level + 1) return std::nullopt;
    for (std::size_t i = 0; i < level; ++i)
        if (line[line.size() - 1 - i] != '=') return std::nullopt;
    if (line[line.size() - 1 - level] == '=') return std::nullopt;  // more on the right than the left
    std::string_view inner = line.substr(level, line.size() - 2 * level);
    while (!inner.empty() && (inner.front() == ' ' || inner.front() == '\t')) inner.remove_prefix(1);
    while (!inner.empty() && (inner.back() == ' ' || inner.back() == '\t')) inner.remove_suffix(1);
    // Only blanks stood between the markers, as in "=== ===", so the line stays ordinary text.
    if (inner.empty()) return std::nullopt;
    return inner;
}

}  // namespace

std::string wiki_text_headings(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == NPOS) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        if (const auto heading = wiki_heading(line)) {
            // The previous line already ended with a line feed, so this makes three, which the
            // pass below cuts to two: "a\n== B ==\nc" becomes "a\n\n## B\nc". A heading at the
            // very start gets no blank line.
            if (!out.empty()) out += "\n\n";
            out += "## ";
            out.append(*heading);
        } else {
            out.append(line);
        }
        if (end == text.size()) break;
        out += '\n';
        pos = end + 1;
    }
    // Runs of three or more line feeds -> two.
    std::string result;
    result.reserve(out.size());
    std::size_t run = 0;
    for (char c : out) {
        run = c == '\n' ? run + 1 : 0;
        if (run <= 2) result += c;
    }
    return result;
}

// Walks the data-source attributes and the value divs with separate forward finders, pairing each
// attribute with the first value div after it unless another data-source comes between. With a
// field a that has no value, then a field b with value 1, the result is {"b": "1"}. A missing
// closing quote, value div or closing div ends the walk and keeps the fields found so far. A
// repeated name takes the later value.
json extract_infobox(std::string_view markup) {
    json fields = json::object();
    const std::string text = make_valid_utf8(markup);
    const std::string lower = html::ascii_lower(text);
    const auto box = html::find_element(text, lower, "aside|table", [](std::string_view tag) {
        return html::attr_contains(tag, "class", "infobox");  // also portable-infobox
    });
    if (!box) return fields;
    const std::string_view inner =
        std::string_view(text).substr(box->inner_start, box->inner_end - box->inner_start);
    // Lower-cased from inner itself, so finder positions index inner directly. Names and values
    // are cut from inner and keep their case.
    const std::string inner_lower = html::ascii_lower(inner);
    html::ForwardFinder sources(inner_lower, "data-source");
    html::OpenTagFinder divs(inner_lower, "div");
    html::CloseFinder div_close(inner_lower, "div");
    std::size_t pos = 0;
    std::size_t div_search = 0;
    while (true) {
        const std::size_t ds = sources.find(pos);
        if (ds == NPOS) break;
        // The attribute's value: data-source = "name".
        std::size_t k = ds + 11;
        while (k < inner.size() && html::is_space(inner[k])) ++k;
        if (k >= inner.size() || inner[k] != '=') {
            pos = ds + 1;
            continue;
        }
        ++k;
        while (k < inner.size() && html::is_space(inner[k])) ++k;
        std::string name;
        if (k < inner.size() && (inner[k] == '"' || inner[k] == '\'')) {
            const std::size_t q = inner.find(inner[k], k + 1);
            if (q == NPOS) break;
            name = std::string(inner.substr(k + 1, q - k - 1));
            k = q + 1;
        } else {
            const std::size_t s = k;
            while (k < inner.size() && !html::is_space(inner[k]) && inner[k] != '>') ++k;
            name = std::string(inner.substr(s, k - s));
        }
        // The value div that follows, unless another field starts first.
        if (div_search < k) div_search = k;
        std::optional<html::OpenTag> value_div;
        while (auto d = divs.next(div_search)) {
            div_search = d->start + 1;
            if (html::attr_contains(inner.substr(d->start, d->end - d->start), "class", "pi-data-value")) {
                value_div = d;
                break;
            }
        }
        // Later fields start further on, so none of them could have a value div either.
        if (!value_div) break;
        const std::size_t next_source = sources.find(k);
        if (next_source != NPOS && next_source < value_div->start) {
            pos = next_source;  // this element has no value of its own
            // Offers the same div to the next field. Stepping back one byte works because
            // OpenTagFinder does not cache tag starts and will ask for the same ">" again.
            div_search = value_div->start;
            continue;
        }
        const std::size_t c = div_close.find(value_div->end);
        if (c == NPOS) break;
        const std::string value = html::strip_tags(inner.substr(value_div->end, c - value_div->end));
        if (!value.empty() && !name.empty()) fields[name] = value;
        // Resuming behind the closing div skips any data-source inside the value.
        pos = div_close.end();
        div_search = std::max(div_search, pos);
    }
    return fields;
}

}  // namespace tw::crawler
