#include "core/crawler/fiction_readers.h"

#include <functional>

#include "core/crawler/html_clean.h"
#include "core/crawler/html_scan.h"
#include "core/crawler/story_markup.h"
#include "core/helpers/logs.h"
#include "core/util/html_entities.h"
#include "core/util/utf8.h"

namespace tw::crawler {

namespace {

using html::NPOS;

auto class_has(std::string_view needle) {
    return [needle](std::string_view tag) { return html::attr_contains(tag, "class", needle); };
}

auto attr_is(std::string_view name, std::string_view value) {
    return [name, value](std::string_view tag) {
        const auto v = html::attr_value(tag, name);
        return v && html::ascii_lower(*v) == value;
    };
}

auto any_tag() {
    return [](std::string_view) { return true; };
}

struct Page {
    std::string text;
    std::string lower;
    explicit Page(std::string_view markup) : text(make_valid_utf8(markup)), lower(html::ascii_lower(text)) {}

    std::string_view inner(const html::ElementMatch& m) const {
        return std::string_view(text).substr(m.inner_start, m.inner_end - m.inner_start);
    }
    template <typename Pred>
    std::optional<std::string_view> first(std::string_view names, Pred pred, std::string_view close = {},
                                          bool one_line = false) const {
        const auto m = html::find_element(text, lower, names, pred, close, one_line);
        if (!m) return std::nullopt;
        return inner(*m);
    }
};

std::string stripped(const std::optional<std::string_view>& v) {
    return v ? html::strip_tags(*v) : std::string{};
}
std::string cleaned(const std::optional<std::string_view>& v) {
    return v ? clean_html_content(*v) : std::string{};
}

// Texts of the links inside `markup`, tags removed, in order.
std::vector<std::string> link_texts(std::string_view markup) {
    const std::string lower = html::ascii_lower(markup);
    html::OpenTagFinder opens(lower, "a");
    html::CloseFinder close(lower, "a");
    std::vector<std::string> out;
    std::size_t search = 0;
    while (auto tag = opens.next(search)) {
        const std::size_t c = close.find(tag->end);
        if (c == NPOS) break;
        out.push_back(html::strip_tags(markup.substr(tag->end, c - tag->end)));
        search = close.end();
    }
    return out;
}

// The dd that follows the first dt whose class contains `label`.
std::optional<std::string_view> definition(const Page& page, std::string_view label) {
    html::OpenTagFinder dts(page.lower, "dt");
    html::CloseFinder dt_close(page.lower, "dt");
    html::CloseFinder dd_close(page.lower, "dd");
    std::size_t search = 0;
    while (auto dt = dts.next(search)) {
        search = dt->start + 1;
        const std::string_view tag = std::string_view(page.text).substr(dt->start, dt->end - dt->start);
        if (!html::attr_contains(tag, "class", label)) continue;
        const std::size_t c = dt_close.find(dt->end);
        if (c == NPOS) return std::nullopt;
        std::size_t k = dt_close.end();
        while (k < page.lower.size() && html::is_space(page.lower[k])) ++k;
        if (page.lower.compare(k, 3, "<dd") != 0 ||
            (k + 3 < page.lower.size() && html::is_name_char(page.lower[k + 3])))
            continue;
        const std::size_t gt = page.lower.find('>', k);
        if (gt == NPOS) return std::nullopt;
        if (!html::attr_contains(std::string_view(page.text).substr(k, gt + 1 - k), "class", label)) continue;
        const std::size_t dc = dd_close.find(gt + 1);
        if (dc == NPOS) return std::nullopt;
        return std::string_view(page.text).substr(gt + 1, dc - gt - 1);
    }
    return std::nullopt;
}

std::string join(const std::vector<std::string>& items, std::string_view sep, std::size_t limit = NPOS) {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
        if (i) out += sep;
        out += items[i];
    }
    return out;
}

std::vector<std::string> to_strings(const json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const json& v : list)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

std::string str(const json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

json title_description_record(const char* method) {
    json r = json::object();
    r["method"] = method;
    r["title"] = "";
    r["description"] = "";
    return r;
}

// Fetches and parses one of the four simple readers, pausing after the
// attempt whether or not the page came.
json fetch_simple(const std::string& url, double delay, json (*parse)(std::string_view), json defaults) {
    json record = std::move(defaults);
    try {
        if (const auto markup = make_request(url)) record = parse(*markup);
    } catch (...) {
        log_caught_exception("Reading the story page " + url + " failed");
        return record;
    }
    crawl_pause(delay);
    return record;
}

auto attr_starts(std::string_view name, std::string_view prefix) {
    return [name, prefix](std::string_view tag) {
        const auto v = html::attr_value(tag, name);
        return v && starts_with(*v, prefix);
    };
}

// The inner markup of each `tag` element whose opening tag `keep` accepts,
// in order.
std::vector<std::string_view> elements(const Page& page, const char* tag,
                                       const std::function<bool(std::string_view open_tag)>& keep) {
    html::OpenTagFinder opens(page.lower, tag);
    html::CloseFinder close(page.lower, tag);
    std::vector<std::string_view> out;
    const std::string_view text = page.text;
    std::size_t search = 0;
    while (auto open = opens.next(search)) {
        search = open->start + 1;
        if (!keep(text.substr(open->start, open->end - open->start))) continue;
        const std::size_t c = close.find(open->end);
        if (c == NPOS) break;
        out.push_back(text.substr(open->end, c - open->end));
        search = close.end();
    }
    return out;
}

// Texts of the links whose class contains `cls`, tags removed, in order.
std::vector<std::string> link_texts_with_class(const Page& page, std::string_view cls) {
    std::vector<std::string> out;
    for (const std::string_view inner :
         elements(page, "a", [&](std::string_view open) { return html::attr_contains(open, "class", cls); }))
        if (std::string text = html::strip_tags(inner); !text.empty()) out.push_back(std::move(text));
    return out;
}

// What the Royal Road and Wattpad readers gather from a page.
struct StoryParts {
    std::string title;
    std::string author;
    std::string description;
    std::vector<std::string> tags;
    std::string chapter_title;
    std::string chapter_text;
};

// The readers' block: "**Title:** ", "**Author:** " (always for Royal Road,
// when known for Wattpad), "**Tags:** " when there are tags, a blank line and
// the description; then a chapter's "## " heading and text. A page with
// nothing but a chapter's text (Wattpad's story text) gives that text alone.
std::string story_block(const StoryParts& s, bool always_author) {
    std::string chapter;
    if (!s.chapter_text.empty()) {
        if (!s.chapter_title.empty()) chapter = "## " + s.chapter_title + "\n\n";
        chapter += s.chapter_text;
    }
    if (!chapter.empty() && s.title.empty() && s.author.empty() && s.description.empty()) return chapter;
    std::string out = "**Title:** " + s.title;
    if (always_author || !s.author.empty()) out += "\n**Author:** " + s.author;
    if (!s.tags.empty()) out += "\n**Tags:** " + join(s.tags, ", ");
    out += "\n\n" + s.description;
    if (!chapter.empty()) out += (s.description.empty() ? "" : "\n\n") + chapter;
    return out;
}

// The story object of Wattpad's page data: the first route's "story" that
// has a title.
const json* wattpad_story_data(const json& context) {
    const json* state = context.is_object() && context.contains("state") ? &context["state"] : nullptr;
    if (!state || !state->is_object() || !state->contains("loaderData")) return nullptr;
    const json& routes = (*state)["loaderData"];
    if (!routes.is_object()) return nullptr;
    for (const auto& [route, data] : routes.items()) {
        if (!data.is_object()) continue;
        const auto it = data.find("story");
        if (it != data.end() && it->is_object() && !story::text_member(*it, "title").empty()) return &*it;
    }
    return nullptr;
}

std::vector<std::string> wattpad_tags(const json& data) {
    std::vector<std::string> out;
    const auto tags = data.find("tags");
    if (tags == data.end() || !tags->is_array()) return out;
    for (const json& t : *tags) {
        std::string name = t.is_string() ? t.get<std::string>() : story::text_member(t, "name");
        name = trim(name);
        if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
}

// The paragraphs of a Wattpad part ("<p data-p-id=...>"), cleaned, separated
// by blank lines.
std::string wattpad_paragraphs(const Page& page) {
    std::vector<std::string> paragraphs;
    for (const std::string_view inner : elements(page, "p", [](std::string_view open) {
             return html::attr_value(open, "data-p-id").has_value();
         }))
        if (std::string text = story::plain_block(clean_html_content(inner)); !text.empty())
            paragraphs.push_back(std::move(text));
    return join(paragraphs, "\n\n");
}

// The Royal Road and Wattpad records: what `s` gathered, after the members
// `r` holds already.
json story_record(json r, const StoryParts& s, bool royal_road) {
    r["title"] = s.title;
    r["author"] = s.author;
    r["description"] = s.description;
    r["tags"] = s.tags;
    r["chapter_title"] = s.chapter_title;
    r["chapter_text"] = s.chapter_text;
    r["formatted"] = story_block(s, royal_road);
    return r;
}

}  // namespace

bool is_fiction_site(const std::string& t) {
    return t == "ao3" || t == "wattpad" || t == "quotev" || t == "ffnet" || t == "royalroad";
}

std::string ao3_adult_url(const std::string& url) {
    return url + (url.find('?') != std::string::npos ? "&" : "?") + "view_adult=true";
}

json parse_ao3_work(std::string_view markup) {
    const Page page(markup);
    json r = json::object();
    r["method"] = "ao3";
    r["title"] = stripped(page.first("h2", class_has("title")));
    r["author"] = stripped(page.first("a", attr_is("rel", "author"), {}, true));
    const auto rating = definition(page, "rating");
    r["rating"] = stripped(rating);
    const std::pair<const char*, const char*> lists[] = {{"warnings", "warning"},
                                                         {"fandoms", "fandom"},
                                                         {"relationships", "relationship"},
                                                         {"characters", "character"},
                                                         {"tags", "freeform"}};
    for (const auto& [field, label] : lists) {
        const auto dd = definition(page, label);
        r[field] = dd ? json(link_texts(*dd)) : json::array();
    }
    json stats = json::object();
    if (const auto dl = page.first("dl", class_has("stats"))) {
        const std::string dl_lower = html::ascii_lower(*dl);
        for (const char* name : {"words", "chapters", "kudos", "bookmarks", "hits"}) {
            const auto m = html::find_element(*dl, dl_lower, "dd", class_has(name), {}, true);
            if (m) stats[name] = html::strip_tags(dl->substr(m->inner_start, m->inner_end - m->inner_start));
        }
    }
    r["stats"] = stats;
    std::string summary;
    if (const auto div = html::find_element(page.text, page.lower, "div", class_has("summary"))) {
        const auto quote =
            html::find_element(page.text, page.lower, "blockquote", any_tag(), {}, false, div->inner_start);
        if (quote) summary = clean_html_content(page.inner(*quote));
    }
    r["summary"] = summary;
    r["content"] = utf8_prefix(cleaned(page.first("div", class_has("userstuff"))), 3000);

    std::vector<std::string> lines;
    auto add = [&](const char* label, const std::string& value) {
        if (!value.empty()) lines.push_back(std::string(label) + value);
    };
    add("**Title:** ", str(r, "title"));
    add("**Author:** ", str(r, "author"));
    add("**Rating:** ", str(r, "rating"));
    add("**Fandoms:** ", join(to_strings(r["fandoms"]), ", "));
    add("**Characters:** ", join(to_strings(r["characters"]), ", "));
    add("**Relationships:** ", join(to_strings(r["relationships"]), ", "));
    add("**Tags:** ", join(to_strings(r["tags"]), ", ", 10));
    std::vector<std::string> stat_parts;
    for (auto it = stats.begin(); it != stats.end(); ++it)
        stat_parts.push_back(it.key() + ": " + it.value().get<std::string>());
    add("**Stats:** ", join(stat_parts, ", "));
    if (!summary.empty()) lines.push_back("\n**Summary:**\n" + summary);
    r["formatted"] = join(lines, "\n");
    return r;
}

json fetch_ao3_work(const std::string& url, double delay) {
    json record = json::object();
    record["method"] = "ao3";
    for (const char* k : {"title", "author", "rating", "summary", "content"}) record[k] = "";
    for (const char* k : {"warnings", "fandoms", "relationships", "characters", "tags"})
        record[k] = json::array();
    record["stats"] = json::object();
    try {
        const auto markup = make_request(ao3_adult_url(url));
        if (!markup) return record;
        record = parse_ao3_work(*markup);
    } catch (...) {
        log_caught_exception("Reading the story page " + url + " failed");
        return record;
    }
    crawl_pause(delay);
    return record;
}

json parse_wattpad_story(std::string_view markup) {
    const Page page(markup);
    const story::Markup m{page.text, page.lower};
    StoryParts s;
    // Today's pages: the story data the page's script is given, then the
    // JSON-LD record; the older markup last.
    if (const auto context = story::script_assignment(m, "window.__remixContext")) {
        const json* data = wattpad_story_data(*context);
        if (data) {
            s.title = trim(story::text_member(*data, "title"));
            for (const char* who : {"user", "author"}) {
                const auto it = data->find(who);
                if (s.author.empty() && it != data->end()) s.author = story::person_names(*it);
            }
            s.description = story::plain_block(story::text_member(*data, "description"));
            s.tags = wattpad_tags(*data);
        }
    }
    const auto ld = story::json_ld_objects(m);
    if (const json* article = story::first_of_type(ld, {"Article", "Book", "CreativeWork"})) {
        if (s.title.empty()) s.title = trim(story::text_member(*article, "name"));
        if (s.title.empty()) s.title = trim(story::text_member(*article, "headline"));
        const auto author = article->find("author");
        if (s.author.empty() && author != article->end()) s.author = story::person_names(*author);
        if (s.description.empty())
            s.description = story::plain_block(story::text_member(*article, "description"));
    }
    if (s.title.empty()) s.title = stripped(page.first("h1", any_tag(), {}, true));
    if (s.description.empty()) s.description = cleaned(page.first("pre|div", class_has("description")));
    // A part's text: the paragraphs the story text comes in.
    s.chapter_text = wattpad_paragraphs(page);

    return story_record(title_description_record("wattpad"), s, false);
}

json parse_quotev_story(std::string_view markup) {
    const Page page(markup);
    json r = title_description_record("quotev");
    r["title"] = stripped(page.first("h1", any_tag(), {}, true));
    r["description"] = cleaned(page.first(
        "div", [](std::string_view tag) { return html::attr_contains(tag, "id", "quizdescription"); }));
    r["formatted"] = "**Title:** " + str(r, "title") + "\n\n" + str(r, "description");
    return r;
}

json parse_ffnet_story(std::string_view markup) {
    const Page page(markup);
    json r = json::object();
    r["method"] = "ffnet";
    const auto title = page.first("b", class_has("xcontrast_txt"), {}, true);
    r["title"] = title ? trim(decode_html_entities(*title, {.nbsp_as_space = true})) : std::string{};
    r["summary"] = cleaned(page.first(
        "div",
        [](std::string_view tag) {
            return html::attr_contains(tag, "class", "xcontrast_txt") &&
                   html::attr_contains(tag, "style", "margin-top:2px");
        },
        {}, true));
    r["formatted"] = "**Title:** " + str(r, "title") + "\n\n**Summary:**\n" + str(r, "summary");
    return r;
}

json parse_royalroad_story(std::string_view markup) {
    const Page page(markup);
    const story::Markup m{page.text, page.lower};
    StoryParts s;
    // Today's pages: the JSON-LD record and the meta tags; the properties of
    // the older markup; the page header last.
    const auto ld = story::json_ld_objects(m);
    if (const json* book = story::first_of_type(ld, {"Book", "CreativeWork"})) {
        s.title = trim(story::text_member(*book, "name"));
        const auto author = book->find("author");
        if (author != book->end()) s.author = story::person_names(*author);
        s.description = story::plain_block(clean_html_content(story::text_member(*book, "description")));
    }
    if (s.author.empty()) s.author = story::meta_content(m, "books:author");
    if (s.title.empty()) s.title = stripped(page.first("h1", attr_is("property", "name"), {}, true));
    if (s.author.empty()) s.author = stripped(page.first("a", attr_is("property", "author"), {}, true));
    if (s.description.empty()) s.description = cleaned(page.first("div", attr_is("property", "description")));
    if (s.description.empty()) {
        if (const auto d = story::balanced_element(m, "div", class_has("description")))
            s.description = story::plain_block(clean_html_content(d->inner));
    }
    for (std::string& tag : link_texts_with_class(page, "fiction-tag")) s.tags.push_back(std::move(tag));

    // A chapter page: the chapter's heading and text, without the
    // paragraphs the page hides from readers.
    const auto chapter = story::balanced_element(m, "div", class_has("chapter-content"));
    if (chapter) {
        s.chapter_text = story::plain_block(
            clean_html_content(story::without_hidden(chapter->inner, story::hidden_classes(m))));
        s.chapter_title = stripped(page.first("h1", any_tag(), {}, true));
        if (s.title.empty()) s.title = stripped(page.first("h2", any_tag(), {}, true));
    } else if (s.title.empty()) {
        s.title = stripped(page.first("h1", any_tag(), {}, true));
    }
    if (s.author.empty()) s.author = stripped(page.first("a", attr_starts("href", "/profile/"), {}, true));

    json r = json::object();
    r["method"] = "royalroad";
    return story_record(std::move(r), s, true);
}

json fetch_wattpad_story(const std::string& url, double delay) {
    json d = title_description_record("wattpad");
    d["author"] = "";
    d["tags"] = json::array();
    d["chapter_title"] = "";
    d["chapter_text"] = "";
    return fetch_simple(url, delay, &parse_wattpad_story, std::move(d));
}

json fetch_quotev_story(const std::string& url, double delay) {
    return fetch_simple(url, delay, &parse_quotev_story, title_description_record("quotev"));
}

json fetch_ffnet_story(const std::string& url, double delay) {
    json d = json::object();
    d["method"] = "ffnet";
    d["title"] = "";
    d["summary"] = "";
    return fetch_simple(url, delay, &parse_ffnet_story, std::move(d));
}

json fetch_royalroad_story(const std::string& url, double delay) {
    json d = json::object();
    d["method"] = "royalroad";
    d["title"] = "";
    d["author"] = "";
    d["description"] = "";
    d["tags"] = json::array();
    d["chapter_title"] = "";
    d["chapter_text"] = "";
    return fetch_simple(url, delay, &parse_royalroad_story, std::move(d));
}

json fetch_fiction_record(const std::string& site_type, const std::string& url, double delay) {
    if (site_type == "ao3") return fetch_ao3_work(url, delay);
    if (site_type == "wattpad") return fetch_wattpad_story(url, delay);
    if (site_type == "quotev") return fetch_quotev_story(url, delay);
    if (site_type == "ffnet") return fetch_ffnet_story(url, delay);
    return fetch_royalroad_story(url, delay);
}

json extract_ao3_characters_for_lorebook(const json& record) {
    json sketches = json::array();
    const auto title_it = record.find("title");
    const std::string title = title_it == record.end()
                                  ? std::string("fanfic")
                                  : (title_it->is_string() ? title_it->get<std::string>() : "");
    const auto list = [&](const char* key) {
        const auto it = record.find(key);
        return it == record.end() ? std::vector<std::string>{} : to_strings(*it);
    };
    for (const std::string& character : list("characters")) {
        json s = json::object();
        s["type"] = "character";
        s["name"] = character;
        s["content"] = "Character from " + title + ".";
        s["keys"] = json::array({utf8_lower(character)});
        sketches.push_back(std::move(s));
    }
    for (const std::string& rel : list("relationships")) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= rel.size(); ++i) {
            if (i == rel.size() || rel[i] == '/' || rel[i] == '|') {
                pieces.push_back(rel.substr(start, i - start));
                start = i + 1;
            }
        }
        json keys = json::array();
        for (const std::string& p : pieces) keys.push_back(utf8_lower(trim(p)));
        json s = json::object();
        s["type"] = "relationship";
        s["name"] = rel;
        s["content"] = "Relationship between " + join(pieces, " and ") + ".";
        s["keys"] = keys;
        sketches.push_back(std::move(s));
    }
    return sketches;
}

}  // namespace tw::crawler
