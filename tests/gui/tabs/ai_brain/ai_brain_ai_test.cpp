// The AI Brain's AI analyses against a local server speaking the
// OpenAI-compatible format: each button sends its prompt and fills its panel
// with coloured answer lines, a failure shows the analysis's failure words,
// the fallback model answers for a failing one, the call cap refuses, an
// empty answer leaves the title alone, the glossary entry is added at once
// or by its button, safe mode sends nothing, and a second click while one
// runs is ignored.
#include <mutex>

#include <QCheckBox>
#include <QtTest>

#include "../editor/editor_test_run.h"
#include "app/common/async.h"
#include "app/common/result_panel.h"
#include "app/tabs/ai_brain/ai_brain_tab.h"
#include "core/helpers/logs.h"
#include "gui/user_input.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
using test::add_named;
using test::EditorRun;
using test::openai_answer;

namespace {

// A provider: the model "broken" is refused with HTTP 400; any other model
// gets `answer`.
struct Provider {
    // Guards `answer`, which the test sets while the server's handler may be reading it.
    std::mutex mutex;
    std::string answer = "Fine.";
    // Declared last on purpose of lifetime: the handler uses the mutex and the answer through
    // `this`, so both must exist before the server starts and until it has stopped.
    test::HttpTestServer server{[this](const test::RecordedRequest& r) {
        test::TestResponse resp;
        // A request without a "model" gives an empty string here and is answered normally.
        if (json::parse(r.body).value("model", "") == "broken") {
            resp.status = 400;
            resp.body = "{\"error\":\"no such model\"}";
            return resp;
        }
        std::lock_guard lock(mutex);
        resp.body = openai_answer(answer);
        return resp;
    }};
    void set_answer(std::string a) {
        std::lock_guard lock(mutex);
        answer = std::move(a);
    }
    // The content of the first message of request i, counted from 0 in order of arrival. at()
    // throws if fewer requests came, so wait for the run to end first.
    std::string prompt(std::size_t i) const {
        return json::parse(server.requests().at(i).body)["messages"][0]["content"].get<std::string>();
    }
};

// The base is built first, so its session exists when `settings` and `tab` are bound to it. The
// tab comes after the provider and is therefore destroyed before the server it talks to.
struct AiRun : EditorRun {
    Provider provider;
    SettingsObject& settings = session->settings();
    AiBrainTab tab{*session, nullptr};
    AiRun() {
        use_server(*session, provider.server);
        // The voice is what the tone prompt names as the lorebook's set tone, and the tone panel
        // repeats it as "Target tone: Murkwell".
        settings.set_voice("Murkwell");
    }
};

// The result panel named `name` inside `tab`.
ResultPanel* panel(QObject& tab, const char* name) {
    return tab.findChild<ResultPanel*>(QString::fromUtf8(name));
}

// The colour the line's text is drawn in, as the style gives it.
QString color_of(const ResultPanel* panel, const QString& text) {
    QLabel* l = panel->find_line(text);
    // A text that holds no colour, so has_color() gives false for a missing line and a failing
    // color_of() check says why.
    if (!l) return QStringLiteral("(no such line)");
    // A style sheet reaches a widget's palette when it is polished, which normally happens on
    // first show. Without this call a label not yet shown could report its default colour.
    l->ensurePolished();
    return ui::Theme::hex(l->palette().color(QPalette::WindowText));
}

// Both sides go through Theme::hex, so the colours are compared in the same written form.
bool has_color(const ResultPanel* panel, const QString& text, const QColor& color) {
    return color_of(panel, text).contains(ui::Theme::hex(color));
}

}  // namespace

