/*
 * Holds the table of an entry's activation settings and uses it to read, check, parse and write
 * them. Reading is lenient: read_field replaces or clamps odd values and reports that with a flag.
 * Writing is strict: set_fields stores values only if check_field_value accepts them, and typed
 * text is first converted by parse_field_value. Changes are made on a copy of the entry, which
 * goes into the state only when something differs. take_over brings in edits worked out on a
 * separate copy of the state and leaves out entries that changed meanwhile.
 */
#include "core/editor/activation_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/editor/entry_ops.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

ActivationField make(const char* name, FieldKind kind, int min, int max, const char* label,
                     const char* tooltip, std::vector<const char*> choices = {}) {
    return ActivationField{name, kind, min, max, label, tooltip, std::move(choices)};
}

// The value a missing field (or null, where null is not a value of the kind)
// stands for, as SillyTavern's editor fills it in.
json fallback(const ActivationField& f) {
    // A string_view makes the comparisons below go by content; comparing the `const char*` itself
    // would compare addresses.
    const std::string_view n = f.name;
    switch (f.kind) {
        case FieldKind::Bool: return n == "useProbability";
        case FieldKind::Int:
            if (n == "order" || n == "groupWeight" || n == "probability") return 100;
            if (n == "depth") return 4;
            return 0;
        case FieldKind::OptInt:
        case FieldKind::Tri: return nullptr;
        // The first choice is the default, which is 0 for the choice fields in the table.
        case FieldKind::Choice: return f.min;
        case FieldKind::Text: return "";
        case FieldKind::TextList: return json::array();
        case FieldKind::Recursion: return false;
    }
    return nullptr;
}

// A whole number as files hold one: an integer, a float without a fraction
// or a text of digits ("5", " 12 ").
std::optional<long long> whole_number(const json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound keeps the cast within long long and within the range where a double holds
        // whole numbers exactly. 4.0 gives 4; 4.5, infinity and NaN give nothing.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<long long>(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        const std::string t = trim(v.get_ref<const std::string&>());
        long long out = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        // The whole text must be digits with an optional minus: "5.0" and "+5" are refused, and so
        // is an empty text. Booleans reach the last return and are refused too.
        if (!t.empty() && ec == std::errc() && end == t.data() + t.size()) return out;
    }
    return std::nullopt;
}

// Trimmed, lower-cased pieces of a key list, empty ones dropped: the form
// the program stores keys in.
std::vector<std::string> normal_keys(const std::vector<std::string>& keys) {
    // Order and duplicates are kept, so two lists with the same keys in another order do not
    // compare equal.
    std::vector<std::string> out;
    for (const auto& k : keys) {
        std::string piece = utf8_lower(trim(k));
        if (!piece.empty()) out.push_back(std::move(piece));
    }
    return out;
}

std::vector<std::string> text_items(const json& list) {
    std::vector<std::string> out;
    // Items that are not texts are dropped silently; a caller that must know compares the sizes,
    // as read_field does.
    for (const auto& k : list)
        if (k.is_string()) out.push_back(k.get<std::string>());
    return out;
}

std::vector<std::string> split_commas(std::string_view text) { return comma_pieces(text); }

bool same_key(const std::string& a, const std::string& b) {
    return utf8_lower(trim(a)) == utf8_lower(trim(b));
}

// The pointer refers into `e` and holds only until the entry is changed. A stored null is still
// returned as a value, so callers tell it apart from a missing field themselves.
const json* member(const Entry& e, const char* name) {
    if (!e.is_object()) return nullptr;
    const auto it = e.find(name);
    return it == e.end() ? nullptr : &*it;
}

}  // namespace

