#include "core/formats/import_lorebook.h"

#include <algorithm>

#include "core/documents/office_reader.h"
#include "core/formats/import_card.h"
#include "core/formats/project_file.h"
#include "core/util/fs.h"
#include "core/util/invalid_utf8.h"
#include "core/util/json_io.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

const json* member(const json& obj, const char* name) {
    auto it = obj.find(name);
    return it == obj.end() ? nullptr : &*it;
}

bool non_empty_text(const json* v) {
    return v && v->is_string() && !v->get_ref<const std::string&>().empty();
}

bool non_empty_keys(const json* v) {
    if (!v) return false;
    if (v->is_array()) return !v->empty();
    return non_empty_text(v);
}

bool bool_or(const json* v, bool fallback) { return v && v->is_boolean() ? v->get<bool>() : fallback; }

std::size_t import_novelai(const json& doc, const std::string& file_name, Lorebook& book, Uid& next_uid) {
    const json* items = member(doc, "entries");
    if (!items || !items->is_array()) return 0;
    std::size_t added = 0;
    for (const json& item : *items) {
        if (!item.is_object()) continue;
        const json* text = member(item, "text");
        if (!non_empty_text(text)) continue;
        Entry e = make_default_entry();
        const json* name = member(item, "displayName");
        e["comment"] =
            name && name->is_string() ? name->get<std::string>() : "Entry " + std::to_string(next_uid);
        e["content"] = *text;
        e["key"] = keys_from_file_value(member(item, "keys") ? *member(item, "keys") : json());
        e["constant"] = bool_or(member(item, "forceActivation"), false);
        e["_enabled"] = bool_or(member(item, "enabled"), true);
        e["_provenance"] = json{{"extraction_method", "novelai_import"}, {"source_file", file_name}};
        add_entry(book, next_uid, std::move(e));
        ++added;
    }
    return added;
}

// Whether a member name is an array index to JavaScript ("0" to
// "4294967294", no leading zero), which a JavaScript object lists first.
bool is_index_name(const std::string& name) {
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return false;
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::stoull(name) < 4294967295ULL;
}

Result<std::size_t> import_entries_map(json& entries, Lorebook& book, Uid& next_uid) {
    std::size_t added = 0;
    // The entries in the order the front end holds them (a JavaScript
    // object): index-like names ascending, then the others as written.
    std::vector<std::pair<const std::string*, json*>> members;
    for (auto& [key, value] : entries.get_ref<json::object_t&>()) members.emplace_back(&key, &value);
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        const bool x = is_index_name(*a.first), y = is_index_name(*b.first);
        if (x && y) return std::stoull(*a.first) < std::stoull(*b.first);
        return x && !y;
    });
    for (auto& [key_ptr, value_ptr] : members) {
        const std::string& key = *key_ptr;
        json& value = *value_ptr;
        if (!value.is_object())
            return make_error("entry \"" + key + "\" is not an object (" + std::to_string(added) +
                              " entries loaded before it)");
        add_entry(book, next_uid, std::move(value));
        ++added;
    }
    return added;
}

std::size_t import_entries_list(const json& items, Lorebook& book, Uid& next_uid) {
    std::size_t added = 0;
    for (const json& item : items) {
        if (!item.is_object()) continue;
        const json* content = nullptr;
        for (const char* f : {"content", "entry", "text"}) {
            if (non_empty_text(member(item, f))) {
                content = member(item, f);
                break;
            }
        }
        if (!content) continue;
        Entry e = make_default_entry();
        const json* name = member(item, "name");
        const json* comment = member(item, "comment");
        if (non_empty_text(name)) e["comment"] = *name;
        else if (comment && comment->is_string()) e["comment"] = *comment;
        else e["comment"] = "Entry " + std::to_string(next_uid);
        e["content"] = *content;
        for (const char* f : {"keys", "keywords", "key", "triggers"}) {
            if (non_empty_keys(member(item, f))) {
                e["key"] = keys_from_file_value(*member(item, f));
                break;
            }
        }
        e["_enabled"] = bool_or(member(item, "enabled"), true);
        add_entry(book, next_uid, std::move(e));
        ++added;
    }
    return added;
}

}  // namespace

json keys_from_file_value(const json& value) {
    if (value.is_array()) return value;
    json keys = json::array();
    if (!value.is_string()) return keys;
    const std::string& s = value.get_ref<const std::string&>();
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t comma = s.find(',', start);
        if (comma == std::string::npos) comma = s.size();
        std::string piece = trim(std::string_view(s).substr(start, comma - start));
        if (!piece.empty()) keys.push_back(std::move(piece));
        start = comma + 1;
    }
    return keys;
}

