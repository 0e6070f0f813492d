/*
 * Turns an address into readable page text by choosing a reader from the site type. The Fandom and
 * MediaWiki readers ask the wiki's API first and fall back to the page's own markup; other pages
 * go straight to the markup, and fiction sites are handed to their own readers. Within the readers
 * here, a method that yields nothing usable lets the next one run, and the pause comes once, after
 * the text is obtained. The public functions differ in what they keep: the failure reason, only
 * the text, or the whole record.
 */
#include "core/crawler/page_fetch.h"

#include "core/crawler/fiction_readers.h"
#include "core/crawler/html_clean.h"
#include "core/crawler/html_scan.h"
#include "core/util/utf8.h"

namespace tw::crawler {

namespace {

using html::NPOS;

// Accepts an id sent as 42 or as "42" and gives 42 without quotes for both. Other kinds give an
// empty text, which fandom_rest takes as no id.
std::string json_id_text(const json& id) {
    if (id.is_string()) return id.get<std::string>();
    if (id.is_number()) return id.dump();
    return {};
}

// Makes chained lookups possible without exceptions: a value that is not an object, or lacks the
// key, gives nullptr. The pointer refers into j, so j must outlive it. A key whose value is JSON
// null still gives a pointer, so callers check the kind too.
const json* member(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    const auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

std::string string_member(const json& j, const char* key) {
    const json* m = member(j, key);
    return m && m->is_string() ? m->get<std::string>() : std::string{};
}

// First page (id other than "-1") of a query answer whose extract is longer
// than `min_chars` code points, its headings written as "## " lines.
std::optional<std::string> first_extract(const json& answer, std::size_t min_chars) {
    const json* query = member(answer, "query");
    const json* pages = query ? member(*query, "pages") : nullptr;
    if (!pages || !pages->is_object()) return std::nullopt;
    for (auto it = pages->begin(); it != pages->end(); ++it) {
        if (it.key() == "-1") continue;
        const std::string extract = string_member(it.value(), "extract");
        // Strictly longer, counted in code points and not bytes: with a minimum of 100, an extract
        // of exactly 100 is passed over, and with 0 any non-empty one will do.
        if (codepoint_count(extract) > min_chars) return wiki_text_headings(extract);
    }
    return std::nullopt;
}

// The title is encoded so that "A&B" goes out as "A%26B" and does not start a new parameter;
// slashes stay, because they are in the default safe set.
std::string extracts_url(const std::string& root, const std::string& title) {
    return root + "/api.php?action=query&titles=" + percent_encode(title) +
           "&prop=extracts&explaintext=1&format=json&redirects=1";
}

// Needs two requests: a search for the title gives the id of its first hit, and that id fetches
// the article. Any missing or oddly shaped part of either answer gives nullopt, so the caller can
// try the next method.
std::optional<std::string> fandom_rest(const std::string& root, const std::string& clean_title) {
    const auto search =
        request_json(root + "/api/v1/Search/List?query=" + percent_encode(clean_title) + "&limit=1");
    if (!search) return std::nullopt;
    const json* items = member(*search, "items");
    if (!items || !items->is_array() || items->empty()) return std::nullopt;
    const json* id = member((*items)[0], "id");
    if (!id) return std::nullopt;
    const std::string id_text = json_id_text(*id);
    if (id_text.empty()) return std::nullopt;
    const auto article = request_json(root + "/api/v1/Articles/AsSimpleJson?id=" + percent_encode(id_text));
    if (!article) return std::nullopt;
    const json* sections = member(*article, "sections");
    if (!sections || !sections->is_array()) return std::nullopt;
    std::vector<std::string> pieces;
    for (const json& section : *sections) {
        const std::string title = string_member(section, "title");
        // The line breaks around the heading add to the one the join puts between pieces: a
        // section "Life" with the paragraph "Born." becomes "\n## Life\n\nBorn.".
        if (!title.empty()) pieces.push_back("\n## " + title + "\n");
        const json* content = member(section, "content");
        if (!content || !content->is_array()) continue;
        for (const json& element : *content) {
            // Only paragraphs are taken; elements of another type are left out of the text.
            if (string_member(element, "type") == "paragraph")
                pieces.push_back(string_member(element, "text"));
        }
    }
    if (pieces.empty()) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) text += '\n';
        text += pieces[i];
    }
    // Pieces may exist and still give no text, for example a single paragraph whose text member is
    // missing.
    if (text.empty()) return std::nullopt;
    return text;
}

// Inner markup of the first element `name`, or nullopt.
std::optional<std::string_view> element_contents(std::string_view text, std::string_view lower,
                                                 std::string_view name) {
    // The test accepts any opening tag, so the first one with a closing tag wins. The result is a
    // view into text and is valid only as long as that markup lives.
    const auto m = html::find_element(text, lower, name, [](std::string_view) { return true; });
    if (!m) return std::nullopt;
    return text.substr(m->inner_start, m->inner_end - m->inner_start);
}

// From the mw-parser-output div to the next printfooter div or noscript tag.
std::optional<std::string_view> parser_output_block(std::string_view text, std::string_view lower) {
    html::OpenTagFinder divs(lower, "div");
    std::size_t search = 0;
    std::optional<html::OpenTag> start;
    while (auto d = divs.next(search)) {
        // Advances by one character and not past the div, so nested divs are examined as well.
        search = d->start + 1;
        if (html::attr_contains(text.substr(d->start, d->end - d->start), "class", "mw-parser-output")) {
            start = d;
            break;
        }
    }
    if (!start) return std::nullopt;
    // The noscript position is the provisional end; the loop below replaces it only if a
    // printfooter div starts earlier.
    std::size_t stop = lower.find("<noscript", start->end);
    search = start->end;
    while (auto d = divs.next(search)) {
        if (stop != NPOS && d->start >= stop) break;
        search = d->start + 1;
        if (html::attr_contains(text.substr(d->start, d->end - d->start), "class", "printfooter")) {
            stop = d->start;
            break;
        }
    }
    // Without an end marker the block is given up, and fetch_fandom_page goes on to the main and
    // article elements.
    if (stop == NPOS) return std::nullopt;
    return text.substr(start->start, stop - start->start);
}

Result<std::string> generic_page(const std::string& url, double delay) {
    const auto markup = fetch_text(url);
    // A failed request returns at once, without a pause; both successful exits below pause.
    if (!markup) return markup.error_info();
    if (markup->empty()) return make_error(NO_PAGE_TEXT);
    const std::string lower = html::ascii_lower(*markup);
    // The narrower elements come first to leave out menus and footers. One that cleans to nothing
    // is skipped, and the whole markup is the last resort, whose cleaned text may be empty and is
    // still returned as a success.
    for (const char* name : {"main", "article"}) {
        if (const auto inner = element_contents(*markup, lower, name)) {
            std::string cleaned = clean_html_content(*inner);
            if (!cleaned.empty()) {
                crawl_pause(delay);
                return cleaned;
            }
        }
    }
    crawl_pause(delay);
    return clean_html_content(*markup);
}

Result<std::string> mediawiki_page(const std::string& url, double delay) {
    const std::string root = wiki_root(url);
    if (!root.empty()) {
        // The title is decoded from the address and encoded again in extracts_url, so an already
        // encoded title is not encoded twice.
        if (const auto answer = request_json(extracts_url(root, page_title_from_url(url)))) {
            if (auto extract = first_extract(*answer, 0)) {
                crawl_pause(delay);
                return std::move(*extract);
            }
        }
    }
    // The pause is left to generic_page; pausing here too would double the wait.
    return generic_page(url, delay);
}

std::optional<std::string> without_reason(Result<std::string> text) {
    if (!text) return std::nullopt;
    return std::move(text).value();
}

}  // namespace

