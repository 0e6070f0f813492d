#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/model/lorebook_state.h"

namespace tw {

// Most earlier versions an entry keeps; the oldest goes first.
inline constexpr std::size_t HISTORY_LIMIT = 20;

// The three editor fields as text.
struct EntryFields {
    std::string name;     // `comment`
    std::string keys;     // trigger keys joined by ", "
    std::string content;  // `content`
};

// What the editor shows for an entry. A field of an unexpected type (a number
// as name, content null) shows empty; a key field held as one text shows its
// comma-separated pieces.
EntryFields entry_fields(const Entry& entry);

// The keys field split at commas, each piece trimmed and lower-cased, empty
// pieces dropped (order and repeats kept).
std::vector<std::string> parse_keys_field(const std::string& text);

struct SaveOutcome {
    bool saved = false;            // false: no such entry
    bool history_written = false;  // the name or the content changed
};

// Writes the editor fields into the entry `uid` (content trimmed, name as
// typed, keys parsed), first recording the old name, content and keys as a
// version when the name or the content changed. A field whose stored value
// could not be shown (wrong type) and whose text the user left as shown is
// kept as stored.
SaveOutcome save_entry_fields(LorebookState& state, Uid uid, const EntryFields& fields,
                              const std::string& saved_at);

// Records the entry's name, content and keys as they stand as its newest
// version timed `saved_at` (the oldest goes beyond HISTORY_LIMIT).
void record_entry_version(LorebookState& state, Uid uid, const std::string& saved_at);

// Moves the entries to the trash in the given order, each as a deep copy with
// `_trashed_at`, `_original_uid` and its history under `_history` (taken out
// of the histories). Uids not in the lorebook are skipped. Returns how many
// were moved. The caller takes the undo snapshot first.
std::size_t move_to_trash(LorebookState& state, const std::vector<Uid>& uids, const std::string& trashed_at);

// Merges two duplicates into `keep`: it keeps its name, content and
// settings and takes the keys and secondary keys of `other` that it lacks
// (case and blanks aside), after its own, with a history version of what it
// held; `other` goes to the trash. False, and nothing done, when either is
// gone or they are one entry.
bool merge_entries(LorebookState& state, Uid keep, Uid other, const std::string& merged_at);

// Restores the trash record at `index` under a new uid (next_uid), with its
// history. Returns the new uid, or nullopt for an index out of range. The
// caller takes the undo snapshot first.
std::optional<Uid> restore_from_trash(LorebookState& state, std::size_t index);

// Empties the trash bin (it takes no undo snapshot: purging is final).
void purge_trash(LorebookState& state);

// A new entry from the template under next_uid; returns its uid.
Uid create_entry(LorebookState& state);

// Adds `tag` to `_internal_tags` of each entry that lacks it (creating the
// list); returns the number of entries given that exist.
std::size_t tag_entries(LorebookState& state, const std::vector<Uid>& uids, const std::string& tag);
// Sets `disable` on each entry; returns the number that exist.
std::size_t set_entries_disabled(LorebookState& state, const std::vector<Uid>& uids, bool disabled);

// The versions of `uid`, oldest first (empty when none).
std::vector<json> entry_versions(const LorebookState& state, Uid uid);

// Restores version `index` (0 = oldest) of `uid`: saves `editor` first (which
// records the entry's state when the editor held changes), then saves the
// version's name, keys and content. Returns the fields now shown, or nullopt
// when the entry or the version does not exist.
std::optional<EntryFields> restore_version(LorebookState& state, Uid uid, std::size_t index,
                                           const EntryFields& editor, const std::string& saved_at);

// A stored time shown as "14:07 Mar 05"; nullopt when it cannot be read.
std::optional<std::string> short_time(const std::string& iso);

}  // namespace tw