// Each test builds its own AiRun, so requests, settings and entries start afresh; the theme and
// the status log are shared by the whole program.
class AiAnalysesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }
    void cleanup() { wait_for_workers(); }

    void each_analysis_sends_its_prompt_and_fills_its_panel() {
        AiRun run;
        AppSession& s = *run.session;
        // This entry and the next take uids 0 and 1, which is why the glossary is looked for at 2
        // further down.
        add_named(s, "Iron Duke", "Rules the keep.");
        add_named(s, "Red Keep", "A castle.");
        // One row per button: `working` is the panel's only line while the request runs, `title`
        // its first line afterwards, and `closing` the status text at the end.
        struct Case {
            const char* button;
            const char* panel;
            const char* working;
            const char* prompt_start;
            const char* title;
            const char* closing;
        };
        // The rows run one after another on the same lorebook. The glossary row adds an entry, so
        // the gap analysis after it works on three entries and not two.
        const Case cases[] = {
            {"toneButton", "toneDisplay", "⏳ AI is analyzing tones...",
             "You are a writing tone analyst. The user's lorebook is set to 'Murkwell'",
             "🎭 Tone Analysis Results", "🎭 Tone analysis complete"},
            {"proofButton", "proofDisplay", "⏳ AI is proofreading...", "You are a professional copyeditor",
             "📝 Proofread Results", "📝 Proofread complete"},
            {"glossButton", "glossDisplay", "⏳ AI is building your glossary...", "You are a lorebook editor.",
             "📖 Generated Glossary", "📖 Glossary generation complete"},
            {"missingButton", "missingDisplay", "⏳ AI is searching for gaps...",
             "You are a lorebook completeness analyzer.", "❓ Gap Analysis Results",
             "❓ Gap analysis complete"},
        };
        // One answer serves all four analyses. It holds a blank line, a padded line, a heading, an
        // indented suggestion and a KEYS line, so each panel shows how its own rules treat the
        // same text.
        run.provider.set_answer(
            "Iron Duke | dramatic | MISMATCH\n\n  Red Keep | calm | MATCH  \n🔴 HIGH PRIORITY:\n"
            "  - Issue: its → Suggestion: it's\nKEYS: dropped");
        std::size_t sent = 0;
        for (const auto& c : cases) {
            ResultPanel* shown = panel(run.tab, c.panel);
            QVERIFY(shown);
            QVERIFY(test::click(run.tab, c.button));
            // The flag is already set when the click returns, so the wait below cannot pass before
            // the run has begun.
            QVERIFY(run.tab.ai_analysis_running());
            QCOMPARE(shown->texts(), QStringList{QString::fromUtf8(c.working)});
            QTRY_VERIFY(!run.tab.ai_analysis_running());
            QCOMPARE(s.status_var(), QString::fromUtf8(c.closing));
            QCOMPARE(shown->texts().value(0), QString::fromUtf8(c.title));
            // One click makes exactly one request. `sent` is raised here, so the newest request is
            // at sent - 1.
            QCOMPARE(run.provider.server.requests().size(), ++sent);
            QVERIFY(run.provider.prompt(sent - 1).rfind(c.prompt_start, 0) == 0);
        }
        // The keys line is dropped; lines are trimmed and coloured by each rule.
        const QStringList tone = panel(run.tab, "toneDisplay")->texts();
        // The answer's blank line leaves no gap: "Red Keep" follows directly on "Iron Duke", with
        // its outer spaces cut.
        QCOMPARE(tone.mid(0, 6), (QStringList{"🎭 Tone Analysis Results", "Target tone: Murkwell",
                                              "Iron Duke | dramatic | MISMATCH", "Red Keep | calm | MATCH",
                                              "🔴 HIGH PRIORITY:", "- Issue: its → Suggestion: it's"}));
        QVERIFY(!tone.join('\n').contains("KEYS"));
        // "MISMATCH" contains "MATCH", so the mismatch rule has to win over the match rule;
        // otherwise both lines would get the success colour.
        QVERIFY(
            has_color(panel(run.tab, "toneDisplay"), "Iron Duke | dramatic | MISMATCH", ui::Theme::WARNING));
        QVERIFY(has_color(panel(run.tab, "toneDisplay"), "Red Keep | calm | MATCH", ui::Theme::SUCCESS));
        QVERIFY(
            has_color(panel(run.tab, "proofDisplay"), "- Issue: its → Suggestion: it's", ui::Theme::WARNING));
        QVERIFY(has_color(panel(run.tab, "missingDisplay"), "🔴 HIGH PRIORITY:", ui::Theme::ERROR));
        // The same line that is green with success in the tone panel stays in the plain colour
        // here, since the colour rules belong to each analysis.
        QVERIFY(has_color(panel(run.tab, "missingDisplay"), "Red Keep | calm | MATCH", ui::Theme::FG));
        // Auto-add is on at start: the glossary became an entry.
        QCOMPARE(s.document().entries().size(), 3u);
        const Entry& gloss = s.document().entries().at(2);
        QCOMPARE(gloss["comment"], json("📖 Glossary"));
        // No model is chosen in this test, so "m1" is the one the session works with until a test
        // sets another.
        QCOMPARE(gloss["_provenance"]["ai_model"], json("m1"));
        QCOMPARE(s.document().next_uid(), 3);
        auto* box = panel(run.tab, "glossDisplay")->findChild<ui::DarkScrolledText*>("glossaryText");
        QVERIFY(box);
        // Compared with the stored entry and not with the raw answer, because the KEYS line was
        // dropped from both.
        QCOMPARE(box->get().toStdString(), gloss["content"].get<std::string>());
    }

    void refusals_failures_and_the_fallback() {
        AiRun run;
        AppSession& s = *run.session;
        // Current entry with none open: nothing is sent.
        add_named(s, "Iron Duke", "Rules the keep.");
        // An entry exists but none is open in the editor, and that alone refuses the run.
        QVERIFY(test::click(run.tab, "toneCurrentButton"));
        QCOMPARE(s.status_var(), QStringLiteral("⚠ Select an entry first (Editor tab)"));
        // Safe mode: nothing is sent either.
        s._toggle_safe_mode(true);
        QVERIFY(test::click(run.tab, "missingButton"));
        QCOMPARE(s.status_var(), QStringLiteral("🛡️ Gap analysis blocked - Safe Mode is ON"));
        // A blocked run must not leave the flag set, or later clicks would be ignored.
        QVERIFY(!run.tab.ai_analysis_running());
        s._toggle_safe_mode(false);
        // Checked after both refusals, so it covers the missing entry and safe mode together.
        QVERIFY(run.provider.server.requests().empty());

        // An HTTP failure: the failure words and the message, then the closing text.
        run.settings.set_model("broken");
        QVERIFY(test::click(run.tab, "toneButton"));
        QTRY_VERIFY(!run.tab.ai_analysis_running());
        const QStringList failed = panel(run.tab, "toneDisplay")->texts();
        // The failure line replaces the working line, and no title is put above it.
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed[0].startsWith(QStringLiteral("❌ Analysis failed: API Error: HTTP 400")));
        QVERIFY(has_color(panel(run.tab, "toneDisplay"), failed[0], ui::Theme::ERROR));
        // The closing status is the same as after a success; the failure shows only in the panel.
        QCOMPARE(s.status_var(), QStringLiteral("🎭 Tone analysis complete"));

        // The fallback model answers for the failing one.
        run.settings.set_fallback_model("spare");
        run.provider.set_answer("All clean ✓");
        // The main model is still "broken", so this run is refused with HTTP 400 first and then
        // asks "spare".
        QVERIFY(test::click(run.tab, "proofButton"));
        QTRY_VERIFY(!run.tab.ai_analysis_running());
        QCOMPARE(panel(run.tab, "proofDisplay")->texts(),
                 (QStringList{"📝 Proofread Results", "All clean ✓"}));
        // The last request is the one sent to the fallback. The panel above shows its answer like
        // any other, with no trace of the first failure.
        QCOMPARE(json::parse(run.provider.server.requests().back().body)["model"], json("spare"));

        // The call cap, used up: refused with its message, logged, nothing sent.
        STATUS_LOG().clear();
        // Earlier runs have already sent requests, so the refusal is shown by a count that does
        // not grow.
        const auto before = run.provider.server.requests().size();
        run.settings.set_call_cap(3);
        // The counter equals the cap, so 3 of 3 calls are used and the next one is refused; it
        // need not go above the cap.
        s.ai_call_counter().store(3);
        QVERIFY(test::click(run.tab, "toneButton"));
        QTRY_VERIFY(!run.tab.ai_analysis_running());
        const QString capped = QStringLiteral("Call cap reached (3). Reset in settings or increase cap.");
        QCOMPARE(panel(run.tab, "toneDisplay")->texts(),
                 QStringList{QStringLiteral("❌ Analysis failed: ") + capped});
        QCOMPARE(run.provider.server.requests().size(), before);
        // The log words the failure differently from the panel, but both carry the same message
        // about the cap.
        QCOMPARE(QString::fromStdString(STATUS_LOG().records().back().message),
                 QStringLiteral("Summarize failed: ") + capped);
    }

    void second_click_is_ignored_and_the_glossary_button_adds_entries() {
        AiRun run;
        AppSession& s = *run.session;
        add_named(s, "Iron Duke", "Rules the keep.");
        // Turned off before the run, so that finishing adds nothing and only the button can add
        // the entry.
        run.tab.gloss_auto_add_var->setChecked(false);
        run.provider.set_answer("KEYS: only keys");  // an empty answer
        QVERIFY(test::click(run.tab, "glossButton"));
        // Clicked before the test waits for the answer, so the first run is still going.
        QVERIFY(test::click(run.tab, "glossButton"));
        QCOMPARE(s.status_var(),
                 QStringLiteral("Glossary generation is still running - wait for its answer"));
        QTRY_VERIFY(!run.tab.ai_analysis_running());
        // The second click was neither sent nor queued for later.
        QCOMPARE(run.provider.server.requests().size(), 1u);
        QCOMPARE(panel(run.tab, "glossDisplay")->texts(), QStringList{"📖 Generated Glossary"});
        QCOMPARE(s.document().entries().size(), 1u);  // not added without the box ticked
        QVERIFY(test::press(panel(run.tab, "glossDisplay"), QStringLiteral("➕ Add as Entry")));
        // The button stays usable after the first press, and each press adds another entry: 1 + 2
        // makes the 3 below, with uids 1 and 2.
        QVERIFY(test::press(panel(run.tab, "glossDisplay"), QStringLiteral("➕ Add as Entry")));
        QCOMPARE(s.document().entries().size(), 3u);
        QCOMPARE(s.document().entries().at(1)["comment"], json("📖 Glossary"));
        QCOMPARE(s.document().entries().at(2)["comment"], json("📖 Glossary"));
        QCOMPARE(s.document().entries().at(2)["uid"], json(2));
        // Only the KEYS line was in the answer, so the content is empty, yet the entry can still
        // be added.
        QCOMPARE(s.document().entries().at(1)["content"], json(""));
        QCOMPARE(s.status_var(), QStringLiteral("📖 Glossary added as new entry!"));
    }
};

QTEST_MAIN(AiAnalysesTest)
#include "ai_brain_ai_test.moc"
