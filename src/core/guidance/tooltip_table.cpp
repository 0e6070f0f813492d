#include "core/guidance/tooltip_table.h"

#include "core/util/utf8.h"

namespace tw {

namespace {

using A = TooltipArea;

TooltipRule named(A area, std::string_view tab, std::string_view object_name, std::string_view text) {
    TooltipRule r{};
    r.area = area;
    r.tab_id = tab;
    r.object_name = object_name;
    r.text = text;
    return r;
}

TooltipRule labelled(A area, std::string_view tab, std::string_view label, std::string_view text) {
    TooltipRule r{};
    r.area = area;
    r.tab_id = tab;
    r.label = label;
    r.text = text;
    return r;
}

std::vector<TooltipRule> make_rules() {
    std::vector<TooltipRule> rules;
    auto panel = [&](std::string_view label, std::string_view text) {
        rules.push_back(labelled(A::SettingsPanel, {}, label, text));
    };
    auto tab = [&](std::string_view id, std::string_view label, std::string_view text) {
        rules.push_back(labelled(A::Tab, id, label, text));
    };
    auto button = [&](std::string_view id, std::string_view text) {
        rules.push_back(named(A::TabButton, id, {}, text));
    };

    // AI settings panel.
    rules.push_back(named(A::SettingsPanel, {}, "modelEntry",
                          "The AI model to use for summarization.\n"
                          "Check the Models cat link for options.\n"
                          "Smaller models = cheaper, faster."));
    rules.push_back(named(A::SettingsPanel, {}, "baseUrlEntry",
                          "API endpoint URL.\n"
                          "Auto-filled when you pick a provider.\n"
                          "Only change for custom/local setups."));
    panel("Detail Level",
          "1 = Ultra-brief (1-2 sentences)\n"
          "3 = Balanced (default)\n"
          "5 = Highly detailed, longer entries");
    panel("In-World",
          "Writes as if describing things from\n"
          "inside the fictional world.\n"
          "\"The sword glows with ancient power...\"");
    panel("Meta/Refs",
          "Writes with meta-references and\n"
          "out-of-world context.\n"
          "\"First appearing in Season 2, Episode 4...\"");
    panel("⚙️ Advanced",
          "Show temperature, max tokens,\n"
          "timeout, and cost controls.");
    panel("Temperature",
          "AI creativity level.\n"
          "0.0 = Deterministic, factual\n"
          "0.7 = Balanced (default)\n"
          "1.5 = Very creative, unpredictable");
    panel("Max tokens",
          "Maximum response length.\n"
          "Higher = longer summaries.\n"
          "2048 is good for most entries.");
    panel("Timeout",
          "How long to wait for AI response\n"
          "before giving up (in seconds).\n"
          "Increase for slow providers.");
    panel("Call cap",
          "Max AI calls per session.\n"
          "0 = Unlimited.\n"
          "Useful to prevent runaway costs\n"
          "during batch operations.");
    rules.push_back(named(A::SettingsPanel, {}, "fallbackModelEntry",
                          "Model to retry with when the main\n"
                          "model fails. Leave empty for none."));

    // Discover tab.
    rules.push_back(named(A::Tab, "discover", "discoverAddress",
                          "Paste a Fandom wiki URL here.\n"
                          "Works with:\n"
                          "• Category pages (Category:Characters)\n"
                          "• Portal pages (Portal:Main)\n"
                          "• Single wiki pages\n"
                          "• MediaWiki sites"));
    tab("discover", "🔍 Discover",
        "Scan the URL for wiki pages.\n"
        "Category URLs find all pages in that category.\n"
        "Single page URLs load just that page.");
    tab("discover", "Depth:",
        "How many levels of links to follow.\n"
        "0 = Only the page itself\n"
        "1 = Page + direct links (recommended)\n"
        "2+ = Deep crawl (many pages!)");
    tab("discover", "Max pages:",
        "Maximum number of pages to discover.\n"
        "Prevents runaway crawls on large wikis.\n"
        "Start with 50-100 for first crawl.");
    tab("discover", "Delay (s):",
        "Pause between requests to avoid\n"
        "bot detection. 1.0s is safe.\n"
        "Lower = faster but riskier.\n"
        "Higher = slower but more reliable.");
    tab("discover", "⚡ Parallel",
        "⚠️ EXPERIMENTAL\n"
        "Fetch multiple pages simultaneously.\n"
        "Faster but may trigger rate limits.\n"
        "Use with higher delay if issues occur.");
    rules.push_back(named(A::Tab, "discover", "discoverWorkers",
                          "Number of parallel download threads.\n"
                          "2-3 = Safe for most wikis\n"
                          "4-6 = Fast but risky\n"
                          "7-8 = Very aggressive"));
    tab("discover", "🚀 Crawl Selected",
        "Download checked pages and add\n"
        "them as raw entries in the Editor.\n"
        "You can AI Summarize them after.");
    tab("discover", "💰 Est. Cost",
        "Estimate the AI summarization cost\n"
        "for all selected pages based on\n"
        "your current provider and model.");
    tab("discover", "🌐 Open in Browser",
        "Open the selected page in your\n"
        "default web browser for a full view.");
    tab("discover", "🗑 Delete",
        "Remove selected pages from\n"
        "the discovered pages list.");

    // Editor tab.
    TooltipRule batch = labelled(A::Tab, "editor", "✨ AI Summarize",
                                 "Batch-summarize ALL unsummarized entries.\n"
                                 "Shows a progress bar and cost estimate.\n"
                                 "Uses your current voice & detail settings.");
    batch.also_contains = "All";
    rules.push_back(batch);
    TooltipRule single = labelled(A::Tab, "editor", "✨ AI Summarize",
                                  "AI-condense the selected entry's raw\n"
                                  "wiki text into lorebook-friendly content.\n"
                                  "Generates trigger keywords automatically.");
    single.never_contains = "All";
    rules.push_back(single);
    TooltipRule trash = labelled(A::Tab, "editor", "🗑 Delete",
                                 "Move selected entry to trash.\n"
                                 "Recover from trash bin later\n"
                                 "if you change your mind.");
    trash.first_only = true;
    rules.push_back(trash);
    tab("editor", "💾 Save",
        "Save changes to the current entry.\n"
        "Also saves automatically when\n"
        "you switch entries. (Ctrl+S)");
    tab("editor", "📜 History",
        "View previous versions of this entry.\n"
        "Every AI summarization is saved.\n"
        "Restore any earlier version.");
    tab("editor", "🔄 Refine",
        "Send the entry back to AI for\n"
        "improvement. Appears after first\n"
        "AI summarization. Iterative polish.");
    tab("editor", "♻️ Trash",
        "View and restore deleted entries.\n"
        "Entries stay in trash until\n"
        "you permanently remove them.");
    tab("editor", "🔎 Ask AI",
        "Ask the AI a specific question\n"
        "about this entry. Great for filling\n"
        "in details the wiki doesn't cover.");
    tab("editor", "Use custom prompt",
        "Override the default AI prompt with\n"
        "your own template. Supports {content}\n"
        "and {title} placeholders.");

    // Treatise tab.
    tab("treatise", "Character Profiles",
        "Extract detailed character bios:\n"
        "appearance, personality, background,\n"
        "abilities, and relationships.");
    tab("treatise", "Relationships",
        "Map connections between characters:\n"
        "friendships, rivalries, romances,\n"
        "family ties, alliances.");
    tab("treatise", "Locations",
        "Extract settings and places:\n"
        "cities, dungeons, forests, buildings,\n"
        "realms, and their descriptions.");

    // Export tab.
    tab("view_export", "Schema",
        "Output format for the lorebook:\n"
        "• SillyTavern V2 - Most compatible\n"
        "• NovelAI - For NovelAI .lorebook\n"
        "• Oobabooga - Text-gen-webui\n"
        "• AgnAI - For Agnaistic\n"
        "• Plain JSON - Generic");
    tab("view_export", "Format",
        "File type:\n"
        "• JSON - Standard, machine-readable\n"
        "• CSV - Spreadsheet-compatible\n"
        "• Markdown - Human-readable\n"
        "• YAML - Config-style\n"
        "• HTML - Web preview");

    // Tools tab.
    tab("advanced_tools", "🔍 Find Duplicates",
        "Scan for entries with similar names\n"
        "or overlapping content. Helps clean up\n"
        "redundant lorebook entries.");

    // User tab.
    tab("user", "📦 Project Chest",
        "Manage multiple lorebook projects.\n"
        "Each project has its own entries,\n"
        "trash, and undo history.\n"
        "Switch between projects freely.");
    TooltipRule persistent = labelled(A::Tab, "user", "Persistent",
                                      "Saves your work automatically.\n"
                                      "Entries, settings, and projects\n"
                                      "persist between sessions.");
    persistent.never_contains = "mode";
    persistent.never_contains_any_case = true;
    rules.push_back(persistent);
    TooltipRule ephemeral = labelled(A::Tab, "user", "Ephemeral",
                                     "Nothing is saved when you close.\n"
                                     "Good for quick, one-time tasks\n"
                                     "or testing without clutter.");
    ephemeral.never_contains = "mode";
    ephemeral.never_contains_any_case = true;
    rules.push_back(ephemeral);
    tab("user", "Screen Reader",
        "Text-to-speech support for\n"
        "accessibility. Reads entry content\n"
        "and status messages aloud.");

    // The main window outside the tabs.
    rules.push_back(labelled(A::Window, {}, "Help",
                             "Open the Help Center with tutorials,\n"
                             "feature guides, tips & tricks,\n"
                             "and keyboard shortcuts. (Ctrl+K for commands)"));
    rules.push_back(named(A::Window, {}, "entryCount",
                          "Total entries in your lorebook.\n"
                          "Includes enabled and disabled.\n"
                          "Click Editor tab to manage them."));

    // Tab buttons.
    button("discover", "Find and crawl wiki pages.\nPaste a Fandom URL to start.");
    button("editor", "Edit, summarize, and manage\nall your lorebook entries.");
    button("presets", "Reusable entry templates\nfor quick lorebook building.");
    button("import", "Import from clipboard, files,\nor other lorebook formats.");
    button("treatise", "Extract lore from fanfiction,\nEPUBs, and chat logs.");
    button("notes", "Personal scratchpad.\nDoesn't export with lorebook.");
    button("view_export", "Preview and export your\nlorebook in various formats.");
    button("ai_brain", "Advanced AI settings,\ncost tracking, and API logs.");
    button("advanced_tools", "Duplicate finder, dead links,\nhealth audit, backup/restore.");
    button("user", "Profile, theme, projects,\naccessibility settings.");
    button("rules", "Usage rules, disclaimers,\ncopyright info, and credits.");
    return rules;
}

}  // namespace

const std::vector<TooltipRule>& tooltip_rules() {
    static const std::vector<TooltipRule> rules = make_rules();
    return rules;
}

bool tooltip_label_matches(const TooltipRule& rule, std::string_view label_text) {
    if (rule.label.empty() || label_text.empty()) return false;
    if (label_text.find(rule.label) == std::string_view::npos) return false;
    if (!rule.also_contains.empty() && label_text.find(rule.also_contains) == std::string_view::npos) {
        return false;
    }
    if (!rule.never_contains.empty()) {
        if (rule.never_contains_any_case) {
            const std::string folded = utf8_lower(label_text);
            if (folded.find(utf8_lower(rule.never_contains)) != std::string::npos) return false;
        } else if (label_text.find(rule.never_contains) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace tw
