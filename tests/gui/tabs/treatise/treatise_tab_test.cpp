// The Treatise tab: sources loaded through a scripted file chooser and the
// clipboard, the analysis against a local server speaking the provider
// format (a failing item beside a good one), Stop, and the checks that stop
// an analysis before any request.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <fstream>

#include "../editor/editor_test_run.h"
#include "app/tabs/treatise/treatise_tab.h"
#include "core/documents/answer_splitter.h"
#include "support/test_data.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

QString fixture(const char* rel) { return QString::fromStdString((test::fixtures_dir() / rel).string()); }

// Starts a load and waits up to 20 seconds for its end. The wait sees only signals that come while
// it runs, so load_finished has to arrive through the event loop after the press has returned. A
// failed QVERIFY leaves this helper alone: the test is marked as failed but its next lines still
// run.
void press_and_load(TreatiseTab& tab, const QString& button) {
    QSignalSpy done(&tab, &TreatiseTab::load_finished);
    QVERIFY(test::press(&tab, button));
    QVERIFY(done.wait(20000));
}

// Takes the text of the first message from the request, which is where both the instructions and
// the source text are looked for.
std::string prompt_of(const test::RecordedRequest& r) {
    return json::parse(r.body)["messages"][0]["content"].get<std::string>();
}

// Two entries in the marked format. The second has no KEYS line, so its key has to be made from
// its name: "Ilse" gives "ilse".
const std::string TWO_BLOCKS =
    "===ENTRY===\nNAME: Maren\nKEYS: maren, keeper\nCONTENT:\nMaren keeps the lighthouse at the spit.\n"
    "===ENTRY===\nNAME: Ilse\nCONTENT:\nIlse maps the drowned coast for the guild.\n";

void tick_only(TreatiseTab& tab, std::initializer_list<const char*> keys) {
    // Everything is unticked first, so the boxes ticked by default don't matter. An empty list
    // leaves nothing ticked, which the refusal test uses.
    for (const TreatiseItem& item : TREATISE_ITEMS) tab.item_box(item.key)->setChecked(false);
    for (const char* k : keys) tab.item_box(k)->setChecked(true);
}

}  // namespace

class TreatiseTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    void loads_files_chats_and_the_clipboard() {
        test::EditorRun run;
        TreatiseTab tab(*run.session, nullptr);
        QCOMPARE(tab.status_text(), QStringLiteral("No source loaded"));

        // A long text: the preview is cut, the kept source is whole.
        const auto big = run.home.path() / "saga.txt";
        std::string words;
        for (int i = 0; i < 12000; ++i) words += "tide ";
        std::ofstream(big) << words;
        run.prompts.picks << QString::fromStdString(big.string());
        press_and_load(tab, QStringLiteral("📂 Load File"));
        QCOMPARE(run.prompts.open_captions.last(), QStringLiteral("Load Source Material"));
        QCOMPARE(tab.status_text(), QStringLiteral("Loaded: saga.txt - 12,000 words, 60,000 chars"));
        QVERIFY(
            tab.preview()->get().endsWith(QStringLiteral("\n\n... [10000 more characters truncated] ...")));
        QCOMPARE(tab.full_text()->size(), 60000u);

        // A chat file through the chat button: messages and the focus name.
        run.prompts.picks << fixture("chats/sillytavern_chat.jsonl");
        press_and_load(tab, QStringLiteral("💬 SillyTavern Chat"));
        QVERIFY2(tab.status_text().startsWith(QStringLiteral("Loaded chat: ")),
                 qPrintable(tab.status_text()));
        QVERIFY(!tab.chat_messages().empty());
        QVERIFY(!tab.focus_field()->get_value().isEmpty());

        // A text file after the chat: the chat is no longer the source.
        run.prompts.picks << fixture("documents/ferry_log.txt");
        press_and_load(tab, QStringLiteral("📂 Load File"));
        QVERIFY(tab.chat_messages().empty());
        QCOMPARE(*tab.full_text(), test::read_fixture("documents/ferry_log.txt"));

