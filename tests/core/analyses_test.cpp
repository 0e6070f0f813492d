// The local analyses and the maintenance tools: the fast analyses against
// their pair-by-pair oracles on random lorebooks, and the rules' edge cases.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/analyses/clusters.h"
#include "core/analyses/cross_refs.h"
#include "core/analyses/duplicates.h"
#include "core/analyses/link_queue.h"
#include "core/analyses/maintenance.h"
#include "core/analyses/relationships.h"
#include "core/analyses/stats.h"
#include "core/analyses/text_scanner.h"
#include "core/model/lorebook.h"

using namespace tw;

namespace {

// Starts from the default entry, so fields a test does not name have their usual values and types.
Entry entry(const std::string& name, const std::string& content, json keys = json::array()) {
    Entry e = make_default_entry();
    e["comment"] = name;
    e["content"] = content;
    e["key"] = std::move(keys);
    return e;
}

// Uids are handed out from 0 in list order, so the tests can use an entry's position in the list
// as its uid.
Lorebook book_of(std::vector<Entry> entries) {
    Lorebook b;
    Uid next = 0;
    for (auto& e : entries) add_entry(b, next, std::move(e));
    return b;
}

// ---- Random lorebooks ------------------------------------------------------

struct Vocabulary {
    // Names go into "comment", keys into "key", and words are strung together as content. The
    // words repeat many of the names and keys, so that mentions come up often.
    std::vector<std::string> names;
    std::vector<std::string> keys;
    std::vector<std::string> words;
};

// Each generator stresses one way names, keys and contents can overlap.
struct Generator {
    const char* label;
    Vocabulary vocab;
    // Both percentages are compared with a draw from 0 to 99: 0 switches the case off and 40 hits
    // 40 draws in 100.
    int empty_name_pct;
    int odd_field_pct;   // wrongly typed fields and items that are not entries
    bool shuffled_uids;  // lorebook order differs from uid order
};

// The word lists are kept short on purpose: with few choices, equal names, shared keys and
// mentions occur in nearly any book. The odd spellings are wanted too, such as keys with blanks
// around them, keys that are empty, letters whose case mapping is not plain ASCII, and wide or
// non-breaking blanks.
const std::vector<Generator>& generators() {
    static const std::vector<Generator> g = {
        {"names inside names",
         {{"Ann", "Anna", "Annabel", "ann", "Ann Lee", "Lee", "Lee Ann", "an", "Annual Fair", "Bel"},
          {"ann", "anna", "lee", "fair", "ANN", "bel"},
          {"annual", "Ann", "Lee", "fair", "the", "Annabel", "Bel", "Anna", "said", "Lee Ann"}},
         10,
         0,
         false},
        {"shared and repeated keys",
         {{"Sword Hall", "Shield Keep", "Iron Duke", "Duke", "Red Fort", "Keep"},
          {"sword", "Sword", " sword ", "shield", "iron", "keep", "duke", "", "  "},
          {"sword", "shield", "keep", "Iron Duke", "Duke", "red", "fort", "Red Fort", "iron"}},
         5,
         0,
         true},
        {"empty and blank names",
         {{"", " ", "   ", "Mist", "mist", "Mist Vale", "Vale"},
          {"mist", "vale", "fog"},
          {"mist", "Mist Vale", "vale", "fog", "Vale"}},
         40,
         0,
         false},
        {"unicode case",
         {{"Ärger", "ÄRGER", "Straße", "STRASSE", "İstanbul", "Élan", "élan vital", "Ωmega", "ωmega"},
          {"ärger", "straße", "ÉLAN", "ωmega", "istanbul"},
          {"ärger", "Ärger", "straße", "STRASSE", "İstanbul", "Élan", "élan", "Ωmega", "ωmega", "naïve"}},
         5,
         0,
         true},
        {"blanks between capitals",
         {{"Iron Duke", "Iron\u00a0Duke", "Duke", "Red\u2003Fort", "Red Fort", "IRON DUKE"},
          {"iron duke", "duke", "red\u2003fort"},
          {"Iron\u00a0Duke", "Red\u2003Fort", "Iron Duke", "Duke", "red", "Fort", "the"}},
         5,
         0,
         false},
        {"wrongly typed fields",
         {{"Moon Gate", "Gate", "Sun", "Moon"},
          {"moon", "gate", "sun"},
          {"moon", "Moon Gate", "gate", "Sun", "sun"}},
         5,
         30,
         true},
    };
    return g;
}

// Everything random comes from the generator passed in, so a seed shown in a failure rebuilds the
// same entry with the same build. Adding or moving a draw changes every entry after it.
Entry random_entry(std::mt19937& rng, const Generator& g) {
    const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    Entry e = make_default_entry();
    e["comment"] = static_cast<int>(rng() % 100) < g.empty_name_pct ? std::string() : pick(g.vocab.names);
    json keys = json::array();
    // From 0 to 3 keys, and the same key may be drawn twice, which must not count as sharing it
    // with another entry.
    const int nkeys = static_cast<int>(rng() % 4);
    for (int k = 0; k < nkeys; ++k) keys.push_back(pick(g.vocab.keys));
    e["key"] = keys;
    std::string content;
    // From 0 to 11 words, so some contents are empty. The separator after the last word stays,
    // which leaves text that ends in a blank.
    const int nwords = static_cast<int>(rng() % 12);
    for (int w = 0; w < nwords; ++w) content += pick(g.vocab.words) + ((rng() % 4 == 0) ? ", " : " ");
    e["content"] = content;
    // One of five forms of damage: a number as name, a comma-separated string as keys, a number as
    // keys, a list as content, or an item that is no object at all. Both searches must read each
    // of them the same way.
    if (static_cast<int>(rng() % 100) < g.odd_field_pct) {
        switch (rng() % 5) {
            case 0: e["comment"] = 42; break;
            case 1: e["key"] = pick(g.vocab.keys) + ", " + pick(g.vocab.keys); break;
            case 2: e["key"] = 7; break;
            case 3: e["content"] = json::array({"x"}); break;
            default: return json("not an entry");
        }
    }
    return e;
}

// The uids 0 to n-1 are all used once. Shuffling them changes the order in which they are set, so
// code that sorts by uid where lorebook order is meant, or the other way round, gives a different
// result.
Lorebook random_book(std::mt19937& rng, const Generator& g, int n) {
    Lorebook b;
    std::vector<Uid> uids;
    for (int i = 0; i < n; ++i) uids.push_back(i);
    if (g.shuffled_uids) std::shuffle(uids.begin(), uids.end(), rng);
    for (const Uid uid : uids) b.set(uid, random_entry(rng, g));
    return b;
}

// Returning true asks the walk to go on, so the list holds every pair in the order it is met.
std::vector<DuplicatePair> all_pairs(const Lorebook& b) {
    std::vector<DuplicatePair> out;
    for_each_duplicate(b, [&](const DuplicatePair& p) {
        out.push_back(p);
        return true;
    });
    return out;
}

// Six generators with 25 seeds give 150 books of 1 to 60 entries. Results are compared whole,
// order included, so the fast forms must reproduce the naive ones' ordering as well as their
// content.
TEST(AnalysesOracle, FastAnalysesMatchPairByPairOnRandomLorebooks) {
    for (const auto& g : generators()) {
        for (unsigned seed = 1; seed <= 25; ++seed) {
            std::mt19937 rng(seed * 7919u);
            const int n = 1 + static_cast<int>(rng() % 60);
            const Lorebook b = random_book(rng, g, n);
            SCOPED_TRACE(std::string(g.label) + " seed " + std::to_string(seed));

            const auto fast_x = scan_cross_references(b);
            const auto slow_x = scan_cross_references_naive(b);
            EXPECT_EQ(fast_x.references, slow_x.references);
            EXPECT_EQ(fast_x.aliases, slow_x.aliases);
            EXPECT_EQ(fast_x.merged_aliases, slow_x.merged_aliases);

            const auto fast_c = find_keyword_clusters(b);
            const auto slow_c = find_keyword_clusters_naive(b);
            EXPECT_EQ(fast_c.clusters, slow_c.clusters);
            EXPECT_EQ(fast_c.isolated, slow_c.isolated);
            EXPECT_EQ(fast_c.clustered_entries, slow_c.clustered_entries);

            // 60 entries have at most 60 * 59 / 2 = 1,770 pairs, far below the limit of 100,000,
            // so neither list of edges is cut and they can be compared in full.
            const auto fast_r = map_relationships(b, 100000);
            const auto slow_r = map_relationships_naive(b, 100000);
            EXPECT_EQ(fast_r.total_connections, slow_r.total_connections);
            EXPECT_EQ(fast_r.connected, slow_r.connected);
            EXPECT_EQ(fast_r.ranking, slow_r.ranking);
            EXPECT_EQ(fast_r.isolated, slow_r.isolated);
            EXPECT_EQ(fast_r.edges, slow_r.edges);

            // SIZE_MAX asks the naive search for every pair, since the checks below need more than
            // the shown part.
            const auto slow_d = find_duplicates_naive(b, SIZE_MAX);
            const auto fast_d = find_duplicates(b);
            EXPECT_EQ(fast_d.total_pairs, slow_d.total_pairs);
            // At this size no pair is left out of the ranking, so both counts equal the naive
            // total.
            EXPECT_EQ(fast_d.ranked_pairs, slow_d.total_pairs);
            // Every pair in lorebook order, then ranked as the naive search ranks them.
            std::vector<DuplicatePair> walked = all_pairs(b);
            // The sort has to be stable: pairs of equal likeness must stay in lorebook order, or
            // the comparison below would fail on ties.
            std::stable_sort(walked.begin(), walked.end(),
                             [](const auto& x, const auto& y) { return x.likeness > y.likeness; });
            EXPECT_EQ(walked, slow_d.pairs);
            // A small book may have fewer pairs than are shown, and the slice must not run past
            // the end.
            const std::size_t shown = std::min<std::size_t>(SHOWN_DUPLICATES, slow_d.pairs.size());
            EXPECT_EQ(fast_d.pairs,
                      std::vector<DuplicatePair>(slow_d.pairs.begin(), slow_d.pairs.begin() + shown));
        }
    }
}

// Lists as long as `dense_from` are counted as bit sets: with tiny
// thresholds every shared key and name goes that way, mixed with the lists
// counted one by one.
TEST(AnalysesOracle, RelationshipBitSetsMatchPairByPair) {
    for (const auto& g : generators()) {
        for (unsigned seed = 1; seed <= 15; ++seed) {
            std::mt19937 rng(seed * 104729u);
            const int n = 1 + static_cast<int>(rng() % 70);
            const Lorebook b = random_book(rng, g, n);
            // The naive result does not depend on dense_from, so it is computed once per book and
            // serves all three thresholds.
            const auto slow = map_relationships_naive(b, 100000);
            // From 1, any list with an entry in it becomes a bit set. From 4, lists of one to
            // three entries are still counted one by one, so both ways add to the same scores.
            for (const std::size_t dense_from : {1, 2, 4}) {
                SCOPED_TRACE(std::string(g.label) + " seed " + std::to_string(seed) + " from " +
                             std::to_string(dense_from));
                const auto fast = map_relationships(b, 100000, dense_from);
                EXPECT_EQ(fast.total_connections, slow.total_connections);
                EXPECT_EQ(fast.connected, slow.connected);
                EXPECT_EQ(fast.ranking, slow.ranking);
                EXPECT_EQ(fast.isolated, slow.isolated);
                EXPECT_EQ(fast.edges, slow.edges);
            }
        }
    }
}

// The three scanners get the same patterns and text and differ only in how their transitions are
// stored. Storage is a matter of memory and speed and must not change what is found.
TEST(TextScanner, TableAndHashedFormsReportTheSameHits) {
    std::mt19937 rng(99);
    // The short atoms overlap, so patterns end inside one another and several can end at one
    // place. In UTF-8 "é" and "ß" share their first byte, which makes the scanners part ways in
    // the middle of a character.
    const std::vector<std::string> atoms = {"a", "ab", "b", "é", "ß", " ", "ba"};
    for (int round = 0; round < 30; ++round) {
        // Full rows for every state, for the root alone, and hashed edges.
        TextScanner dense, rooted(TextScanner::TABLE_BUDGET, 1), hashed(0);
        for (int p = 0; p < 12; ++p) {
            std::string pat;
            // n is drawn once when the loop starts, so the bound stays fixed while the atoms are
            // drawn.
            for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k)
                pat += atoms[rng() % atoms.size()];
            const int id = dense.add(pat);
            // The ids have to agree, because the hits are compared by id further down.
            EXPECT_EQ(rooted.add(pat), id);
            EXPECT_EQ(hashed.add(pat), id);
        }
        // Patterns are added first, then build is called, and only then can a text be scanned.
        dense.build();
        rooted.build();
        hashed.build();
        std::string text;
        for (int k = 0; k < 60; ++k) text += atoms[rng() % atoms.size()];
        std::vector<std::pair<int, std::size_t>> a, b, c;
        dense.scan(text, [&](int id, std::size_t end) { a.emplace_back(id, end); });
        rooted.scan(text, [&](int id, std::size_t end) { b.emplace_back(id, end); });
        hashed.scan(text, [&](int id, std::size_t end) { c.emplace_back(id, end); });
        // Only the set of hits is promised, not the order in which a form reports them, so they
        // are sorted by id and end position before comparing.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        std::sort(c.begin(), c.end());
        EXPECT_EQ(a, c);
        EXPECT_EQ(b, c);
        // Guards against a round in which nothing is found and the comparisons would hold for no
        // reason.
        EXPECT_FALSE(a.empty());
    }
}

