/*
 * Decides what a crawl does with ticked pages that the lorebook already holds. `choose_recrawl`
 * counts the matches, asks once if there are some, and lets `sort_out_recrawled` apply the answer
 * to `ticked` and `updates`. Each false return sets a status first.
 */
#include "app/tabs/discover/recrawl_choice.h"

#include <algorithm>

#include "app/session/app_session.h"
#include "core/crawler/crawl_entries.h"

namespace tw::app {

bool choose_recrawl(AppSession& session, QWidget* parent, const std::string& root,
                    std::vector<crawler::DiscoveredPage>& ticked, crawler::RecrawlUpdates& updates) {
    const auto known = crawler::already_crawled(session.document().entries(), root, ticked);
    const auto there = static_cast<std::size_t>(
        std::count_if(known.begin(), known.end(), [](const auto& k) { return k.has_value(); }));
    if (there == 0) return true;
    int chosen = 0;  // without a way to ask: skip them
    if (session.prompts.choose)
        chosen = session.prompts.choose(
            parent, QStringLiteral("Already in the Lorebook"),
            QStringLiteral(
                "%1 new, %2 already in the lorebook.\n\nWhat should happen to the pages crawled before?")
                .arg(ticked.size() - there)
                .arg(there),
            {QStringLiteral("Skip them"), QStringLiteral("Crawl them again and update their entries"),
             QStringLiteral("Add them all")});
    // A cancelled question returns before `ticked` or `updates` is touched.
    if (chosen < 0) {
        session.set_status(QStringLiteral("Crawl cancelled"));
        return false;
    }
    // The answer is a position in the option list above: 1 updates, 2 adds, and 0 or a higher
    // number skips. Reordering the options means changing this mapping too.
    const OnExisting choice = chosen == 1   ? OnExisting::Update
                              : chosen == 2 ? OnExisting::Add
                                            : OnExisting::Skip;
    (void)crawler::sort_out_recrawled(ticked, known, choice, updates);
    if (ticked.empty()) {
        session.set_status(QStringLiteral("✅ All %1 pages are already in the lorebook").arg(there));
        return false;
    }
    return true;
}

}  // namespace tw::app
