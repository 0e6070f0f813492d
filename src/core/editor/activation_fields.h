#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lorebook_state.h"
#include "core/util/result.h"

namespace tw {

// The fields of an entry that decide when and where a front end inserts it
// (SillyTavern's World Info entry fields), as typed values the editor shows
// and changes. A value is a JSON value of the field's kind:
//
//   Bool       true / false
//   Int        a whole number in [min, max]
//   OptInt     null (use the global setting) or a whole number in [min, max]
//   Tri        null (use the global setting), true or false
//   Choice     a whole number in [min, max] naming one of `choices`
//   Text       a text
//   TextList   a list of texts
//   Recursion  false, true (level 1) or a level number in [min, max]
enum class FieldKind { Bool, Int, OptInt, Tri, Choice, Text, TextList, Recursion };

struct ActivationField {
    const char* name;  // the entry record's own name
    FieldKind kind;
    int min = 0;
    int max = 0;
    const char* label = "";              // the editor's label
    const char* tooltip = "";            // what the front end does with it, in its own terms
    std::vector<const char*> choices{};  // Choice: the label of each value from min
};

// Every activation field, in the order the editor shows them.
const std::vector<ActivationField>& ACTIVATION_FIELDS();
const ActivationField* find_activation_field(std::string_view name);

// Labels of the selective logic (`selectiveLogic` 0..3) and of the eight
// places (`position` 0..7).
inline constexpr int POSITION_AT_DEPTH = 4;
inline constexpr int POSITION_OUTLET = 7;

// What the editor shows for one field of an entry. `value` is always a valid
// value of the field's kind; `exact` is false when the stored value could not
// be shown as it is (a wrong type, out of range): the control then shows
// `value` (the default or the nearest value) and a save keeps the stored one
// unless the user changes the control.
struct FieldRead {
    json value;
    bool exact = true;
};
// Tolerant of what files hold: a missing field or null reads as the front
// end's default; a whole number given as a float (5.0) or a text ("5") reads
// as that number, as SillyTavern's editor reads it; a key list held as one
// comma-separated text reads as its pieces.
FieldRead read_field(const Entry& entry, const ActivationField& field);
// All fields of an entry, name -> value (an object in ACTIVATION_FIELDS order).
json read_fields(const Entry& entry);

// Checks `value` against the field's kind and range; the reason when it is
// not valid. Unknown fields are refused too.
std::optional<std::string> check_field_value(std::string_view name, const json& value);

// A value as typed on the command line (`order=5`, `keysecondary=a,b`,
// `caseSensitive=global`), checked.
Result<json> parse_field_value(std::string_view name, std::string_view text);

// The fields of `edited` (name -> value) whose value differs from what the
// editor shows for `entry`: what a save writes. Untouched controls, even over
// a stored value that could not be shown, give nothing.
json changed_fields(const Entry& entry, const json& edited);

// A change of many entries at once: the fields given are set, every other
// field is left as it is; keys and tags are added or removed.
struct BulkEdit {
    json fields = json::object();  // name -> value, each checked
    std::vector<std::string> add_keys;
    std::vector<std::string> remove_keys;
    std::vector<std::string> add_tags;
    std::vector<std::string> remove_tags;
    bool empty() const;
};

// Writes `fields` (name -> value, each checked) into the entry `uid`; values
// equal to what is stored are not rewritten. Returns whether anything
// changed (false too for an unknown uid or an invalid value, which writes
// nothing). Writes no history: like a change of keys in the editor.
bool set_fields(LorebookState& state, Uid uid, const json& fields);

// Applies `edit` to each entry of `uids` that exists, in order; an entry that
// changes gets one history version of what it held (name, content, keys)
// timed `saved_at`. Returns the uids that changed. The caller makes it one
// undo step. Nothing is written when a value is invalid.
std::vector<Uid> set_fields(LorebookState& state, const std::vector<Uid>& uids, const BulkEdit& edit,
                            const std::string& saved_at);

// A change of many entries worked out on a worker from a copy of the state
// (`base`), to be taken over by the user-interface thread: `worked` is the
// copy after the change and `uids` the entries it changed.
struct PreparedEdit {
    LorebookState base;
    LorebookState worked;
    std::vector<Uid> uids;
};
// Moves the changed entries of `prepared` and their histories into `state`,
// each only while `state` still holds the entry `base` held (an entry
// changed or removed since is skipped). Returns the uids taken over. Cheap:
// entries and histories are moved, not copied.
std::vector<Uid> take_over(LorebookState& state, PreparedEdit& prepared);

}  // namespace tw
