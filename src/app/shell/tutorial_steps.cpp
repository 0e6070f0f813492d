#include "app/shell/tutorial_steps.h"

namespace tw::app {

namespace {

ui::TutorialStep step(const char* category, const char* title, const char* description, const char* tip = "",
                      const char* tab = "") {
    ui::TutorialStep s;
    s.category = QString::fromUtf8(category);
    s.title = QString::fromUtf8(title);
    s.description = QString::fromUtf8(description);
    s.tip = QString::fromUtf8(tip);
    s.tab = QString::fromUtf8(tab);
    return s;
}

}  // namespace

std::vector<ui::TutorialStep> quick_tutorial_steps() {
    return {
        step("Getting Started", "Welcome to Tomewright!",
             "This quick tour covers the main features in a minute. Click 'Next' to continue, or 'Skip All' "
             "to leave the tour at any time."),
        step("AI Provider", "Configure Your AI",
             "The left panel holds your API key, the model and the base URL. Tomewright works with OpenAI, "
             "Anthropic, Gemini, DeepSeek, Grok, OpenRouter, Infermatic, Featherless and local servers such "
             "as "
             "Kobold CPP and Ollama."),
        step("Discover", "Discover Wiki Pages",
             "Paste a wiki address into the Discover tab and press Discover. Tick the pages you want, then "
             "crawl them straight into the Editor."),
        step("Editor", "Edit Your Entries",
             "The Editor manages your entries: names, trigger keys and content. AI Summarize condenses raw "
             "wiki text into tight lore, one entry at a time or all of them in batch mode."),
        step("Treatise", "Lore from Written Works",
             "Load fan fiction, chat logs, ebooks or pasted text, and extract character profiles, "
             "relationships, places and items as entries."),
        step("Export", "Export Your Lorebook",
             "Export to any of the five schemas. Preview the result before you save it, and try your trigger "
             "keys in the Lore Simulator."),
        step("User Tab", "Make It Yours",
             "Pick an avatar and a theme colour, choose voice styles for the AI, and keep your projects at "
             "hand in the Project Chest."),
        step("Safety & Access", "Accessibility & Content Settings",
             "The User tab's Accessibility section holds content filtering, screen reader support and a "
             "custom keyword filter."),
    };
}

std::vector<ui::TutorialStep> advanced_tutorial_steps() {
    return {
        step("Welcome", "Let's Walk Through Everything!",
             "This walkthrough visits every part of Tomewright. It switches to each tab by itself as we go, "
             "so just follow along."),
        step("Step 1: AI Setup", "Your AI Provider",
             "The left panel is your command center. Choose a provider, paste its API key and pick a model; "
             "every AI action uses these settings.",
             "Start with a free provider such as Gemini to try things out.", "discover"),
        step("Step 1: AI Setup", "Voice & Tone",
             "The Default Voice sets how summaries read: Neutral reads like a well-written wiki, Serious "
             "gives "
             "the lore weight, Comedic finds the funny angles and Lyrical turns poetic.",
             "Try the same entry in two voices to hear the difference."),
        step("Step 2: Discover", "Find Wiki Pages",
             "Paste a Fandom or MediaWiki address here: a category page to gather many pages, or a single "
             "page. Depth sets how far links are followed.",
             "", "discover"),
        step("Step 2: Discover", "Crawl Settings",
             "Depth decides how many link steps the crawl follows, the delay slider spaces the requests, and "
             "Max pages caps the crawl.",
             "Start with Depth 1 and Max 50 pages."),
        step("Step 2: Discover", "Select & Crawl",
             "Tick the pages you want (All / None help), look at one in the preview, then press \"Crawl "
             "Selected → Editor\" to import them as raw entries."),
        step("Step 3: Editor", "Your Lorebook Entries",
             "Each entry has a name, trigger keys and content. The list colours each entry by its token "
             "health so long entries stand out.",
             "", "editor"),
        step("Step 3: Editor", "AI Summarize",
             "\"✨ AI Summarize\" condenses the entry shown; \"✨ AI Summarize All\" works through the whole "
             "book while the progress bar shows how far it got.",
             "Token health: green is good, yellow is long, red is too long."),
        step("Step 3: Editor", "Ask AI & Custom Prompts",
             "\"🔎 Ask AI\" answers questions about an entry, and \"Use custom prompt\" lets you write the "
             "instructions yourself.",
             "Ask AI can fill in details the wiki lacks."),
        step("Step 3: Editor", "Entry Tools",
             "History keeps earlier versions of an entry, Refine improves the text, and deleted entries wait "
             "in the trash bin until you empty it."),
        step("Step 4: Import", "Import Content",
             "Bring lore in from the clipboard, text files, CSV, SillyTavern JSON or NovelAI \".lorebook\" "
             "files.",
             "", "import"),
        step("Step 5: Treatise", "Lore from Written Works",
             "Turn fan fiction into lore: load an EPUB, paste chapters or open a chat log, and Tomewright "
             "reads it for you.",
             "", "treatise"),
        step("Step 5: Treatise", "Extraction Options",
             "Choose what to extract: character profiles, relationships, places, items or a timeline.",
             "Set a Focus Character to centre the extraction on one person."),
        step("Step 6: Presets", "Template Presets",
             "Presets are reusable entry templates: start characters, places or factions from a shape you "
             "like instead of a blank page.",
             "", "presets"),
        step("Step 7: Notes", "Your Scratchpad",
             "Notes are your scratchpad: kept in your profile, colour-coded, and never exported with the "
             "lorebook.",
             "", "notes"),
        step("Step 8: Export", "Export & Preview",
             "Pick a format and schema, watch the live preview, and switch single entries on or off before "
             "you export.",
             "", "view_export"),
        step("Step 8: Export", "Lore Simulator",
             "The Lore Simulator shows which entries a chat message would trigger, so you can test your "
             "trigger keys before you use the book.",
             "The web preview shows the book as a page in your browser."),
        step("Step 9: AI Brain", "Advanced AI Settings",
             "The AI Brain holds the finer AI settings, tracks what your calls cost and keeps a log of every "
             "API request.",
             "", "ai_brain"),
        step("Step 10: Tools", "Power Tools",
             "Find duplicates and dead links, read token reports, set the health thresholds, back up and "
             "restore, reset to factory settings and read the status log.",
             "", "advanced_tools"),
        step("Step 11: User", "Your Profile",
             "Your avatar and theme colours live here, along with your profiles (persistent or ephemeral "
             "mode) and the Project Chest.",
             "", "user"),
        step(
            "Step 12: Safety", "Accessibility & Content Filtering",
            "Content filtering is off by default: switch it on, pick the content types and add custom filter "
            "keywords. The screen reader voice is set here too.",
            "Filtered content is skipped during crawls and hidden in the editor.", "user"),
        step("You're Ready!", "Go Build Some Lore!",
             "Press Ctrl+K for the Command Palette and F11 for Focus Mode. Happy tomewrighting!",
             "Start with a small crawl, summarize a few entries and export to test the workflow."),
    };
}

}  // namespace tw::app