// ---- Statistics --------------------------------------------------------------

TEST(Stats, TotalsMedianBucketsAndTopKeywords) {
    // Four characters make one token here, so chars(50) is 200 letters and counts as 50 tokens.
    const auto chars = [](int tokens) { return std::string(static_cast<std::size_t>(tokens) * 4, 'x'); };
    Lorebook b = book_of({entry("A", chars(50), {"k", "K", "k"}), entry("B", chars(150), {"z", "k"}),
                          entry("C", chars(150), {"z"}), entry("Long", chars(2000), {"q"})});
    (*b.edit(1))["_provenance"]["is_ai_generated"] = true;
    const LorebookStats s = compute_stats(b);
    // 50 + 150 + 150 + 2000 = 2350 tokens. The average of 587.5 is cut to 587, and the long entry
    // pulls it far from the median, whose two middle values are both 150.
    EXPECT_EQ(s.total_tokens, 2350);
    EXPECT_EQ(s.average_tokens, 587);
    EXPECT_EQ(s.median_tokens, 150);
    // 50 falls into the first bucket, both 150s into the second and 2000 into the last. Shares are
    // percentages of the four entries, so one entry is 25.
    const std::vector<long long> counts{1, 2, 0, 0, 1}, shares{25, 50, 0, 0, 25};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s.buckets[i].count, counts[i]);
        EXPECT_EQ(s.buckets[i].share, shares[i]);
    }
    EXPECT_EQ(s.ai_generated, 1);
    EXPECT_EQ(s.ai_share, 25);
    ASSERT_TRUE(s.longest);
    EXPECT_EQ(s.longest->name, "Long");
    // Keys as written: "k" three times, "z" twice, then "K" and "q" in first-seen order.
    const std::vector<std::pair<std::string, long long>> top{{"k", 3}, {"z", 2}, {"K", 1}, {"q", 1}};
    EXPECT_EQ(s.keywords, top);
    EXPECT_EQ(stats_status(s), "📊 Stats: 4 entries, 2,350 tokens");
}

