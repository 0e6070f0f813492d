// The Editor tab's AI actions against a local server speaking the
// OpenAI-compatible format: AI Summarize and its key merge, answers that
// must change nothing, an answer for an entry no longer open, Ask AI, and AI
// Summarize All with Stop and a 429 answer.
#include <QDialog>
#include <QListView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/common/async.h"
#include "app/tabs/editor/editor_list_model.h"
#include "app/tabs/editor/editor_tab.h"
#include "editor_test_run.h"
#include "gui/user_input.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"
#include "widgets/themed_progress_bar.h"

using namespace tw;
using namespace tw::app;
using test::add_named;
using test::EditorRun;
using test::openai_answer;
using test::press;
using test::use_server;

namespace {

// A server that answers every request with `body` after `delay_ms`.
test::HttpTestServer answering(const std::string& body, int delay_ms = 0) {
    return test::HttpTestServer([body, delay_ms](const test::RecordedRequest&) {
        test::TestResponse r;
        r.body = body;
        r.delay_ms = delay_ms;
        return r;
    });
}

// Every status line the spy heard, in order.
QStringList said_texts(const QSignalSpy& said) {
    QStringList texts;
    for (const auto& args : said) texts << args.at(0).toString();
    return texts;
}

}  // namespace

class EditorAiActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    void ai_summarize_rewrites_the_fields_and_merges_keys() {
        EditorRun run;
        AppSession& session = *run.session;
        auto server = answering(openai_answer("A ranger of the coast.\nKEYS: lyra, starlight"));
        use_server(session, server);
        add_named(session, "Lyra", "Raw page text about Lyra.");
        EditorTab tab(session, nullptr);
        tab.select_rows({0});
        tab.keys_field()->set_value(QStringLiteral("Lyra, Sword"));
        tab.ai_summarize_current();
        QTRY_COMPARE_WITH_TIMEOUT(tab.content_box()->get(), QStringLiteral("A ranger of the coast."), 10000);
        QCOMPARE(tab.keys_field()->get_value(), QStringLiteral("Lyra, Sword, lyra, starlight"));
        QVERIFY(session.status_var().startsWith(QStringLiteral("✅ 6→5t (")));
        QVERIFY(!tab.refine_button()->isHidden());
        // The stored entry changes on save, and only then carries the AI
        // mark: one undo step takes back both.
        QCOMPARE(session.document().entries().at(0)["content"], "Raw page text about Lyra.");
        QVERIFY(!entry_ai_generated(session.document().entries().at(0)));
        tab.save_current_entry();
        QCOMPARE(session.document().entries().at(0)["content"], "A ranger of the coast.");
        QCOMPARE(session.document().entries().at(0)["_provenance"]["is_ai_generated"], true);
        QVERIFY(tab.list_model()->data(tab.list_model()->index(0), Qt::DisplayRole).toString().contains("✨"));
        session.document().undo();
        QCOMPARE(session.document().entries().at(0)["content"], "Raw page text about Lyra.");
        QVERIFY(!entry_ai_generated(session.document().entries().at(0)));
    }

    // A summary shown in the fields but never saved leaves no AI mark: the
    // entry is still offered to "AI Summarize All".
    void an_unsaved_summary_leaves_no_mark() {
        EditorRun run;
        AppSession& session = *run.session;
        auto server = answering(openai_answer("A ranger of the coast."));
        use_server(session, server);
        add_named(session, "Lyra", "Raw page text about Lyra.");
        add_named(session, "Mara", "A smith.");
        EditorTab tab(session, nullptr);
        tab.select_rows({tab.list_model()->row_of(0)});
        tab.ai_summarize_current();
        QTRY_COMPARE_WITH_TIMEOUT(tab.content_box()->get(), QStringLiteral("A ranger of the coast."), 10000);
        tab.select_rows({tab.list_model()->row_of(1)});
        tab.select_rows({tab.list_model()->row_of(0)});
        tab.save_current_entry();  // the stored text again: nothing the AI wrote
        QVERIFY(!entry_ai_generated(session.document().entries().at(0)));
        QCOMPARE(summarize_all_targets(session.document().entries(), {}).size(), 2u);
    }

    // Empty, cut-off and non-text answers leave the fields and the entry as
    // they were, and the status line says why.
    void unusable_answers_change_nothing_and_say_so() {
        struct Case {
            std::string body;
            QString status;
        };
        const Case cases[] = {
            {openai_answer("KEYS: lyra"), QStringLiteral("❌ AI answer was empty; nothing changed")},
            {openai_answer("A ranger of", "length"),
             QStringLiteral("❌ AI answer was cut off; nothing changed")},
            {R"({"choices":[{"message":{"content":7}}]})",
             QStringLiteral("❌ API response has no answer text")},
        };
        for (const Case& c : cases) {
            EditorRun run;
            AppSession& session = *run.session;
            auto server = answering(c.body);
            use_server(session, server);
            add_named(session, "Lyra", "Raw page text.");
            EditorTab tab(session, nullptr);
            tab.select_rows({0});
            const Entry before = session.document().entries().at(0);
            tab.ai_summarize_current();
            QTRY_COMPARE_WITH_TIMEOUT(session.status_var(), c.status, 10000);
            QCOMPARE(tab.content_box()->get(), QStringLiteral("Raw page text."));
            QCOMPARE(session.document().entries().at(0), before);
            QVERIFY(tab.refine_button()->isHidden());
        }
    }

    // An answer that arrives after the user opened another entry goes into
    // the entry it belongs to, as one undo step with a history version, and
    // never into the fields of the entry now open.
    void an_answer_for_an_entry_no_longer_open_is_saved_to_its_entry() {
        EditorRun run;
        AppSession& session = *run.session;
        auto server = answering(openai_answer("A ranger of the coast.\nKEYS: lyra"), 300);
        use_server(session, server);
        add_named(session, "Lyra", "Raw page text about Lyra.");
        add_named(session, "Mara", "A smith.");
        EditorTab tab(session, nullptr);
        tab.select_rows({tab.list_model()->row_of(0)});
        tab.ai_summarize_current();
        tab.select_rows({tab.list_model()->row_of(1)});
        QTRY_COMPARE_WITH_TIMEOUT(session.status_var(), QStringLiteral("✅ Summary saved to Lyra"), 10000);
        QCOMPARE(tab.content_box()->get(), QStringLiteral("A smith."));
        const Entry& lyra = session.document().entries().at(0);
        QCOMPARE(lyra["content"], "A ranger of the coast.");
        QCOMPARE(lyra["key"], json::array({"lyra"}));
        QVERIFY(entry_ai_generated(lyra));
        QVERIFY(!entry_ai_generated(session.document().entries().at(1)));
        QCOMPARE(entry_versions(session.document().lore(), 0).size(), 1u);
        QCOMPARE(session.document().undo_label(), QStringLiteral("AI Summarize of Lyra"));
        session.document().undo();
        QCOMPARE(session.document().entries().at(0)["content"], "Raw page text about Lyra.");
        QVERIFY(!entry_ai_generated(session.document().entries().at(0)));
    }

    // Ask AI: an empty answer is reported and there is nothing to add; a
    // real one is appended to the content box after a blank line.
    void ask_ai_adds_only_a_real_answer() {
        EditorRun run;
        AppSession& session = *run.session;
        std::atomic<int> calls{0};
        test::HttpTestServer server([&](const test::RecordedRequest&) {
            test::TestResponse r;
            r.body = openai_answer(calls++ == 0 ? "  " : "She is tall.");
            return r;
        });
        use_server(session, server);
        add_named(session, "Lyra", "Ranger.");
        EditorTab tab(session, nullptr);
        tab.select_rows({0});
        QVERIFY(test::click(tab, "editorAskAi"));
        auto* dialog = tab.findChild<QDialog*>(QStringLiteral("ask_ai_dialog"));
        QVERIFY(dialog);
        const auto boxes = dialog->findChildren<ui::DarkScrolledText*>();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0]->get(), QStringLiteral("What is Lyra's "));
        boxes[0]->set(QStringLiteral("How tall is Lyra?"));
        QVERIFY(press(dialog, QStringLiteral("🔎 Ask AI")));
        QTRY_COMPARE_WITH_TIMEOUT(boxes[1]->get(),
                                  QStringLiteral("Error: AI answer was empty; nothing changed"), 10000);
        QVERIFY(press(dialog, QStringLiteral("📝 Add to Entry")));
        QCOMPARE(tab.content_box()->get(), QStringLiteral("Ranger."));

        QVERIFY(press(dialog, QStringLiteral("🔎 Ask AI")));
        QTRY_COMPARE_WITH_TIMEOUT(boxes[1]->get(), QStringLiteral("She is tall."), 10000);
        QVERIFY(press(dialog, QStringLiteral("📝 Add to Entry")));
        QCOMPARE(tab.content_box()->get(), QStringLiteral("Ranger.\n\nShe is tall."));
        QCOMPARE(session.document().entries().at(0)["content"], "Ranger.");  // kept only by Save
        dialog->close();
    }

    void summarize_all_stops_after_the_request_in_flight() {
        EditorRun run;
        AppSession& session = *run.session;
        auto server = answering(openai_answer("Rewritten."), 400);
        use_server(session, server);
        for (const char* n : {"A", "B", "C"}) add_named(session, n, "raw text");
        EditorTab tab(session, nullptr);
        QVERIFY(test::run_command(tab, "summarize_all"));
        QVERIFY(run.prompts.texts.last().startsWith(
            QStringLiteral("Summarize all 3 entries not yet rewritten?")));
        QVERIFY(tab.batch_running());
        QVERIFY(!tab.stop_button()->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), std::size_t{1}, 10000);
        tab.stop_summarize_all();
        QTRY_VERIFY_WITH_TIMEOUT(!tab.batch_running(), 10000);
        QCOMPARE(session.status_var(), QStringLiteral("⏹ Batch stopped: 1/3 entries summarized"));
        QCOMPARE(tab.progress_bar()->caption_text(), QStringLiteral("⏹ Stopped: 1 of 3 done"));
        QCOMPARE(server.requests().size(), std::size_t{1});
        QCOMPARE(session.document().entries().at(0)["content"], "Rewritten.");
        QCOMPARE(session.document().entries().at(1)["content"], "raw text");
        QVERIFY(tab.stop_button()->isHidden());
    }

    // "Requests at once" reaches the batch: three requests are out before
    // any answer. Stop then lets those three land and starts no other.
    void summarize_all_keeps_the_requests_at_once_and_stops_exactly() {
        EditorRun run;
        AppSession& session = *run.session;
        std::atomic<bool> release{false};
        test::HttpTestServer server([&](const test::RecordedRequest&) {
            for (int waited = 0; !release.load() && waited < 10000; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            test::TestResponse r;
            r.body = openai_answer("Rewritten.");
            return r;
        });
        use_server(session, server);
        session.settings().set_requests_at_once(3);
        for (const char* n : {"A", "B", "C", "D", "E"}) add_named(session, n, "raw text");
        EditorTab tab(session, nullptr);
        QVERIFY(test::run_command(tab, "summarize_all"));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), std::size_t{3}, 10000);
        tab.stop_summarize_all();
        release = true;
        QTRY_VERIFY_WITH_TIMEOUT(!tab.batch_running(), 10000);
        QCOMPARE(session.status_var(), QStringLiteral("⏹ Batch stopped: 3/5 entries summarized"));
        QCOMPARE(server.requests().size(), std::size_t{3});
        for (Uid uid : {0, 1, 2}) QCOMPARE(session.document().entries().at(uid)["content"], "Rewritten.");
        for (Uid uid : {3, 4}) QCOMPARE(session.document().entries().at(uid)["content"], "raw text");
    }

    // The scope is never a surprise: one highlighted row is ordinary
    // editing, so the question offers every entry not yet rewritten; two
    // selected rows are the scope, and "Yes to All" switches to all of them.
    // The whole batch is one undo step.
    void summarize_all_says_its_scope_and_the_question_switches_it() {
        EditorRun run;
        AppSession& session = *run.session;
        auto server = answering(openai_answer("Rewritten."));
        use_server(session, server);
        for (const char* n : {"A", "B", "C", "D"}) add_named(session, n, "raw text");
        EditorTab tab(session, nullptr);
        run.prompts.answer = QMessageBox::No;
        tab.select_rows({1});
        QVERIFY(test::run_command(tab, "summarize_all"));
        QVERIFY2(run.prompts.texts.last().startsWith(
                     QStringLiteral("Summarize all 4 entries not yet rewritten?\n\n")),
                 qPrintable(run.prompts.texts.last()));
        tab.select_rows({0, 2});
        run.prompts.answer = QMessageBox::YesToAll;
        QVERIFY(test::run_command(tab, "summarize_all"));
        QVERIFY(run.prompts.texts.last().startsWith(QStringLiteral(
            "Summarize the 2 selected entries?\n(Yes to All: all 4 not yet rewritten instead)")));
        QTRY_VERIFY_WITH_TIMEOUT(!tab.batch_running(), 10000);
        QCOMPARE(server.requests().size(), std::size_t{4});
        for (Uid uid : {0, 1, 2, 3}) QCOMPARE(session.document().entries().at(uid)["content"], "Rewritten.");
        QCOMPARE(session.document().undo_label(), QStringLiteral("AI Summarize All"));
        session.document().undo();
        for (Uid uid : {0, 1, 2, 3}) QCOMPARE(session.document().entries().at(uid)["content"], "raw text");
    }

    // Without a provider the batch is refused before its question, as a
    // single summary is, instead of asking and then failing every entry.
    void summarize_all_without_a_model_refuses_first() {
        EditorRun run;
        AppSession& session = *run.session;
        for (const char* n : {"A", "B"}) add_named(session, n, "raw text");
        session.settings().select_provider("Custom (OpenAI-compatible)");
        session.settings().set_api_key("sk-local-test-key");
        session.settings().set_base_url("http://127.0.0.1:9");
        EditorTab tab(session, nullptr);
        QVERIFY(test::run_command(tab, "summarize_all"));
        QCOMPARE(session.status_var(), QStringLiteral("⚠ Configure AI provider first"));
        QVERIFY(run.prompts.titles.isEmpty());
        QVERIFY(!tab.batch_running());
    }

    // A dead server's 503 answers are retried, each wait said on the status
    // line, and the failure is said at the end.
    void a_summary_says_each_retry_then_the_failure() {
        EditorRun run;
        AppSession& session = *run.session;
        test::HttpTestServer server([](const test::RecordedRequest&) {
            test::TestResponse r;
            r.status = 503;
            r.headers = {{"Retry-After", "0"}};
            r.body = "{\"error\": \"down\"}";
            return r;
        });
        use_server(session, server);
        add_named(session, "Lyra", "Raw page text.");
        EditorTab tab(session, nullptr);
        tab.select_rows({0});
        QSignalSpy said(&session, &AppSession::status_changed);
        QSignalSpy ended(&session, &AppSession::ai_call_ended);
        tab.ai_summarize_current();
        QTRY_VERIFY_WITH_TIMEOUT(session.status_var().startsWith(QStringLiteral("❌ ")), 15000);
        // Each failed request is told (the AI status dot follows it).
        QTRY_COMPARE(ended.size(), 4);
        QCOMPARE(ended.last().at(0).toBool(), false);
        QVERIFY(ended.last().at(1).toString().contains(QStringLiteral("HTTP 503")));
        const QStringList texts = said_texts(said);
        for (int retry = 1; retry <= 3; ++retry)
            QVERIFY2(texts.contains(QStringLiteral("⏳ Retrying in 0 s (%1 of 3)…").arg(retry)),
                     qPrintable(texts.join(" | ")));
        QCOMPARE(server.requests().size(), std::size_t{4});
        QCOMPARE(tab.content_box()->get(), QStringLiteral("Raw page text."));
    }

    // The batch's rewrites show as they land, and stay one undo step unless
    // the user changes the lorebook meanwhile: then each undo still takes
    // back exactly its own change.
    void summarize_all_rows_change_as_each_entry_is_done() {
        EditorRun run;
        AppSession& session = *run.session;
        auto server = answering(openai_answer("Rewritten."), 300);
        use_server(session, server);
        for (const char* n : {"A", "B", "C"}) add_named(session, n, "raw text");
        EditorTab tab(session, nullptr);
        tab.resize(800, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        const QRect list_before = tab.list_view()->geometry();
        QVERIFY(test::run_command(tab, "summarize_all"));
        QTRY_COMPARE_WITH_TIMEOUT(session.document().entries().at(0)["content"], json("Rewritten."), 10000);
        QVERIFY(tab.batch_running());
        // The Stop button stands in the place of AI Summarize All: the list's rows stay
        // where they were (the progress bar below it only shortens it).
        QCoreApplication::processEvents();
        QCOMPARE(tab.list_view()->geometry().topLeft(), list_before.topLeft());
        QCOMPARE(tab.list_view()->geometry().width(), list_before.width());
        QVERIFY(tab.list_model()
                    ->data(tab.list_model()->index(tab.list_model()->row_of(0)), Qt::DisplayRole)
                    .toString()
                    .contains("✨"));
        // An edit while the batch runs: the batch goes on in a step of its own.
        session.document().change(QStringLiteral("Tag"),
                                  [](LorebookState& lore) { (*lore.entries.edit(2))["comment"] = "C2"; });
        QTRY_VERIFY_WITH_TIMEOUT(!tab.batch_running(), 10000);
        QCOMPARE(tab.progress_bar()->caption_text(), QStringLiteral("Done! 3/3"));
        const LoreDocument& doc = session.document();
        QCOMPARE(doc.undo_label(), QStringLiteral("AI Summarize All"));
        session.document().undo();  // the rewrites after the edit
        QCOMPARE(doc.entries().at(2)["comment"], json("C2"));
        QCOMPARE(doc.entries().at(2)["content"], json("raw text"));
        QCOMPARE(doc.entries().at(0)["content"], json("Rewritten."));
        QCOMPARE(doc.undo_label(), QStringLiteral("Tag"));
        session.document().undo();  // the edit
        QCOMPARE(doc.entries().at(2)["comment"], json("C"));
        session.document().undo();  // the first rewrite
        QCOMPARE(doc.entries().at(0)["content"], json("raw text"));
    }

    void summarize_all_waits_out_a_429() {
        EditorRun run;
        AppSession& session = *run.session;
        std::atomic<int> calls{0};
        test::HttpTestServer server([&](const test::RecordedRequest&) {
            test::TestResponse r;
            if (calls++ == 0) {
                r.status = 429;
                r.headers = {{"Retry-After", "1"}};
                r.body = "{}";
            } else {
                r.body = openai_answer("Rewritten.");
            }
            return r;
        });
        use_server(session, server);
        add_named(session, "A", "raw text");
        EditorTab tab(session, nullptr);
        QSignalSpy said(&session, &AppSession::status_changed);
        QVERIFY(test::run_command(tab, "summarize_all"));
        QTRY_VERIFY_WITH_TIMEOUT(!tab.batch_running(), 15000);
        QCOMPARE(session.status_var(), QStringLiteral("✅ Batch summarized 1/1 entries"));
        QCOMPARE(calls.load(), 2);
        // The wait was said while it lasted.
        const QStringList texts = said_texts(said);
        QVERIFY2(texts.contains(QStringLiteral("⏳ Retrying in 1 s (1 of 3)…")),
                 qPrintable(texts.join(" | ")));
        QCOMPARE(session.document().entries().at(0)["content"], "Rewritten.");
    }

    void cleanupTestCase() { wait_for_workers(); }
};

QTEST_MAIN(EditorAiActionsTest)
#include "editor_ai_actions_test.moc"
