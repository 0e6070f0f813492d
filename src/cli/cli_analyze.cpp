// tomewright-cli analyze: the local analyses of a lorebook as JSON, every
// item uncut, in the order the panels show them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/analyses/clusters.h"
#include "core/analyses/cross_refs.h"
#include "core/analyses/duplicates.h"
#include "core/analyses/maintenance.h"
#include "core/analyses/relationships.h"
#include "core/analyses/stats.h"
#include "core/analyses/trigger_lint.h"
#include "core/editor/entry_health.h"
#include "core/formats/json_text.h"
#include "core/helpers/tokens.h"

namespace fs = std::filesystem;
using tw::json;

namespace {

constexpr const char* ANALYZE_USAGE =
    "analyze stats|autolink|clusters|relationships|duplicates|health|lint PROJECT [--warn N] [--danger N]\n"
    "  Prints one analysis of a project or lorebook as JSON. Entries are named by\n"
    "  {\"uid\", \"name\"}; lists are whole and in the order the window shows them.\n"
    "  Every answer holds \"analysis\" (its name) and \"status\" (the status-bar text).\n"
    "\n"
    "  stats          total_entries, total_tokens, average_tokens, median_tokens,\n"
    "                 average_words, ai_generated {count, share}, empty_entries,\n"
    "                 longest {uid, name, tokens} or null, token_distribution\n"
    "                 [{label, count, share}], keywords [{key, count}] (every key,\n"
    "                 most used first)\n"
    "  autolink       references [{source, target}]: names found in other entries'\n"
    "                 content without a linking key; aliases [{source, alias, target}]\n"
    "                 (before merging); merged_aliases (one per source name and alias)\n"
    "  clusters       clusters [{shared_keys, members [{uid, name, tokens}]}] largest\n"
    "                 first; clustered_entries; isolated [entries]\n"
    "  relationships  total_connections, connected_entries, total_entries, hubs\n"
    "                 [{uid, name, score, links, strongest [entries]}] highest score\n"
    "                 first (every connected entry); isolated [entries]\n"
    "  duplicates     total_pairs, pairs [{first, second}] (every pair)\n"
    "  health         errors, warnings, summary, rows [{icon, name, detail}] and\n"
    "                 entries [{uid, name, status, label, tokens, recommendation}]\n"
    "                 rated with the warning and danger thresholds --warn (500) and\n"
    "                 --danger (1000) in tokens\n"
    "  lint           findings [{uid, name, key, kind, message, fix}] in lorebook\n"
    "                 order: why an entry will not fire in SillyTavern, or will\n"
    "                 fire where it is not expected. kind is one of\n"
    "                 plain_looks_regex, regex_invalid, matches_inside_words,\n"
    "                 blank_key, keys_as_text, secondary_ignored, secondary_empty,\n"
    "                 recursion_only_excluded, delay_without_recursion,\n"
    "                 disable_as_text; key is null for the entry as a whole";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "tomewright-cli analyze: %s\n", message.c_str());
    std::fprintf(stderr, "usage: tomewright-cli %s\n", ANALYZE_USAGE);
    return 2;
}

json ref(const tw::EntryRef& r) { return json::object({{"uid", r.uid}, {"name", r.name}}); }

json refs(const std::vector<tw::EntryRef>& list) {
    json out = json::array();
    for (const auto& r : list) out.push_back(ref(r));
    return out;
}

void print(const json& out) { std::printf("%s\n", tw::formats::to_json_text(out, false, 2).c_str()); }

json stats_json(const tw::Lorebook& book) {
    const tw::LorebookStats s = tw::compute_stats(book);
    json out = json::object();
    out["analysis"] = "stats";
    out["status"] = tw::stats_status(s);
    out["total_entries"] = s.total_entries;
    out["total_tokens"] = s.total_tokens;
    out["average_tokens"] = s.average_tokens;
    out["median_tokens"] = s.median_tokens;
    out["average_words"] = s.average_words;
    out["ai_generated"] = json::object({{"count", s.ai_generated}, {"share", s.ai_share}});
    out["empty_entries"] = s.empty_entries;
    if (s.longest)
        out["longest"] =
            json::object({{"uid", s.longest->uid}, {"name", s.longest->name}, {"tokens", s.longest_tokens}});
    else out["longest"] = nullptr;
    json buckets = json::array();
    for (const auto& b : s.buckets)
        buckets.push_back(json::object({{"label", b.label}, {"count", b.count}, {"share", b.share}}));
    out["token_distribution"] = std::move(buckets);
    json keys = json::array();
    for (const auto& [k, n] : s.keywords) keys.push_back(json::object({{"key", k}, {"count", n}}));
    out["keywords"] = std::move(keys);
    return out;
}

