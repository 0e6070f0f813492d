#include "core/crawler/discovery.h"

#include <set>

#include "core/crawler/html_scan.h"
#include "core/helpers/logs.h"
#include "core/util/html_entities.h"
#include "core/util/utf8.h"

namespace tw::crawler {

namespace {

using html::NPOS;

struct CategoryKeywords {
    const char* key;
    std::vector<const char*> words;
};

const std::vector<CategoryKeywords>& category_keywords() {
    static const std::vector<CategoryKeywords> table = {
        {"character",
         {"character", "characters", "protagonist", "antagonist", "hero", "villain", "npc", "cast", "people",
          "person"}},
        {"location",
         {"location", "locations", "place", "places", "area", "areas", "world", "realm", "city", "town",
          "village", "region", "map"}},
        {"item",
         {"item", "items", "weapon", "weapons", "armor", "equipment", "tool", "artifact", "gear", "object"}},
        {"faction",
         {"faction", "factions", "group", "groups", "organization", "guild", "clan", "tribe", "team", "army",
          "nation"}},
        {"creature",
         {"creature", "creatures", "monster", "monsters", "beast", "beasts", "enemy", "enemies", "mob",
          "mobs", "species"}},
        {"event",
         {"event", "events", "battle", "battles", "war", "wars", "quest", "quests", "mission", "missions",
          "arc"}},
        {"ability",
         {"ability", "abilities", "skill", "skills", "spell", "spells", "magic", "power", "powers",
          "technique"}},
        {"concept",
         {"lore", "concept", "mechanic", "mechanics", "system", "gameplay", "rule", "rules", "element"}},
        {"episode", {"episode", "episodes", "chapter", "chapters", "season", "volume", "book", "act"}},
    };
    return table;
}

const char* const LIST_SKIP_PREFIXES[] = {
    "File:",      "Help:",      "Talk:",      "User:",         "Board:",        "Draft:",
    "Module:",    "Portal:",    "Thread:",    "Special:",      "Category:",     "Template:",
    "MediaWiki:", "User_talk:", "Wikipedia:", "Board_Thread:", "Message_Wall:", "Category_talk:"};
const char* const SKIP_TITLES[] = {"Homepage", "Main_Page", "Main Page"};
const char* const PORTAL_SKIP_PREFIXES[] = {"File:",   "Help:",    "Talk:",     "User:",     "Draft:",
                                            "Module:", "Special:", "Category:", "Template:", "MediaWiki:"};

template <typename Prefixes>
bool has_skipped_prefix(const std::string& title, const Prefixes& prefixes) {
    for (const char* prefix : prefixes) {
        std::string p(prefix);
        for (char& c : p)
            if (c == '_') c = ' ';
        if (starts_with(title, p) || starts_with(title, prefix)) return true;
    }
    return false;
}

bool is_skipped_title(const std::string& title) {
    for (const char* t : SKIP_TITLES)
        if (title == t) return true;
    return false;
}

// `text` matches `pattern` where "." is any one code point; `whole` asks
// for the entire text, else a prefix.
bool dot_match(std::string_view text, std::string_view pattern, bool whole) {
    std::size_t pos = 0;
    for (const char p : pattern) {
        if (pos >= text.size()) return false;
        if (p == '.') {
            decode_utf8(text, pos);
        } else {
            if (text[pos] != p) return false;
            ++pos;
        }
    }
    return !whole || pos == text.size();
}

const json* member(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    const auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

long long int_member(const json& j, const char* key, long long fallback) {
    const json* m = member(j, key);
    if (m && m->is_number_integer()) return m->get<long long>();
    return fallback;
}

std::string underscores_to_spaces(std::string s) {
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// The first div whose class contains `cls`, or nullopt.
std::optional<html::OpenTag> first_div_with_class(std::string_view text, std::string_view lower,
                                                  std::string_view cls, std::size_t from = 0) {
    html::OpenTagFinder divs(lower, "div");
    std::size_t search = from;
    while (auto d = divs.next(search)) {
        search = d->start + 1;
        if (html::attr_contains(text.substr(d->start, d->end - d->start), "class", cls)) return d;
    }
    return std::nullopt;
}

// The article area of a list page (see fetch_page_links), or the whole page.
std::string_view list_search_area(std::string_view text, std::string_view lower) {
    const auto open = first_div_with_class(text, lower, "mw-parser-output");
    if (!open) return text;
    html::CloseFinder div_close(lower, "div");
    std::size_t search = open->end;
    while (true) {
        const std::size_t c = div_close.find(search);
        if (c == NPOS) return text;
        std::size_t k = div_close.end();
        search = c + 1;
        while (k < lower.size() && html::is_space(lower[k])) ++k;
        bool ends = false;
        if (lower.compare(k, 5, "</div") == 0) {
            std::size_t j = k + 5;
            while (j < lower.size() && html::is_space(lower[j])) ++j;
            ends = j < lower.size() && lower[j] == '>';
        } else if (lower.compare(k, 4, "<div") == 0 &&
                   (k + 4 >= lower.size() || !html::is_name_char(lower[k + 4]))) {
            const std::size_t gt = lower.find('>', k);
            if (gt != NPOS) {
                const std::string_view tag = text.substr(k, gt + 1 - k);
                ends = html::attr_contains(tag, "class", "printfooter") ||
                       html::attr_contains(tag, "class", "catlinks");
            }
        }
        if (ends) return text.substr(open->end, c - open->end);
    }
}

// Removes nav, aside, footer and table elements (opening tag to the first
// closing tag of any of the four).
std::string remove_layout_blocks(std::string_view text) {
    const std::string lower = html::ascii_lower(text);
    html::OpenTagFinder opens(lower, "nav|aside|footer|table");
    html::CloseFinder close(lower, "nav|aside|footer|table");
    std::string out;
    std::size_t pos = 0;
    while (auto tag = opens.next(pos)) {
        const std::size_t c = close.find(tag->end);
        if (c == NPOS) break;
        out.append(text.substr(pos, tag->start - pos));
        pos = close.end();
    }
    out.append(text.substr(pos));
    return out;
}

std::string api_links_url(const std::string& root, const std::string& title) {
    return root + "/api.php?action=parse&page=" + percent_encode(title) +
           "&prop=links&format=json&redirects=1";
}

}  // namespace

json DiscoveredPage::to_json() const {
    json j = json::object();
    j["title"] = title;
    if (pageid) j["pageid"] = *pageid;
    j["category"] = category;
    j["section"] = section;
    return j;
}

const std::vector<std::pair<std::string, std::string>>& CATEGORY_LABELS() {
    static const std::vector<std::pair<std::string, std::string>> labels = {
        {"character", "\xF0\x9F\x91\xA4"},         // 👤
        {"location", "\xF0\x9F\x93\x8D"},          // 📍
        {"item", "\xF0\x9F\x97\xA1\xEF\xB8\x8F"},  // 🗡️
        {"faction", "\xE2\x9A\x94\xEF\xB8\x8F"},   // ⚔️
        {"concept", "\xF0\x9F\x92\xA1"},           // 💡
        {"event", "\xF0\x9F\x93\x85"},             // 📅
        {"creature", "\xF0\x9F\x90\x89"},          // 🐉
        {"ability", "\xE2\x9C\xA8"},               // ✨
        {"episode", "\xF0\x9F\x93\xBA"},           // 📺
        {"quest", "\xF0\x9F\x93\x9C"},             // 📜
        {"", ""},
    };
    return labels;
}

std::string category_label(std::string_view key) {
    for (const auto& [k, v] : CATEGORY_LABELS())
        if (k == key) return v;
    return {};
}

std::vector<DiscoveredPage> fetch_category_pages(const std::string& api_base,
                                                 const std::string& category_name, int max_pages, int depth,
                                                 double delay,
                                                 const std::function<bool(std::size_t)>& on_listed,
                                                 bool* cut_at_limit) {
    std::vector<DiscoveredPage> pages;
    bool more = false;  // members left unlisted when the limit was reached
    bool stopped = false;
    const std::size_t limit = max_pages > 0 ? static_cast<std::size_t>(max_pages) : 0;
    std::vector<std::string> queue = {category_name};
    std::set<std::string> processed;
    int level = 0;
    while (!queue.empty() && level <= depth && pages.size() < limit && !stopped) {
        std::vector<std::string> current;
        current.swap(queue);
        for (const std::string& category : current) {
            if (stopped) break;
            if (!processed.insert(category).second) continue;
            const std::string cmtitle =
                starts_with(category, "Category:") ? category : "Category:" + category;
            std::optional<std::string> token;
            while (pages.size() < limit) {
                std::string url = api_base +
                                  "?action=query&list=categorymembers&cmtitle=" + percent_encode(cmtitle) +
                                  "&cmlimit=50&cmtype=" + percent_encode("page|subcat") + "&format=json";
                if (token) url += "&cmcontinue=" + percent_encode(*token);
                const auto answer = request_json(url);
                if (!answer) break;
                const json* query = member(*answer, "query");
                const json* members = query ? member(*query, "categorymembers") : nullptr;
                if (members && members->is_array()) {
                    for (const json& m : *members) {
                        const json* title = member(m, "title");
                        if (!title || !title->is_string()) continue;
                        const long long ns = int_member(m, "ns", -1);
                        if (ns == 0) {
                            DiscoveredPage p;
                            p.title = title->get<std::string>();
                            if (const json* id = member(m, "pageid"); id && id->is_number_integer())
                                p.pageid = id->get<long long>();
                            pages.push_back(std::move(p));
                        } else if (ns == 14 && level < depth) {
                            queue.push_back(title->get<std::string>());
                        }
                    }
                }
                if (on_listed && !on_listed(std::min(pages.size(), limit))) {
                    stopped = true;
                    break;
                }
                const json* cont = member(*answer, "continue");
                const json* next = cont ? member(*cont, "cmcontinue") : nullptr;
                if (!next || !next->is_string()) break;
                if (pages.size() >= limit) more = true;
                token = next->get<std::string>();
                crawl_pause(delay);
            }
        }
        ++level;
    }
    if (pages.size() > limit) {
        pages.resize(limit);
        more = true;
    }
    // Subcategories still queued at the limit hold more pages too.
    if (pages.size() >= limit && !queue.empty() && level <= depth) more = true;
    if (cut_at_limit) *cut_at_limit = more && !stopped;
    return pages;
}

std::optional<long long> category_page_count(const std::string& api_base, const std::string& category_name) {
    const std::string title =
        starts_with(category_name, "Category:") ? category_name : "Category:" + category_name;
    const auto answer = request_json(
        api_base + "?action=query&prop=categoryinfo&titles=" + percent_encode(title) + "&format=json");
    if (!answer) return std::nullopt;
    const json* query = member(*answer, "query");
    const json* pages = query ? member(*query, "pages") : nullptr;
    if (!pages || !pages->is_object()) return std::nullopt;
    for (const auto& [id, page] : pages->items()) {
        const json* info = member(page, "categoryinfo");
        if (!info) continue;
        const long long count = int_member(*info, "pages", -1);
        if (count >= 0) return count;
    }
    return std::nullopt;
}

bool is_list_page(std::string_view title) {
    const std::string t = utf8_lower(trim(title));
    static const char* const whole[] = {
        "characters", "locations", "episodes", "items",    "weapons",   "cast",    "monsters",
        "creatures",  "quests",    "missions", "factions", "races",     "classes", "enemies",
        "bosses",     "npc",       "npcs",     "allies",   "abilities", "spells",  "skills",
        "vehicles",   "songs",     "timeline", "gallery",  "chapters",  "arc",     "arcs"};
    for (const char* w : whole)
        if (t == w) return true;
    static const char* const prefixes[] = {"list.of", "all.characters", "all.locations", "minor.characters",
                                           "major.characters"};
    for (const char* p : prefixes)
        if (dot_match(t, p, false)) return true;
    return false;
}

std::vector<std::string> wiki_link_titles(std::string_view markup) {
    std::vector<std::string> titles;
    static constexpr std::string_view WIKI_HREF = "href=\"/wiki/";
    std::size_t pos = 0;
    while ((pos = markup.find(WIKI_HREF, pos)) != NPOS) {
        const std::size_t start = pos + WIKI_HREF.size();
        std::size_t end = markup.find('"', start);
        if (end == NPOS) end = markup.size();
        // The attribute's references first ("&#39;" holds a "#"), then the
        // fragment and query go.
        std::string href = decode_html_entities(markup.substr(start, end - start));
        href.resize(std::min(href.find_first_of("#?"), href.size()));
        if (!href.empty()) titles.push_back(underscores_to_spaces(percent_decode(href)));
        pos = end;
    }
    return titles;
}

std::pair<std::vector<DiscoveredPage>, std::string> fetch_page_links(const std::string& url, double delay) {
    const std::string root = wiki_root(url);
    const std::string title = page_title_from_url(url);
    std::vector<DiscoveredPage> found;
    std::set<std::string> seen;
    if (!root.empty()) {
        if (const auto answer = request_json(api_links_url(root, title))) {
            const json* parse = member(*answer, "parse");
            const json* links = parse ? member(*parse, "links") : nullptr;
            if (links && links->is_array()) {
                for (const json& link : *links) {
                    if (int_member(link, "ns", 0) != 0) continue;
                    const json* t = member(link, "*");
                    if (!t || !t->is_string()) continue;
                    std::string name = t->get<std::string>();
                    if (name.empty() || is_skipped_title(name) || !seen.insert(name).second) continue;
                    found.push_back(DiscoveredPage{name, std::nullopt, "", "", true});
                }
            }
            if (!found.empty()) {
                crawl_pause(delay);
                return {std::move(found), "api"};
            }
        }
    }
    if (const auto markup = make_request(url)) {
        const std::string lower = html::ascii_lower(*markup);
        const std::string area = remove_layout_blocks(list_search_area(*markup, lower));
        for (std::string& name : wiki_link_titles(area)) {
            if (name.empty() || has_skipped_prefix(name, LIST_SKIP_PREFIXES) || is_skipped_title(name) ||
                !seen.insert(name).second)
                continue;
            found.push_back(DiscoveredPage{std::move(name), std::nullopt, "", "", true});
        }
        if (!found.empty()) {
            crawl_pause(delay);
            return {std::move(found), "html"};
        }
    }
    crawl_pause(delay);
    return {{}, "none"};
}

bool is_portal_page(std::string_view url) {
    const std::string lower = utf8_lower(url);
    if (lower.find("/wiki/portal:") != NPOS) return true;
    const std::size_t wiki = lower.rfind("/wiki/");
    if (wiki == NPOS) return false;
    const std::string_view rest = std::string_view(lower).substr(wiki + 6);
    if (rest.find('/') != NPOS) return false;
    return rest.find("portal") != NPOS || rest.find("hub") != NPOS;
}

std::pair<std::vector<DiscoveredPage>, std::string> fetch_portal_links(const std::string& url, double delay) {
    const auto markup = make_request(url);
    if (!markup) return {{}, "none"};
    std::vector<DiscoveredPage> found;
    try {
        const std::string& text = *markup;
        const std::string lower = html::ascii_lower(text);
        const auto open = first_div_with_class(text, lower, "mw-parser-output");
        if (!open) return {{}, "none"};
        const std::string_view body = std::string_view(text).substr(open->end);
        const std::string body_lower = lower.substr(open->end);
        // Split at level-2 and level-3 headings whose markup stays on one line.
        std::vector<std::pair<std::string, std::string_view>> sections;
        html::OpenTagFinder heads(body_lower, "h2|h3");
        html::CloseFinder close2(body_lower, "h2");
        html::CloseFinder close3(body_lower, "h3");
        html::ForwardFinder newline(body_lower, "\n");
        std::string name;
        std::size_t section_start = 0;
        std::size_t search = 0;
        while (auto h = heads.next(search)) {
            search = h->start + 1;
            html::CloseFinder& close = h->name == "h2" ? close2 : close3;
            const std::size_t c = close.find(h->end);
            if (c == NPOS) continue;
            const std::size_t nl = newline.find(h->end);
            if (nl != NPOS && nl < c) continue;
            sections.emplace_back(name, body.substr(section_start, h->start - section_start));
            name = html::strip_tags(body.substr(h->end, c - h->end));
            section_start = search = close.end();
        }
        sections.emplace_back(name, body.substr(section_start));
        std::set<std::string> seen;
        for (const auto& [section, section_text] : sections) {
            for (std::string& title : wiki_link_titles(section_text)) {
                if (title.empty() || has_skipped_prefix(title, PORTAL_SKIP_PREFIXES) ||
                    !seen.insert(title).second)
                    continue;
                DiscoveredPage p;
                p.category = classify_page_category(title, section);
                p.title = std::move(title);
                p.section = section;
                found.push_back(std::move(p));
            }
        }
    } catch (...) {
        log_caught_exception("Reading the sections of " + url + " failed");
        found.clear();
    }
    crawl_pause(delay);
    if (found.empty()) return {{}, "none"};
    return {std::move(found), "portal_sections"};
}

std::string classify_page_category(std::string_view title, std::string_view source_category) {
    const std::string text = utf8_lower(std::string(source_category) + " " + std::string(title));
    std::string best;
    int best_score = 0;
    for (const auto& entry : category_keywords()) {
        int score = 0;
        for (const char* word : entry.words)
            if (text.find(word) != NPOS) ++score;
        if (score > best_score) {
            best_score = score;
            best = entry.key;
        }
    }
    return best;
}

std::vector<DiscoveredPage>& classify_category_pages(std::vector<DiscoveredPage>& pages,
                                                     std::string_view category_name) {
    for (DiscoveredPage& p : pages)
        if (p.category.empty()) p.category = classify_page_category(p.title, category_name);
    return pages;
}

}  // namespace tw::crawler