Result<LorebookImport> import_lorebook_document(json doc, const std::string& file_name, Lorebook& book,
                                                Uid& next_uid) {
    LorebookImport result;
    if (!doc.is_object()) return result;
    if (doc.contains("lorebookVersion")) {
        result.shape = LorebookShape::NovelAI;
        result.added = import_novelai(doc, file_name, book, next_uid);
        return result;
    }
    const auto imported = [&](LorebookShape shape, Result<std::size_t> added) -> Result<LorebookImport> {
        if (!added) return make_error(added.error());
        result.shape = shape;
        result.added = *added;
        return result;
    };
    if (is_character_card(doc))
        return imported(LorebookShape::CharacterCard, import_card_book(doc, file_name, book, next_uid));
    if (is_risu_lorebook(doc))
        return imported(LorebookShape::Risu, import_risu_book(doc, file_name, book, next_uid));
    auto entries = doc.find("entries");
    if (entries == doc.end()) return result;
    if (entries->is_object()) {
        // The records move out of the document.
        result.shape = LorebookShape::EntriesMap;
        auto added = import_entries_map(*entries, book, next_uid);
        if (!added) return make_error(added.error());
        result.added = *added;
    } else if (entries->is_array()) {
        result.shape = LorebookShape::EntriesList;
        result.added = import_entries_list(*entries, book, next_uid);
    } else {
        result.shape = LorebookShape::EntriesOther;
    }
    return result;
}

Result<LorebookImport> import_lorebook_text(std::string_view text, const std::string& file_name,
                                            Lorebook& book, Uid& next_uid) {
    auto doc = parse_json(text);
    if (!doc) return make_error(doc.error());
    auto result = import_lorebook_document(std::move(*doc), file_name, book, next_uid);
    if (result) result->replaced_bytes = invalid_utf8_bytes(text);
    return result;
}

Result<LorebookImport> import_lorebook_file(const std::filesystem::path& path, Lorebook& book,
                                            Uid& next_uid) {
    auto text = read_file(path, LOREBOOK_READ_LIMIT);
    if (!text) return make_error(text.error());
    if (looks_like_png(*text)) {
        if (text->size() > CARD_FILE_LIMIT)
            return make_error("The PNG file is larger than the " +
                              std::to_string(CARD_FILE_LIMIT / (1024 * 1024)) +
                              " MB a character card may be");
        auto card = read_png_card(*text);
        if (!card) return make_error(card.error());
        if (!is_character_card(*card))
            return make_error("The PNG's card is not a V2 or V3 character card with a lorebook");
        return import_lorebook_document(std::move(*card), path.filename().string(), book, next_uid);
    }
    return import_lorebook_text(*text, path.filename().string(), book, next_uid);
}

std::string lorebook_import_status(const LorebookImport& result) {
    switch (result.shape) {
        case LorebookShape::NovelAI:
            return "📚 Imported " + std::to_string(result.added) + " entries from NovelAI lorebook";
        case LorebookShape::CharacterCard:
            return "📚 Imported " + std::to_string(result.added) + " entries from character card";
        case LorebookShape::Risu:
            return "📚 Imported " + std::to_string(result.added) + " entries from RisuAI lorebook";
        case LorebookShape::Unrecognised: return "⚠ Unrecognized lorebook format";
        default: return "📚 Loaded " + std::to_string(result.added) + " entries";
    }
}

Result<TextFileLoad> load_text_file(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (ext == ".docx" || ext == ".odt") {
        auto text = ext == ".docx" ? read_docx_text(path) : read_odt_text(path);
        if (!text) return make_error(text.error());
        return TextFileLoad{std::move(text).value(), path.stem().string(), 0};
    }
    auto text = read_file(path, LOREBOOK_READ_LIMIT);
    if (!text) return make_error(text.error());
    std::string_view view = *text;
    if (starts_with(view, "\xEF\xBB\xBF")) view.remove_prefix(3);
    return TextFileLoad{make_valid_utf8(view), path.stem().string(), invalid_utf8_bytes(view)};
}

std::optional<Uid> import_pasted(std::string_view text, std::string_view name, Lorebook& book,
                                 Uid& next_uid) {
    std::string content = trim(make_valid_utf8(text));
    if (content.empty()) return std::nullopt;
    std::string title = name.empty() ? std::string("New Entry") : make_valid_utf8(name);
    Entry e = make_default_entry();
    e["comment"] = title;
    e["key"] = json::array({utf8_lower(title)});
    e["content"] = std::move(content);
    e["_provenance"]["extraction_method"] = "pasted";
    return add_entry(book, next_uid, std::move(e));
}

}  // namespace tw