const std::vector<ActivationField>& ACTIVATION_FIELDS() {
    // For a choice field the stored number is min plus the position in the list, so the order of
    // the choices is part of the data format and their count must be max - min + 1. Ranges include
    // both ends; the zeros given for the boolean, tri-state and text kinds are not used. `disable`
    // is labelled with its opposite: a stored true means the entry is not enabled.
    static const std::vector<ActivationField> fields = {
        make("keysecondary", FieldKind::TextList, 0, 0, "Secondary keys",
             "Optional filter keys, comma-separated. With any of them set, the entry is inserted only when "
             "a primary key matches and the secondary keys pass its Logic."),
        make("selectiveLogic", FieldKind::Choice, 0, 3, "Logic",
             "How the secondary keys are combined: AND ANY (a primary key and any secondary key), NOT ALL "
             "(not all secondary keys), NOT ANY (no secondary key), AND ALL (every secondary key).",
             {"AND ANY", "NOT ALL", "NOT ANY", "AND ALL"}),
        make("constant", FieldKind::Bool, 0, 0, "Constant",
             "🔵 Constant: always inserted, whatever the keys (budget and probability still apply)."),
        make("disable", FieldKind::Bool, 0, 0, "Enabled",
             "Toggle entry's active state: a disabled entry is never inserted by the front end."),
        make("order", FieldKind::Int, 0, 9999, "Order",
             "Insertion order: of the entries at one place, those with a higher order are inserted closer "
             "to the end of the context; with a budget, higher orders are kept first."),
        make("position", FieldKind::Choice, 0, 7, "Position",
             "Where the entry is inserted in the prompt: before or after the character definitions, the "
             "author's note or the example messages, at a depth in the chat, or into a named outlet.",
             {"↑Char: before character definitions", "↓Char: after character definitions",
              "↑AN: before author's note", "↓AN: after author's note", "@D: at depth",
              "↑EM: before example messages", "↓EM: after example messages", "➡️ Outlet"}),
        make("depth", FieldKind::Int, 0, 9999, "Depth",
             "At depth: how many messages from the end of the chat the entry is inserted (0 = after the "
             "last message)."),
        make("role", FieldKind::Choice, 0, 2, "Role",
             "At depth: the role of the message the entry is inserted as.",
             {"⚙️ System", "👤 User", "🤖 Assistant"}),
        make("outletName", FieldKind::Text, 0, 0, "Outlet name",
             "Outlet: entries of this outlet are not added to the prompt; {{outlet::Name}} in the prompt "
             "puts them there."),
        make("useProbability", FieldKind::Bool, 0, 0, "Use probability",
             "When on, a triggered entry is inserted only with the chance given as its probability."),
        make("probability", FieldKind::Int, 0, 100, "Probability %",
             "Chance in percent that a triggered entry is inserted (with Use probability on)."),
        make("scanDepth", FieldKind::OptInt, 0, 1000, "Scan depth",
             "How many of the newest messages are searched for the keys; use global: the World Info "
             "setting."),
        make("caseSensitive", FieldKind::Tri, 0, 0, "Case-sensitive",
             "Keys match only in the same upper and lower case; use global: the World Info setting."),
        make(
            "matchWholeWords", FieldKind::Tri, 0, 0, "Whole words",
            "Keys match only as whole words (\"elf\" not in \"shelf\"); use global: the World Info setting."),
        make("group", FieldKind::Text, 0, 0, "Inclusion group",
             "Inclusion groups ensure only one entry from a group is activated at a time, if multiple are "
             "triggered. Supports multiple comma-separated groups."),
        make("groupOverride", FieldKind::Bool, 0, 0, "Prioritise",
             "Prioritize this entry: when checked, this entry is chosen out of its group; if several are "
             "prioritized, the one with the highest Order is chosen."),
        make("groupWeight", FieldKind::Int, 1, 999999, "Group weight",
             "A relative likelihood of entry activation within the group."),
        make("useGroupScoring", FieldKind::Tri, 0, 0, "Group scoring",
             "In a group, the entries whose keys match best win; use global: the World Info setting."),
        make("excludeRecursion", FieldKind::Bool, 0, 0, "Exclude recursion",
             "This entry will not be recursively activated by other entries."),
        make("preventRecursion", FieldKind::Bool, 0, 0, "Prevent recursion",
             "This entry will not activate other entries recursively."),
        make("delayUntilRecursion", FieldKind::Recursion, 1, 9999, "Delay until recursion",
             "This entry can only be activated on recursive checking; with a level, only once the scans of "
             "the lower levels found nothing more."),
        make("sticky", FieldKind::Int, 0, 999999, "Sticky",
             "Sticky entries will stay active for N messages after being triggered (0: not sticky)."),
        make("cooldown", FieldKind::Int, 0, 999999, "Cooldown",
             "Entries with a cooldown can't be activated N messages after being triggered (0: none)."),
        make("delay", FieldKind::Int, 0, 999999, "Delay",
             "Entries with a delay can't be activated until there are N messages present in the chat (0: "
             "none)."),
        make("ignoreBudget", FieldKind::Bool, 0, 0, "Ignore budget",
             "This entry will be included ignoring budget constraints, assuming all other checks pass."),
        make("automationId", FieldKind::Text, 0, 0, "Automation id",
             "Can be used to automatically activate Quick Replies."),
    };
    return fields;
}

