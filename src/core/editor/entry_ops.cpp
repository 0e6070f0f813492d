#include "core/editor/entry_ops.h"

#include <algorithm>
#include <cstdio>

#include "core/util/utf8.h"

namespace tw {

namespace {

const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool is_text(const json* v) { return v && v->is_string(); }

bool is_text_list(const json* v) {
    if (!v || !v->is_array()) return false;
    return std::all_of(v->begin(), v->end(), [](const json& k) { return k.is_string(); });
}

// A value as a version record keeps it: as stored, or the empty form when absent.
json stored_or(const json* v, json empty) { return v ? *v : std::move(empty); }

// The next free uid at or after next_uid (a lorebook read from a file may
// hold uids at or past it).
// Records the entry's name, content and keys as it stands as its newest
// version.
void record_version(LorebookState& state, Uid uid, const Entry& stored, const std::string& saved_at) {
    json version = json::object();
    version["comment"] = stored_or(member(stored, "comment"), "");
    version["content"] = stored_or(member(stored, "content"), "");
    version["key"] = stored_or(member(stored, "key"), json::array());
    version["saved_at"] = saved_at;
    const json* old = state.entry_history.find(uid);
    json versions = old && old->is_array() ? *old : json::array();
    versions.push_back(std::move(version));
    while (versions.size() > HISTORY_LIMIT) versions.erase(versions.begin());
    state.entry_history.set(uid, std::move(versions));
}

Uid claim_uid(LorebookState& state) {
    while (state.entries.contains(state.next_uid)) ++state.next_uid;
    return state.next_uid;
}

}  // namespace

void record_entry_version(LorebookState& state, Uid uid, const std::string& saved_at) {
    if (const Entry* stored = state.entries.find(uid)) record_version(state, uid, *stored, saved_at);
}

EntryFields entry_fields(const Entry& entry) {
    EntryFields f;
    f.name = entry_comment(entry);
    f.keys = join_keys(entry_keys(entry));
    f.content = entry_content(entry);
    return f;
}

std::vector<std::string> parse_keys_field(const std::string& text) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string piece = trim(std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) keys.push_back(utf8_lower(piece));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return keys;
}

SaveOutcome save_entry_fields(LorebookState& state, Uid uid, const EntryFields& fields,
                              const std::string& saved_at) {
    SaveOutcome out;
    const Entry* stored = state.entries.find(uid);
    if (!stored || !stored->is_object()) return out;
    const EntryFields shown = entry_fields(*stored);
    const json* comment = member(*stored, "comment");
    const json* content = member(*stored, "content");
    const json* key = member(*stored, "key");

    const std::string new_content = trim(fields.content);
    const bool name_changed = fields.name != shown.name;
    const bool content_changed = new_content != shown.content;
    const bool keys_changed = fields.keys != shown.keys;

    if (name_changed || content_changed) {
        record_version(state, uid, *stored, saved_at);
        out.history_written = true;
    }

    // Fields of an unexpected type stay as stored unless the user changed
    // what the editor showed for them.
    const bool write_name = is_text(comment) || name_changed;
    const bool write_keys = is_text_list(key) || keys_changed;
    const bool write_content = is_text(content) || content_changed;
    Entry& e = *state.entries.edit(uid);
    if (write_name) e["comment"] = fields.name;
    if (write_keys) e["key"] = parse_keys_field(fields.keys);
    if (write_content) e["content"] = new_content;
    out.saved = true;
    return out;
}

std::size_t move_to_trash(LorebookState& state, const std::vector<Uid>& uids, const std::string& trashed_at) {
    std::size_t moved = 0;
    for (const Uid uid : uids) {
        const Entry* e = state.entries.find(uid);
        if (!e) continue;
        json record = e->is_object() ? *e : json::object();
        record["_trashed_at"] = trashed_at;
        record["_original_uid"] = uid;
        if (auto history = state.entry_history.take(uid)) record["_history"] = std::move(*history);
        state.trash_bin.push_back(std::move(record));
        state.entries.erase(uid);
        ++moved;
    }
    return moved;
}