json FandomPage::to_json() const {
    json j = json::object();
    j["title"] = title;
    j["content"] = content ? json(*content) : json(nullptr);
    j["infobox"] = infobox;
    j["method"] = method ? json(*method) : json(nullptr);
    return j;
}

// Tries five methods in order and stops at the first with enough text: the REST API, the parse
// API, the extracts API, the page's main blocks, and its whole body. If all fail, content stays
// empty and failure holds the reason.
FandomPage fetch_fandom_page(const std::string& url, double delay) {
    FandomPage page;
    // Two forms of the title are kept: "Iron_Gate" goes to the api.php requests, while "Iron Gate"
    // is the record's title and the search text.
    const std::string raw_title = page_title_from_url(url);
    page.title = raw_title;
    for (char& c : page.title)
        if (c == '_') c = ' ';
    const std::string root = wiki_root(url);
    // The common exit of every successful method: it stores text and method name, pauses once and
    // returns a copy of the page. An infobox set earlier stays in it.
    auto done = [&](std::string text, const char* method) {
        page.content = std::move(text);
        page.method = method;
        crawl_pause(delay);
        return page;
    };
    if (!root.empty()) {
        if (auto text = fandom_rest(root, page.title)) return done(std::move(*text), "fandom_rest");

        if (const auto answer =
                request_json(root + "/api.php?action=parse&page=" + percent_encode(raw_title) +
                             "&prop=text&format=json&redirects=1")) {
            const json* parse = member(*answer, "parse");
            const json* text = parse ? member(*parse, "text") : nullptr;
            const std::string markup = text ? string_member(*text, "*") : std::string{};
            if (!markup.empty()) {
                // Stored before the length test, so the infobox survives when this text is too
                // short and the extracts method supplies the content instead.
                page.infobox = extract_infobox(markup);
                std::string cleaned = clean_html_content(markup);
                // Text of 100 code points or fewer is treated as a miss here and in the next two
                // methods, so a stub does not keep a fuller source from being tried.
                if (codepoint_count(cleaned) > 100) return done(std::move(cleaned), "mw_parse");
            }
        }

        if (const auto answer = request_json(extracts_url(root, raw_title))) {
            if (auto extract = first_extract(*answer, 100)) return done(std::move(*extract), "mw_extracts");
        }
    }

    const auto markup = fetch_text(url);
    // Set before the markup is examined, so it is in place if nothing below succeeds. It may
    // remain set beside a successful content; readers must test content and not failure.
    page.failure = markup ? std::string(NO_PAGE_TEXT) : markup.error();
    if (markup && !markup->empty()) {
        // Replaces an infobox from the parse API with what the page itself gives, even if that is
        // empty.
        page.infobox = extract_infobox(*markup);
        const std::string lower = html::ascii_lower(*markup);
        // Ordered from the most specific block to the least. The views point into markup, which
        // lives until the function returns.
        const std::optional<std::string_view> candidates[] = {parser_output_block(*markup, lower),
                                                              element_contents(*markup, lower, "main"),
                                                              element_contents(*markup, lower, "article")};
        for (const auto& candidate : candidates) {
            if (!candidate) continue;
            std::string cleaned = clean_html_content(*candidate);
            if (codepoint_count(cleaned) > 100) return done(std::move(cleaned), "html");
        }
        if (const auto body = element_contents(*markup, lower, "body")) {
            const std::string cleaned = clean_html_content(*body);
            // The body is the last choice, so any non-empty text will do, but it is cut to 15000
            // because it may carry the whole page's surroundings.
            if (!cleaned.empty()) return done(utf8_prefix(cleaned, 15000), "html_body");
        }
    }
    return page;
}