TEST(Stats, EmptyAndZeroTokenEntries) {
    LorebookStats s = compute_stats(book_of({entry("", ""), entry("B", "")}));
    EXPECT_EQ(s.empty_entries, 2);
    EXPECT_FALSE(s.longest);  // every count is 0
    s = compute_stats(book_of({entry("", "  "), entry("B", "abc")}));
    // Content made of blanks counts as empty, yet it still has a token count of 1, so an entry can
    // be both empty and the longest.
    EXPECT_EQ(s.empty_entries, 1);
    ASSERT_TRUE(s.longest);  // both count 1: the first wins
    EXPECT_EQ(s.longest->uid, 0);
}

// ---- Cross-reference scan ---------------------------------------------------------

TEST(CrossReferences, ShortNamesSubstringsAndLinkingKeys) {
    // Matching ignores case and takes substrings, with three letters as enough for a name to be
    // looked for. Ann's own "annual" gives no reference to itself, and the Writer's text holds
    // "annual" and "ANN" but its key already links it. The Reader mentions both Ann and the
    // Writer, which makes two references.
    const Lorebook b = book_of({
        entry("Ann", "annual report by Al", {}),           // 0: "ann" is found in "annual" of others
        entry("Al", "Ann said hi", {}),                    // 1: two letters: never looked for
        entry("Writer", "the annual fair, ANN", {"aNN"}),  // 2: linked by a key in other capitals
        entry("Reader", "Ann and the Writer", {}),         // 3
    });
    const auto scan = scan_cross_references(b);
    // Only the uids are compared, in the order of the scan: by source, then by target.
    std::vector<std::pair<Uid, Uid>> pairs;
    for (const auto& r : scan.references) pairs.emplace_back(r.source.uid, r.target.uid);
    const std::vector<std::pair<Uid, Uid>> expected{{1, 0}, {3, 0}, {3, 2}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(cross_reference_status(scan),
              "🔗 Found 3 unlinked refs, " + std::to_string(scan.aliases.size()) + " alias suggestions");
}

TEST(CrossReferences, AliasesFromCapitalisedRuns) {
    const Lorebook b = book_of({
        entry("iron duke", "", {}),
        entry("Keep", "Then the Iron Duke said. Iron Duke again", {}),
        entry("Keep", "the Iron Duke", {"iron duke"}),  // a key: no suggestion
        entry("Gate", "the Iron Duke", {}),
    });
    const auto scan = scan_cross_references(b);
    // Entry 1 has the run twice but yields one suggestion, and entry 3 yields the other. The run
    // is matched to the name "iron duke" without regard to case, while the suggested alias keeps
    // the text's capitals.
    ASSERT_EQ(scan.aliases.size(), 2u);  // once per distinct run and source
    EXPECT_EQ(scan.aliases[0].source.uid, 1);
    EXPECT_EQ(scan.aliases[0].alias, "Iron Duke");
    EXPECT_EQ(scan.aliases[0].target.uid, 0);
    EXPECT_EQ(scan.merged_aliases.size(), 2u);
}

TEST(CrossReferences, SummaryKeepsTheShownRowsAndTheTotals) {
    CrossReferenceScan scan;
    // 35 references and 25 merged aliases lie above the 30 and 20 rows that are kept, so the cut
    // shows while the counts must still give the full sizes.
    for (int i = 0; i < 35; ++i) scan.references.push_back({{i, "S" + std::to_string(i)}, {99, "T"}});
    for (int i = 0; i < 25; ++i)
        scan.merged_aliases.push_back({{i, "S"}, "Alias" + std::to_string(i), {99, "T"}});
    scan.aliases = scan.merged_aliases;
    // One more alias than merged aliases, 26 against 25, so that a count taken from the wrong list
    // would be noticed.
    scan.aliases.push_back(scan.aliases.back());
    const CrossReferenceSummary s = summarize_cross_references(scan);
    EXPECT_EQ(s.reference_count, 35u);
    EXPECT_EQ(s.merged_alias_count, 25u);
    EXPECT_EQ(s.references,
              std::vector<UnlinkedReference>(scan.references.begin(), scan.references.begin() + 30));
    EXPECT_EQ(s.merged_aliases,
              std::vector<AliasSuggestion>(scan.merged_aliases.begin(), scan.merged_aliases.begin() + 20));
    EXPECT_EQ(s.status, cross_reference_status(scan));
    // An empty scan must not be sliced at 30 rows it does not have.
    EXPECT_EQ(summarize_cross_references({}).references.size(), 0u);
}

// The panel's summary is made during the scan, without the whole result.
TEST(CrossReferences, SummaryFromTheLorebookMatchesTheFullScan) {
    for (const auto& g : generators()) {
        for (unsigned seed = 1; seed <= 10; ++seed) {
            std::mt19937 rng(seed * 31337u);
            const Lorebook b = random_book(rng, g, 1 + static_cast<int>(rng() % 80));
            SCOPED_TRACE(std::string(g.label) + " seed " + std::to_string(seed));
            // The summary cut from the full scan is the yardstick; the direct one has to match it
            // in rows, counts and status text.
            const CrossReferenceSummary full = summarize_cross_references(scan_cross_references(b));
            const CrossReferenceSummary direct = scan_cross_reference_summary(b);
            EXPECT_EQ(direct.references, full.references);
            EXPECT_EQ(direct.reference_count, full.reference_count);
            EXPECT_EQ(direct.merged_aliases, full.merged_aliases);
            EXPECT_EQ(direct.merged_alias_count, full.merged_alias_count);
            EXPECT_EQ(direct.status, full.status);
        }
    }
}

TEST(CrossReferences, CapitalisedRunsStandAsWholeWords) {
    // A run starts at a plain capital with small letters after it, so "A" and "Élan" do not begin
    // one. "McDonald" gives nothing because of its inner capital, and "Dukes2" goes on past its
    // letters, so the run falls back to "Iron". A single line end joins two words just as a single
    // blank does.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        // Two blanks end a run; a run ending inside a word gives way.
        {"the Iron Duke said", {"Iron Duke"}},
        {"Iron  Duke", {"Iron", "Duke"}},
        {"McDonald and Old Tom", {"Old Tom"}},
        {"Iron Dukes2 rode", {"Iron"}},
        {"A Bo, Élan Vital", {"Bo", "Vital"}},
        {"Iron\nDuke", {"Iron\nDuke"}},
        {"", {}},
    };
    for (const auto& [text, runs] : cases) {
        std::vector<std::string> got;
        for (const auto r : capitalized_runs(text)) got.emplace_back(r);
        EXPECT_EQ(got, runs) << text;
    }
}