const ActivationField* find_activation_field(std::string_view name) {
    // The pointer refers into the static table, so it stays valid after the call.
    for (const auto& f : ACTIVATION_FIELDS())
        if (name == f.name) return &f;
    return nullptr;
}

FieldRead read_field(const Entry& entry, const ActivationField& f) {
    const json* v = member(entry, f.name);
    // A missing field counts as properly read. For the optional number and tri-state kinds the
    // fallback is null itself, meaning the global setting.
    if (!v || v->is_null()) return {fallback(f), true};
    switch (f.kind) {
        case FieldKind::Bool:
        case FieldKind::Tri:
            if (v->is_boolean()) return {*v, true};
            return {fallback(f), false};
        case FieldKind::Int:
        case FieldKind::OptInt:
        case FieldKind::Choice: {
            const auto n = whole_number(*v);
            // Text that holds a number is accepted here, so a stored "12" for `order` reads as 12
            // with the flag true.
            if (!n) return {fallback(f), false};
            // Out-of-range numbers are shown at the nearest limit with the flag false: a
            // probability of 150 reads as 100. The entry itself is not altered.
            const long long clamped = std::clamp<long long>(*n, f.min, f.max);
            return {clamped, clamped == *n};
        }
        case FieldKind::Text:
            if (v->is_string()) return {*v, true};
            return {"", false};
        case FieldKind::TextList:
            // A list stored as one comma-separated text counts as properly read and comes back as
            // an array.
            if (v->is_string()) return {split_commas(v->get_ref<const std::string&>()), true};
            if (v->is_array()) {
                std::vector<std::string> items = text_items(*v);
                // A size difference means text_items dropped something, so the flag turns false
                // while the remaining keys are still returned.
                const bool all_texts = items.size() == v->size();
                return {std::move(items), all_texts};
            }
            return {json::array(), false};
        case FieldKind::Recursion: {
            if (v->is_boolean()) return {*v, true};
            const auto n = whole_number(*v);
            if (!n) return {false, false};
            // Zero has to be caught before the clamp, since the field's minimum is 1 and 0 would
            // otherwise turn into level 1 and switch the delay on.
            if (*n == 0) return {false, true};  // the front end's own "off"
            const long long clamped = std::clamp<long long>(*n, f.min, f.max);
            return {clamped, clamped == *n};
        }
    }
    return {fallback(f), false};
}

json read_fields(const Entry& entry) {
    json out = json::object();
    // The result has every field of the table, with fallbacks filled in, but without the flags;
    // use read_field to learn whether a value was replaced.
    for (const auto& f : ACTIVATION_FIELDS()) out[f.name] = read_field(entry, f).value;
    return out;
}

