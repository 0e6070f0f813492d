#pragma once

#include <string>
#include <vector>

#include "core/model/lorebook.h"

namespace tw {

// Where SillyTavern puts an activated entry in the prompt: the entry's
// `position` (0 to 7).
enum class PromptSlot {
    BeforeCharacter = 0,   // before the character definitions
    AfterCharacter = 1,    // after the character definitions
    AuthorNoteTop = 2,     // before the author's note
    AuthorNoteBottom = 3,  // after the author's note
    AtDepth = 4,           // in the chat, `depth` messages from its end, as `role`
    ExamplesTop = 5,       // before the example messages
    ExamplesBottom = 6,    // after the example messages
    Outlet = 7,            // kept under `outletName` for an {{outlet::name}} macro
};

// The message role of an entry at depth (`role`; null reads as system).
enum class PromptRole { System = 0, User = 1, Assistant = 2 };

struct PreviewEntry {
    Uid uid = 0;
    std::string name;  // the comment, or "Entry <uid>"
    int tokens = 0;    // the program's token estimate of the content
};

struct PromptGroup {
    PromptSlot slot = PromptSlot::BeforeCharacter;
    int depth = 0;                         // AtDepth only
    PromptRole role = PromptRole::System;  // AtDepth only
    std::string outlet;                    // Outlet only
    std::string title;                     // "Before the character definitions", "At depth 4 (system)", ...
    std::vector<PreviewEntry> entries;     // in the order SillyTavern writes them
    int tokens = 0;                        // sum of the entries' tokens
};

// An activated entry SillyTavern writes nowhere.
struct LeftOutEntry {
    Uid uid = 0;
    std::string name;
    std::string reason;  // "empty content", "outlet without a name", "unknown position 9",
                         // "depth 2.5 lies outside the chat"
};

struct PromptPreview {
    std::vector<PromptGroup> groups;  // in prompt order, empty groups left out
    std::vector<LeftOutEntry> left_out;
    int tokens = 0;        // all groups together
    int token_budget = 0;  // the simulation's budget; 0: none
    bool budget_reached = false;
};

// The activated entries (uids in activation order; uids not in `entries` are
// ignored) grouped where SillyTavern puts them in the prompt. Inside a group
// they follow SillyTavern: sorted by `order`, highest first, keeping
// activation order for equal orders, then reversed, so that the highest
// order comes last, nearest the chat; outlets keep the sorted order
// unreversed. Entries at depth are grouped by depth and role. Groups come in
// prompt order: the character definitions, the examples, the author's note,
// the chat from its deepest insertion down (at one depth the assistant's, the
// user's, then the system's message), and the outlets as SillyTavern keeps
// them (names that read as array indices first, in numeric order, then the
// others by first use). Numbers given as texts count as numbers, as they do
// once SillyTavern's editor has opened the file.
PromptPreview prompt_preview(const Lorebook& entries, const std::vector<Uid>& activated, int token_budget = 0,
                             bool budget_reached = false);

// The preview as text, one line per group and per entry, then the budget line:
//   Before the character definitions — 12 tokens
//     Bessie (uid 0) — 10 tokens
//   ...
//   Total: 12 tokens, budget 500 tokens
std::string prompt_preview_text(const PromptPreview& preview);

}  // namespace tw