// ---- Clusters ---------------------------------------------------------------

TEST(Clusters, ChainsMergeAndHeadingsShowCommonKeys) {
    // One and Three share no key with each other, but Two shares one with each, so all three form
    // a chain. "sword" and "Sword " count as the same key, since case and outer blanks are
    // ignored.
    const Lorebook b = book_of({
        entry("One", "", {"sword"}),
        entry("Two", "", {"Sword ", "shield"}),
        entry("Three", "", {"shield"}),
        entry("Alone", "", {"Solo", "solo "}),  // the same key twice: no cluster
        entry("Four", "", {"gem", "ore"}),
        entry("Five", "", {"gem", "ore"}),
    });
    const ClusterResult r = find_keyword_clusters(b);
    ASSERT_EQ(r.clusters.size(), 2u);
    ASSERT_EQ(r.clusters[0].members.size(), 3u);
    // No key is held by all three members of the chain, so the list of common keys stays empty.
    // Four and Five hold both of theirs in common and show them.
    EXPECT_TRUE(r.clusters[0].shared_keys.empty());  // "(content overlap)"
    EXPECT_EQ(r.clusters[1].shared_keys, (std::vector<std::string>{"gem", "ore"}));
    ASSERT_EQ(r.isolated.size(), 1u);
    EXPECT_EQ(r.isolated[0].name, "Alone");
    EXPECT_EQ(cluster_status(r), "🧩 2 clusters, 1 orphans");
}

// ---- Relationship map ---------------------------------------------------------