json alias_list(const std::vector<tw::AliasSuggestion>& list) {
    json out = json::array();
    for (const auto& a : list)
        out.push_back(
            json::object({{"source", ref(a.source)}, {"alias", a.alias}, {"target", ref(a.target)}}));
    return out;
}

json autolink_json(const tw::Lorebook& book) {
    const tw::CrossReferenceScan scan = tw::scan_cross_references(book);
    json out = json::object();
    out["analysis"] = "autolink";
    out["status"] = tw::cross_reference_status(scan);
    json list = json::array();
    for (const auto& r : scan.references)
        list.push_back(json::object({{"source", ref(r.source)}, {"target", ref(r.target)}}));
    out["references"] = std::move(list);
    out["aliases"] = alias_list(scan.aliases);
    out["merged_aliases"] = alias_list(scan.merged_aliases);
    return out;
}

json clusters_json(const tw::Lorebook& book) {
    const tw::ClusterResult r = tw::find_keyword_clusters(book);
    json out = json::object();
    out["analysis"] = "clusters";
    out["status"] = tw::cluster_status(r);
    json list = json::array();
    for (const auto& c : r.clusters) {
        json members = json::array();
        for (const auto& m : c.members)
            members.push_back(
                json::object({{"uid", m.entry.uid}, {"name", m.entry.name}, {"tokens", m.tokens}}));
        list.push_back(json::object({{"shared_keys", c.shared_keys}, {"members", std::move(members)}}));
    }
    out["clusters"] = std::move(list);
    out["clustered_entries"] = r.clustered_entries;
    out["isolated"] = refs(r.isolated);
    return out;
}

json relationships_json(const tw::Lorebook& book) {
    const tw::RelationshipMap m = tw::map_relationships(book);
    json out = json::object();
    out["analysis"] = "relationships";
    out["status"] = tw::relationship_status(m);
    out["total_connections"] = m.total_connections;
    out["connected_entries"] = m.connected;
    out["total_entries"] = m.total;
    json hubs = json::array();
    for (const auto& h : m.ranking)
        hubs.push_back(json::object({{"uid", h.entry.uid},
                                     {"name", h.entry.name},
                                     {"score", h.score},
                                     {"links", h.links},
                                     {"strongest", refs(h.strongest)}}));
    out["hubs"] = std::move(hubs);
    out["isolated"] = refs(m.isolated);
    return out;
}

json health_json(const tw::ProjectData& data, int warn, int danger) {
    tw::HealthCheckInput in;
    in.lorebook_only = true;
    in.trash_items = data.trash_bin.size();
    in.history_entries = data.entry_history.size();
    for (const auto& [uid, list] : data.entry_history)
        in.history_versions += list.is_array() ? list.size() : 0;
    const tw::HealthReport r = tw::run_health_check(data.entries, in);
    json out = json::object();
    out["analysis"] = "health";
    out["status"] = r.status;
    out["errors"] = r.errors;
    out["warnings"] = r.warnings;
    out["summary"] = r.summary;
    json rows = json::array();
    for (const auto& row : r.rows)
        rows.push_back(json::object({{"icon", row.icon}, {"name", row.name}, {"detail", row.detail}}));
    out["rows"] = std::move(rows);
    json entries = json::array();
    data.entries.for_each([&](tw::Uid uid, const tw::Entry& e) {
        const tw::EntryHealth h = tw::get_entry_health(tw::entry_content(e), warn, danger);
        json row = json::object({{"uid", uid},
                                 {"name", tw::entry_display_name(e, uid)},
                                 {"status", h.status},
                                 {"label", h.label},
                                 {"tokens", h.tokens}});
        row["recommendation"] = h.recommendation ? json(*h.recommendation) : json(nullptr);
        entries.push_back(std::move(row));
    });
    out["entries"] = std::move(entries);
    return out;
}

