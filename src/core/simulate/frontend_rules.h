#pragma once

#include "core/simulate/lore_simulator.h"

namespace tw {

// The front end's World Info rules (SimulatorRules::FrontEnd). The label is
// left for simulate_lore to set.
// `index` must have been built from `entries` as they are now.
SimulationResult simulate_frontend_rules(const Lorebook& entries, const FrontEndIndex& index,
                                         const std::vector<std::string>& messages,
                                         const SimulatorOptions& options, const PercentDraw& draw);

// Builds the index of `entries` for the front-end rules, the {{user}} and
// {{char}} macros of the keys read as the names given.
std::unique_ptr<FrontEndIndex> build_frontend_index(const Lorebook& entries,
                                                    std::string_view user_name = DEFAULT_USER_NAME,
                                                    std::string_view char_name = "");

// Reads an entry field as a flag the way the front end's JavaScript does
// (null, false, 0, NaN and "" are false); `fallback` when it is absent.
bool json_flag(const json& entry, const char* name, bool fallback = false);

// A content's leading decorator lines, as the front end reads them: 1 for
// "@@activate", -1 for "@@dont_activate", 0 for none; `rest` (when given)
// gets the content without them.
signed char content_decorator(std::string_view content, std::string_view* rest = nullptr);

// `text` with {{user}} and {{char}} (in any case) replaced by the names.
std::string substitute_macros(std::string_view text, std::string_view user, std::string_view character);

}  // namespace tw
