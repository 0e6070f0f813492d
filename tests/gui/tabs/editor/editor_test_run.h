#pragma once

// What the Editor tab's GUI tests share: an ephemeral run in a temporary
// home whose questions are answered by script, a provider on a local server,
// and small ways to fill the lorebook and press the kit's buttons.
#include <memory>
#include <optional>
#include <string>

#include <QAction>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "core/config/profile_manager.h"
#include "core/editor/entry_ops.h"
#include "support/http_test_server.h"
#include "support/temp_home.h"
#include "widgets/flat_button.h"
#include "widgets/outline_button.h"

namespace tw::test {

// Answers every yes/no question with `answer` and records what was asked.
// The open-file dialog answers with the paths queued in `picks`, in turn
// (none left: a cancelled dialog), and records its captions and filters.
struct ScriptedPrompts {
    QStringList titles, texts;
    QStringList picks, open_captions, open_filters;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    int choice = 0;  // the option a choice takes (-1: Cancel)
    app::AppPrompts make() {
        app::AppPrompts p;
        p.choose = [this](QWidget*, const QString& title, const QString& text, const QStringList& options) {
            titles << title;
            texts << text + QStringLiteral(" [") + options.join(QStringLiteral(" | ")) + QStringLiteral("]");
            return choice;
        };
        p.ask = [this](QWidget*, const QString& title, const QString& text, QMessageBox::StandardButtons,
                       QMessageBox::Icon) {
            titles << title;
            texts << text;
            return answer;
        };
        p.tell = [this](QWidget*, const QString& title, const QString& text, QMessageBox::Icon) {
            titles << title;
            texts << text;
        };
        p.save_path = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
        p.open_path = [this](QWidget*, const QString& caption, const QString& filter) {
            open_captions << caption;
            open_filters << filter;
            return picks.isEmpty() ? QString() : picks.takeFirst();
        };
        return p;
    }
};

// An ephemeral run in a temporary home.
struct EditorRun {
    TempHome home;
    ProfileManager pm{home.settings_dir()};
    ScriptedPrompts prompts;
    std::unique_ptr<app::AppSession> session;
    explicit EditorRun(QMessageBox::StandardButton answer = QMessageBox::Yes) {
        prompts.answer = answer;
        session = std::make_unique<app::AppSession>("ephemeral", std::nullopt, pm, prompts.make());
    }
};

// The provider settings pointing at a local server, set as the settings
// panel sets them.
inline void use_server(app::AppSession& session, const HttpTestServer& server) {
    app::SettingsObject& s = session.settings();
    s.select_provider("Custom (OpenAI-compatible)");
    s.set_api_key("sk-local-test-key");
    s.set_model("m1");
    s.set_base_url(server.base_url());
    s.set_timeout(10);
}

inline std::string openai_answer(const std::string& text, const char* finish = "stop") {
    return json{{"choices", json::array({{{"message", {{"content", text}}}, {"finish_reason", finish}}})}}
        .dump();
}

// Adds an entry as one change of the lorebook (an undo step); returns its uid.
inline Uid add_named(app::AppSession& session, const std::string& name, const std::string& content,
                     bool disabled = false) {
    Uid uid = 0;
    session.document().change(QString::fromStdString("Add " + name), [&](LorebookState& s) {
        uid = create_entry(s);
        Entry& e = *s.entries.edit(uid);
        e["comment"] = name;
        e["content"] = content;
        e["disable"] = disabled;
    });
    return uid;
}

// The kit's button labelled `text` inside `root` (nullptr when none).
template <class Button>
Button* button_named(QWidget* root, const QString& text) {
    for (Button* b : root->findChildren<Button*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Presses the flat or outline button labelled `text`; false when there is none.
inline bool press(QWidget* root, const QString& text) {
    QWidget* b = button_named<ui::FlatButton>(root, text);
    if (!b) b = button_named<ui::OutlineButton>(root, text);
    if (!b) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// Runs the command `id` of a tab through its action, as the command palette
// does; false when the tab has no such action.
inline bool run_command(QObject& tab, const char* id) {
    auto* action = tab.findChild<QAction*>(QString::fromUtf8(id));
    if (!action) return false;
    action->trigger();
    return true;
}

}  // namespace tw::test
