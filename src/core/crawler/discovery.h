#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/crawler/http_access.h"
#include "core/util/json_io.h"

namespace tw::crawler {

// One page found by discovery.
struct DiscoveredPage {
    std::string title;
    std::optional<long long> pageid;  // category listings only
    std::string category;             // a category key or empty
    std::string section;              // portal section, else empty
    bool selected = true;

    // {title, [pageid], category, section}
    json to_json() const;
};

// Category keys with their emoji, in table order; the empty key maps to "".
const std::vector<std::pair<std::string, std::string>>& CATEGORY_LABELS();
// Emoji of a category key, empty for keys without one.
std::string category_label(std::string_view key);

// Members of a category (and of its subcategories down to `depth`), at most
// `max_pages`, through the wiki's API. `on_listed`, when given, is called
// after every listing answer with the number of pages listed so far; when it
// returns false the listing ends there with what it has.
// `cut_at_limit`, when given, is set when the listing stopped at
// `max_pages` with more members left to list.
std::vector<DiscoveredPage> fetch_category_pages(const std::string& api_base,
                                                 const std::string& category_name, int max_pages = 500,
                                                 int depth = 1, double delay = DEFAULT_DELAY,
                                                 const std::function<bool(std::size_t)>& on_listed = {},
                                                 bool* cut_at_limit = nullptr);
// The number of pages the wiki says a category holds (its own members, not
// those of subcategories); none when it does not say.
std::optional<long long> category_page_count(const std::string& api_base, const std::string& category_name);

// Titles such as "Characters" or "List of spells".
bool is_list_page(std::string_view title);

// Links of a list page: method "api", "html" or "none".
std::pair<std::vector<DiscoveredPage>, std::string> fetch_page_links(const std::string& url,
                                                                     double delay = DEFAULT_DELAY);

// Addresses of portal or hub pages.
bool is_portal_page(std::string_view url);

// Links of a portal page grouped by section heading: method
// "portal_sections" or "none".
std::pair<std::vector<DiscoveredPage>, std::string> fetch_portal_links(const std::string& url,
                                                                       double delay = DEFAULT_DELAY);

// Guessed category key of a title (with the category or section it came
// from), or empty text.
std::string classify_page_category(std::string_view title, std::string_view source_category = {});

// Gives every page without a category one, using `category_name` as source.
std::vector<DiscoveredPage>& classify_category_pages(std::vector<DiscoveredPage>& pages,
                                                     std::string_view category_name);

// Exposed for tests and the link scrapers: hrefs "/wiki/..." of `markup` as
// titles (percent-decoded, underscores as spaces), in order.
std::vector<std::string> wiki_link_titles(std::string_view markup);

}  // namespace tw::crawler