std::optional<std::string> check_field_value(std::string_view name, const json& v) {
    const ActivationField* f = find_activation_field(name);
    if (!f) return "unknown field '" + std::string(name) + "'";
    const std::string n(name);
    auto in_range = [&](const json& x) -> std::optional<std::string> {
        // Nothing is converted here, unlike in read_field: the text "5" and the float 5.0 are both
        // refused.
        if (!x.is_number_integer()) return n + " must be a whole number";
        const long long i = x.get<long long>();
        if (i < f->min || i > f->max)
            return n + " must be from " + std::to_string(f->min) + " to " + std::to_string(f->max);
        return std::nullopt;
    };
    switch (f->kind) {
        case FieldKind::Bool:
            if (!v.is_boolean()) return n + " must be true or false";
            return std::nullopt;
        case FieldKind::Tri:
            if (!v.is_boolean() && !v.is_null()) return n + " must be true, false or null (use global)";
            return std::nullopt;
        case FieldKind::Int:
        case FieldKind::Choice: return in_range(v);
        case FieldKind::OptInt:
            // Null means the global setting and has to be let through before the range check,
            // which would refuse it as not a whole number.
            if (v.is_null()) return std::nullopt;
            return in_range(v);
        case FieldKind::Text:
            if (!v.is_string()) return n + " must be a text";
            return std::nullopt;
        case FieldKind::TextList:
            if (!v.is_array() ||
                !std::all_of(v.begin(), v.end(), [](const json& k) { return k.is_string(); }))
                return n + " must be a list of texts";
            return std::nullopt;
        case FieldKind::Recursion:
            // Off is written as false. The number 0 is refused by the range check because levels
            // start at 1.
            if (v.is_boolean()) return std::nullopt;
            return in_range(v);
    }
    return n + " has no kind";
}

Result<json> parse_field_value(std::string_view name, std::string_view raw) {
    const ActivationField* f = find_activation_field(name);
    if (!f) return Error{"unknown field '" + std::string(name) + "'"};
    const std::string text = trim(raw);
    const std::string lower = utf8_lower(text);
    auto as_bool = [&]() -> std::optional<bool> {
        if (lower == "true" || lower == "1" || lower == "yes" || lower == "on") return true;
        if (lower == "false" || lower == "0" || lower == "no" || lower == "off") return false;
        return std::nullopt;
    };
    // Wrapping the text as a JSON string sends it through the same number rules that stored values
    // get.
    auto as_int = [&]() -> std::optional<long long> { return whole_number(json(text)); };
    const bool global = lower == "null" || lower == "global" || lower == "use global";
    // An empty optional means the text could not be read, while an optional holding JSON null is a
    // valid value. Assigning nullptr below gives the second, so "global" does not end in an error.
    std::optional<json> value;
    switch (f->kind) {
        case FieldKind::Bool:
            if (const auto b = as_bool()) value = *b;
            break;
        case FieldKind::Tri:
            // "1" and "0" are not accepted for this kind, though the plain boolean kind takes
            // them.
            if (global) value = nullptr;
            else if (lower == "true" || lower == "on" || lower == "yes") value = true;
            else if (lower == "false" || lower == "off" || lower == "no") value = false;
            break;
        case FieldKind::Int:
            if (const auto i = as_int()) value = *i;
            break;
        case FieldKind::OptInt:
            if (global || text.empty()) value = nullptr;
            else if (const auto i = as_int()) value = *i;
            break;
        case FieldKind::Choice:
            // A number is taken as the stored value, and its range is left to the check at the
            // end: "9" for `position` is an error there. Otherwise the full label has to match,
            // case aside: "not any" for `selectiveLogic` is the third choice and gives 2.
            if (const auto i = as_int()) {
                value = *i;
                break;
            }
            for (std::size_t c = 0; c < f->choices.size(); ++c)
                if (utf8_lower(f->choices[c]) == lower) value = f->min + static_cast<int>(c);
            break;
        case FieldKind::Text: value = text; break;
        case FieldKind::TextList: value = normal_keys(split_commas(text)); break;
        case FieldKind::Recursion:
            // "1" is missing from the words for true on purpose of meaning: it falls through to
            // the number branch and becomes level 1, while "0" becomes false.
            if (lower == "true" || lower == "yes" || lower == "on") value = true;
            else if (lower == "false" || lower == "no" || lower == "off" || lower == "0") value = false;
            else if (const auto i = as_int()) value = *i;
            break;
    }
    if (!value) return Error{"cannot read '" + text + "' as " + std::string(name)};
    // The same check that guards writing runs here, so a value returned from this function is one
    // set_fields will accept for this field.
    if (auto problem = check_field_value(name, *value)) return Error{*problem};
    return *std::move(value);
}

