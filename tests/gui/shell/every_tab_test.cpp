// Every tab of the registry builds the first time it is shown, once, and
// without a single Qt warning, in both kinds of run.
#include <QtTest>

#include "app/session/app_session.h"
#include "app/shell/tab_registry.h"
#include "app/shell/tomewright_app.h"
#include "core/config/profile_manager.h"
#include "gui/quiet_prompts.h"
#include "support/temp_home.h"
#include "widgets/tab_row.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

// Kept at file level because a Qt message handler is a plain function and cannot reach members of
// the test class.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Keeps the text of warnings, critical and fatal messages, and passes each message on to the
// handler that was there before, so the usual test log still gets it.
void record_warnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) g_warnings << message;
    if (g_previous) g_previous(type, context, message);
}

}  // namespace

class EveryTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        ui::Theme::load(json::object());
        // The installed handler's predecessor is kept for two uses: forwarding while the tests
        // run, and putting it back in cleanupTestCase().
        g_previous = qInstallMessageHandler(record_warnings);
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    // Qt Test calls init() before each data row as well, so a warning from the ephemeral row is
    // not held against the persistent one.
    void init() { g_warnings.clear(); }

    void registry_ids_are_unique_and_build_order_is_a_permutation() {
        const auto& tabs = tab_registry();
        QCOMPARE(tabs.size(), size_t(11));
        QSet<QString> ids;
        QSet<int> orders;
        for (const TabEntry& t : tabs) {
            ids.insert(QString::fromUtf8(t.id));
            orders.insert(t.build_order);
            QVERIFY(t.factory != nullptr);
            // Compares addresses: the lookup has to hand out the registry's own entry, not an
            // equal copy.
            QCOMPARE(find_tab(t.id), &t);
        }
        QCOMPARE(ids.size(), 11);
        QCOMPARE(orders.size(), 11);
        // Eleven distinct values that include 0 to 10 leave no room for a gap or an outside
        // number.
        for (int i = 0; i < 11; ++i) QVERIFY(orders.contains(i));
        QVERIFY(find_tab("no_such_tab") == nullptr);
    }

    void every_tab_builds_on_first_show_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("ephemeral") << "ephemeral";
        QTest::newRow("persistent") << "persistent";
    }
    void every_tab_builds_on_first_show() {
        QFETCH(QString, mode);
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        std::optional<std::string> profile;
        if (mode == "persistent") {
            pm.set_ephemeral_mode(false);
            QVERIFY(pm.create_profile("Ana").ok());
            profile = "Ana";
        }
        TomewrightApp app(mode.toStdString(), profile, &pm, quiet_prompts());
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));

        for (const TabEntry& t : tab_registry()) {
            const std::string id = t.id;
            // Before its click a tab has no page yet. The exception is "discover", which the
            // window has already built on opening.
            QCOMPARE(app.tab_page(id) != nullptr, id == "discover");
            QTest::mouseClick(app.findChild<ui::TabButton*>(QStringLiteral("tab_%1").arg(t.id)),
                              Qt::LeftButton);
            QWidget* page = app.tab_page(id);
            QVERIFY2(page, t.id);
            QVERIFY2(page->isVisible(), t.id);
            QCOMPARE(page->objectName(), QStringLiteral("tabFrame_%1").arg(t.id));
            // Lets posted events run while this page is the one shown, so warnings they cause are
            // recorded before the final check.
            QCoreApplication::processEvents();
        }
        // Shown again, no tab is built a second time.
        QMap<QString, QWidget*> pages;
        for (const TabEntry& t : tab_registry()) pages[t.id] = app.tab_page(t.id);
        for (const TabEntry& t : tab_registry()) {
            app.switch_tab(t.id);
            QCOMPARE(app.tab_page(t.id), pages[t.id]);
        }
        // Counts the pages themselves, since tab_page() would still return the first page if a
        // second one had been built beside it.
        QCOMPARE(app.findChild<QWidget*>("tabContent")
                     ->findChildren<QWidget*>(QRegularExpression("^tabFrame_"), Qt::FindDirectChildrenOnly)
                     .size(),
                 11);
        app.session().document().set_project_modified(false);
        app.close();
        // Checked after close(), so warnings raised while the window closes count too.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(EveryTabTest)
#include "every_tab_test.moc"
