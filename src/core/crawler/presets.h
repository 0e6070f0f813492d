#pragma once

// The Presets tab's data: the franchise wiki shortcuts and the random-entry
// generator's prompts and answer parsing. No network, no widgets.

#include <string>
#include <vector>

#include "core/model/entry.h"

namespace tw::crawler {

struct WikiPreset {
    std::string label;  // card label
    std::string id;     // preset id
    std::string icon;   // icon name (the tab draws its own picture for it)
    std::string emoji;  // shown when there is no picture
    std::string voice;
    int detail = 3;
    std::string perspective;
    std::string wiki_name;  // in messages
    std::string url;        // the wiki's start page
};

// The eight presets in card order.
const std::vector<WikiPreset>& PRESETS();
// The preset with that id, or nullptr.
const WikiPreset* find_preset(const std::string& id);

// Host name of an address ("" when it has none).
std::string url_host(const std::string& url);

// The whole prompt for a kind ("character", "location", anything else is
// "surprise"), with "\n\nWrite in this voice: " + description when `voice`
// is a known voice.
std::string random_entry_prompt(const std::string& kind, const std::string& voice);

struct RandomAnswer {
    std::string title;
    std::string content;
};
// Title: the first line of the trimmed answer without leading and trailing
// "#", "*" and spaces; content: the other lines joined and trimmed, or the
// whole answer as received when it has one line.
RandomAnswer split_random_answer(const std::string& answer);

// The random entry (uid and displayIndex are set when it is added).
Entry build_random_entry(const RandomAnswer& answer, const std::string& crawl_date);

}  // namespace tw::crawler
