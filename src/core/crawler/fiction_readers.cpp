#include "core/crawler/fiction_readers.h"

#include "core/crawler/html_clean.h"
#include "core/crawler/html_scan.h"
#include "core/helpers/logs.h"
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
    json r = title_description_record("wattpad");
    r["tags"] = json::array();
    r["title"] = stripped(page.first("h1", any_tag(), {}, true));
    r["description"] = cleaned(page.first("pre|div", class_has("description")));
    r["formatted"] = "**Title:** " + str(r, "title") + "\n\n" + str(r, "description");
    return r;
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
    r["title"] = title ? trim(*title) : std::string{};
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
    json r = json::object();
    r["method"] = "royalroad";
    r["title"] = stripped(page.first("h1", attr_is("property", "name"), {}, true));
    r["author"] = stripped(page.first("a", attr_is("property", "author"), {}, true));
    r["description"] = cleaned(page.first("div", attr_is("property", "description")));
    r["tags"] = json::array();
    r["formatted"] = "**Title:** " + str(r, "title") + "\n**Author:** " + str(r, "author") + "\n\n" +
                     str(r, "description");
    return r;
}

json fetch_wattpad_story(const std::string& url, double delay) {
    json d = title_description_record("wattpad");
    d["tags"] = json::array();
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
