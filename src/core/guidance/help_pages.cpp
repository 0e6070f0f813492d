#include "core/guidance/help_pages.h"

namespace tw {

const std::vector<HelpSection>& help_quick_start() {
    static const std::vector<HelpSection> sections = {
        {"Step 1: Set Up Your AI Provider",
         "In the left panel, pick your AI provider, paste your API key and type the model's name "
         "(the provider's page, under \"Models\", lists them). Press \"🔌 Test\" to check that the key works. "
         "Gemini "
         "offers free access, which is handy for trying things out; a local KoboldCpp or Ollama server "
         "needs no key at all."},
        {"Step 2: Discover Wiki Pages",
         "Open the Discover tab and paste the address of a Fandom wiki page: a Category page "
         "(Category:Characters), a Portal page or a single article. Choose the crawl depth (1 is a good "
         "start: the page and the pages it links to) and a page limit, then press \"🔍 Discover\". The "
         "pages found are listed, each with a guessed category."},
        {"Step 3: Select & Crawl",
         "Tick the pages you want (All / None help), narrow the list with the filter and search bar, and "
         "press \"🚀 Crawl Selected → Editor\". Each page's text becomes a raw entry in the Editor, with the "
         "page title as its name and first trigger key."},
        {"Step 4: AI Summarize",
         "In the Editor, select an entry and press \"✨ AI Summarize\", or press \"✨ AI Summarize All\" to "
         "rewrite every raw entry in one run with a progress bar and a Stop button. The voice style, detail "
         "level and perspective of the left panel shape the result; tick \"Use custom prompt\" to write the "
         "instructions yourself."},
        {"Step 5: Polish & Review",
         "Edit names, trigger keys and content by hand, ask the AI a question about an entry with "
         "\"🔎 Ask AI\", or send it back for another pass with \"🔄 Refine\". Watch the token health colours "
         "of the list: green is fine, yellow is getting long, red uses too much context."},
        {"Step 6: Export",
         "On the Export tab choose the SillyTavern V2 schema and the JSON format, then export. In "
         "SillyTavern, open World Info, import the file and attach the lorebook to your character or "
         "chat."},
    };
    return sections;
}

const std::vector<HelpFeatureGroup>& help_feature_groups() {
    static const std::vector<HelpFeatureGroup> groups = {
        {"🔍 Discover Tab",
         {"Discover pages from Fandom and other MediaWiki sites",
          "Category, portal and single-page addresses", "Crawl depth and page limit",
          "Each page listed with a guessed category", "Filter by category and search the list",
          "Regular-expression filters on page titles", "Live preview of the selected page",
          "Cost estimate before summarizing", "Sequential or parallel crawling with a request delay",
          "Crawl progress with a Stop button"}},
        {"✏ Editor Tab",
         {"Entry list with search, filters and sorting", "Token health indicators for every entry",
          "Edit name, trigger keys, secondary keys and content", "Insertion order, position and probability",
          "Enable or disable entries", "Tags and content warnings", "AI Summarize one entry",
          "AI Summarize All with progress and Stop", "Voice style, detail level and perspective",
          "Custom prompt templates", "Ask AI about an entry", "Refine an entry again and again",
          "Entry history with restore", "Trash bin with restore", "Multiple selection with a batch bar",
          "Batch delete, tag, disable and enable", "Undo and redo (Ctrl+Z / Ctrl+Y)"}},
        {"📥 Import Tab",
         {"SillyTavern World Info lorebooks", "NovelAI .lorebook files", "CSV tables with column mapping",
          "Plain text files, one entry per block", "Text from the clipboard", "Pasted text"}},
        {"📜 Treatise Tab",
         {"Load TXT, HTML, EPUB, PDF and Markdown files", "Paste chapters or read SillyTavern chats",
          "Choose what to extract: characters, relationships, locations and more", "Focus on one character",
          "Review extracted entries before adding them"}},
        {"📦 Presets Tab",
         {"Franchise shortcuts that open their wiki", "Voice, detail and perspective set for each franchise",
          "Randomly generated characters and places"}},
        {"📝 Notes Tab",
         {"A scratchpad of titled notes", "A colour label for every note",
          "Saved with your profile, never exported"}},
        {"📤 Export Tab",
         {"Five schemas: SillyTavern V2, NovelAI, Oobabooga, AgnAI, Plain JSON",
          "JSON, CSV, Markdown, YAML and HTML files", "Preview table of every entry",
          "Lore Simulator to test trigger keys", "Automatic archive of each export",
          "Paranoid mode: save the project every two minutes"}},
        {"🧠 AI Brain Tab",
         {"Lorebook statistics", "Cross-links between entries", "Clusters of related entries",
          "Relationship map", "Tone and consistency checks by the AI", "Proofreading by the AI",
          "Gap finder: what the lorebook is missing"}},
        {"🔧 Advanced Tools Tab",
         {"Health check of every entry", "Duplicate finder", "Dead link checker",
          "Token report and health thresholds", "Backups and restore", "Factory reset"}},
        {"👤 User Tab",
         {"Profile avatar", "Accent colour and theme", "Persistent and ephemeral modes", "Profile switching",
          "Project Chest for several projects", "Status log and health indicator switches",
          "Tooltip preference", "Editor font", "Sound effects and volume", "Screen reader voice"}},
        {"🛡️ System Features",
         {"Safe mode blocks all network requests", "Automatic backups in persistent runs",
          "Undo history of 50 steps", "Command Palette (Ctrl+K)", "Focus Mode (F11)",
          "Status log of everything that happened", "API log with token counts and costs"}},
    };
    return groups;
}

const std::vector<HelpSection>& help_tutorials() {
    static const std::vector<HelpSection> sections = {
        {"🎯 Building Your First Lorebook (Complete Walkthrough)",
         "1. Get an API key from your provider (Gemini offers free access) and paste it into the left "
         "panel, with the model's name; press \"🔌 Test\".\n"
         "2. Find a Fandom category for your universe, for example "
         "https://harrypotter.fandom.com/wiki/Category:Characters.\n"
         "3. Paste it on the Discover tab, set Depth to 1 and Max pages to 50, and press \"🔍 Discover\".\n"
         "4. Untick the pages you do not need; use the filter to keep one category.\n"
         "5. Press \"🚀 Crawl Selected → Editor\" and wait for the crawl to finish.\n"
         "6. In the Editor, choose a voice style and detail level, then press \"✨ AI Summarize All\".\n"
         "7. Review the entries: fix trigger keys, trim red entries, test keys in the Lore Simulator.\n"
         "8. Export as SillyTavern V2 JSON and import the file in SillyTavern's World Info panel."},
        {"📜 Extracting Lore from Fanfiction",
         "1. Open the Treatise tab and load a file (TXT, HTML, EPUB, PDF) or paste the text.\n"
         "2. Tick what to extract: character profiles, relationships, locations and the rest.\n"
         "3. Optionally name a focus character to centre the extraction on them.\n"
         "4. Press extract and wait while the AI reads the text.\n"
         "5. Review the proposed entries and untick the ones you do not want.\n"
         "6. Add them to the lorebook and polish them in the Editor.\n"
         "Tip: work chapter by chapter; shorter texts give more precise entries."},
        {"🎨 Customizing Voice Styles",
         "Neutral: balanced and factual, like a well-written wiki.\n"
         "Serious: grounded and dramatic, no jokes, real stakes.\n"
         "Deadpan: dry humour, matter-of-fact about absurdity.\n"
         "Comedic: playful and witty.\n"
         "Dramatic: theatrical and emotional, like a stage play.\n"
         "Lyrical: poetic and flowing.\n"
         "Narrative: a storyteller's voice that pulls you into the tale.\n"
         "Murkwell: emotionally exhausted but still opinionated.\n"
         "Styles can be mixed: pick a different voice before summarizing each entry."},
        {"⚡ Using Parallel Crawling",
         "Parallel crawling is experimental. It fetches several pages at once, which helps with large "
         "crawls of hundreds of pages. Tick \"⚡ Parallel\" on the Discover tab and choose the number of "
         "workers: 2 to 3 is safe for most wikis, 4 or more is aggressive and may trigger rate limits. If "
         "pages come back empty or the wiki refuses requests, go back to sequential crawling with a longer "
         "delay."},
        {"🔑 Mastering Trigger Keywords",
         "An entry is inserted into the chat's context whenever one of its trigger keys appears in the "
         "conversation. Good keys are distinctive names and nicknames (\"Hermione\", \"Granger\"); bad keys "
         "are common words (\"the\", \"magic\") that fire all the time. Test your keys with the Lore "
         "Simulator on the Export tab. Keys come from the page title when crawling, from the AI's KEYS line "
         "when summarizing, and from your own edits."},
        {"📦 Managing Multiple Projects",
         "The Project Chest on the User tab keeps several projects side by side: one per universe or "
         "character works well. Save the current lorebook as a new project, switch to another one at any "
         "time (each keeps its own entries) and delete projects you no longer need."},
        {"🔎 Using Ask AI",
         "Select an entry and press \"🔎 Ask AI\" to ask a question about it, such as \"What are her "
         "fears?\". Add the answer to the entry with one click. Answers come from the model's general "
         "knowledge, not from the wiki, so check them before you keep them."},
        {"✏ Custom Prompt Templates",
         "Tick \"Use custom prompt\" in the Editor to replace the default summarization prompt with your "
         "own template. {title} is replaced by the entry's name and {content} by its text. Start from the "
         "default template and change what you need; untick the box to go back to the default."},
    };
    return sections;
}

const std::vector<HelpSection>& help_tips() {
    static const std::vector<HelpSection> tips = {
        {"Start small, iterate",
         "Crawl 20 to 50 pages first, summarize a few and export to test the whole "
         "workflow before a big crawl."},
        {"Use Category pages",
         "A Category page lists every page of one kind, which makes discovery precise."},
        {"Portal pages are special",
         "Portal pages link to the main topics of a wiki; use Depth 1 so that "
         "their links are followed."},
        {"Check token health",
         "Below 500 tokens an entry is good; from 500 to 1000 it may use too much "
         "context; at 1000 and more, trim it or split it."},
        {"Use Detail Level wisely",
         "Level 2 or 3 suits most entries; keep 4 and 5 for main characters and "
         "key places."},
        {"Batch then review",
         "Summarize everything with \"✨ AI Summarize All\", then go through the "
         "entries one by one."},
        {"Mix voice styles", "Change the voice between entries: a Serious villain, a Comedic sidekick."},
        {"Use the Lore Simulator",
         "Type a sample message on the Export tab to see which entries it would "
         "trigger."},
        {"Back up before big operations",
         "Save the project or make a backup before batch summarizing or "
         "batch deleting."},
        {"Keyboard shortcuts save time", "Ctrl+S saves, Ctrl+E exports, Ctrl+K opens the Command Palette."},
        {"Ctrl+A in Editor", "In the entry list, Ctrl+A selects every entry and shows the batch bar."},
        {"Cost estimation",
         "Press \"💰 Est. Cost\" before a crawl to see what summarizing the selected "
         "pages would cost."},
        {"Content filtering",
         "The User tab lists content types and keywords to filter; it is off by "
         "default."},
        {"Don't forget the Treatise tab", "Fanfiction, EPUBs and chat logs hold lore that no wiki has."},
        {"Regex filters save crawls",
         "Filter page titles with a regular expression to skip galleries, "
         "transcripts and other noise."},
        {"Refine is iterative",
         "\"🔄 Refine\" can be pressed again and again, each time with new "
         "instructions."},
        {"Ask AI fills the gaps", "Ask about details the wiki does not cover, then check the answer."},
        {"Custom prompts for consistency",
         "One custom template keeps every entry in the same shape and "
         "tone."},
    };
    return tips;
}

const std::vector<HelpShortcut>& help_shortcuts() {
    static const std::vector<HelpShortcut> rows = {
        {"General", "Ctrl+Z", "Undo last action"},
        {"General", "Ctrl+Y", "Redo last undone action"},
        {"General", "Ctrl+S", "Save project to disk"},
        {"General", "Ctrl+O", "Open a saved project"},
        {"General", "Ctrl+E", "Export lorebook to file"},
        {"General", "Ctrl+K", "Open Command Palette"},
        {"General", "F11", "Toggle Focus Mode (hide panels)"},
        {"General", "Escape", "Exit Focus Mode / close popups"},
        {"Editor", "Delete", "Delete selected entry (or batch delete if multi-selected)"},
        {"Editor", "Ctrl+A", "Select all entries (enables batch bar)"},
        {"Editor", "Ctrl+C / Ctrl+V", "Copy / Paste in text fields"},
        {"Editor", "Ctrl+A", "Select all text (in text fields)"},
        {"Navigation", "Ctrl+K → type", "Search any feature in Command Palette"},
        {"Navigation", "Click tab labels", "Switch between tabs"},
        {"Navigation", "Mouse wheel", "Scroll any panel or list"},
    };
    return rows;
}

}  // namespace tw