std::optional<std::string> fetch_mediawiki_page(const std::string& url, double delay) {
    return without_reason(mediawiki_page(url, delay));
}

std::optional<std::string> fetch_generic_page(const std::string& url, double delay) {
    return without_reason(generic_page(url, delay));
}

Result<std::string> fetch_page(const std::string& url, double delay) {
    const std::string type = detect_site_type(url);
    if (type == "fandom") {
        FandomPage page = fetch_fandom_page(url, delay);
        // The failure text is filled on this path, because content is empty only after the page's
        // own request was tried.
        if (!page.content) return make_error(std::move(page.failure));
        return std::move(*page.content);
    }
    if (is_fiction_site(type)) {
        const json record = fetch_fiction_record(type, url, delay);
        const auto it = record.find("formatted");
        // A record without a "formatted" string gives an empty text and not an error, so callers
        // must check for emptiness as well as failure.
        return it != record.end() && it->is_string() ? it->get<std::string>() : std::string{};
    }
    if (type == "wikipedia" || type == "mediawiki") return mediawiki_page(url, delay);
    return generic_page(url, delay);
}

std::optional<std::string> fetch_page_content(const std::string& url, double delay) {
    return without_reason(fetch_page(url, delay));
}

json fetch_page_with_metadata(const std::string& url, double delay) {
    const std::string type = detect_site_type(url);
    if (type == "fandom") return fetch_fandom_page(url, delay).to_json();
    if (is_fiction_site(type)) return fetch_fiction_record(type, url, delay);
    // Fandom and fiction have returned by now, so this reaches the MediaWiki or generic reader. A
    // failure shows as null content, without its reason.
    const auto content = fetch_page_content(url, delay);
    json record = json::object();
    record["content"] = content ? json(*content) : json(nullptr);
    record["method"] = type;
    return record;
}

std::optional<std::string> safe_fetch_page(const std::string& url, double delay) {
    // An ordinary failure and an exception both end as none; safe_crawl logs only the exception.
    return safe_crawl("Fetching " + url, [&] { return fetch_page_content(url, delay); });
}

std::optional<json> safe_fetch_with_metadata(const std::string& url, double delay) {
    // The return type is spelled out because safe_crawl returns std::nullopt through the same
    // type, and the function called here gives plain json.
    return safe_crawl("Fetching " + url,
                      [&]() -> std::optional<json> { return fetch_page_with_metadata(url, delay); });
}

}  // namespace tw::crawler