TEST(Clusters, SummaryKeepsTheShownBoxesMembersAndTotals) {
    ClusterResult r;
    for (int c = 0; c < 60; ++c) {
        KeywordCluster k;
        // The first cluster has 40 members and the others 2. Steps of 100 keep the uids of the
        // clusters apart, and the isolated entries start at 9000, above the highest of them, 5901.
        for (int m = 0; m < (c == 0 ? 40 : 2); ++m) k.members.push_back({{c * 100 + m, "M"}, 5});
        k.shared_keys = {"key" + std::to_string(c)};
        r.clusters.push_back(k);
    }
    r.clustered_entries = 40 + 59 * 2;
    for (int i = 0; i < 25; ++i) r.isolated.push_back({9000 + i, "Lone"});
    const ClusterSummary s = summarize_clusters(r);
    EXPECT_EQ(s.cluster_count, 60u);
    ASSERT_EQ(s.clusters.size(), SHOWN_CLUSTERS);
    // member_count tells how many the cluster really has, while the member list stops at 30. The
    // panel needs the first figure to say how much is not listed.
    EXPECT_EQ(s.clusters[0].member_count, 40u);
    EXPECT_EQ(s.clusters[0].members,
              std::vector<ClusterMember>(r.clusters[0].members.begin(), r.clusters[0].members.begin() + 30));
    // The last of the first 50 clusters, to show that the boxes are kept in order and with their
    // own keys.
    EXPECT_EQ(s.clusters[49].shared_keys, r.clusters[49].shared_keys);
    EXPECT_EQ(s.clustered_entries, r.clustered_entries);
    EXPECT_EQ(s.isolated, std::vector<EntryRef>(r.isolated.begin(), r.isolated.begin() + 20));
    EXPECT_EQ(s.isolated_count, 25u);
    EXPECT_EQ(s.status, cluster_status(r));
}

TEST(Stats, SummaryKeepsTheTopKeywordsAndEveryFigure) {
    std::vector<Entry> entries;
    // i % 12 gives twelve different keys, with k0 and k1 used twice, so there are two more than
    // the ten the summary keeps.
    for (int i = 0; i < 14; ++i)
        entries.push_back(entry("E", "some words here", {"k" + std::to_string(i % 12)}));
    const LorebookStats full = compute_stats(book_of(std::move(entries)));
    // Checked as an ASSERT because the slice below reads ten elements and would run past the end
    // of a shorter list.
    ASSERT_EQ(full.keywords.size(), 12u);
    const LorebookStats s = summarize_stats(full);
    EXPECT_EQ(s.keywords, decltype(full.keywords)(full.keywords.begin(), full.keywords.begin() + 10));
    EXPECT_EQ(s.total_tokens, full.total_tokens);
    EXPECT_EQ(stats_status(s), stats_status(full));
}

TEST(Relationships, StrengthOfEveryRuleAndSingleEntry) {
    const Lorebook b = book_of({
        entry("Alpha", "beta lives here; sword and shield", {"sword", "shield"}),
        entry("Beta", "alpha rules; a sword, a shield", {"sword", "shield"}),
        entry("Lonely", "nothing", {"x"}),
    });
    const RelationshipMap m = map_relationships(b, 10);
    EXPECT_EQ(m.total_connections, 1);
    ASSERT_EQ(m.ranking.size(), 2u);
    // Two shared keys count 2 each, a name found in the other's text counts 3 for each direction,
    // and keys found in the other's text count 1 for each direction, however many are found: 4 + 3
    // + 3 + 1 + 1 = 12.
    EXPECT_EQ(m.ranking[0].score, 2 * 2 + 3 + 3 + 1 + 1);
    EXPECT_EQ(m.ranking[0].links, 1);
    ASSERT_EQ(m.isolated.size(), 1u);
    EXPECT_EQ(relationship_status(m), "🕸️ 1 connections, 1 isolated entries");

    // A book with one entry has no pair to score, so the entry is reported as isolated and the
    // ranking stays empty.
    const RelationshipMap one = map_relationships(book_of({entry("Solo", "text")}));
    EXPECT_TRUE(one.ranking.empty());
    EXPECT_EQ(one.isolated.size(), 1u);
}

TEST(Relationships, SummaryKeepsTheListedRowsAndTheTotals) {
    RelationshipMap map;
    map.total_connections = 40;
    map.connected = 15;
    map.total = 135;
    // Scores fall from 30 to 16, so the ranking is already in order and the summary only has to
    // take its beginning.
    for (int i = 0; i < 15; ++i) map.ranking.push_back({{i, "Hub" + std::to_string(i)}, 30 - i, 2, {}});
    for (int i = 15; i < 135; ++i) map.isolated.push_back({i, "Lone" + std::to_string(i)});
    const RelationshipSummary s = summarize_relationships(map);
    EXPECT_EQ(s.total_connections, 40);
    EXPECT_EQ(s.connected, 15u);
    EXPECT_EQ(s.total, 135u);
    // The slices need at least SHOWN_HUBS hubs and SHOWN_ISOLATED isolated entries in the map.
    // Whoever raises those constants past 15 or 120 has to enlarge the map above.
    EXPECT_EQ(s.hubs, std::vector<HubEntry>(map.ranking.begin(), map.ranking.begin() + SHOWN_HUBS));
    EXPECT_EQ(s.isolated, std::vector<EntryRef>(map.isolated.begin(), map.isolated.begin() + SHOWN_ISOLATED));
    EXPECT_EQ(s.isolated_count, 120u);
    EXPECT_EQ(s.status, relationship_status(map));
    EXPECT_TRUE(summarize_relationships({}).hubs.empty());
}

TEST(Relationships, StrongestConnectionsTieByUidAndRankingByLorebookOrder) {
    Lorebook b;
    // Set in the order 5, 2, 9, 1, so that lorebook order and uid order differ. Every entry shares
    // its one key with three others, which gives each 3 * 2 = 6.
    b.set(5, entry("Hub", "", {"k"}));
    b.set(2, entry("Late", "", {"k"}));
    b.set(9, entry("Early", "", {"k"}));
    b.set(1, entry("Other", "", {"k"}));
    const RelationshipMap m = map_relationships(b);
    ASSERT_EQ(m.ranking.size(), 4u);
    EXPECT_EQ(m.ranking[0].entry.uid, 5);  // all score 6: lorebook order
    std::vector<Uid> strongest;
    for (const auto& s : m.ranking[0].strongest) strongest.push_back(s.uid);
    // The three links are equally strong and come out by uid, not in the order 2, 9, 1 in which
    // the entries were set.
    EXPECT_EQ(strongest, (std::vector<Uid>{1, 2, 9}));
}

