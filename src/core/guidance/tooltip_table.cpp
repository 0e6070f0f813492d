#include "core/guidance/tooltip_table.h"

#include <utility>

namespace tw {

namespace {

using A = TooltipArea;

TooltipRule named(A area, std::string_view tab, std::vector<std::string_view> object_names,
                  std::string_view text) {
    TooltipRule r{};
    r.area = area;
    r.tab_id = tab;
    r.object_names = std::move(object_names);
    r.text = text;
    return r;
}

std::vector<TooltipRule> make_rules() {
    std::vector<TooltipRule> rules;
    auto panel = [&](std::string_view object_name, std::string_view text) {
        rules.push_back(named(A::SettingsPanel, {}, {object_name}, text));
    };
    auto tab = [&](std::string_view id, std::string_view object_name, std::string_view text) {
        rules.push_back(named(A::Tab, id, {object_name}, text));
    };
    auto button = [&](std::string_view id, std::string_view text) {
        rules.push_back(named(A::TabButton, id, {}, text));
    };

    // AI settings panel.
    rules.push_back(named(A::SettingsPanel, {}, {"modelEntry"},
                          "The AI model to use for summarization.\n"
                          "Check the Models cat link for options.\n"
                          "Smaller models = cheaper, faster."));
    rules.push_back(named(A::SettingsPanel, {}, {"baseUrlEntry"},
                          "API endpoint URL.\n"
                          "Auto-filled when you pick a provider.\n"
                          "Only change for custom/local setups."));
    panel("detailLabel",
          "1 = Ultra-brief (1-2 sentences)\n"
          "3 = Balanced (default)\n"
          "5 = Highly detailed, longer entries");
    panel("inWorldRadio",
          "Writes as if describing things from\n"
          "inside the fictional world.\n"
          "\"The sword glows with ancient power...\"");
    panel("metaRadio",
          "Writes with meta-references and\n"
          "out-of-world context.\n"
          "\"First appearing in Season 2, Episode 4...\"");
    panel("advancedBox",
          "Show temperature, max tokens,\n"
          "timeout, and cost controls.");
    panel("temperatureLabel",
          "AI creativity level.\n"
          "0.0 = Deterministic, factual\n"
          "0.7 = Balanced (default)\n"
          "1.5 = Very creative, unpredictable");
    panel("maxTokensLabel",
          "Maximum response length.\n"
          "Higher = longer summaries.\n"
          "2048 is good for most entries.");
    panel("timeoutLabel",
          "How long to wait for AI response\n"
          "before giving up (in seconds).\n"
          "Increase for slow providers.");
    panel("callCapLabel",
          "Max AI calls per session.\n"
          "0 = Unlimited.\n"
          "Useful to prevent runaway costs\n"
          "during batch operations.");
    rules.push_back(named(A::SettingsPanel, {}, {"fallbackModelEntry"},
                          "Model to retry with when the main\n"
                          "model fails. Leave empty for none."));

    // Discover tab.
    rules.push_back(named(A::Tab, "discover", {"discoverAddress"},
                          "Paste a Fandom wiki URL here.\n"
                          "Works with:\n"
                          "• Category pages (Category:Characters)\n"
                          "• Portal pages (Portal:Main)\n"
                          "• Single wiki pages\n"
                          "• MediaWiki sites"));
    // The tab's heading and its Discover button.
    rules.push_back(named(A::Tab, "discover", {"discoverHeading", "discoverButton"},
                          "Scan the URL for wiki pages.\n"
                          "Category URLs find all pages in that category.\n"
                          "Single page URLs load just that page."));
    tab("discover", "discoverDepthLabel",
        "How many levels of links to follow.\n"
        "0 = Only the page itself\n"
        "1 = Page + direct links (recommended)\n"
        "2+ = Deep crawl (many pages!)");
    tab("discover", "discoverMaxPagesLabel",
        "Maximum number of pages to discover.\n"
        "Prevents runaway crawls on large wikis.\n"
        "Start with 50-100 for first crawl.");
    tab("discover", "discoverDelayLabel",
        "Pause between requests to avoid\n"
        "bot detection. 1.0s is safe.\n"
        "Lower = faster but riskier.\n"
        "Higher = slower but more reliable.");
    tab("discover", "discoverParallel",
        "⚠️ EXPERIMENTAL\n"
        "Fetch multiple pages simultaneously.\n"
        "Faster but may trigger rate limits.\n"
        "Use with higher delay if issues occur.");
    rules.push_back(named(A::Tab, "discover", {"discoverWorkers"},
                          "Number of parallel download threads.\n"
                          "2-3 = Safe for most wikis\n"
                          "4-6 = Fast but risky\n"
                          "7-8 = Very aggressive"));
    tab("discover", "discoverCrawlButton",
        "Download checked pages and add\n"
        "them as raw entries in the Editor.\n"
        "You can AI Summarize them after.");
    tab("discover", "discoverCostButton",
        "Estimate the AI summarization cost\n"
        "for all selected pages based on\n"
        "your current provider and model.");
    tab("discover", "discoverOpenInBrowser",
        "Open the selected page in your\n"
        "default web browser for a full view.");
    tab("discover", "discoverDeletePages",
        "Remove selected pages from\n"
        "the discovered pages list.");
    tab("discover", "discoverRetryFailed",
        "Crawl the failed pages again.\n"
        "Pages that come through leave the list;\n"
        "the others stay, with their new reason.");

    // Editor tab.
    tab("editor", "editorSummarizeAll",
        "Batch-summarize ALL unsummarized entries.\n"
        "Shows a progress bar and cost estimate.\n"
        "Uses your current voice & detail settings.");
    tab("editor", "editorSummarize",
        "AI-condense the selected entry's raw\n"
        "wiki text into lorebook-friendly content.\n"
        "Generates trigger keywords automatically.");
    // The Delete of the batch bar (shown for several entries) only; the
    // Delete beside "+ Add Entry" has no tooltip.
    tab("editor", "editorBatchDelete",
        "Move selected entry to trash.\n"
        "Recover from trash bin later\n"
        "if you change your mind.");
    tab("editor", "editorSave",
        "Save changes to the current entry.\n"
        "Also saves automatically when\n"
        "you switch entries. (Ctrl+S)");
    tab("editor", "editorHistory",
        "View previous versions of this entry.\n"
        "Every AI summarization is saved.\n"
        "Restore any earlier version.");
    tab("editor", "editorRefine",
        "Send the entry back to AI for\n"
        "improvement. Appears after first\n"
        "AI summarization. Iterative polish.");
    tab("editor", "editorTrash",
        "View and restore deleted entries.\n"
        "Entries stay in trash until\n"
        "you permanently remove them.");
    tab("editor", "editorAskAi",
        "Ask the AI a specific question\n"
        "about this entry. Great for filling\n"
        "in details the wiki doesn't cover.");
    tab("editor", "editorCustomPrompt",
        "Override the default AI prompt with\n"
        "your own template. Supports {content}\n"
        "and {title} placeholders.");

    // Treatise tab.
    tab("treatise", "treatiseItem_character_profile",
        "Extract detailed character bios:\n"
        "appearance, personality, background,\n"
        "abilities, and relationships.");
    tab("treatise", "treatiseItem_relationships",
        "Map connections between characters:\n"
        "friendships, rivalries, romances,\n"
        "family ties, alliances.");
    tab("treatise", "treatiseItem_locations",
        "Extract settings and places:\n"
        "cities, dungeons, forests, buildings,\n"
        "realms, and their descriptions.");

    // Export tab.
    tab("view_export", "exportSchemaLabel",
        "Output format for the lorebook:\n"
        "• SillyTavern V2 - Most compatible\n"
        "• NovelAI - For NovelAI .lorebook\n"
        "• Oobabooga - Text-gen-webui\n"
        "• AgnAI - For Agnaistic\n"
        "• Plain JSON - Generic");
    tab("view_export", "exportFormatLabel",
        "File type:\n"
        "• JSON - Standard, machine-readable\n"
        "• CSV - Spreadsheet-compatible\n"
        "• Markdown - Human-readable\n"
        "• YAML - Config-style\n"
        "• HTML - Web preview");

    // Tools tab.
    tab("advanced_tools", "findDuplicatesButton",
        "Scan for entries with similar names\n"
        "or overlapping content. Helps clean up\n"
        "redundant lorebook entries.");

    // User tab.
    tab("user", "projectChestGroup",
        "Manage multiple lorebook projects.\n"
        "Each project has its own entries,\n"
        "trash, and undo history.\n"
        "Switch between projects freely.");
    // The profile name beside the avatar explains a mode when it names one:
    // it reads "Ephemeral" in an ephemeral run.
    TooltipRule persistent = named(A::Tab, "user", {"avatarProfileName"},
                                   "Saves your work automatically.\n"
                                   "Entries, settings, and projects\n"
                                   "persist between sessions.");
    persistent.while_showing = "Persistent";
    rules.push_back(persistent);
    TooltipRule ephemeral = named(A::Tab, "user", {"avatarProfileName"},
                                  "Nothing is saved when you close.\n"
                                  "Good for quick, one-time tasks\n"
                                  "or testing without clutter.");
    ephemeral.while_showing = "Ephemeral";
    rules.push_back(ephemeral);
    tab("user", "screenReaderLabel",
        "Text-to-speech support for\n"
        "accessibility. Reads entry content\n"
        "and status messages aloud.");

    // The main window outside the tabs.
    rules.push_back(named(A::Window, {}, {"helpButton"},
                          "Open the Help Center with tutorials,\n"
                          "feature guides, tips & tricks,\n"
                          "and keyboard shortcuts. (Ctrl+K for commands)"));
    rules.push_back(named(A::Window, {}, {"entryCount"},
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

bool tooltip_applies(const TooltipRule& rule, std::string_view shown_text) {
    return rule.while_showing.empty() || shown_text == rule.while_showing;
}

}  // namespace tw
