// The User tab: the accent picker recolouring the whole window, the project
// chest with real project files, the avatar, the preferences, paranoid mode's
// pauses and where API keys are kept.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <fstream>

#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/shell/tab_registry.h"
#include "app/shell/tomewright_app.h"
#include "app/tabs/user/accent_picker.h"
#include "app/tabs/user/avatar_icons.h"
#include "app/tabs/user/user_tab.h"
#include "app/tabs/view_export/export_block.h"
#include "core/config/profile_manager.h"
#include "core/formats/project_file.h"
#include "core/model/lorebook.h"
#include "gui/user_input.h"
#include "support/temp_home.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
namespace fs = std::filesystem;

namespace {

// Scripted answers: each question pops the next answer (No when none is left)
// and is recorded with its title.
struct Script {
    QStringList asked;
    QStringList told;
    QList<QMessageBox::StandardButton> answers;
    QStringList save_paths;
    QStringList open_paths;
};

AppPrompts scripted(Script& s) {
    AppPrompts p;
    p.ask = [&s](QWidget*, const QString& title, const QString&, QMessageBox::StandardButtons,
                 QMessageBox::Icon) {
        s.asked << title;
        return s.answers.isEmpty() ? QMessageBox::No : s.answers.takeFirst();
    };
    p.tell = [&s](QWidget*, const QString& title, const QString& text, QMessageBox::Icon) {
        s.told << title + ": " + text;
    };
    p.save_path = [&s](QWidget*, const QString&, const QString&, const QString&) {
        return s.save_paths.isEmpty() ? QString() : s.save_paths.takeFirst();
    };
    p.open_path = [&s](QWidget*, const QString&, const QString&) {
        return s.open_paths.isEmpty() ? QString() : s.open_paths.takeFirst();
    };
    return p;
}

void write_project(const fs::path& path, int entries) {
    ProjectData data;
    for (int i = 0; i < entries; ++i) {
        Entry e = make_default_entry();
        e["comment"] = "Entry " + std::to_string(i);
        add_entry(data.entries, data.next_uid, e);
    }
    QVERIFY(save_project_file(path, data).ok());
}

QStringList rows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

}  // namespace

class UserTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }
    void cleanup() {
        ui::Theme::load(json::object());
        KeyService::set_secret_store_factory({});
    }

    void accent_change_recolours_every_tab() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        Script script;
        TomewrightApp app("ephemeral", std::nullopt, &pm, scripted(script));
        app.resize(1250, 900);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        // The welcome line replaces the status shortly after start; let it come first.
        QTRY_VERIFY(app.session().status_var().contains(QStringLiteral("Word of the Day")));
        app.build_all_tabs();
        app.switch_tab("user");
        const QStringList old_colours = {ui::Theme::hex(ui::Theme::BG), ui::Theme::hex(ui::Theme::BG_CARD),
                                         ui::Theme::hex(ui::Theme::BG_INPUT),
                                         ui::Theme::hex(ui::Theme::BORDER),
                                         ui::Theme::hex(ui::Theme::ACCENT)};
        auto* tab = qobject_cast<UserTab*>(app.tab_page("user"));
        QVERIFY(tab);
        AccentPicker* picker = tab->accent_picker();
        QCOMPARE(picker->shown_group(), QStringLiteral("Cool"));
        QVERIFY(test::click(*picker, "accentGroup_Nature"));
        QWidget* swatch = app.findChild<QWidget*>("swatch_green_500");
        QVERIFY(swatch);
        QTest::mouseClick(swatch, Qt::LeftButton);
        QTRY_COMPARE(ui::Theme::hex(ui::Theme::ACCENT), QStringLiteral("#4caf50"));
        QCOMPARE(app.session().status_var(), QStringLiteral("✅ Theme: 'The Bard's Cloak' applied!"));
        QVERIFY(picker->caption()->text().contains("The Bard's Cloak"));
        // No widget of any tab keeps an old background, border or accent
        // colour once it shows; until then it waits for its recolouring.
        auto stale_widgets = [&](bool shown_only) {
            QStringList stale;
            for (QWidget* w : app.findChildren<QWidget*>()) {
                if (shown_only && !w->isVisible()) continue;
                bool waits = false;
                for (QWidget* up = w; up && !waits; up = up->parentWidget()) waits = ui::recolor_pending(up);
                if (!shown_only && waits) continue;
                const QString sheet = w->styleSheet().toLower();
                for (const QString& c : old_colours)
                    if (sheet.contains(c))
                        stale << w->objectName() + " " + w->metaObject()->className() + " " + c;
            }
            return stale;
        };
        QStringList stale = stale_widgets(false);
        QVERIFY2(stale.isEmpty(), qPrintable(stale.mid(0, 10).join('\n')));
        for (const TabEntry& entry : tab_registry()) {
            app.switch_tab(entry.id);
            stale = stale_widgets(true);
            QVERIFY2(stale.isEmpty(), qPrintable(QString(entry.id) + ": " + stale.mid(0, 10).join('\n')));
        }
        app.switch_tab("user");
        // The chosen swatch carries the ring.
        QVERIFY(app.findChild<QWidget*>("swatch_green_500")
                    ->styleSheet()
                    .contains(ui::Theme::hex(ui::Theme::FG_BRIGHT)));
        app.session().document().set_project_modified(false);
    }

    void chest_operations_with_project_files() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        pm.set_ephemeral_mode(false);
        QVERIFY(pm.create_profile("Ana").ok());
        const fs::path a = home.path() / "a.json", b = home.path() / "b.json";
        write_project(a, 3);
        write_project(b, 5);
        Script script;
        TomewrightApp app("persistent", std::string("Ana"), &pm, scripted(script));
        app.switch_tab("user");
        auto* tab = qobject_cast<UserTab*>(app.tab_page("user"));
        AppSession& s = app.session();
        // Clicks `button` with the chest row `row` selected.
        auto on_row = [&](int row, const char* button) {
            tab->chest_list()->setCurrentRow(row);
            return test::click(*tab, button);
        };
        // Into the chest as a user puts projects there: Open with no row
        // selected asks for the file, New then keeps it in the chest.
        for (const fs::path& file : {a, b}) {
            script.open_paths << QString::fromStdString(file.string());
            QVERIFY(tab->chest_list()->selectedItems().isEmpty());
            QVERIFY(test::click(*tab, "chestOpenButton"));
            QTRY_VERIFY(!s.lorebook_loading());
            QCOMPARE(s.document().project_path().value_or(QString()), QString::fromStdString(file.string()));
            QVERIFY(test::click(*tab, "chestNewButton"));
        }
        QCOMPARE(rows(tab->chest_list()), QStringList({"📁 a.json (3 entries)", "📁 b.json (5 entries)"}));
        QCOMPARE(tab->chest_status()->text(), QStringLiteral("2 projects in chest"));
        // The chest is in the profile file at once.
        QVERIFY(test::slurp(pm.profile_path("Ana")).find("b.json") != std::string::npos);

        // Open the second item: its lorebook (read on a worker), the current
        // row on top.
        QVERIFY(on_row(1, "chestOpenButton"));
        QVERIFY(s.lorebook_loading());
        QTRY_VERIFY(!s.lorebook_loading());
        QCOMPARE(s.document().entries().size(), size_t(5));
        QCOMPARE(rows(tab->chest_list()).first(), QStringLiteral("⭐ b.json (current)"));
        QVERIFY(on_row(0, "chestOpenButton"));
        QCOMPARE(s.status_var(), QStringLiteral("Already editing this project"));

        // A file that is gone: a clear message, nothing replaced, still listed.
        fs::remove(a);
        QVERIFY(on_row(1, "chestOpenButton"));
        QCOMPARE(s.document().entries().size(), size_t(5));
        QVERIFY(script.told.last().contains("gone"));
        QVERIFY(rows(tab->chest_list()).at(1).contains("missing"));
        // A file that is not a project: the load error, nothing replaced.
        std::ofstream(a) << "[1, 2]";
        QVERIFY(on_row(1, "chestOpenButton"));
        QTRY_VERIFY(!s.lorebook_loading());
        QCOMPARE(s.document().entries().size(), size_t(5));
        QVERIFY(script.told.last().startsWith("Load Error"));
        QCOMPARE(tab->chest_list()->count(), 3);

        // Save As onto an existing file asks first; No leaves it as it was.
        const std::string before = test::slurp(a);
        script.save_paths << QString::fromStdString(a.string());
        QVERIFY(test::click(*tab, "chestSaveAsButton"));
        QCOMPARE(script.asked.last(), QStringLiteral("Replace File?"));
        QCOMPARE(test::slurp(a), before);
        // Yes writes it and it becomes the current project.
        script.save_paths << QString::fromStdString(a.string());
        script.answers << QMessageBox::Yes;
        QVERIFY(test::click(*tab, "chestSaveAsButton"));
        QCOMPARE(load_project_file(a)->entries.size(), size_t(5));
        QCOMPARE(*s.document().project_path(), QString::fromStdString(a.string()));

        // New: unsaved changes ask first; a cancelled save keeps everything.
        s.document().set_project_modified(true);
        s.document().set_project_path(std::nullopt);
        script.answers << QMessageBox::Yes;  // "Save First?" -> the save dialog is cancelled
        QVERIFY(test::click(*tab, "chestNewButton"));
        QCOMPARE(s.document().entries().size(), size_t(5));
        script.answers << QMessageBox::No;
        QVERIFY(test::click(*tab, "chestNewButton"));
        QCOMPARE(s.document().entries().size(), size_t(0));
        QVERIFY(!s.document().project_path());
        QCOMPARE(s.status_var(), QStringLiteral("New project started"));

        // Remove: an item asks, leaves the chest and the file stays.
        script.answers << QMessageBox::Yes;
        QVERIFY(on_row(0, "chestRemoveButton"));
        QVERIFY(fs::exists(a));
        QCOMPARE(tab->chest_list()->count(), 1);
        s.document().set_project_modified(false);
    }

    void avatar_font_and_preferences() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        pm.set_ephemeral_mode(false);
        const std::string long_name(40, 'W');
        // Profiles holding an icon this program does not know and a hostile text.
        const QString hostile = QString(10000, QChar(0x202E)) + QStringLiteral("👨‍👩‍👧‍👦");
        for (const auto& [name, avatar] : {std::pair<std::string, std::string>{"Odd", "icon:no_such_icon"},
                                           {"Hostile", hostile.toStdString()}}) {
            auto created = pm.create_profile(name);
            QVERIFY(created.ok());
            json profile = *created;
            profile["avatar"] = avatar;
            QVERIFY(pm.save_profile(name, profile).ok());
        }
        QVERIFY(pm.create_profile(long_name).ok());
        Script script;
        TomewrightApp app("persistent", long_name, &pm, scripted(script));
        app.resize(1000, 700);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        app.switch_tab("editor");
        app.switch_tab("user");
        auto* tab = qobject_cast<UserTab*>(app.tab_page("user"));
        QCoreApplication::processEvents();

        // A 40-character name wraps inside the page: no horizontal scrolling.
        QScrollArea* area = nullptr;
        for (auto* a : tab->findChildren<QScrollArea*>())
            if (a->widget() && a->widget()->objectName() == "userPage") area = a;
        QVERIFY(area);
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        QVERIFY(area->widget()->width() <= area->viewport()->width());
        QVERIFY(tab->profile_name_label()->geometry().right() <=
                tab->profile_name_label()->parentWidget()->width());

        // The grid: ten icons in the even columns of row 0, nine in the odd of row 1.
        const auto labels = tab->avatar_grid()->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 19);
        auto* kitty = tab->avatar_grid()->findChild<QLabel*>("avatarIcon_kitty");
        auto* sword = tab->avatar_grid()->findChild<QLabel*>("avatarIcon_sword");
        auto* d20 = tab->avatar_grid()->findChild<QLabel*>("avatarIcon_d20");
        QVERIFY(kitty->y() > sword->y());
        QVERIFY(d20->x() > sword->x() &&
                d20->x() < tab->avatar_grid()->findChild<QLabel*>("avatarIcon_spellbook")->x());
        QTest::mouseClick(kitty, Qt::LeftButton);
        QCOMPARE(app.session().settings_values().avatar, std::string("icon:kitty"));
        QVERIFY(test::slurp(pm.profile_path(long_name)).find("icon:kitty") != std::string::npos);
        QVERIFY(!tab->avatar_display()->pixmap().isNull());
        // A profile's avatar shows when the profile is switched to.
        QVERIFY(app.session().switch_to_profile("Odd"));
        QCOMPARE(tab->avatar_display()->text(), QStringLiteral("🐱"));
        // A hostile avatar text keeps the display's size.
        const QSize display = tab->avatar_display()->size();
        QVERIFY(app.session().switch_to_profile("Hostile"));
        QCOMPARE(tab->avatar_value(), hostile);
        QCOMPARE(tab->avatar_display()->size(), display);

        // Editor font: the content box follows; the status names it.
        tab->font_family_box()->setCurrentText("Georgia");
        tab->font_size_box()->setCurrentText("14");
        QVERIFY(test::click(*tab, "applyFontButton"));
        auto* content = app.tab_page("editor")->findChild<QPlainTextEdit*>("editorContentText");
        QVERIFY(content);
        QCOMPARE(content->font().family(), QStringLiteral("Georgia"));
        QCOMPARE(content->font().pointSize(), 14);
        QCOMPARE(app.session().status_var(), QStringLiteral("🔤 Font changed to Georgia 14pt"));

        tab->health_dots_box()->setChecked(false);
        QVERIFY(!app.session().show_health_dots_var);

        // The speech test: the command started (no shell) is enough; none
        // started ends with the installation hint.
        tab->set_speech_engines(false, "/nonexistent/speech-program");
        QVERIFY(test::click(*tab, "speechTestButton"));
        QTRY_VERIFY(app.session().status_var().startsWith("⚠ TTS unavailable. "));
        tab->set_speech_engines(false, "true");
        QVERIFY(test::click(*tab, "speechTestButton"));
        QTRY_COMPARE(app.session().status_var(), QStringLiteral("✅ Voice test complete (true)"));
        app.session().document().set_project_modified(false);
    }

    void paranoid_save_waits_for_an_open_dialog() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        Script script;
        AppSession s("ephemeral", std::nullopt, pm, scripted(script));
        const fs::path file = home.path() / "p.twproj";
        s.document().set_project_path(QString::fromStdString(file.string()));
        s.document().change(QStringLiteral("test edit"), [&](LorebookState& lore) {
            add_entry(lore.entries, lore.next_uid, make_default_entry());
        });
        // The switch is View & Export's "🔒 Paranoid mode" box.
        ExportBlock block(s, nullptr);
        QVERIFY(test::click(block, "paranoidModeBox"));
        QVERIFY(s.backups().paranoid_mode());
        {
            QDialog modal;
            modal.setWindowModality(Qt::ApplicationModal);
            modal.show();
            QVERIFY(QApplication::activeModalWidget() != nullptr);
            s.backups()._paranoid_save();
            QVERIFY(!fs::exists(file));
        }
        s.backups()._paranoid_save();
        QVERIFY(fs::exists(file));
        // Without a project file no dialog pops up; the status says why.
        s.document().set_project_path(std::nullopt);
        const int asked = script.asked.size();
        s.backups()._paranoid_save();
        QCOMPARE(script.asked.size(), asked);
        QVERIFY(s.status_var().contains("Paranoid mode"));
        QVERIFY(test::click(block, "paranoidModeBox"));
        QVERIFY(!s.backups().paranoid_mode());
        s.document().set_project_modified(false);
    }

    void keys_leave_the_profile_file_for_the_store() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        pm.set_ephemeral_mode(false);
        QVERIFY(pm.create_profile("Ana").ok());
        json profile = pm.get_current_profile();
        profile["keys"] = {{"openai", "sk-in-file"}};
        QVERIFY(pm.save_profile("Ana", profile).ok());
        auto* store = new MemorySecretStore;
        KeyService::set_secret_store_factory([store] { return std::unique_ptr<SecretStore>(store); });
        Script script;
        {
            AppSession s("persistent", std::string("Ana"), pm, scripted(script));
            QVERIFY(s.settings_values().keys["openai"] == "sk-in-file");
            QVERIFY(store->secrets.at("Ana/openai") == "sk-in-file");
            QVERIFY(test::slurp(pm.profile_path("Ana")).find("sk-in-file") == std::string::npos);
            QCOMPARE(s.keys().key_location_text("openai", true),
                     QStringLiteral("🔐 Key kept in the desktop keyring"));
            // The factory reset's hook empties the keyring of every profile.
            QCOMPARE(s.keys()._forget_keyring_secrets(), 1);
            QVERIFY(store->secrets.empty());
        }
        // An ephemeral run writes no key anywhere.
        KeyService::set_secret_store_factory({});
        AppSession e("ephemeral", std::nullopt, pm, scripted(script));
        e.settings().set_api_key("sk-run");
        e.save_config();
        QVERIFY(test::slurp(pm.profile_path("Ana")).find("sk-run") == std::string::npos);
        QCOMPARE(e.keys().key_location_text("openai", true), QStringLiteral("🌙 Key kept for this run only"));
    }
};

QTEST_MAIN(UserTabTest)
#include "user_tab_test.moc"