        // An EPUB through the same button.
        run.prompts.picks << fixture("documents/tide_tables.epub");
        press_and_load(tab, QStringLiteral("📂 Load File"));
        QVERIFY2(tab.status_text().startsWith(QStringLiteral("Loaded: tide_tables.epub - ")),
                 qPrintable(tab.status_text()));

        // Word and OpenDocument texts, headings as "## " lines.
        for (const char* name : {"salt_ledger.docx", "salt_ledger.odt"}) {
            run.prompts.picks << fixture((std::string("documents/") + name).c_str());
            press_and_load(tab, QStringLiteral("📂 Load File"));
            QVERIFY2(tab.status_text().startsWith(QStringLiteral("Loaded: %1 - ").arg(QLatin1String(name))),
                     qPrintable(tab.status_text()));
            QVERIFY(tab.full_text()->rfind("## The Salt Ledger\n\n## Chapter One: Low Water\n\n", 0) == 0);
        }
        QVERIFY(
            run.prompts.open_filters.last().contains(QStringLiteral("Word / OpenDocument (*.docx *.odt)")));
        // A hostile one is refused with the reason.
        run.prompts.picks << fixture("documents/hostile_dotdot.docx");
        press_and_load(tab, QStringLiteral("📂 Load File"));
        QVERIFY2(
            tab.status_text().startsWith(QStringLiteral("⚠ Error: hostile_dotdot.docx: a part is named")),
            qPrintable(tab.status_text()));

        // A PDF that is not one.
        const auto fake = run.home.path() / "fake.pdf";
        std::ofstream(fake) << "just text";
        run.prompts.picks << QString::fromStdString(fake.string());
        press_and_load(tab, QStringLiteral("📂 Load File"));
        QVERIFY2(tab.status_text().startsWith(QStringLiteral("⚠ Error: ")), qPrintable(tab.status_text()));

        // A file of white space only (a no-break and an ideographic space
        // among it) loads nothing; the source and preview before it stay.
        const QString preview_before = tab.preview()->get();
        const auto blank = run.home.path() / "blank.txt";
        std::ofstream(blank) << " \n\t\xC2\xA0 \xE3\x80\x80\r\n ";
        run.prompts.picks << QString::fromStdString(blank.string());
        press_and_load(tab, QStringLiteral("📂 Load File"));
        QCOMPARE(tab.status_text(), QStringLiteral("⚠ File was empty or unreadable"));
        QCOMPARE(tab.preview()->get(), preview_before);

