#pragma once

#include <string>
#include <vector>

#include "core/crawler/crawl_entries.h"

class QWidget;

namespace tw::app {

class AppSession;

// Pages crawled before are not added twice without asking: with some of
// `ticked` already in the lorebook (by their address), the user skips them
// (the default; they leave `ticked`), crawls them again to update their
// entries (`updates` gets title → uid), or adds them all. False when the
// crawl should not start (cancelled, or nothing left), with the status said.
bool choose_recrawl(AppSession& session, QWidget* parent, const std::string& root,
                    std::vector<crawler::DiscoveredPage>& ticked, crawler::RecrawlUpdates& updates);

}  // namespace tw::app
