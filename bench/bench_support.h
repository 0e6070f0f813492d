#pragma once
// Shared pieces of the benchmarks: the best-of-N timer and realistic
// lorebooks.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "core/model/lorebook.h"

namespace tw::bench {

// The best of several runs: on a shared machine the other runs measure the
// neighbours.
template <typename F>
double best_ms(int runs, F&& fn) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t.front();
}

// The best of several runs in processor time of the whole process: on a
// loaded machine the wall clock also counts the time spent waiting for a
// core.
template <typename F>
double best_cpu_ms(int runs, F&& fn) {
    const auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    };
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        const double t0 = now();
        fn();
        best = std::min(best, now() - t0);
    }
    return best;
}

// A world-building lorebook: names of 1 to 4 invented capitalised words,
// 3 to 8 keys (the name and topic words shared between entries, some far more
// used than others), and 1 to 4 KB of prose in which 2 to 10 words in a
// hundred are other entries' names and some are topic words.
//
// Words are 2 to 4 syllables from some 3,000 syllables (onset, vowel, coda),
// so that, as in a real world, a name is rarely found inside unrelated words
// and the names an entry mentions do not grow in number with the lorebook.
//
// `crowded` draws the words from 60 syllables instead: their 3,600
// two-syllable words are soon nearly all names and topics (at 20,000 entries
// most of them are), so every content holds hundreds of names inside other
// words and the names found per content grow with the lorebook (about 35 at
// 2,000 entries, 68 at 10,000, 93 at 20,000). A hard case, kept beside the
// realistic one.
inline Lorebook realistic_lorebook(int n, unsigned seed, bool crowded = false) {
    std::mt19937 rng(seed);
    static const char* const FEW_SYLLABLES[] = {
        "ka",   "ren",  "dor", "vel", "ash", "mir", "tal", "os",  "quin", "bra", "el",  "thu",
        "sa",   "gorn", "lie", "wyn", "ar",  "ith", "zo",  "mun", "bel",  "cor", "dra", "fen",
        "gal",  "hal",  "ior", "jun", "kel", "lor", "mor", "nar", "ost",  "pel", "rha", "sil",
        "tor",  "ul",   "var", "wen", "xan", "yr",  "zen", "ber", "cal",  "dun", "eth", "fal",
        "grim", "hel",  "isk", "jor", "kra", "lun", "mae", "nim", "orv",  "pra", "rud", "sto"};
    static const char* const PROSE[] = {
        "the",     "of",    "and",   "river", "ancient", "was", "city",   "in",    "sworn",   "north",
        "against", "a",     "keep",  "storm", "to",      "old", "crown",  "where", "lantern", "café",
        "Mara’s",  "stood", "their", "long",  "beyond",  "war", "silver", "hall",  "whose",   "tide"};
    static const std::vector<std::string> MANY_SYLLABLES = [] {
        static const char* const ONSETS[] = {"",   "b",  "c",  "d",  "f",  "g",  "h",  "k", "l",
                                             "m",  "n",  "p",  "r",  "s",  "t",  "v",  "w", "z",
                                             "br", "dr", "gr", "kr", "th", "sh", "st", "vr"};
        static const char* const VOWELS[] = {"a", "e", "i", "o", "u", "y", "ae", "ei", "ia", "ou"};
        static const char* const CODAS[] = {"", "n", "r", "l", "s", "th", "m", "k", "d", "x", "rn", "ld"};
        std::vector<std::string> out;
        for (const char* o : ONSETS)
            for (const char* v : VOWELS)
                for (const char* c : CODAS) out.push_back(std::string(o) + v + c);
        return out;
    }();
    const auto syllable = [&]() -> std::string {
        if (crowded) return FEW_SYLLABLES[rng() % std::size(FEW_SYLLABLES)];
        return MANY_SYLLABLES[rng() % MANY_SYLLABLES.size()];
    };
    const auto word = [&] {
        std::string w;
        const int parts = 2 + static_cast<int>(rng() % 3);
        for (int p = 0; p < parts; ++p) w += syllable();
        w[0] = static_cast<char>(w[0] - 'a' + 'A');
        return w;
    };
    // Bigger worlds have more names and more topics.
    std::vector<std::string> name_words(static_cast<std::size_t>(std::max(3000, n / 2)));
    for (auto& w : name_words) w = word();
    std::vector<std::string> topics(static_cast<std::size_t>(std::max(500, n / 4)));
    for (auto& t : topics) {
        t = word();
        t[0] = static_cast<char>(t[0] - 'A' + 'a');
    }
    // Some topics are far more used than others.
    const auto topic = [&] {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        return topics[static_cast<std::size_t>(std::pow(u, 1.3) * static_cast<double>(topics.size()))];
    };
    std::vector<std::string> names(static_cast<std::size_t>(n));
    for (auto& name : names) {
        const int words = 1 + static_cast<int>(rng() % 4);
        for (int w = 0; w < words; ++w) name += (w ? " " : "") + name_words[rng() % name_words.size()];
    }
    Lorebook book;
    Uid next = 0;
    for (int i = 0; i < n; ++i) {
        Entry e = make_default_entry();
        e["comment"] = names[static_cast<std::size_t>(i)];
        json keys = json::array({names[static_cast<std::size_t>(i)]});
        const int nkeys = 3 + static_cast<int>(rng() % 6);
        for (int k = 1; k < nkeys; ++k) keys.push_back(topic());
        e["key"] = keys;
        const std::size_t size = 1024 + rng() % 3072;
        const int mentions = 2 + static_cast<int>(rng() % 9);
        std::string content;
        content.reserve(size + 64);
        while (content.size() < size) {
            const unsigned r = rng() % 100;
            if (r < static_cast<unsigned>(mentions)) content += names[rng() % names.size()];
            else if (r < 14) content += topic();
            else content += PROSE[rng() % std::size(PROSE)];
            content += (rng() % 14 == 0) ? ". " : " ";
        }
        e["content"] = content;
        e["_provenance"]["is_ai_generated"] = rng() % 4 == 0;
        add_entry(book, next, std::move(e));
    }
    return book;
}

}  // namespace tw::bench