json lint_json(const tw::Lorebook& book) {
    const std::vector<tw::TriggerFinding> findings = tw::lint_triggers(book);
    json out = json::object();
    out["analysis"] = "lint";
    out["status"] = tw::trigger_lint_status(findings);
    json list = json::array();
    for (const auto& f : findings)
        list.push_back(json::object({{"uid", f.uid},
                                     {"name", f.name},
                                     {"key", f.key.empty() ? json(nullptr) : json(f.key)},
                                     {"kind", f.kind},
                                     {"message", f.message},
                                     {"fix", f.fix}}));
    out["findings"] = std::move(list);
    return out;
}

// Pairs can run to millions: written one by one, never held together.
void print_duplicates(const tw::Lorebook& book) {
    const tw::DuplicateResult r = tw::find_duplicates(book, 0);
    json head = json::object();
    head["analysis"] = "duplicates";
    head["status"] = tw::duplicates_status(r);
    head["total_pairs"] = r.total_pairs;
    std::string text = tw::formats::to_json_text(head, false, 2);
    text.erase(text.rfind('}'));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    std::printf("%s,\n  \"pairs\": [", text.c_str());
    bool first = true;
    tw::for_each_duplicate(book, [&](const tw::DuplicatePair& p) {
        // The likeness to two decimals: the ranking is the window's; here
        // the pairs come in lorebook order.
        const json row = json::object({{"first", ref(p.first)},
                                       {"second", ref(p.second)},
                                       {"likeness", std::round(p.likeness * 100.0) / 100.0}});
        std::printf("%s\n    %s", first ? "" : ",", tw::formats::to_json_text(row, false, -1).c_str());
        first = false;
        return true;
    });
    std::printf("%s]\n}\n", first ? "" : "\n  ");
}

int cmd_analyze(const std::vector<std::string>& args) {
    if (tw::cli::wants_help(args))
        return tw::cli::show_help(std::string("Usage: tomewright-cli ") + ANALYZE_USAGE);
    std::string kind;
    fs::path project;
    std::optional<int> warn, danger;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--warn" || a == "--danger") {
            if (i + 1 >= args.size()) return usage_error(a + " needs a value");
            const auto v = tw::cli::parse_int(args[++i]);
            if (!v || *v < 0)
                return usage_error(a + " needs a whole number of tokens, not '" + args[i] + "'");
            (a == "--warn" ? warn : danger) = *v;
        } else if (tw::cli::is_option(a)) {
            return usage_error("unknown option " + a);
        } else if (kind.empty()) {
            kind = a;
        } else if (project.empty()) {
            project = a;
        } else {
            return usage_error("unexpected argument '" + a + "'");
        }
    }
    static const char* const KINDS[] = {"stats",      "autolink", "clusters", "relationships",
                                        "duplicates", "health",   "lint"};
    if (kind.empty()) return usage_error("no analysis given");
    if (std::find(std::begin(KINDS), std::end(KINDS), kind) == std::end(KINDS))
        return usage_error("unknown analysis '" + kind + "'");
    if (project.empty()) return usage_error("no project given");
    if ((warn || danger) && kind != "health") return usage_error("--warn and --danger belong to health");

    auto data = tw::cli::load_any(project);
    if (!data) {
        std::fprintf(stderr, "Cannot read %s: %s\n", project.c_str(), data.error().c_str());
        return 1;
    }
    tw::cli::warn_replaced(project, data->replaced_bytes);
    const tw::Lorebook& book = data->entries;
    if (kind == "stats") print(stats_json(book));
    else if (kind == "autolink") print(autolink_json(book));
    else if (kind == "clusters") print(clusters_json(book));
    else if (kind == "relationships") print(relationships_json(book));
    else if (kind == "duplicates") print_duplicates(book);
    else if (kind == "lint") print(lint_json(book));
    else
        print(health_json(*data, warn.value_or(tw::DEFAULT_WARNING_THRESHOLD),
                          danger.value_or(tw::DEFAULT_DANGER_THRESHOLD)));
    return 0;
}

tw::cli::CommandRegistrar reg_analyze({"analyze",
                                       "analyze KIND PROJECT: statistics, links, clusters, relationships, "
                                       "duplicates, health or the trigger lint as JSON",
                                       &cmd_analyze});

}  // namespace
