#include "core/simulate/lore_simulator.h"

#include <random>

#include "core/simulate/frontend_rules.h"
#include "core/simulate/key_automaton.h"
#include "core/util/utf8.h"

namespace tw {

PercentDraw seeded_percent_draw(std::uint64_t seed) {
    auto rng = std::make_shared<std::mt19937_64>(seed);
    return [rng]() {
        // Rejection keeps the draw uniform and the same on every standard library.
        constexpr std::uint64_t LIMIT = std::mt19937_64::max() - std::mt19937_64::max() % 100;
        std::uint64_t v;
        do v = (*rng)();
        while (v >= LIMIT);
        return static_cast<int>(v % 100) + 1;
    };
}

PercentDraw random_percent_draw() {
    std::random_device device;
    return seeded_percent_draw((static_cast<std::uint64_t>(device()) << 32) ^ device());
}

std::vector<std::string> split_test_messages(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!trim(line).empty()) out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

std::string simulator_label(const std::vector<Activation>& activated) {
    if (activated.empty()) return "💤 No entries activated";
    std::string label = "⚡ " + std::to_string(activated.size()) + " activated: ";
    for (std::size_t i = 0; i < activated.size() && i < SIMULATOR_LABEL_NAMES; ++i) {
        if (i) label += ", ";
        label += activated[i].name;
    }
    if (activated.size() > SIMULATOR_LABEL_NAMES)
        label += " (+" + std::to_string(activated.size() - SIMULATOR_LABEL_NAMES) + " more)";
    return label;
}

namespace {

constexpr const char* EMPTY_MESSAGE_LABEL = "⚠ Enter a test message first";

std::string joined(const std::vector<std::string>& messages) {
    std::string text;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i) text += '\n';
        text += messages[i];
    }
    return text;
}

// The simple rules: every enabled entry in lorebook order; a constant one is
// active; otherwise the first key whose lower-cased form occurs anywhere in
// the lower-cased message gets one draw against `_trigger_pct`.
SimulationResult simulate_simple(const Lorebook& entries, const std::string& message,
                                 const PercentDraw& draw) {
    SimulationResult result;
    const std::string lowered = utf8_lower(make_valid_utf8(message));

    // All keys of all entries go into one automaton, so the message is read
    // once however many keys there are.
    struct Keyed {
        std::size_t first = 0;  // into key_ids / key_texts
        std::size_t count = 0;
    };
    KeyAutomaton automaton;
    std::vector<int> key_ids;
    std::vector<std::string> key_texts;
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    entries.for_each([&](Uid, const Entry& e) {
        Keyed k;
        k.first = key_ids.size();
        if (entry_enabled(e) && !json_flag(e, "constant")) {
            for (auto& key : entry_keys(e)) {
                key_ids.push_back(automaton.add(utf8_lower(make_valid_utf8(key))));
                key_texts.push_back(std::move(key));
            }
        }
        k.count = key_ids.size() - k.first;
        keyed.push_back(k);
    });
    automaton.build();
    std::vector<char> found(automaton.pattern_count(), 0);
    automaton.scan(lowered, [&](int id, std::size_t) { found[static_cast<std::size_t>(id)] = 1; });

    std::size_t index = 0;
    entries.for_each([&](Uid uid, const Entry& e) {
        const Keyed& k = keyed[index++];
        if (!entry_enabled(e)) return;
        if (json_flag(e, "constant")) {
            result.activated.push_back({uid, entry_display_name(e, uid), "constant", 0});
            return;
        }
        for (std::size_t i = k.first; i < k.first + k.count; ++i) {
            const int id = key_ids[i];
            if (id < 0 || !found[static_cast<std::size_t>(id)]) continue;
            // One draw for the first matching key; later keys are not tried.
            if (draw() <= entry_trigger_pct(e))
                result.activated.push_back(
                    {uid, entry_display_name(e, uid), "key '" + key_texts[i] + "'", 0});
            break;
        }
    });
    return result;
}

std::string skipped_note(const SimulationResult& r) {
    std::string note;
    if (!r.skipped_keys.empty()) {
        const std::size_t n = r.skipped_keys.size();
        note += " (⚠ " + std::to_string(n) + (n == 1 ? " pattern key" : " pattern keys") + " skipped)";
    }
    if (r.budget_reached)
        note += " (token budget reached at " + std::to_string(r.budget_tokens) +
                " tokens, as the program counts them)";
    return note;
}

}  // namespace

SimulationResult simulate_lore(const Lorebook& entries, const std::vector<std::string>& messages,
                               const SimulatorOptions& options, const PercentDraw& draw,
                               SimulatorCache* cache) {
    const std::string message = joined(messages);
    if (trim(message).empty()) {
        SimulationResult empty;
        empty.label = EMPTY_MESSAGE_LABEL;
        return empty;
    }
    if (options.rules == SimulatorRules::Simple) {
        SimulationResult r = simulate_simple(entries, message, draw);
        r.label = simulator_label(r.activated);
        return r;
    }
    SimulatorCache local;
    SimulatorCache& used = cache ? *cache : local;
    SimulationResult r = simulate_frontend_rules(
        entries, used.index_for(entries, options.user_name, options.char_name), messages, options, draw);
    r.label = simulator_label(r.activated) + skipped_note(r);
    return r;
}

}  // namespace tw
