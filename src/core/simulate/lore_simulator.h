#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lorebook.h"

namespace tw {

// Which activation rules the lore simulator follows.
enum class SimulatorRules {
    // The program's own quick check: any key as a plain substring of the
    // message, `_trigger_pct` as the chance, `constant` always on.
    Simple,
    // The World Info rules of the SillyTavern front end: scan depth, pattern
    // keys, case and whole-word matching, secondary keys, probability, order,
    // token budget and recursion.
    FrontEnd,
};

// Labels of the rule choice, in the order the tab offers them.
inline constexpr const char* SIMPLE_RULES_LABEL = "Simple";
inline constexpr const char* FRONTEND_RULES_LABEL = "Front-end rules";

inline constexpr int DEFAULT_SCAN_DEPTH = 2;
// Scans in all, the first one counted; 0: as many as recursion takes.
inline constexpr int DEFAULT_MAX_RECURSION = 3;
// What the {{user}} macro stands for unless told otherwise.
inline constexpr const char* DEFAULT_USER_NAME = "User";
// Names listed in the result label before "(+N more)".
inline constexpr std::size_t SIMULATOR_LABEL_NAMES = 10;

struct SimulatorOptions {
    SimulatorRules rules = SimulatorRules::Simple;
    int scan_depth = DEFAULT_SCAN_DEPTH;        // front end: messages scanned, newest first
    int token_budget = 0;                       // front end: 0 = no budget
    int max_recursion = DEFAULT_MAX_RECURSION;  // front end: scans in all, the first counted; 0 unlimited
    std::string user_name = DEFAULT_USER_NAME;  // front end: the {{user}} macro
    std::string char_name;                      // front end: the {{char}} macro
};

// Draws a whole number from 1 to 100, uniformly. The simulator's only source
// of chance, so tests and the command line can fix it.
using PercentDraw = std::function<int()>;
// A reproducible draw from a 64-bit Mersenne Twister seeded with `seed`.
PercentDraw seeded_percent_draw(std::uint64_t seed);
// A draw seeded from the system's random device.
PercentDraw random_percent_draw();

struct Activation {
    Uid uid = 0;
    std::string name;    // the comment, or "Entry <uid>"
    std::string reason;  // "constant", "key 'dragon'", "key 'dragon' and 'fire'", ...
    int step = 0;        // 0: the first scan; k: the (k+1)-th scan, which reads recursion
};

// A pattern key that took no part: invalid, too long, or too costly.
struct SkippedKey {
    Uid uid = 0;
    std::string key;
    std::string reason;
};

struct SimulationResult {
    std::vector<Activation> activated;  // in activation order
    std::vector<SkippedKey> skipped_keys;
    bool budget_reached = false;  // the token budget stopped further activations
    int budget_tokens = 0;        // with a budget: the tokens counted against it when it stopped
    std::string label;            // the result label's text
};

struct FrontEndIndex;

// What the front-end rules derive from a lorebook's keys (the key automata,
// compiled pattern keys, each entry's settings), kept between simulations
// and rebuilt when any entry has changed (the lorebook's entry stamps). One
// cache per caller; use from one thread at a time.
class SimulatorCache {
public:
    SimulatorCache();
    ~SimulatorCache();
    SimulatorCache(const SimulatorCache&) = delete;
    SimulatorCache& operator=(const SimulatorCache&) = delete;

    // The index for `entries` with these macro names, built now unless the
    // cached one still fits.
    const FrontEndIndex& index_for(const Lorebook& entries, std::string_view user_name = DEFAULT_USER_NAME,
                                   std::string_view char_name = "");

private:
    std::unique_ptr<FrontEndIndex> _index;
    std::vector<std::pair<Uid, std::uint64_t>> _stamps;
};

// Runs the lore simulator over `messages` (oldest first, the last one the
// newest). The Simple rules read the messages joined by line feeds as the one
// test message. A pure function of its arguments: `draw` is called only where
// a chance decides, and `cache` (optional) only saves work between calls.
SimulationResult simulate_lore(const Lorebook& entries, const std::vector<std::string>& messages,
                               const SimulatorOptions& options, const PercentDraw& draw,
                               SimulatorCache* cache = nullptr);

// The test box's text as messages: one per line, blank lines dropped.
std::vector<std::string> split_test_messages(const std::string& text);

// The label text for a list of activations: "⚡ 3 activated: A, B, C" or
// "💤 No entries activated".
std::string simulator_label(const std::vector<Activation>& activated);

}  // namespace tw
