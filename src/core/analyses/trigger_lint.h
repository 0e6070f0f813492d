#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/lorebook.h"

namespace tw {

// Why an entry will not fire in SillyTavern, or will fire where its author
// does not expect: the lorebook read as the front-end rules of the lore
// simulator read it (frontend_index.h), with recursion on.
struct TriggerFinding {
    Uid uid = 0;
    std::string name;     // the comment, or "Entry <uid>"
    std::string key;      // the key (or keys) as written; empty for the entry as a whole
    std::string kind;     // one of the TRIGGER_* ids below
    std::string message;  // what SillyTavern will do, in words
    std::string fix;      // what to change
    bool operator==(const TriggerFinding&) const = default;
};

// The kinds, stable ids for scripts and tests.
// A key shaped like /pattern/flags that SillyTavern reads as plain text
// (a flag outside "gimsuy", a "/" inside left unescaped).
inline constexpr const char* TRIGGER_PLAIN_LOOKS_REGEX = "plain_looks_regex";
// A /pattern/ key that JavaScript refuses to compile: plain text then.
inline constexpr const char* TRIGGER_REGEX_INVALID = "regex_invalid";
// A short whole-word key that SillyTavern also finds inside longer words,
// since its word edges know only ASCII letters ("ber" in "über").
inline constexpr const char* TRIGGER_INSIDE_WORDS = "matches_inside_words";
// A key of white space only: found in every message.
inline constexpr const char* TRIGGER_BLANK_KEY = "blank_key";
// The keys written as one text instead of a list (the entry never fires),
// or several keys written as one member of the list.
inline constexpr const char* TRIGGER_KEYS_AS_TEXT = "keys_as_text";
// Secondary keys SillyTavern does not look at ("selective" off, one text,
// or a logic without secondary keys).
inline constexpr const char* TRIGGER_SECONDARY_IGNORED = "secondary_ignored";
// Empty secondary keys that keep the entry from ever firing.
inline constexpr const char* TRIGGER_SECONDARY_EMPTY = "secondary_empty";
// Delayed until recursion and excluded from recursion: never fires.
inline constexpr const char* TRIGGER_RECURSION_EXCLUDED = "recursion_only_excluded";
// Delayed until recursion in a lorebook where nothing recurses.
inline constexpr const char* TRIGGER_DELAY_NO_RECURSION = "delay_without_recursion";
// "disable" written as a text, which SillyTavern does not read as true.
inline constexpr const char* TRIGGER_DISABLE_TEXT = "disable_as_text";

// Whole-word keys of at most this many characters are checked for matches
// inside longer words.
inline constexpr std::size_t TRIGGER_SHORT_KEY = 4;

// The findings in lorebook order; within an entry, those about the entry as
// a whole first, then its keys in order, its secondary keys, and recursion.
// Entries switched off (for export, or by "disable") are left out.
std::vector<TriggerFinding> lint_triggers(const Lorebook& book);

// What the lint says of one key as it is typed (a pattern SillyTavern will
// read as plain text, a pattern it cannot compile, a blank key), or none.
std::optional<TriggerFinding> lint_key(const std::string& key);

// "no problems found" or "N finding(s)".
std::string trigger_lint_summary(const std::vector<TriggerFinding>& findings);
// The command line's status: "🎯 Triggers: " and the summary.
std::string trigger_lint_status(const std::vector<TriggerFinding>& findings);

}  // namespace tw