// Bad input: one name and key on every entry makes every pair a connection
// (all five rules at once), far past the size where lists become bit sets.
TEST(Relationships, OneNameAndKeyOnEveryEntry) {
    std::vector<Entry> entries;
    for (int i = 0; i < 1500; ++i) entries.push_back(entry("Mara", "Some text about Mara.", {"Mara"}));
    // One entry that shares nothing, to see that it is still reported as isolated beside so many
    // connections.
    entries.push_back(entry("Apart", "nothing", {"apart"}));
    const Lorebook b = book_of(std::move(entries));
    const RelationshipMap fast = map_relationships(b, 50);
    const RelationshipMap slow = map_relationships_naive(b, 100000);
    // 1500 * 1499 / 2 = 1,124,250 pairs. Both edge limits lie below that, so the edge lists are
    // not compared, only the totals, the ranking and the isolated entries.
    EXPECT_EQ(fast.total_connections, 1500LL * 1499 / 2);
    EXPECT_EQ(fast.total_connections, slow.total_connections);
    EXPECT_EQ(fast.ranking, slow.ranking);
    EXPECT_EQ(fast.isolated, slow.isolated);
    ASSERT_FALSE(fast.ranking.empty());
    // An entry is linked to 1,499 others with 2 + 3 + 3 + 1 + 1 = 10 points each, which makes
    // 14,990.
    EXPECT_EQ(fast.ranking[0].score, 1499LL * (2 + 3 + 3 + 1 + 1));
    // The limit of 50 cuts the list of edges and the map says so, but totals and scores are still
    // taken over every connection.
    EXPECT_FALSE(fast.edges_complete);
    EXPECT_EQ(fast.edges.size(), 50u);
}

// ---- Duplicates ---------------------------------------------------------------

TEST(Duplicates, CaseContainmentEmptyNamesAndTheShownCut) {
    const auto d = find_duplicates(book_of({entry("Alice", ""), entry("alice smith", ""), entry("", ""),
                                            entry("Bob", ""), entry("Bobby", ""), entry("Al", "")}));
    EXPECT_EQ(d.total_pairs, 4u);  // Alice-alice smith, Alice-Al, alice smith-Al, Bob-Bobby
    // With neither content nor keys, only the names weigh: the shorter's
    // share of the longer name.
    EXPECT_EQ(
        duplicates_log_line(d),
        "Duplicates: [('Bob', 'Bobby'), ('Alice', 'alice smith'), ('Alice', 'Al'), ('alice smith', 'Al')]");
    // Bob in Bobby gives 3/5 = 0.6, Alice in alice smith 5/11 or about 0.45, Al in Alice 2/5 = 0.4
    // and Al in alice smith 2/11 or about 0.18, which is the order of the log line. The entry
    // without a name pairs with nothing.
    EXPECT_DOUBLE_EQ(d.pairs[0].likeness, 3.0 / 5.0);
    std::vector<Entry> same(30, entry("Same", ""));
    const auto many = find_duplicates(book_of(same));
    // 30 * 29 / 2 = 435 pairs are counted, though only 20 are returned.
    EXPECT_EQ(many.total_pairs, 435u);
    EXPECT_EQ(many.pairs.size(), 20u);
    EXPECT_EQ(duplicates_status(many), "Found 435 potential duplicates");
    EXPECT_EQ(duplicates_status(find_duplicates(book_of({entry("A", ""), entry("B", "")}))),
              "✅ No duplicates found");
}

TEST(Duplicates, RepeatedOneLetterNamesAreCountedWithoutListingEveryPair) {
    Lorebook b;
    // The items have a name and no other field, so the search also has to cope with missing keys
    // and content.
    for (Uid uid = 0; uid < 20000; ++uid) b.set(uid, json::object({{"comment", "a"}}));
    const auto d = find_duplicates(b);
    // 199,990,000 pairs: the total stays exact, while ranking stops at its limit and the result
    // holds only the shown pairs. Storing each pair would take far too much memory and time.
    EXPECT_EQ(d.total_pairs, 20000ull * 19999ull / 2);
    EXPECT_EQ(d.ranked_pairs, RANKED_DUPLICATES_LIMIT);
    EXPECT_EQ(d.pairs.size(), SHOWN_DUPLICATES);
}

// Words of a text numbered from..to ("w12 w13 ...").
std::string numbered_words(int from, int to) {
    std::string out;
    // The end is not included, so numbered_words(0, 400) gives 400 different words, w0 to w399.
    for (int i = from; i < to; ++i) out += "w" + std::to_string(i) + " ";
    return out;
}

