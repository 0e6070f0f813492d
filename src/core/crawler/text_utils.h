#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json_io.h"

namespace tw::crawler {

struct GlossaryTerm {
    std::string term;
    std::string definition;
};

// Defined terms ("X is a ...", "X: ..." lines), at most 50, in order found.
std::vector<GlossaryTerm> extract_glossary_terms(std::string_view text);

// Section type -> code-point position of its heading line, for the types
// found, in the fixed type order.
std::vector<std::pair<std::string, std::size_t>> detect_article_structure(std::string_view text);

// Text of the named section (heading line or **Name** form), trimmed, at most
// 2000 characters; `end_position` (when not 0) also limits it.
std::string extract_section(std::string_view text, std::string_view section_name,
                            std::optional<std::size_t> end_position = std::nullopt);

// Trigger keys from a title and the glossary of the text.
std::vector<std::string> smart_key_generation(std::string_view title, std::string_view text,
                                              std::size_t max_keys = 10);

// White space collapsed; cut to `max_length` characters at a full stop when
// one lies in the second half of the cut, else with "...".
std::string summarize_description_safe(std::string_view text, std::size_t max_length = 500);

struct CrawlCostEstimate {
    long long pages = 0;
    long long input_tokens = 0;
    long long output_tokens = 0;
    double estimated_cost = 0.0;
    std::string model;
    json to_json() const;
};

CrawlCostEstimate estimate_crawl_cost(long long page_count, long long avg_tokens_per_page = 2000,
                                      const std::string& model = "gpt-4.1-mini");

}  // namespace tw::crawler