        QGuiApplication::clipboard()->setText(QStringLiteral("Ann: hi\nBob: hello\nAnn: bye\n"));
        QVERIFY(test::press(&tab, QStringLiteral("📋 Paste / Type")));
        QCOMPARE(tab.status_text(), QStringLiteral("Pasted chat: ~3 messages"));
        QGuiApplication::clipboard()->setText(QStringLiteral("One short paragraph of prose."));
        QVERIFY(test::press(&tab, QStringLiteral("📋 Paste / Type")));
        QCOMPARE(tab.status_text(), QStringLiteral("Pasted: 5 words"));
        QVERIFY(tab.chat_messages().empty());
    }

    // Two items, the first refused by the provider: the second's entries are
    // created, each with its provenance, and the counts add up.
    void analysis_keeps_the_entries_of_items_that_succeed() {
        test::EditorRun run;
        AppSession& s = *run.session;
        test::HttpTestServer server([](const test::RecordedRequest& r) {
            test::TestResponse resp;
            if (prompt_of(r).find("EACH character") != std::string::npos) {
                resp.status = 500;
                resp.body = "{\"error\": \"overloaded\"}";
            } else {
                resp.body = test::openai_answer(TWO_BLOCKS);
            }
            return resp;
        });
        test::use_server(s, server);
        TreatiseTab tab(s, nullptr);
        tab.preview()->set(QStringLiteral("line one\nline two\nline three"));
        tick_only(tab, {"character_profile", "message_range"});
        tab.start_field()->set_value(QStringLiteral("2"));
        tab.end_field()->set_value(QStringLiteral("3"));
        QSignalSpy finished(&tab, &TreatiseTab::analysis_finished);
        QVERIFY(test::press(&tab, QStringLiteral("✨ Analyze & Create Entries")));
        QVERIFY(tab.analysis_running());
        QVERIFY(tab.stop_button()->isVisibleTo(&tab));
        QVERIFY(finished.wait(20000));
        QCOMPARE(tab.progress_text(), QStringLiteral("2/2 items"));
        QCOMPARE(tab.status_text(),
                 QStringLiteral("✅ Created 2 entries from treatise → edit them in Editor tab"));
        QCOMPARE(s.entry_count_var(), QStringLiteral("2 entries"));
        QCOMPARE(s.document().entries().at(0)["comment"], "Maren");
        QCOMPARE(s.document().entries().at(1)["key"], json::array({"ilse"}));
        QCOMPARE(s.document().entries().at(1)["_provenance"]["analysis_type"], "message_range");
        QCOMPARE(s.document().entries().at(1)["_provenance"]["ai_model"], "m1");
        QCOMPARE(server.requests().size(), 2u);
        QVERIFY(prompt_of(server.requests()[1]).ends_with("TEXT SECTION:\nline two\nline three"));
        QVERIFY(!tab.stop_button()->isVisibleTo(&tab));
        // One undo step per answered item: both of its entries go together.
        QCOMPARE(s.document().undo_label(), QStringLiteral("Treatise message_range"));
        s.document().undo();
        QCOMPARE(s.document().entries().size(), 0u);
    }

    // Stop lets the request in flight finish, keeps its entries and runs no
    // further item.
    void stop_ends_the_run_after_the_request_in_flight() {
        test::EditorRun run;
        AppSession& s = *run.session;
        test::HttpTestServer server([](const test::RecordedRequest&) {
            test::TestResponse resp;
            resp.body = test::openai_answer(TWO_BLOCKS);
            resp.delay_ms = 400;
            return resp;
        });
        test::use_server(s, server);
        TreatiseTab tab(s, nullptr);
        tab.preview()->set(QStringLiteral("Maren and Ilse walk to Saltmarch."));
        tick_only(tab, {"character_profile", "locations", "themes"});
        QSignalSpy finished(&tab, &TreatiseTab::analysis_finished);
        QVERIFY(test::press(&tab, QStringLiteral("✨ Analyze & Create Entries")));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1u, 10000);
        QVERIFY(test::press(&tab, QStringLiteral("⏹ Stop")));
        QVERIFY(finished.wait(20000));
        QCOMPARE(server.requests().size(), 1u);
        QCOMPARE(s.document().entries().size(), 2u);
        QCOMPARE(
            tab.status_text(),
            QStringLiteral(
                "⏹ Stopped after 1/3 items - created 2 entries from treatise → edit them in Editor tab"));
        QVERIFY(!tab.analysis_running());
    }

    // Each refusal is said on the tab and on the status bar, where the user
    // looks after clicking Analyze at the bottom of the long page.
    void analysis_refuses_to_start_without_what_it_needs() {
        test::EditorRun run;
        AppSession& s = *run.session;
        TreatiseTab tab(s, nullptr);
        tab.analyze();
        QCOMPARE(tab.status_text(),
                 QStringLiteral("⚠ No content to analyze - load or paste something first"));
        QCOMPARE(s.status_var(), tab.status_text());  // the status bar says it too
        tab.preview()->set(QStringLiteral("Some text."));
        tick_only(tab, {});
        tab.analyze();
        QCOMPARE(tab.status_text(), QStringLiteral("⚠ Check at least one extraction criteria"));
        QCOMPARE(s.status_var(), tab.status_text());  // the status bar says it too
        tick_only(tab, {"themes"});
        tab.analyze();
        QCOMPARE(tab.status_text(), QStringLiteral("⚠ Configure AI first (left panel)"));
        QCOMPARE(s.status_var(), tab.status_text());  // the status bar says it too
        s._toggle_safe_mode(true);
        tab.analyze();
        QCOMPARE(s.status_var(), QStringLiteral("🛡️ Treatise Analysis blocked - Safe Mode is ON"));
        QVERIFY(!tab.analysis_running());
        QVERIFY(s.document().entries().empty());
    }
};

QTEST_MAIN(TreatiseTabTest)
#include "treatise_tab_test.moc"
