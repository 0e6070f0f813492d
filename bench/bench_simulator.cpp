// The lore simulator on large lorebooks: the front end's rules with 20 keys
// per entry against a 10 KB chat, with and without recursion, at 10,000 and
// 20,000 entries; and a 1 MB message against 10,000 entries under both rule
// sets.
//
// Two kinds of book. In the main one every made-up word is a different word,
// so a key is shared by about 4.6 entries (on average over the keys) at both
// sizes, as in a real lorebook, where a name does not become the key of more
// entries as the book grows. The hard case draws its words with repeats from
// a fixed pool (8,000 three-syllable and 160,000 four-syllable words): the
// short words come back more often the larger the book, so a key is shared
// by 9.5 entries at 10,000 and 14.3 at 20,000, every mention in the chat or a
// content activates more entries in the larger book, and recursion grows
// faster than the book (2.85 times the activations for twice the entries).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/simulate/lore_simulator.h"
#include "core/util/memory_policy.h"

using namespace tw;

namespace {

const char* const SYLLABLES[] = {"ka",  "ri", "mon", "del", "th", "ar",  "ven", "lo",  "sa", "quel",
                                 "dor", "fi", "na",  "gor", "el", "wyn", "ast", "ber", "cy", "ul"};
constexpr int SYLLABLE_COUNT = sizeof SYLLABLES / sizeof SYLLABLES[0];
const char* const COMMON[] = {"the",   "a",   "walked", "into",  "and",  "of",      "her",
                              "his",   "old", "city",   "river", "said", "quietly", "under",
                              "light", "was", "it",     "to",    "in",   "night"};
constexpr int COMMON_COUNT = sizeof COMMON / sizeof COMMON[0];

std::string made_up_word(std::mt19937& rng) {
    std::string w;
    const int n = 3 + static_cast<int>(rng() % 2);
    for (int i = 0; i < n; ++i) w += SYLLABLES[rng() % SYLLABLE_COUNT];
    return w;
}

struct World {
    Lorebook entries;
    std::vector<std::string> vocabulary;  // every key word in use
};

// Entries with 20 keys each (names, made-up words, a few two-word phrases and
// Capitalised forms), 200 to 600 bytes of content that now and then names
// another entry's key, so recursion has something to follow. The words are
// all different unless `shared_pool` (the hard case).
World make_world(int n, unsigned seed, bool shared_pool = false) {
    std::mt19937 rng(seed);
    World w;
    std::unordered_set<std::string> seen;
    while (w.vocabulary.size() < static_cast<std::size_t>(n) * 4) {
        std::string word = made_up_word(rng);
        if (shared_pool || seen.insert(word).second) w.vocabulary.push_back(std::move(word));
    }
    Uid next = 0;
    for (int i = 0; i < n; ++i) {
        Entry e = make_default_entry();
        e["comment"] = "Entry name " + std::to_string(i);
        json keys = json::array();
        keys.push_back("Name" + std::to_string(i));
        for (int k = 1; k < 20; ++k) {
            std::string key = w.vocabulary[rng() % w.vocabulary.size()];
            if (k % 7 == 0) key += " " + w.vocabulary[rng() % w.vocabulary.size()];
            if (k % 5 == 0) key[0] = static_cast<char>(key[0] - 32);
            keys.push_back(key);
        }
        e["key"] = keys;
        std::string content;
        const std::size_t size = 200 + rng() % 400;
        while (content.size() < size) {
            content +=
                rng() % 400 == 0 ? w.vocabulary[rng() % w.vocabulary.size()] : COMMON[rng() % COMMON_COUNT];
            content += ' ';
        }
        e["content"] = content;
        e["order"] = static_cast<int>(rng() % 5) * 100;
        add_entry(w.entries, next, e);
    }
    return w;
}

// Chat messages of common words with a made-up word every so often, `bytes`
// in all.
std::vector<std::string> make_chat(const World& w, std::size_t bytes, std::size_t per_message,
                                   unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> messages;
    std::size_t total = 0;
    while (total < bytes) {
        std::string m;
        while (m.size() < per_message) {
            m += rng() % 40 == 0 ? w.vocabulary[rng() % w.vocabulary.size()] : COMMON[rng() % COMMON_COUNT];
            m += ' ';
        }
        total += m.size();
        messages.push_back(std::move(m));
    }
    return messages;
}

// This thread's processor time in milliseconds: on a machine shared with
// other work it does not count the time the thread waited for a core.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The best of `runs`, as processor time when TW_BENCH_CPU_TIME is set, else
// as wall-clock time.
template <typename F>
double best_ms(int runs, F&& fn) {
    static const bool cpu = std::getenv("TW_BENCH_CPU_TIME") != nullptr;
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_ms();
        fn();
        t.push_back(
            cpu ? thread_cpu_ms() - c0
                : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t.front();
}

struct Figures {
    double flat = 0, recursive = 0;            // each call builds the key index
    double flat_warm = 0, recursive_warm = 0;  // the index kept in a SimulatorCache
    double index = 0;                          // the key index built alone
    std::size_t flat_count = 0, recursive_count = 0;
};

Figures chat_figures(const World& w) {
    // 10 KB over ten messages, all of them in the scan depth.
    const auto chat = make_chat(w, 10 * 1024, 1024, 99);
    SimulatorOptions o;
    o.rules = SimulatorRules::FrontEnd;
    o.scan_depth = static_cast<int>(chat.size());
    Figures f;
    f.index = best_ms(5, [&] {
        SimulatorCache fresh;
        fresh.index_for(w.entries);
    });
    o.max_recursion = 1;  // one scan: no recursion
    f.flat = best_ms(5, [&] {
        f.flat_count = simulate_lore(w.entries, chat, o, seeded_percent_draw(1)).activated.size();
    });
    SimulatorCache cache;
    f.flat_warm = best_ms(5, [&] { simulate_lore(w.entries, chat, o, seeded_percent_draw(1), &cache); });
    o.max_recursion = 4;  // the first scan and three recursive ones
    f.recursive = best_ms(5, [&] {
        f.recursive_count = simulate_lore(w.entries, chat, o, seeded_percent_draw(1)).activated.size();
    });
    f.recursive_warm = best_ms(5, [&] { simulate_lore(w.entries, chat, o, seeded_percent_draw(1), &cache); });
    return f;
}

void print_figures(const Figures& f10, const Figures& f20) {
    std::printf("  no recursion  10,000: %7.1f ms (%zu active)  20,000: %7.1f ms (%zu active)  ratio %.2f\n",
                f10.flat, f10.flat_count, f20.flat, f20.flat_count, f20.flat / f10.flat);
    std::printf("  recursion 3   10,000: %7.1f ms (%zu active)  20,000: %7.1f ms (%zu active)  ratio %.2f\n",
                f10.recursive, f10.recursive_count, f20.recursive, f20.recursive_count,
                f20.recursive / f10.recursive);
    std::printf("  key index build alone  10,000: %7.1f ms  20,000: %7.1f ms  ratio %.2f\n", f10.index,
                f20.index, f20.index / f10.index);
    std::printf("  with the key index cached (a repeated simulation of an unchanged lorebook):\n");
    std::printf("  no recursion  10,000: %7.1f ms  20,000: %7.1f ms  ratio %.2f\n", f10.flat_warm,
                f20.flat_warm, f20.flat_warm / f10.flat_warm);
    std::printf("  recursion 3   10,000: %7.1f ms  20,000: %7.1f ms  ratio %.2f\n", f10.recursive_warm,
                f20.recursive_warm, f20.recursive_warm / f10.recursive_warm);
}

}  // namespace

int main() {
    tw::use_memory_policy();
    const World w10 = make_world(10000, 7);
    {
        const World w20 = make_world(20000, 7);
        std::printf(
            "front-end rules, 20 keys per entry, 10 KB chat (goal: at most 100 ms, ratio at most 2.2)\n");
        print_figures(chat_figures(w10), chat_figures(w20));
    }
    {
        const World h10 = make_world(10000, 7, true), h20 = make_world(20000, 7, true);
        std::printf("hard case: key words from a fixed pool, shared by more entries the larger the book\n");
        print_figures(chat_figures(h10), chat_figures(h20));
    }

    // One 1 MB message against 10,000 entries (goal: well under a second).
    const auto big = make_chat(w10, 1 << 20, 1 << 20, 5);
    SimulatorOptions front;
    front.rules = SimulatorRules::FrontEnd;
    std::size_t active_front = 0, active_simple = 0;
    const double t_front = best_ms(3, [&] {
        active_front = simulate_lore(w10.entries, big, front, seeded_percent_draw(1)).activated.size();
    });
    const double t_simple = best_ms(3, [&] {
        active_simple =
            simulate_lore(w10.entries, big, SimulatorOptions{}, seeded_percent_draw(1)).activated.size();
    });
    std::printf("1 MB message, 10,000 entries x 20 keys (goal: well under 1000 ms)\n");
    std::printf("  front-end rules: %7.1f ms (%zu active)   simple rules: %7.1f ms (%zu active)\n", t_front,
                active_front, t_simple, active_simple);
    return 0;
}