TEST(Duplicates, LikenessWeighsContentKeysAndNames) {
    const std::string lyra = "Lyra Vance is a smuggler from the Greycoast who sails the Night Tide.";
    const struct {
        const char* label;
        Entry a, b;
        // The likeness has to lie between low and high, both included. Equal bounds ask for an
        // exact value.
        double low, high;
    } cases[] = {
        {"the same page crawled twice", entry("Lyra Vance", lyra, {"Lyra Vance"}),
         entry("Lyra Vance", lyra, {"Lyra Vance"}), 1.0, 1.0},
        {"case, blanks and punctuation aside", entry("Lyra Vance", lyra, {"Lyra Vance", "smuggler"}),
         entry("LYRA VANCE", "lyra vance IS a SMUGGLER, from the greycoast; who sails the night tide",
               {" smuggler", "lyra vance  "}),
         1.0, 1.0},
        {"a title inside a longer one, nothing else shared",
         entry("Harry Potter", "The boy who lived, a wizard raised by his aunt.", {"harry"}),
         entry("Harry Potter and the Philosopher's Stone", "A novel published in 1997 by Bloomsbury.",
               {"philosopher's stone"}),
         0.0, 0.2},
        {"the same text under a longer name", entry("Lyra", lyra, {"lyra"}),
         entry("Lyra Vance", lyra, {"lyra vance"}), 0.6, 0.7},
        {"same name and keys, other text", entry("Mara", "A healer of the north.", {"mara"}),
         entry("Mara", "The river that runs past the old keep.", {"mara"}), 0.4, 0.5},
        // Half of 400 distinct words shared (200 of 600): the 64-word sample
        // estimates a third.
        {"long texts, a third of their words shared", entry("Keep", numbered_words(0, 400)),
         entry("Keep", numbered_words(200, 600)), 0.15 + 0.85 * 0.2, 0.15 + 0.85 * 0.5},
        // No keys on either: the keys weigh for nothing and the rest count.
        {"no keys on either", entry("Tide", "salt and foam"), entry("Tide", "salt and foam"), 1.0, 1.0},
        {"keys on one only", entry("Tide", "salt and foam", {"tide"}), entry("Tide", "salt and foam"), 0.75,
         0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const double l = entry_likeness(c.a, c.b);
        // The tolerance takes up rounding in the floating-point sums, which matters where the
        // bound is exactly 1.0 or 0.75.
        EXPECT_GE(l, c.low - 1e-9);
        EXPECT_LE(l, c.high + 1e-9);
        // Swapping the entries must not change the value, or a pair's rank would depend on
        // lorebook order.
        EXPECT_DOUBLE_EQ(l, entry_likeness(c.b, c.a));
    }
    EXPECT_EQ(likeness_text(1.0), "100% alike");
    // Percentages are cut, not rounded, so "100% alike" is kept for pairs that really reach 1.0.
    EXPECT_EQ(likeness_text(0.999), "99% alike");
    EXPECT_EQ(likeness_text(0.0), "0% alike");
}

TEST(Duplicates, RealDuplicatesRankAboveNamePrefixes) {
    // As a crawl of a wiki gives them: titles inside other titles, and one
    // page crawled twice (once as a redirect's name).
    const std::string lyra = "Lyra Vance is a smuggler from the Greycoast who sails the Night Tide.";
    const Lorebook b = book_of({
        entry("Greycoast", "A stretch of cliffs and harbours.", {"greycoast"}),
        entry("Greycoast Wars", "Three wars fought over the harbours.", {"greycoast wars"}),
        entry("Lyra Vance", lyra, {"lyra vance"}),
        entry("Battle of the Greycoast", "The last battle of the wars.", {"battle"}),
        entry("Lyra", lyra, {"lyra vance", "lyra"}),
    });
    const auto d = find_duplicates(b);
    // The pairs are Greycoast with Greycoast Wars, Greycoast with Battle of the Greycoast, and
    // Lyra Vance with Lyra. The search finds pairs by one name inside another; content and keys
    // then decide the rank.
    ASSERT_EQ(d.total_pairs, 3u);
    // Within a pair the entry that comes earlier in the lorebook is named first, even though the
    // shorter name is the later one.
    EXPECT_EQ(d.pairs[0].first.name, "Lyra Vance");
    EXPECT_EQ(d.pairs[0].second.name, "Lyra");
    EXPECT_GT(d.pairs[0].likeness, 0.6);
    EXPECT_LT(d.pairs[1].likeness, 0.3);
}

// ---- Health check, auto-fix, token report --------------------------------------

TEST(HealthCheck, WarningsCountEveryEntryAndSummaryForms) {
    // A, B and C have no keys and A has no content either, which makes four warnings from three
    // entries. D has both and adds none.
    Lorebook b = book_of({entry("A", "", json::array()), entry("B", "text", json::array()),
                          entry("C", "text", json::array()), entry("D", "text", {"d"})});
    HealthCheckInput in;
    // The fields are the name, whether it is present, what it is for and an install hint. The hint
    // shows up in the report once the component is missing.
    in.components = {{"Pillow", true, "Icon loading, image processing", ""},
                     {"Speech", true, "Screen reader / text-to-speech", ""}};
    in.config_keys = 5;
    HealthReport r = run_health_check(b, in);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.warnings, 4);
    EXPECT_EQ(r.summary, " ⚠️ 4 warnings");
    EXPECT_FALSE(r.summary_is_error());
    EXPECT_EQ(r.status, "🏥 Health check complete - 0 errors, 4 warnings");

    // An item that is not an entry counts as an error, while the missing optional component below
    // adds a fifth warning. With both kinds present, the summary names the error first.
    b.set(50, json("broken"));
    in.components[1].present = false;
    in.components[1].install_hint = "apt install speech";
    r = run_health_check(b, in);
    EXPECT_EQ(r.summary, "❌ 1 error  |   ⚠️ 5 warnings");
    EXPECT_EQ(r.rows[1].detail, "Optional - Screen reader / text-to-speech. Install: apt install speech");
    EXPECT_EQ(run_health_check(book_of({entry("A", "x", {"a"})}), in).rows.size(), 7u);
}

TEST(HealthCheck, AutoFixRepairsAndCountsEachRepair) {
    // The first entry has a name to make a key from; the second has neither name nor content, so
    // its keys have to stay empty.
    Lorebook b = book_of({entry("  The Iron DUKE ", "text", json::array()), entry("", "", json::array())});
    b.set(7, json::object({{"content", "bare"}}));
    b.set(8, json(3));
    const long long repairs = auto_fix_entries(b);
    // 1 removed item, 1 key from a name, 4 missing fields of uid 7.
    EXPECT_EQ(repairs, 6);
    // The new key is the name without its outer blanks and in lower case.
    EXPECT_EQ(b.at(0)["key"], json::array({"the iron duke"}));
    EXPECT_EQ(b.at(1)["key"], json::array());
    EXPECT_EQ(b.at(7)["uid"], 7);
    EXPECT_EQ(b.at(7)["key"], json::array());
    EXPECT_FALSE(b.contains(8));
    EXPECT_EQ(auto_fix_status(repairs), "🔧 Auto-fixed 6 issues");
    // A second pass finds nothing left to do. Entry 1 still has no key, but that is not counted,
    // since there is no name to repair it from.
    EXPECT_EQ(auto_fix_entries(b), 0);
    EXPECT_EQ(auto_fix_status(0), "🔧 No issues to fix!");
}

