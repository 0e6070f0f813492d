// The window's commands as actions: the palette lists exactly the registered
// ones, a key and a palette row run the same action, a command of a tab not
// built yet builds it and runs, a tab's new command shows in the palette
// with nothing else changed, and the keys keep their reach (undo and redo
// stay with a text field's own typing).
#include <map>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/common/action_registry.h"
#include "app/common/app_prompts.h"
#include "app/session/app_session.h"
#include "app/shell/command_palette.h"
#include "app/shell/tab_registry.h"
#include "app/shell/tomewright_app.h"
#include "app/tabs/editor/editor_tab.h"
#include "core/config/profile_manager.h"
#include "core/model/lorebook.h"
#include "support/temp_home.h"
#include "widgets/theme.h"
#include "widgets/tooltip.h"

using namespace tw;
using namespace tw::app;

namespace {

// Prompts that answer No and pick no file, and count how often they were asked.
AppPrompts counting_prompts(int& asked) {
    AppPrompts p;
    p.ask = [&asked](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                     QMessageBox::Icon) {
        ++asked;
        return QMessageBox::No;
    };
    p.tell = [&asked](QWidget*, const QString&, const QString&, QMessageBox::Icon) { ++asked; };
    p.save_path = [&asked](QWidget*, const QString&, const QString&, const QString&) {
        ++asked;
        return QString();
    };
    p.open_path = [&asked](QWidget*, const QString&, const QString&) {
        ++asked;
        return QString();
    };
    return p;
}

// A shown, active main window of an ephemeral run in a temporary home.
struct Window {
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    int asked = 0;
    TomewrightApp app{"ephemeral", std::nullopt, &pm, counting_prompts(asked)};
    Window() {
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
    }
    // Opens the palette, types `typed` and presses Enter; true once the
    // palette has gone and its command has had the time to run.
    bool run_from_palette(const char* typed) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &app, Qt::Key_K,
                        Qt::ControlModifier);
        CommandPalette* palette = app.command_palette();
        if (!palette) return false;
        QTest::keyClicks(palette->search_field(), typed);
        QTest::keyClick(palette->search_field(), Qt::Key_Return);
        QTest::qWait(CommandPalette::RUN_DELAY_MS + 50);
        return !app.command_palette();
    }
    // One entry added as an undo step of the lorebook.
    void add_undoable_entry() {
        AppSession& s = app.session();
        s.document().change(QStringLiteral("Add entry"), [](LorebookState& lore) {
            add_entry(lore.entries, lore.next_uid, make_default_entry());
        });
    }
};

// A tab of a test window that declares one command and makes its action when
// it is built, as the program's tabs do.
class CardsTab : public QWidget {
public:
    static constexpr CommandDef SHUFFLE{.id = "shuffle_cards",
                                        .text = "🃏  Shuffle Cards",
                                        .keywords = "deck random",
                                        .shortcut = Qt::CTRL | Qt::Key_J,
                                        .group = PaletteGroup::Work,
                                        .rank = 25,
                                        .shows_tab = true};
    static std::span<const CommandDef> command_defs() {
        static constexpr CommandDef defs[] = {SHUFFLE};
        return defs;
    }
    explicit CardsTab(QWidget* parent) : QWidget(parent) {
        make_action(this, SHUFFLE, [this] { ++shuffled; });
    }
    int shuffled = 0;
};

// The palette's rows in order, separators as "|", with their ids.
const std::vector<std::pair<std::string, std::string>>& window_palette() {
    static const std::vector<std::pair<std::string, std::string>> rows = {
        {"🔍  Go to Discover", "tab:discover"},
        {"✏️  Go to Editor", "tab:editor"},
        {"📦  Go to Presets", "tab:presets"},
        {"📥  Go to Import", "tab:import"},
        {"📜  Go to Treatise", "tab:treatise"},
        {"📝  Go to Notes", "tab:notes"},
        {"👁️  Go to View & Export", "tab:view_export"},
        {"🧠  Go to AI Brain", "tab:ai_brain"},
        {"🔧  Go to Advanced Tools", "tab:advanced_tools"},
        {"👤  Go to User Settings", "tab:user"},
        {"⚖️  Go to Rules & Disclaimers", "tab:rules"},
        {"|", ""},
        {"💾  Save Project", "save_project"},
        {"📂  Open Project", "open_project"},
        {"📤  Export Lorebook", "export_lorebook"},
        {"↩️  Undo", "undo"},
        {"↪️  Redo", "redo"},
        {"|", ""},
        {"🖥️  Toggle Focus Mode", "toggle_focus_mode"},
        {"➕  New Entry", "new_entry"},
        {"✨  AI Summarize All", "summarize_all"},
        {"📖  Launch Tutorial", "tutorial"},
        {"|", ""},
        {"🛡️  Toggle Safe Mode", "toggle_safe_mode"},
        {"♻️  Open Trash Bin", "trash_bin"},
        {"📜  Entry History", "entry_history"},
        {"🏥  Health Check", "health_check"},
    };
    return rows;
}

