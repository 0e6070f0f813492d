#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/adapters.h"
#include "core/chat/chat_parser.h"
#include "core/documents/answer_splitter.h"
#include "core/model/entry.h"
#include "core/util/result.h"

namespace tw {

// Longest material (characters) and chat length (messages) an analysis
// reads, the cut of material or section in a prompt, and the section taken
// when a range field is not a whole number.
inline constexpr std::size_t TREATISE_MATERIAL_CHARS = 15000;
inline constexpr std::size_t TREATISE_CHAT_MESSAGES = 80;
inline constexpr std::size_t TREATISE_PROMPT_CHARS = 14000;
inline constexpr std::size_t TREATISE_SECTION_FALLBACK_CHARS = 12000;
// Answer length and time limit of one analysis request.
inline constexpr int TREATISE_MAX_TOKENS = 4096;
inline constexpr double TREATISE_TIMEOUT_SECONDS = 180.0;

// The block every analysis prompt carries after the item's instruction.
extern const char* const TREATISE_FORMAT_BLOCK;

// What an analysis reads: the first 80 chat messages written as
// "name: text" joined by blank lines when there are messages, else the first
// 15,000 characters of the text.
std::string treatise_material(std::string_view text, const std::vector<ChatMessage>& messages);

// The focus character, or "the characters" when blank.
std::string treatise_target(std::string_view focus);

// The section item's text: lines `start`..`end` (1-based, inclusive; an
// empty field means the first or last line; clipped to the text) joined by
// line feeds. A field that is not a whole number gives the first 12,000
// characters instead.
std::string treatise_section(std::string_view text, std::string_view start, std::string_view end);

// The instruction of an item for `target`; empty for an unknown key.
std::string treatise_instruction(std::string_view item_key, std::string_view target);

// The instruction, the format block and "TEXT:" with the first 14,000
// characters of the material (for the section item "TEXT SECTION:" and the
// section).
std::string build_treatise_prompt(std::string_view item_key, std::string_view target,
                                  std::string_view material, std::string_view section);

// Everything a run needs, captured before it starts.
struct TreatiseJob {
    std::vector<std::string> item_keys;  // in display order
    std::string target;
    std::string material;
    std::string section;
    std::string api_format;  // "openai", "anthropic" or "gemini"
    std::string api_key;
    std::string model;
    std::string base_url;
    // Passed to each request (see ai::AiRequest).
    std::function<void(const ai::AiUsage&)> on_success;
    std::function<void(const std::string& error)> on_failure;
};

// One item's outcome: the entries its answer gave (ready for add_entry) or
// the error that ended it.
struct TreatiseItemResult {
    std::string key;
    std::vector<Entry> entries;
    std::optional<std::string> error;
};

// Runs the items in order, one request each, and reports each item as it
// ends. A failed item does not stop the others. `stop` (may be null) is read
// before each request: once set, the items left are not run. Returns the
// number of items run.
std::size_t run_treatise(const TreatiseJob& job, const std::function<void(TreatiseItemResult)>& on_item,
                         const std::atomic<bool>* stop = nullptr);

// Parses "A-B" (either side may be empty) into the two range fields.
std::optional<std::pair<std::string, std::string>> parse_line_range(std::string_view text);

}  // namespace tw