bool merge_entries(LorebookState& state, Uid keep, Uid other, const std::string& merged_at) {
    if (keep == other) return false;
    const Entry* kept = state.entries.find(keep);
    const Entry* gone = state.entries.find(other);
    if (!kept || !gone || !kept->is_object()) return false;
    Entry merged = *kept;
    for (const char* field : {"key", "keysecondary"}) {
        std::vector<std::string> keys = entry_key_list(*kept, field);
        std::vector<std::string> seen;
        for (const auto& k : keys) seen.push_back(utf8_lower(trim(k)));
        const std::size_t before = keys.size();
        for (const auto& k : entry_key_list(*gone, field)) {
            std::string folded = utf8_lower(trim(k));
            if (folded.empty() || std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
            seen.push_back(std::move(folded));
            keys.push_back(k);
        }
        if (keys.size() != before) merged[field] = keys;
    }
    record_version(state, keep, *kept, merged_at);
    state.entries.set(keep, std::move(merged));
    move_to_trash(state, {other}, merged_at);
    return true;
}

std::optional<Uid> restore_from_trash(LorebookState& state, std::size_t index) {
    const json* peek = state.trash_bin.at(index);
    if (!peek || !peek->is_object()) return std::nullopt;
    json record = *state.trash_bin.take(index);
    std::optional<json> history;
    if (const auto it = record.find("_history"); it != record.end()) history = std::move(*it);
    record.erase("_trashed_at");
    record.erase("_original_uid");
    record.erase("_history");
    claim_uid(state);
    const Uid uid = add_entry(state.entries, state.next_uid, std::move(record));
    // The new uid starts with the record's versions and no others.
    state.entry_history.take(uid);
    if (history) state.entry_history.set(uid, std::move(*history));
    return uid;
}

void purge_trash(LorebookState& state) { state.trash_bin.clear(); }

Uid create_entry(LorebookState& state) {
    claim_uid(state);
    const Uid uid = add_entry(state.entries, state.next_uid, make_default_entry());
    state.entry_history.take(uid);
    return uid;
}

std::size_t tag_entries(LorebookState& state, const std::vector<Uid>& uids, const std::string& tag) {
    std::size_t n = 0;
    for (const Uid uid : uids) {
        const Entry* e = state.entries.find(uid);
        if (!e || !e->is_object()) continue;
        ++n;
        const json* tags = member(*e, "_internal_tags");
        if (tags && tags->is_array() && std::find(tags->begin(), tags->end(), json(tag)) != tags->end())
            continue;
        Entry& w = *state.entries.edit(uid);
        json& list = w["_internal_tags"];
        if (!list.is_array()) {
            // A single tag held as text becomes the first element.
            json kept = json::array();
            if (list.is_string() && !list.get<std::string>().empty()) kept.push_back(list);
            list = std::move(kept);
        }
        if (std::find(list.begin(), list.end(), json(tag)) == list.end()) list.push_back(tag);
    }
    return n;
}

std::size_t set_entries_disabled(LorebookState& state, const std::vector<Uid>& uids, bool disabled) {
    std::size_t n = 0;
    for (const Uid uid : uids) {
        const Entry* e = state.entries.find(uid);
        if (!e || !e->is_object()) continue;
        ++n;
        const json* d = member(*e, "disable");
        if (d && d->is_boolean() && d->get<bool>() == disabled) continue;
        (*state.entries.edit(uid))["disable"] = disabled;
    }
    return n;
}

std::vector<json> entry_versions(const LorebookState& state, Uid uid) {
    const json* list = state.entry_history.find(uid);
    if (!list || !list->is_array()) return {};
    return std::vector<json>(list->begin(), list->end());
}

std::optional<EntryFields> restore_version(LorebookState& state, Uid uid, std::size_t index,
                                           const EntryFields& editor, const std::string& saved_at) {
    const std::vector<json> versions = entry_versions(state, uid);
    if (index >= versions.size() || !state.entries.contains(uid)) return std::nullopt;
    const json version = versions[index];  // the first save may drop the oldest
    save_entry_fields(state, uid, editor, saved_at);
    if (!state.entries.contains(uid)) return std::nullopt;
    EntryFields fields;
    if (const json* c = member(version, "comment"); is_text(c)) fields.name = c->get<std::string>();
    if (const json* k = member(version, "key")) {
        Entry holder = json::object();
        holder["key"] = *k;
        fields.keys = join_keys(entry_keys(holder));
    }
    if (const json* c = member(version, "content"); is_text(c)) fields.content = c->get<std::string>();
    save_entry_fields(state, uid, fields, saved_at);
    return fields;
}

std::optional<std::string> short_time(const std::string& iso) {
    auto digits = [&](std::size_t pos, std::size_t n, int& out) {
        if (pos + n > iso.size()) return false;
        out = 0;
        for (std::size_t i = pos; i < pos + n; ++i) {
            if (iso[i] < '0' || iso[i] > '9') return false;
            out = out * 10 + (iso[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (iso.size() < 16 || iso[4] != '-' || iso[7] != '-' || (iso[10] != 'T' && iso[10] != ' ') ||
        iso[13] != ':')
        return std::nullopt;
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
        !digits(14, 2, minute))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return std::nullopt;
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d %s %02d", hour, minute, MONTHS[month - 1], day);
    return std::string(buf);
}

}  // namespace tw