json changed_fields(const Entry& entry, const json& edited) {
    json out = json::object();
    if (!edited.is_object()) return out;
    for (auto it = edited.begin(); it != edited.end(); ++it) {
        const ActivationField* f = find_activation_field(it.key());
        // Names outside the table are left out of the result without an error.
        if (!f) continue;
        // The comparison is with what read_field shows, not with the raw entry. An entry without
        // `depth` shows 4, so an edited value of 4 is no change and the field is not added.
        const json shown = read_field(entry, *f).value;
        // Key lists are compared in normal form, so " Elf" against "elf" is no change, but a
        // changed order is one. The edited value is passed on as given; write_fields normalises it
        // when storing.
        const bool same = f->kind == FieldKind::TextList && it.value().is_array()
                              ? normal_keys(text_items(shown)) == normal_keys(text_items(it.value()))
                              : shown == it.value();
        if (!same) out[it.key()] = it.value();
    }
    return out;
}

bool BulkEdit::empty() const {
    // Anything other than an object in `fields` counts as no fields, so it does not keep an edit
    // from being empty.
    return (!fields.is_object() || fields.empty()) && add_keys.empty() && remove_keys.empty() &&
           add_tags.empty() && remove_tags.empty();
}

namespace {

// An empty object passes. Since check_field_value refuses unknown names, a pass also guarantees
// that write_fields will find each field in the table.
bool valid_fields(const json& fields) {
    if (!fields.is_object()) return false;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (check_field_value(it.key(), it.value())) return false;
    return true;
}

// Writes the fields into `e`; true when anything differs from before.
bool write_fields(Entry& e, const json& fields) {
    bool changed = false;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Not tested for null: callers must have run valid_fields on `fields` first.
        const ActivationField* f = find_activation_field(it.key());
        json value = f->kind == FieldKind::TextList ? json(normal_keys(text_items(it.value()))) : it.value();
        const auto stored = e.find(it.key());
        // Compared with the raw stored value, so writing a default into an entry that lacks the
        // field counts as a change, and so does replacing the text "100" by the number 100.
        if (stored != e.end() && *stored == value) continue;
        e[it.key()] = std::move(value);
        changed = true;
    }
    return changed;
}

