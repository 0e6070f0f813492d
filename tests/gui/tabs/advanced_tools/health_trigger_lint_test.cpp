// The health check's trigger section as a user meets it: it appears with
// the rest of the check, keeps its room while the lorebook is read on a
// worker (nothing below it moves when the findings arrive), shows one line
// per finding with the entry as a link, the key, the message and the fix,
// and says so when the keys read as they look.
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

#include "../editor/editor_test_run.h"
#include "app/common/async.h"
#include "app/common/result_panel.h"
#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "gui/user_input.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

void add(AppSession& s, const std::string& name, json fields) {
    Entry e = make_default_entry();
    e["comment"] = name;
    e["content"] = name + " lore.";
    for (auto& [k, v] : fields.items()) e[k] = v;
    s.document().change(QStringLiteral("test edit"),
                        [&](LorebookState& lore) { add_entry(lore.entries, lore.next_uid, std::move(e)); });
}

QString summary(const AdvancedToolsTab& tab) {
    auto* l = tab.findChild<QLabel*>(QStringLiteral("triggerLintSummary"));
    return l ? l->text() : QString();
}

}  // namespace

class HealthTriggerLintTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }
    void cleanup() { wait_for_workers(); }

    void findings_fill_their_room_and_open_their_entries() {
        test::EditorRun run;
        AppSession& s = *run.session;
        add(s, "Gate", {{"key", {"/gate/v"}}});
        add(s, "Lamp", {{"key", {"lamp"}}, {"disable", "true"}});
        add(s, "Ward", {{"key", {"ward"}}});
        AdvancedToolsTab tab(s, nullptr);
        tab.resize(900, 700);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));

        QVERIFY(test::click(tab, "healthCheckButton"));
        // Before the worker's answer: the section and its room are there.
        auto* area = tab.findChild<QScrollArea*>(QStringLiteral("triggerLintArea"));
        QVERIFY(area);
        QCOMPARE(area->minimumHeight(), area->maximumHeight());
        QVERIFY(tab.trigger_lint_panel());
        QVERIFY(tab.trigger_lint_panel()->texts().contains(QStringLiteral("⏳ Reading the keys...")));
        QCOMPARE(summary(tab), QStringLiteral("Checking how SillyTavern will read the keys..."));
        QTRY_COMPARE(summary(tab),
                     QStringLiteral(
                         "2 findings: why entries will not fire in SillyTavern, or fire where not expected"));
        QCoreApplication::processEvents();
        auto* below = tab.findChild<QWidget*>(QStringLiteral("findDuplicatesButton"));
        const QPoint where = below->mapTo(&tab, QPoint());
        const QStringList shown = tab.trigger_lint_panel()->texts();
        QCOMPARE(shown.mid(0, 2), QStringList({QStringLiteral("'Gate'"), QStringLiteral("\"/gate/v\"")}));
        QVERIFY2(shown.value(2).startsWith(
                     QStringLiteral("Looks like a pattern, but SillyTavern reads it as plain text")),
                 qPrintable(shown.join(QStringLiteral(" | "))));
        QVERIFY(shown.value(2).endsWith(QStringLiteral(" → Drop \"v\": /gate/")));
        QCOMPARE(shown.value(3), QStringLiteral("'Lamp'"));
        QVERIFY(shown.value(4).startsWith(QStringLiteral("\"disable\" is the text \"true\"")));
        // The findings are part of the health panel.
        QVERIFY(tab.health_panel()->texts().contains(QStringLiteral("'Lamp'")));

        QSignalSpy opened(&s, &AppSession::entry_navigation_requested);
        QLabel* lamp = nullptr;
        for (auto* l : tab.trigger_lint_panel()->findChildren<EntryLinkLabel*>())
            if (l->text() == QStringLiteral("'Lamp'")) lamp = l;
        QVERIFY(lamp);
        QTest::mouseClick(lamp, Qt::LeftButton);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toLongLong(), 1);

        // Mended, the next check says the keys read as they look.
        s.document().change(QStringLiteral("test edit"), [](LorebookState& lore) {
            (*lore.entries.edit(0))["key"] = json::array({"/gate/"});
            (*lore.entries.edit(1))["disable"] = false;
        });
        QVERIFY(test::click(tab, "healthCheckButton"));
        QTRY_COMPARE(summary(tab), QStringLiteral("No problems found in how SillyTavern will read the keys"));
        QCOMPARE(tab.trigger_lint_panel()->texts(),
                 QStringList({QStringLiteral("✅ Every key reads as it looks.")}));
        QCoreApplication::processEvents();
        QCOMPARE(below->mapTo(&tab, QPoint()), where);

        // However many findings come, the controls below stay where they
        // were; past the first hundred the lines are counted.
        for (int i = 0; i < 120; ++i) add(s, "Blank " + std::to_string(i), {{"key", {" "}}});
        QVERIFY(test::click(tab, "healthCheckButton"));
        QTRY_COMPARE(summary(tab).left(13), QStringLiteral("120 findings:"));
        QCoreApplication::processEvents();
        QCOMPARE(below->mapTo(&tab, QPoint()), where);
        QCOMPARE(tab.trigger_lint_panel()->findChildren<EntryLinkLabel*>().size(), 100);
        QVERIFY(tab.trigger_lint_panel()->texts().contains(
            QStringLiteral("… and 20 more (tomewright-cli analyze lint lists them all)")));
    }

    // A second run while the first is read shows only its own findings.
    void a_later_run_replaces_an_earlier_one() {
        test::EditorRun run;
        AppSession& s = *run.session;
        add(s, "Blank", {{"key", {" "}}});
        AdvancedToolsTab tab(s, nullptr);
        tab.findChild<QAction*>(QStringLiteral("health_check"))->trigger();
        s.document().change(QStringLiteral("test edit"), [](LorebookState& lore) {
            (*lore.entries.edit(0))["key"] = json::array({"blank"});
        });
        tab.findChild<QAction*>(QStringLiteral("health_check"))->trigger();
        wait_for_workers();
        QTRY_COMPARE(summary(tab), QStringLiteral("No problems found in how SillyTavern will read the keys"));
        QCoreApplication::processEvents();
        QCOMPARE(summary(tab), QStringLiteral("No problems found in how SillyTavern will read the keys"));
        QCOMPARE(tab.findChildren<QScrollArea*>(QStringLiteral("triggerLintArea")).size(), 1);
    }
};

QTEST_MAIN(HealthTriggerLintTest)
#include "health_trigger_lint_test.moc"