std::vector<std::string> labels(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

}  // namespace

class ActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    void palette_lists_exactly_the_registered_actions() {
        Window w;
        w.app.commands().action("command_palette")->trigger();
        CommandPalette* palette = w.app.command_palette();
        QVERIFY(palette);
        std::vector<std::string> shown, ids;
        for (const auto& [label, id] : window_palette()) shown.push_back(label);
        QCOMPARE(palette->shown_labels(), shown);
        for (const ActionRegistry::PaletteEntry& row : w.app.commands().palette_entries())
            ids.push_back(row.action ? row.action->objectName().toStdString() : std::string());
        std::vector<std::string> expected_ids;
        for (const auto& [label, id] : window_palette()) expected_ids.push_back(id);
        QCOMPARE(ids, expected_ids);
        // Two blanks between a label's emoji and its words, no more.
        for (const std::string& label : shown) {
            if (label == "|") continue;
            const std::size_t gap = label.find("  ");
            QVERIFY2(gap != std::string::npos && label[gap + 2] != ' ', label.c_str());
        }
        // The registered commands the palette leaves out: the keys of the
        // palette, the help and leaving focus mode.
        std::vector<std::string> left_out;
        for (QAction* action : w.app.commands().actions()) {
            const std::string id = action->objectName().toStdString();
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) left_out.push_back(id);
        }
        QCOMPARE(left_out, labels({"command_palette", "help", "exit_focus_mode"}));
    }

    // The search over the window's commands: labels and keywords.
    void palette_search_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::vector<std::string>>("shown");
        QTest::newRow("ctrl") << "ctrl"
                              << labels({"|", "💾  Save Project", "📂  Open Project", "📤  Export Lorebook",
                                         "↩️  Undo", "↪️  Redo", "|", "|"});
        QTest::newRow("export") << "export"
                                << labels(
                                       {"👁️  Go to View & Export", "|", "📤  Export Lorebook", "|", "|"});
        QTest::newRow("restore") << "restore"
                                 << labels({"|", "|", "|", "♻️  Open Trash Bin", "📜  Entry History"});
        QTest::newRow("keyword, any case") << "  FANFIC " << labels({"📜  Go to Treatise", "|", "|", "|"});
        QTest::newRow("Ctrl+Z") << "Ctrl+Z" << labels({"|", "↩️  Undo", "|", "|"});
        QTest::newRow("undo") << "undo" << labels({"|", "↩️  Undo", "|", "|", "📜  Entry History"});
        QTest::newRow("emoji and blanks") << "🧠  go" << labels({"🧠  Go to AI Brain", "|", "|", "|"});
        QTest::newRow("nothing") << "zzz no such command" << labels({"|", "|", "|"});
    }

    void palette_search() {
        QFETCH(QString, typed);
        QFETCH(std::vector<std::string>, shown);
        Window w;
        w.app.commands().action("command_palette")->trigger();
        CommandPalette* palette = w.app.command_palette();
        QVERIFY(palette);
        palette->search_field()->setText(typed);
        QCOMPARE(palette->shown_labels(), shown);
    }

    void window_keys_are_the_shortcuts_of_its_actions() {
        Window w;
        std::map<std::string, QKeySequence> keys;
        for (QAction* action : w.app.commands().actions())
            if (!action->shortcut().isEmpty()) keys[action->objectName().toStdString()] = action->shortcut();
        const std::map<std::string, QKeySequence> expected = {
            {"undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
            {"redo", QKeySequence(Qt::CTRL | Qt::Key_Y)},
            {"save_project", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"open_project", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"export_lorebook", QKeySequence(Qt::CTRL | Qt::Key_E)},
            {"command_palette", QKeySequence(Qt::CTRL | Qt::Key_K)},
            {"toggle_focus_mode", QKeySequence(Qt::Key_F11)},
            {"help", QKeySequence(Qt::Key_F1)},
            {"exit_focus_mode", QKeySequence(Qt::Key_Escape)},
        };
        QCOMPARE(keys, expected);
        for (const auto& [id, key] : keys) {
            QAction* action = w.app.commands().action(id);
            QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
            // Added to the window: the key acts wherever the focus is inside it.
            QVERIFY2(w.app.QWidget::actions().contains(action), id.c_str());
        }
    }

    void a_key_and_the_palette_run_the_same_action() {
        Window w;
        AppSession& s = w.app.session();
        QAction* undo = w.app.commands().action("undo");
        QSignalSpy undone(undo, &QAction::triggered);
        w.add_undoable_entry();
        QTest::keyClick(&w.app, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone.size(), 1);
        QCOMPARE(s.document().entries().size(), size_t(0));
        w.add_undoable_entry();
        QVERIFY(w.run_from_palette("undo ctrl"));
        QCOMPARE(undone.size(), 2);
        QCOMPARE(s.document().entries().size(), size_t(0));

        QAction* focus = w.app.commands().action("toggle_focus_mode");
        QSignalSpy toggled(focus, &QAction::triggered);
        QTest::keyClick(&w.app, Qt::Key_F11);
        QVERIFY(w.app.focus_mode());
        QVERIFY(w.run_from_palette("focus"));
        QVERIFY(!w.app.focus_mode());
        QCOMPARE(toggled.size(), 2);

        // The focus bar's shortcuts are the tab commands marked for it.
        QAction* notes = w.app.commands().action("tab:notes");
        QSignalSpy shown(notes, &QAction::triggered);
        QTest::keyClick(&w.app, Qt::Key_F11);
        std::vector<std::string> bar;
        for (QAction* action : w.app.commands().focus_bar_actions())
            bar.push_back(action->objectName().toStdString());
        QCOMPARE(bar, labels({"tab:discover", "tab:editor", "tab:presets", "tab:treatise", "tab:notes",
                              "tab:view_export", "tab:ai_brain"}));
        // Each shows its command's emoji, with the tab's label as its tooltip.
        const std::vector<std::pair<const char*, const char*>> links = {
            {"discover", "🔍"}, {"editor", "✏️"},       {"presets", "📦"},     {"treatise", "📜"},
            {"notes", "📝"},    {"view_export", "👁️"}, {"ai_brain", "🧠"},
        };
        for (const auto& [tab, emoji] : links) {
            auto* link = w.app.focus_bar()->findChild<QLabel*>(QStringLiteral("focus_%1").arg(tab));
            QVERIFY2(link, tab);
            QCOMPARE(link->text(), QString::fromUtf8(emoji));
            QCOMPARE(ui::tooltip_text(link), QString::fromUtf8(find_tab(tab)->label));
        }
        QTest::mouseClick(w.app.focus_bar()->findChild<QLabel*>(QStringLiteral("focus_notes")),
                          Qt::LeftButton);
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(w.app.current_tab(), std::string("notes"));
    }

    // Only the first tab is built at start; a command of another tab builds
    // it, shows it where the command's results appear there, and runs.
    void commands_of_tabs_not_built_yet_run_from_the_palette() {
        {
            Window w;
            for (const TabEntry& tab : tab_registry())
                QVERIFY2((w.app.tab_page(tab.id) != nullptr) == (std::string(tab.id) == "discover"), tab.id);
            QVERIFY(w.run_from_palette("new entry"));
            QCOMPARE(w.app.current_tab(), std::string("editor"));
            QCOMPARE(w.app.session().document().entries().size(), size_t(1));
        }
        {
            Window w;
            const int windows_before = QApplication::topLevelWidgets().size();
            QVERIFY(w.run_from_palette("trash bin"));
            QVERIFY(w.app.tab_page("editor"));
            QCOMPARE(w.app.current_tab(), std::string("discover"));
            QTRY_VERIFY(QApplication::topLevelWidgets().size() > windows_before);
            QVERIFY(w.app.findChild<EditorTab*>()->trash_window());
        }
    }

    // Each command a tab declares is an action the tab makes when built;
    // the window's action follows the tab's own enabled state.
    void every_declared_tab_command_is_made_by_its_tab() {
        Window w;
        w.app.build_all_tabs();
        int declared = 0;
        for (const TabEntry& tab : tab_registry()) {
            if (!tab.commands) continue;
            for (const CommandDef& def : tab.commands()) {
                ++declared;
                QAction* own = w.app.tab_page(tab.id)->findChild<QAction*>(QString::fromUtf8(def.id));
                QVERIFY2(own, def.id);
                QCOMPARE(own->text(), QString::fromUtf8(def.text));
                QAction* command = w.app.commands().action(def.id);
                QVERIFY2(command && command != own, def.id);
                QCOMPARE(command->text(), own->text());
            }
        }
        QCOMPARE(declared, 5);

        auto* editor = w.app.findChild<EditorTab*>();
        QAction* own = editor->findChild<QAction*>(QStringLiteral("trash_bin"));
        QAction* command = w.app.commands().action("trash_bin");
        own->setEnabled(false);
        QVERIFY(!command->isEnabled());
        command->trigger();
        QVERIFY(!editor->trash_window());
        own->setEnabled(true);
        QVERIFY(command->isEnabled());
        command->trigger();
        QVERIFY(editor->trash_window());
    }

    // A tab that declares a command gets it into the palette, at its place,
    // and onto its key, with nothing else to change; the tab is built by the
    // first run.
    void a_tab_command_joins_the_palette_and_the_keys() {
        QWidget window;
        window.resize(700, 600);
        CardsTab* cards = nullptr;
        std::vector<bool> opened_showing;
        ActionRegistry* registry = nullptr;
        registry = new ActionRegistry(&window, [&](const std::string& tab_id, bool show) {
            QCOMPARE(tab_id, std::string("cards"));
            opened_showing.push_back(show);
            if (cards) return;
            cards = new CardsTab(&window);
            registry->tab_built(tab_id, cards);
        });
        registry->add({.id = "save", .text = "💾  Save", .group = PaletteGroup::Project, .rank = 10}, {});
        registry->add({.id = "focus", .text = "🖥️  Focus", .group = PaletteGroup::Work, .rank = 10}, {});
        registry->add({.id = "tour", .text = "📖  Tour", .group = PaletteGroup::Work, .rank = 40}, {});
        registry->add_tab_commands("cards", CardsTab::command_defs());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        auto* palette = new CommandPalette(&window, *registry);
        QCOMPARE(palette->shown_labels(),
                 labels({"💾  Save", "|", "🖥️  Focus", "🃏  Shuffle Cards", "📖  Tour"}));
        palette->close_palette();
        QVERIFY(!cards);

        // Its key works before the tab exists, and runs the command once
        // after, though the tab's own action carries the key too.
        QAction* command = registry->action("shuffle_cards");
        QSignalSpy triggered(command, &QAction::triggered);
        QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
        QVERIFY(cards);
        QCOMPARE(cards->shuffled, 1);
        QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(cards->shuffled, 2);
        QCOMPARE(triggered.size(), 2);

        palette = new CommandPalette(&window, *registry);
        palette->search_field()->setText(QStringLiteral("deck"));
        QCOMPARE(palette->shown_labels(), labels({"|", "🃏  Shuffle Cards"}));
        QTest::keyClick(palette->search_field(), Qt::Key_Return);
        QTRY_COMPARE(cards->shuffled, 3);
        QCOMPARE(triggered.size(), 3);
        QCOMPARE(opened_showing, (std::vector<bool>{true, true, true}));
    }

    void undo_keys_reach_the_lorebook_outside_text_fields() {
        Window w;
        QWidget* page = w.app.tab_page("discover");
        auto* line = new QLineEdit(page);
        auto* box = new QPlainTextEdit(page);
        auto* button = new QPushButton(QStringLiteral("x"), page);
        for (QWidget* widget :
             {static_cast<QWidget*>(line), static_cast<QWidget*>(box), static_cast<QWidget*>(button)})
            widget->show();
        w.add_undoable_entry();
        AppSession& s = w.app.session();
        QCOMPARE(s.document().entries().size(), size_t(1));
        QTest::qWait(150);  // the window binds its text fields 100 ms after start

        // A single-line and a multi-line field undo and redo their own typing.
        line->setFocus();
        QTest::keyClicks(line, "abc");
        QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(line->text(), QString());
        QTest::keyClick(line, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(line->text(), QStringLiteral("abc"));
        box->setFocus();
        QTest::keyClicks(box, "abc");
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->toPlainText(), QString());
        QCOMPARE(s.document().entries().size(), size_t(1));

        // Once the field has nothing of its own left to undo, the next
        // Ctrl+Z reaches the lorebook from the field itself.
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(s.document().entries().size(), size_t(0));
        QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier);  // the field's own redo first
        QCOMPARE(box->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(s.document().entries().size(), size_t(0));
        QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(s.document().entries().size(), size_t(1));
        box->setPlainText(QString());  // a field loaded anew has no typing of its own

        // Anywhere else the keys go to the lorebook.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(s.document().entries().size(), size_t(0));
        QCOMPARE(line->text(), QStringLiteral("abc"));
        QTest::keyClick(button, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(s.document().entries().size(), size_t(1));
    }

    // Each key of the window from a single-line field, a multi-line field and
    // a button: whether its command ran.
    void window_keys_by_focus_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("from_line");
        QTest::addColumn<bool>("from_box");
        QTest::addColumn<bool>("from_button");
        const int ctrl = Qt::ControlModifier;
        // A field with no typing of its own leaves undo and redo to the lorebook.
        QTest::newRow("Ctrl+Z undo") << int(Qt::Key_Z) << ctrl << true << true << true;
        QTest::newRow("Ctrl+Y redo") << int(Qt::Key_Y) << ctrl << true << true << true;
        QTest::newRow("Ctrl+S save") << int(Qt::Key_S) << ctrl << true << true << true;
        QTest::newRow("Ctrl+O open") << int(Qt::Key_O) << ctrl << true << true << true;
        QTest::newRow("Ctrl+E export") << int(Qt::Key_E) << ctrl << true << true << true;
        QTest::newRow("Ctrl+K palette") << int(Qt::Key_K) << ctrl << true << true << true;
        QTest::newRow("F11 focus mode") << int(Qt::Key_F11) << 0 << true << true << true;
        QTest::newRow("F1 help") << int(Qt::Key_F1) << 0 << true << true << true;
        QTest::newRow("Escape leaves focus mode") << int(Qt::Key_Escape) << 0 << true << true << true;
    }

    void window_keys_by_focus() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, from_line);
        QFETCH(bool, from_box);
        QFETCH(bool, from_button);
        for (int target = 0; target < 3; ++target) {
            Window w;
            QWidget* page = w.app.tab_page("discover");
            QWidget* field = target == 0 ? static_cast<QWidget*>(new QLineEdit(page))
                             : target == 1
                                 ? static_cast<QWidget*>(new QPlainTextEdit(page))
                                 : static_cast<QWidget*>(new QPushButton(QStringLiteral("x"), page));
            field->show();
            w.add_undoable_entry();
            AppSession& s = w.app.session();
            if (key == Qt::Key_Y) s.document().undo();
            if (key == Qt::Key_Escape) {
                w.app.setFocus();
                QTest::keyClick(&w.app, Qt::Key_F11);
                QVERIFY(w.app.focus_mode());
            }
            field->setFocus();
            QTest::qWait(150);  // the window binds its text fields 100 ms after start
            const int asked = w.asked;
            QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            bool ran = false;
            switch (key) {
                case Qt::Key_Z: ran = s.document().entries().empty(); break;
                case Qt::Key_Y: ran = !s.document().entries().empty(); break;
                case Qt::Key_K: ran = w.app.command_palette() != nullptr; break;
                case Qt::Key_F11: ran = w.app.focus_mode(); break;
                case Qt::Key_F1: ran = w.app.help_window() != nullptr; break;
                case Qt::Key_Escape: ran = !w.app.focus_mode(); break;
                default: ran = w.asked > asked; break;
            }
            const bool expected = target == 0 ? from_line : target == 1 ? from_box : from_button;
            QVERIFY2(ran == expected, target == 0 ? "line" : target == 1 ? "box" : "button");
        }
    }
};

QTEST_MAIN(ActionsTest)
#include "actions_test.moc"