// Adds the keys `add` lacks and drops those `remove` names (case and blanks
// aside) in the list `field` of `e`; rewrites it only when the list changes.
bool edit_list(Entry& e, const char* field, const std::vector<std::string>& add,
               const std::vector<std::string>& remove, bool lower) {
    if (add.empty() && remove.empty()) return false;
    std::vector<std::string> before;
    if (const json* v = member(e, field)) {
        if (v->is_array()) before = text_items(*v);
        else if (v->is_string()) before = split_commas(v->get_ref<const std::string&>());
    }
    // Removal comes before adding, so a key named in both lists ends up present, at the end:
    // "elf", "orc" with "elf" removed and added gives "orc", "elf". Keys that stay keep their
    // stored spelling.
    std::vector<std::string> after;
    for (const auto& k : before)
        if (std::none_of(remove.begin(), remove.end(), [&](const std::string& r) { return same_key(k, r); }))
            after.push_back(k);
    for (const auto& raw : add) {
        std::string k = lower ? utf8_lower(trim(raw)) : trim(raw);
        if (k.empty()) continue;
        // Testing against `after`, which grows in this loop, also drops repeats within `add`. Case
        // is ignored even when `lower` is false: the tag "Hero" is not added beside "hero".
        if (std::none_of(after.begin(), after.end(), [&](const std::string& a) { return same_key(a, k); }))
            after.push_back(std::move(k));
    }
    // An unchanged list is left in its stored form, so a comma-separated text becomes an array
    // only when an edit really alters it.
    if (after == before) return false;
    e[field] = after;
    return true;
}

}  // namespace

// False covers a missing entry, a refused value and an edit that changes nothing, and the state is
// untouched in each case. No version is recorded here, unlike in the bulk form below.
bool set_fields(LorebookState& state, Uid uid, const json& fields) {
    const Entry* stored = state.entries.find(uid);
    if (!stored || !stored->is_object() || !valid_fields(fields)) return false;
    Entry copy = *stored;
    if (!write_fields(copy, fields)) return false;
    state.entries.set(uid, std::move(copy));
    return true;
}

std::vector<Uid> set_fields(LorebookState& state, const std::vector<Uid>& uids, const BulkEdit& edit,
                            const std::string& saved_at) {
    std::vector<Uid> changed;
    // One bad field refuses the whole edit before any entry is touched. `fields` must be an object
    // even if only keys or tags are edited; an empty object will do.
    if (edit.empty() || !valid_fields(edit.fields)) return changed;
    for (const Uid uid : uids) {
        const Entry* stored = state.entries.find(uid);
        if (!stored || !stored->is_object()) continue;
        Entry copy = *stored;
        bool any = write_fields(copy, edit.fields);
        // The call stands on the left of || so that it runs even when `any` is already true; the
        // other way round, a changed field would skip the key and tag edits. Keys are lower-cased,
        // tags keep their case.
        any = edit_list(copy, "key", edit.add_keys, edit.remove_keys, true) || any;
        any = edit_list(copy, "_internal_tags", edit.add_tags, edit.remove_tags, false) || any;
        if (!any) continue;
        // Has to come before set: it is given only the state and the uid, so the old content must
        // still be in place when it runs.
        record_entry_version(state, uid, saved_at);
        state.entries.set(uid, std::move(copy));
        changed.push_back(uid);
    }
    return changed;
}

std::vector<Uid> take_over(LorebookState& state, PreparedEdit& prepared) {
    std::vector<Uid> taken;
    taken.reserve(prepared.uids.size());
    for (const Uid uid : prepared.uids) {
        const Entry* now = state.entries.find(uid);
        const Entry* then = prepared.base.entries.find(uid);
        Entry* worked = prepared.worked.entries.edit(uid);
        // The entry must exist in the current state, in the base and in the worked copy; one
        // deleted since the edit was prepared is not brought back.
        if (!now || !then || !worked) continue;
        // Contents are compared only if the state no longer shares the entry with the base. An
        // entry that differs from its base was changed in the meantime, and that newer change wins
        // over the prepared one.
        if (!state.entries.shares_entry_with(prepared.base.entries, uid) && *now != *then) continue;
        // The entry is moved out, and its history is taken out below, so `prepared` is used up for
        // the uids returned and cannot be applied a second time.
        state.entries.set(uid, std::move(*worked));
        // The worked history replaces the one in the state as a whole. If the worked copy has none
        // for this uid, the state's history stays as it is.
        if (auto versions = prepared.worked.entry_history.take(uid))
            state.entry_history.set(uid, std::move(*versions));
        taken.push_back(uid);
    }
    return taken;
}

}  // namespace tw
