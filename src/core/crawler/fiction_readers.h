#pragma once

#include <string>
#include <string_view>

#include "core/crawler/http_access.h"
#include "core/util/json_io.h"

namespace tw::crawler {

// "ao3", "wattpad", "quotev", "ffnet" or "royalroad".
bool is_fiction_site(const std::string& site_type);

// Records of the story landing pages. Each has "method" (the site type) and,
// when the page was obtained, "formatted" (a short Markdown block).
json fetch_ao3_work(const std::string& url, double delay = DEFAULT_DELAY);
json fetch_wattpad_story(const std::string& url, double delay = DEFAULT_DELAY);
json fetch_quotev_story(const std::string& url, double delay = DEFAULT_DELAY);
json fetch_ffnet_story(const std::string& url, double delay = DEFAULT_DELAY);
json fetch_royalroad_story(const std::string& url, double delay = DEFAULT_DELAY);
// The reader of `site_type` (one of the five above).
json fetch_fiction_record(const std::string& site_type, const std::string& url, double delay);

// The readers' page parsing, on markup already obtained; the result includes
// "formatted".
json parse_ao3_work(std::string_view markup);
json parse_wattpad_story(std::string_view markup);
json parse_quotev_story(std::string_view markup);
json parse_ffnet_story(std::string_view markup);
json parse_royalroad_story(std::string_view markup);

// The Archive address with "view_adult=true" added to its query.
std::string ao3_adult_url(const std::string& url);

// Entry sketches {type, name, content, keys} for the characters and
// relationships of an Archive record.
json extract_ao3_characters_for_lorebook(const json& record);

}  // namespace tw::crawler