TEST(TokenReport, TotalsAndLargeEntries) {
    // 4004 characters make 1,001 tokens, the first count above the limit of 1,000, and 8000 make
    // 2,000. The two letters of "hi" still count as one token.
    const auto r = token_report(
        book_of({entry("A", std::string(4004, 'x')), entry("B", std::string(8000, 'y')), entry("C", "hi")}));
    EXPECT_EQ(r.total, 1001 + 2000 + 1);
    EXPECT_EQ(r.large, 2);
    EXPECT_EQ(r.text, "Total: 3,002 tokens\nLarge entries (>1000t): 2");
}

// ---- Strip markdown and normalize length ------------------------------------------

TEST(StripMarkdown, TableOfInputs) {
    // A heading mark is one to six # at the start of a line with white space after it, so "#tag"
    // and seven of them stay. Stars go only in pairs: "a * b * c" loses both and keeps the blanks
    // around them, while the unclosed "**open" is left alone. Underscores and links are not
    // touched.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"## Title\nbody", "Title\nbody"},
        {"##\n\nNext", "Next"},  // the white space runs over line ends
        {"text ## not a heading", "text ## not a heading"},
        {"####### seven", "####### seven"},
        {"#tag", "#tag"},
        {"**bold** and *it*", "bold and it"},
        {"__kept__ and [link](x)", "__kept__ and [link](x)"},
        {"***word***", "word"},
        {"a * b * c", "a  b  c"},
        {"**open", "**open"},
        {"# Ünïcode\u00a0 title", "Ünïcode\u00a0 title"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip_markdown(in), out) << in;
}

TEST(NormalizeLength, CondenseExpandNearAndBadTargets) {
    const auto words = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "word ";
        return s;
    };
    // An empty target means 300 words. Against it 900 words are condensed, 100 expanded and 250
    // left as near enough. A target of "3.5" is refused, as is an entry without content.
    NormalizePlan p = plan_normalize(words(900), "Keep", "");
    EXPECT_EQ(p.action, NormalizePlan::Action::Condense);
    EXPECT_NE(p.prompt.find("Condense this to approximately 300 words while keeping key information."),
              std::string::npos);
    EXPECT_NE(p.prompt.find("ENTRY TITLE: Keep\nCURRENT CONTENT (900 words):\n"), std::string::npos);
    p = plan_normalize(words(250), "Keep", "300");
    EXPECT_EQ(p.action, NormalizePlan::Action::NearTarget);
    EXPECT_EQ(p.status, "✅ Entry already near target (250 words)");
    EXPECT_EQ(plan_normalize(words(100), "K", "").action, NormalizePlan::Action::Expand);
    EXPECT_EQ(plan_normalize(words(100), "K", "3.5").action, NormalizePlan::Action::BadTarget);
    EXPECT_EQ(plan_normalize("", "K", "").status, "⚠ Entry has no content");
    // The count after the change is taken from the new text, here three words.
    EXPECT_EQ(normalize_done_status(900, "a b c"), "✅ 900→3 words");
}

// ---- Factory reset and the link check's work list ----------------------------------

TEST(FactoryReset, RemovesTheFolderButNeverWhatLinksPointTo) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("tw_reset_" + std::to_string(::getpid()));
    // Process ids come round again, so a folder left by an earlier run is cleared before building
    // the new one.
    fs::remove_all(root);
    const fs::path keep = root / "keep";
    fs::create_directories(keep);
    std::ofstream(keep / "precious.txt") << "x";
    // A real folder holding a link to a folder outside it.
    const fs::path home1 = root / "home1" / ".tomewright";
    fs::create_directories(home1 / "profiles");
    std::ofstream(home1 / "settings.json") << "{}";
    fs::create_directory_symlink(keep, home1 / "linked");
    ASSERT_TRUE(remove_settings_folder(home1).ok());
    // symlink_status looks at the path itself. A plain exists would follow a link and could not
    // tell a removed link from one whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home1)));
    // The link inside was removed as a link; following it would have deleted this file.
    EXPECT_TRUE(fs::exists(keep / "precious.txt"));
    // The folder itself a link: only the link goes.
    const fs::path home2 = root / "home2";
    fs::create_directories(home2);
    fs::create_directory_symlink(keep, home2 / ".tomewright");
    ASSERT_TRUE(remove_settings_folder(home2 / ".tomewright").ok());
    EXPECT_FALSE(fs::exists(fs::symlink_status(home2 / ".tomewright")));
    EXPECT_TRUE(fs::exists(keep / "precious.txt"));
    // A folder that does not exist counts as a success, so a reset can be repeated.
    EXPECT_TRUE(remove_settings_folder(root / "nothing" / ".tomewright").ok());
    fs::remove_all(root);
}

TEST(LinkQueue, AtMostTwoPerHostInLorebookOrder) {
    std::vector<LinkCheckQueue::Item> items;
    // Three addresses on one host, one of them written with a capital, then a second host and an
    // address without a scheme. host_of has to give the first three the same host for the limit to
    // work.
    const char* urls[] = {"https://a.org/1", "https://A.org/2", "https://a.org/3", "http://b.org/x", "c.org"};
    for (Uid i = 0; i < 5; ++i) items.push_back({i, urls[i], LinkCheckQueue::host_of(urls[i])});
    LinkCheckQueue q(items, 2);
    EXPECT_EQ(q.next()->uid, 0);
    EXPECT_EQ(q.next()->uid, 1);
    // Uid 2 is passed over, not dropped: it keeps its place and later hosts go ahead, so one busy
    // host does not hold up the rest.
    EXPECT_EQ(q.next()->uid, 3);  // a.org is full
    EXPECT_EQ(q.next()->uid, 4);
    // Each address handed out takes one of its host's two places until done is called with that
    // host. Here the freed place goes to uid 2.
    q.done("a.org");
    EXPECT_EQ(q.next()->uid, 2);
    EXPECT_FALSE(q.next());
    LinkCheckQueue stopped(items, 2);
    // This queue still has all five items, and a free place for the first one. After stop it hands
    // out nothing, which ends the workers that ask for more.
    stopped.stop();
    EXPECT_FALSE(stopped.next());
}

}  // namespace
