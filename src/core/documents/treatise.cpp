#include "core/documents/treatise.h"

#include <charconv>

#include "core/ai/adapters.h"
#include "core/util/utf8.h"

namespace tw {

const char* const TREATISE_FORMAT_BLOCK =
    "\n\nOUTPUT FORMAT - You MUST use this exact format with ===ENTRY=== delimiters:\n"
    "===ENTRY===\n"
    "NAME: [specific name for this entry]\n"
    "KEYS: [5-10 specific trigger keywords, comma-separated, lowercase - NEVER use generic words like "
    "'story' or 'character']\n"
    "CONTENT:\n"
    "[detailed lorebook entry content - be thorough, do NOT cut short]\n"
    "===ENTRY===\n"
    "NAME: [next entry name]\n"
    "KEYS: [specific keywords]\n"
    "CONTENT:\n"
    "[full content]\n"
    "\n"
    "Create as many ===ENTRY=== blocks as needed. Each must have unique, specific keywords related to THAT "
    "entry (names, places, terms that would appear in roleplay chat). Write COMPLETE entries - never "
    "truncate or say 'continued'.";

namespace {

// A whole number as typed: blanks around it and a sign allowed.
std::optional<long long> whole_number(std::string_view field) {
    const std::string t = trim(field);
    std::string_view v = t;
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    long long n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return n;
}

}  // namespace

std::string treatise_material(std::string_view text, const std::vector<ChatMessage>& messages) {
    if (messages.empty()) return utf8_prefix(text, TREATISE_MATERIAL_CHARS);
    const std::size_t n = std::min(messages.size(), TREATISE_CHAT_MESSAGES);
    return messages_as_text(
        std::vector<ChatMessage>(messages.begin(), messages.begin() + static_cast<long>(n)));
}

std::string treatise_target(std::string_view focus) {
    std::string t = trim(focus);
    return t.empty() ? std::string("the characters") : t;
}

std::string treatise_section(std::string_view text, std::string_view start, std::string_view end) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (true) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    const long long count = static_cast<long long>(lines.size());
    const auto first = trim(start).empty() ? std::optional<long long>(1) : whole_number(start);
    const auto last = trim(end).empty() ? std::optional<long long>(count) : whole_number(end);
    if (!first || !last) return utf8_prefix(text, TREATISE_SECTION_FALLBACK_CHARS);
    const long long from = std::max<long long>(*first, 1);
    const long long to = std::min<long long>(*last, count);
    std::string out;
    for (long long i = from; i <= to; ++i) {
        if (i > from) out.push_back('\n');
        out.append(lines[static_cast<std::size_t>(i - 1)]);
    }
    return out;
}

std::string treatise_instruction(std::string_view item_key, std::string_view target) {
    const std::string t(target);
    if (item_key == "character_profile")
        return "Analyze this text and create SEPARATE lorebook entries for EACH character (focus on " + t +
               "). For each character include: personality traits, appearance, abilities, backstory, "
               "relationships, and notable quotes.";
    if (item_key == "relationships")
        return "Analyze this text and create SEPARATE lorebook entries for EACH significant relationship "
               "involving " +
               t +
               ". Name each entry after the relationship pair (e.g., 'Simon & Ghost - Brotherhood'). "
               "Describe "
               "the dynamic, history, conflicts, and bonds.";
    if (item_key == "locations")
        return "Analyze this text and create SEPARATE lorebook entries for EACH location, setting, or "
               "environment mentioned. Describe atmosphere, notable features, events that happened there, "
               "and "
               "significance to the story.";
    if (item_key == "story_summary")
        return "Analyze this text and write a comprehensive story summary covering the main plot, key "
               "events, "
               "character arcs, and progression. This should be ONE detailed entry.";
    if (item_key == "chapters")
        return "Analyze this text and break the story into chapters or major sections. Create SEPARATE "
               "lorebook "
               "entries for EACH chapter/section with a title and detailed summary.";
    if (item_key == "items")
        return "Analyze this text and create SEPARATE lorebook entries for EACH significant item, weapon, "
               "artifact, tool, or object. Describe appearance, properties, who possesses it, and its "
               "significance.";
    if (item_key == "vehicles")
        return "Analyze this text and create SEPARATE lorebook entries for EACH vehicle, mount, ship, or "
               "mode of "
               "transport. Describe appearance, capabilities, and significance.";
    if (item_key == "themes")
        return "Analyze this text and identify the major themes, motifs, and narrative messages. Create "
               "SEPARATE "
               "entries for each major theme. This is analytical reading for creative reference.";
    if (item_key == "message_range")
        return "Summarize this section of text. Cover key events, dialogue, character actions, and important "
               "developments.";
    return {};
}

std::string build_treatise_prompt(std::string_view item_key, std::string_view target,
                                  std::string_view material, std::string_view section) {
    std::string prompt = treatise_instruction(item_key, target) + TREATISE_FORMAT_BLOCK;
    if (item_key == "message_range")
        prompt += "\n\nTEXT SECTION:\n" + utf8_prefix(section, TREATISE_PROMPT_CHARS);
    else prompt += "\n\nTEXT:\n" + utf8_prefix(material, TREATISE_PROMPT_CHARS);
    return prompt;
}

std::size_t run_treatise(const TreatiseJob& job, const std::function<void(TreatiseItemResult)>& on_item,
                         const std::atomic<bool>* stop) {
    std::size_t run = 0;
    for (const std::string& key : job.item_keys) {
        if (stop && stop->load()) break;
        ++run;
        TreatiseItemResult result;
        result.key = key;
        const TreatiseItem* item = find_treatise_item(key);
        if (!item) {
            result.error = "unknown extraction item \"" + key + "\"";
            on_item(std::move(result));
            continue;
        }
        ai::AiRequest request;
        request.api_key = job.api_key;
        request.model = job.model;
        request.base_url = job.base_url;
        request.prompt = build_treatise_prompt(key, job.target, job.material, job.section);
        request.max_tokens = TREATISE_MAX_TOKENS;
        request.timeout = TREATISE_TIMEOUT_SECONDS;
        request.on_success = job.on_success;
        request.on_failure = job.on_failure;
        auto answer = ai::call_with_format(job.api_format, request);
        if (!answer) {
            result.error = answer.error();
        } else {
            for (const ParsedEntry& parsed : split_analysis_answer(answer->text, item->fallback_name))
                result.entries.push_back(make_treatise_entry(parsed, key, job.model));
        }
        on_item(std::move(result));
    }
    return run;
}

std::optional<std::pair<std::string, std::string>> parse_line_range(std::string_view text) {
    const std::size_t dash = text.find('-', text.empty() ? 0 : 1);
    if (dash == std::string_view::npos) return std::nullopt;
    return std::make_pair(trim(text.substr(0, dash)), trim(text.substr(dash + 1)));
}

}  // namespace tw
