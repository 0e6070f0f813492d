#include "core/documents/answer_splitter.h"

#include <utf8proc.h>

#include "core/util/utf8.h"

namespace tw {

const std::vector<TreatiseItem> TREATISE_ITEMS = {
    {"character_profile", "Character Profiles", "Descriptions, traits, abilities, backstory",
     "Character Profile"},
    {"relationships", "Relationships", "Character connections and dynamics", "Relationships"},
    {"locations", "Locations & Settings", "Places, environments, atmosphere", "Locations & Settings"},
    {"story_summary", "Story Summary", "Overall narrative arc and key events", "Story Summary"},
    {"chapters", "Chapter Breakdown", "Break into chapters with summaries", "Chapter Breakdown"},
    {"items", "Items & Inventory", "Weapons, artifacts, significant objects", "Items & Inventory"},
    {"vehicles", "Vehicles & Mounts", "Ships, vehicles, creatures used for transport",
     "Vehicles & Transport"},
    {"themes", "Themes & Motifs", "What the story is trying to say", "Themes & Motifs"},
    {"message_range", "Section Summary", "Summarize a specific portion of text", "Section Summary"},
};

const TreatiseItem* find_treatise_item(std::string_view key) {
    for (const auto& item : TREATISE_ITEMS) {
        if (key == item.key) return &item;
    }
    return nullptr;
}

namespace {

constexpr std::size_t MIN_LENGTH = 20;

bool is_space_cp(char32_t cp) { return is_unicode_space(cp); }

std::size_t skip_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_space_cp(decode_utf8(text, next))) break;
        pos = next;
    }
    return pos;
}

// If a delimiter "===" \s* "ENTRY" \s* "===" starts at `pos`, returns its end.
std::size_t delimiter_end(std::string_view text, std::size_t pos) {
    if (text.substr(pos, 3) != "===") return std::string_view::npos;
    pos = skip_space(text, pos + 3);
    if (text.substr(pos, 5) != "ENTRY") return std::string_view::npos;
    pos = skip_space(text, pos + 5);
    if (text.substr(pos, 3) != "===") return std::string_view::npos;
    return pos + 3;
}

std::vector<std::string_view> cut_at_delimiters(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t piece_start = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = text.find("===", pos);
        if (at == std::string_view::npos) break;
        const std::size_t end = delimiter_end(text, at);
        if (end == std::string_view::npos) {
            pos = at + 1;
            continue;
        }
        pieces.push_back(text.substr(piece_start, at - piece_start));
        piece_start = pos = end;
    }
    pieces.push_back(text.substr(piece_start));
    return pieces;
}

// Splits at commas; each piece trimmed and lower-cased; empty pieces and
// `dropped` words left out.
std::vector<std::string> parse_keys(std::string_view line, std::initializer_list<std::string_view> dropped) {
    std::vector<std::string> keys;
    std::size_t pos = 0;
    while (pos <= line.size()) {
        std::size_t comma = line.find(',', pos);
        if (comma == std::string_view::npos) comma = line.size();
        std::string key = utf8_lower(trim(line.substr(pos, comma - pos)));
        bool keep = !key.empty();
        for (auto d : dropped) keep = keep && key != d;
        if (keep) keys.push_back(std::move(key));
        pos = comma + 1;
    }
    return keys;
}

// Splits `text` at its first line feed: the line and what follows.
std::pair<std::string_view, std::string_view> first_line(std::string_view text) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return {text, {}};
    return {text.substr(0, nl), text.substr(nl + 1)};
}

std::vector<ParsedEntry> whole_answer(std::string_view answer, std::string_view fallback_name) {
    ParsedEntry entry;
    entry.name = std::string(fallback_name);
    std::string rest;
    bool keys_taken = false;
    bool first = true;
    std::size_t pos = 0;
    while (pos <= answer.size()) {
        std::size_t nl = answer.find('\n', pos);
        if (nl == std::string_view::npos) nl = answer.size();
        const std::string_view line = answer.substr(pos, nl - pos);
        pos = nl + 1;
        if (!keys_taken && starts_with(utf8_upper(trim(line)), "KEYS:")) {
            keys_taken = true;
            const std::size_t colon = line.find(':');
            entry.keys = parse_keys(line.substr(colon + 1), {"story", "character"});
            continue;
        }
        if (!first) rest.push_back('\n');
        rest.append(line);
        first = false;
    }
    entry.content = trim(rest);
    return {std::move(entry)};
}

}  // namespace

std::vector<ParsedEntry> split_analysis_answer(std::string_view raw_answer, std::string_view fallback_name) {
    const std::string answer = make_valid_utf8(raw_answer);
    std::vector<ParsedEntry> entries;
    for (std::string_view raw_piece : cut_at_delimiters(answer)) {
        const std::string piece = trim(raw_piece);
        if (piece.empty() || codepoint_count(piece) < MIN_LENGTH) continue;
        ParsedEntry entry;
        entry.name = std::string(fallback_name);
        std::string rest = piece;
        if (starts_with(rest, "NAME:")) {
            // White space after the colon may run onto the next line.
            const std::size_t start = skip_space(rest, 5);
            auto [line, after] = first_line(std::string_view(rest).substr(start));
            entry.name = trim(line);
            rest = trim(after);
        }
        if (starts_with(rest, "KEYS:")) {
            auto [line, after] = first_line(std::string_view(rest).substr(5));
            entry.keys = parse_keys(line, {"story", "character", "the", "a"});
            rest = trim(after);
        }
        if (starts_with(rest, "CONTENT:")) rest = trim(std::string_view(rest).substr(8));
        entry.content = std::move(rest);
        if (codepoint_count(entry.content) > MIN_LENGTH) entries.push_back(std::move(entry));
    }
    if (entries.empty() && !trim(answer).empty()) return whole_answer(answer, fallback_name);
    return entries;
}

Entry make_treatise_entry(const ParsedEntry& parsed, std::string_view analysis_type,
                          std::string_view ai_model) {
    Entry e = make_default_entry();
    e["comment"] = parsed.name;
    e["content"] = parsed.content;
    json keys = json::array();
    for (const auto& k : parsed.keys) keys.push_back(k);
    if (keys.empty()) {
        const std::string name = trim(parsed.name);
        std::size_t end = 0;
        while (end < name.size()) {
            std::size_t next = end;
            if (is_space_cp(decode_utf8(name, next))) break;
            end = next;
        }
        if (end > 0) keys.push_back(utf8_lower(std::string_view(name).substr(0, end)));
    }
    e["key"] = std::move(keys);
    e["_provenance"] = json{{"extraction_method", "treatise_analysis"},
                            {"analysis_type", std::string(analysis_type)},
                            {"is_ai_generated", true},
                            {"ai_model", std::string(ai_model)}};
    return e;
}

}  // namespace tw
