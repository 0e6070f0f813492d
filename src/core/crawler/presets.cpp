/*
 * Holds the fixed table of wiki shortcuts and the text work around generating a random lorebook
 * entry. The generator's path has three steps: a prompt is built from a kind and a voice, the
 * answer received is split into title and content, and the split answer becomes an entry with a
 * trigger key and a provenance record. Sending the prompt is left to the caller, so nothing here
 * waits on a network.
 */
#include "core/crawler/presets.h"

#include <string_view>

#include "core/ai/providers.h"
#include "core/crawler/http_access.h"
#include "core/util/utf8.h"

namespace tw::crawler {

// The table is built on the first call and lives until the program ends, so references and
// pointers into it stay valid. Its order is the order of the cards.
const std::vector<WikiPreset>& PRESETS() {
    static const std::vector<WikiPreset> TABLE = {
        {"D&D / Forgotten Realms", "dnd_npcs", "dnd_npcs.png", "\xE2\x9A\x94\xEF\xB8\x8F", "Neutral", 4,
         "In-World", "Forgotten Realms Wiki", "https://forgottenrealms.fandom.com/wiki/Main_Page"},
        {"Pok\xC3\xA9mon", "pokemon", "pokemon.png", "\xE2\x9A\xA1", "Neutral", 3, "Meta/References",
         "Pok\xC3\xA9mon Wiki", "https://pokemon.fandom.com/wiki/Pok%C3%A9mon_Wiki"},
        {"Harry Potter", "harry_potter", "harry_potter.png", "\xF0\x9F\xA7\x99", "Neutral", 4, "In-World",
         "Harry Potter Wiki", "https://harrypotter.fandom.com/wiki/Main_Page"},
        {"Elder Scrolls / Skyrim", "skyrim", "skyrim.png", "\xF0\x9F\x90\x89", "Neutral", 3, "In-World",
         "Elder Scrolls Wiki", "https://elderscrolls.fandom.com/wiki/The_Elder_Scrolls_Wiki"},
        {"Five Nights at Freddy's", "fnaf", "fnaf.png", "\xF0\x9F\x90\xBB", "Neutral", 4, "Meta/References",
         "Five Nights at Freddy's Wiki",
         "https://freddy-fazbears-pizza.fandom.com/wiki/Five_Nights_at_Freddy%27s_Wiki"},
        {"Death Note", "death_note", "death_note.png", "\xF0\x9F\x93\x93", "Serious", 4, "In-World",
         "Death Note Wiki", "https://deathnote.fandom.com/wiki/Main_Page"},
        {"Star Wars", "star_wars", "star_wars.png", "\xF0\x9F\x9A\x80", "Narrative", 4, "In-World",
         "Wookieepedia (Star Wars)", "https://starwars.fandom.com/wiki/Main_Page"},
        {"Silent Hill", "silent_hill", "silent_hill.png", "\xF0\x9F\x8C\xAB\xEF\xB8\x8F", "Neutral", 4,
         "In-World", "Silent Hill Wiki", "https://silenthill.fandom.com/wiki/Main_Page"},
    };
    return TABLE;
}

// Compares ids exactly, case included. The pointer refers into the static table, so the caller
// must not free it.
const WikiPreset* find_preset(const std::string& id) {
    for (const auto& p : PRESETS())
        if (p.id == id) return &p;
    return nullptr;
}

std::string url_host(const std::string& url) {
    std::string netloc = split_url(url).netloc;
    // The user part has to go before the port. With "user:pw@host:8080", cutting at the first
    // colon straight away would leave "user"; in this order the result is "host".
    if (const auto at = netloc.rfind('@'); at != std::string::npos) netloc.erase(0, at + 1);
    if (const auto colon = netloc.find(':'); colon != std::string::npos) netloc.erase(colon);
    return netloc;
}

std::string random_entry_prompt(const std::string& kind, const std::string& voice) {
    std::string prompt;
    if (kind == "character") {
        prompt =
            "Generate a completely original fantasy character for a lorebook. Include name, appearance, "
            "personality, abilities, and backstory. Format as a lorebook entry with the character name as "
            "the "
            "title.";
    } else if (kind == "location") {
        prompt =
            "Generate a completely original fantasy location for a lorebook. Include name, description, "
            "atmosphere, notable features, inhabitants, and history. Format as a lorebook entry with the "
            "location name as the title.";
    } else {
        prompt =
            "Generate a completely original lorebook entry. It could be a character, location, item, "
            "faction, "
            "creature, spell, or event - surprise me! Be creative and detailed. Format as a lorebook entry "
            "with "
            "a clear title.";
    }
    // The voice must equal a tone's name exactly; an unknown or empty one leaves the prompt
    // without a voice line.
    for (const auto& [name, description] : ai::TONES()) {
        if (name == voice) {
            prompt += "\n\nWrite in this voice: " + description;
            break;
        }
    }
    return prompt;
}

// For example, "## Mira Vale **\nA healer." gives the title "Mira Vale" and the content "A
// healer.".
RandomAnswer split_random_answer(const std::string& answer) {
    RandomAnswer out;
    const std::string trimmed = trim(answer);
    const std::size_t nl = trimmed.find('\n');
    // With no line break `nl` is npos, and substr then takes the whole text as the first line.
    const std::string_view first = std::string_view(trimmed).substr(0, nl);
    const std::string_view strip("#* ");
    const std::size_t b = first.find_first_not_of(strip);
    // A first line made only of strip characters, such as "***", leaves the title empty;
    // build_random_entry has a fallback key for that.
    if (b != std::string_view::npos) out.title = first.substr(b, first.find_last_not_of(strip) - b + 1);
    out.content = nl == std::string::npos ? answer : trim(std::string_view(trimmed).substr(nl + 1));
    return out;
}

// Starts from the default entry and overwrites only the fields known here, so the remaining ones
// keep their defaults.
Entry build_random_entry(const RandomAnswer& answer, const std::string& crawl_date) {
    Entry e = make_default_entry();
    e["comment"] = answer.title;
    e["content"] = answer.content;
    // The title's first word, lower-cased.
    const std::string title = trim(utf8_lower(answer.title));
    // Walks whole code points, and `end` moves only past one that is not white space, so the cut
    // can't fall inside a multi-byte character. "mira vale" stops with `end` at 4 and gives
    // "mira".
    std::size_t end = 0;
    while (end < title.size()) {
        std::size_t pos = end;
        if (is_unicode_space(decode_utf8(title, pos))) break;
        end = pos;
    }
    // The key is an array even for a single word. An empty title would give an empty key, so
    // "random" takes its place.
    e["key"] = json::array({title.empty() ? std::string("random") : title.substr(0, end)});
    e["_provenance"] = json{{"source_url", ""},
                            {"crawl_date", crawl_date},
                            {"extraction_method", "ai_random"},
                            {"is_ai_generated", true}};
    return e;
}

}  // namespace tw::crawler
