// The AI settings panel: per-provider keys and models, the separator row,
// the key mask, the connection test against a local server, the request
// options through the settings object and the profile, the pictures and voice
// row, and the API log window. Controls are found by their object names.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include "app/common/api_log_window.h"
#include "app/common/voice_icons.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/settings_panel/settings_panel.h"
#include "app/shell/tomewright_app.h"
#include "core/ai/providers.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"
#include "core/util/json_io.h"
#include "gui/quiet_prompts.h"
#include "gui/user_input.h"
#include "support/http_test_server.h"
#include "support/temp_home.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

// A persistent run under profile "Ana" in a temporary home.
struct PersistentRun {
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};

    PersistentRun(const json& seed = json::object()) {
        pm.set_ephemeral_mode(false);
        auto created = pm.create_profile("Ana");
        if (!created.ok()) qFatal("profile not created");
        if (!seed.empty()) {
            json profile = *created;
            for (auto it = seed.begin(); it != seed.end(); ++it) profile[it.key()] = it.value();
            if (!pm.save_profile("Ana", profile).ok() || !pm.load_profile("Ana").ok())
                qFatal("profile not seeded");
        }
    }
    json profile_file() const { return *parse_json(test::slurp(pm.profile_path("Ana"))); }
};

std::string stored(const json& record, const char* map, const char* id) {
    const auto m = record.find(map);
    if (m == record.end() || !m->contains(id)) return {};
    return (*m)[id].get<std::string>();
}

int ai_calls(const Settings& settings) {
    const json& record = settings.session_stats;
    const auto it = record.is_object() ? record.find("total_ai_calls") : record.end();
    return record.is_object() && it != record.end() && it->is_number() ? it->get<int>() : 0;
}

// The panel's controls, found by their object names.
struct Controls {
    QWidget* root;
    template <class T>
    T* get(const char* name) const {
        T* w = root->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control named %s", name);
        return w;
    }
    QComboBox* provider() const { return get<QComboBox>("providerCombo"); }
    ui::FlatEntry* key() const { return get<ui::FlatEntry>("apiKeyEntry"); }
    ui::FlatEntry* model() const { return get<ui::FlatEntry>("modelEntry"); }
    ui::FlatEntry* base_url() const { return get<ui::FlatEntry>("baseUrlEntry"); }
    ui::FlatEntry* fallback() const { return get<ui::FlatEntry>("fallbackModelEntry"); }
    QLabel* eye() const { return get<QLabel>("apiKeyEye"); }
    ui::FlatButton* test() const { return get<ui::FlatButton>("testButton"); }
    ui::FlatButton* api_logs() const { return get<ui::FlatButton>("apiLogsButton"); }
    QLabel* models_picture() const { return get<QLabel>("modelsPicture"); }
    QLabel* pricing_picture() const { return get<QLabel>("pricingPicture"); }
    QLabel* voice_icon() const { return get<QLabel>("voiceIcon"); }
    QComboBox* tone() const { return get<QComboBox>("toneCombo"); }
    QSlider* detail() const { return get<QSlider>("detailScale"); }
    QRadioButton* meta() const { return get<QRadioButton>("metaRadio"); }
    QCheckBox* advanced() const { return get<QCheckBox>("advancedBox"); }
    QWidget* advanced_frame() const { return get<QWidget>("advancedFrame"); }
    QSlider* temperature() const { return get<QSlider>("temperatureScale"); }
    QSpinBox* max_tokens() const { return get<QSpinBox>("maxTokensSpin"); }
    QSpinBox* timeout() const { return get<QSpinBox>("timeoutSpin"); }
    QSpinBox* call_cap() const { return get<QSpinBox>("callCapSpin"); }
    QSpinBox* crawl_threads() const { return get<QSpinBox>("crawlThreadsSpin"); }
    QSpinBox* requests_at_once() const { return get<QSpinBox>("requestsAtOnceSpin"); }
};

// The custom provider at `server`, as a user types it into the panel.
void use_local_server(const Controls& c, const test::HttpTestServer& server) {
    c.provider()->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
    c.base_url()->set_value(QString::fromStdString(server.base_url()));
    c.key()->set_value(QStringLiteral("sk-local-test-key"));
    c.model()->set_value(QStringLiteral("local-model"));
}

Controls controls(TomewrightApp& app) { return Controls{app.findChild<SettingsPanel*>()}; }
const Settings& values(TomewrightApp& app) { return app.session().settings_values(); }
std::string text(ui::FlatEntry* field) { return field->get_value().toStdString(); }

// The fields a settings object announces, in order.
struct FieldLog {
    QObject context;
    QList<SettingsField> fields;
    explicit FieldLog(SettingsObject& settings) {
        QObject::connect(&settings, &SettingsObject::changed, &context,
                         [this](SettingsField field) { fields << field; });
    }
};

const char* const OK_ANSWER =
    R"({"choices":[{"message":{"content":"test"}}],"usage":{"prompt_tokens":3,"completion_tokens":1}})";

}  // namespace

class SettingsPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }

    void provider_key_id_follows_catalogue() {
        QCOMPARE(provider_key_id("OpenAI"), std::string("openai"));
        QCOMPARE(provider_key_id("Ollama (Local)"), std::string("ollama"));
        QCOMPARE(provider_key_id(ai::CUSTOM_PROVIDER), std::string("custom"));
        QCOMPARE(provider_key_id("No Such AI"), std::string());
    }

    // A key typed for one provider stays with it: never shown for, nor saved
    // under, the next provider.
    void switching_keeps_each_providers_key() {
        PersistentRun run(json{{"keys", {{"anthropic", "sk-ant-own-1234"}}}});
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        QCOMPARE(values(app).provider, std::string("OpenAI"));
        QCOMPARE(panel->connection_status_text(), QStringLiteral("🟡 Untested"));

        c.key()->set_value(QStringLiteral("sk-openai-typed-5678"));
        c.model()->set_value(QStringLiteral("gpt-4o-mini"));
        c.provider()->setCurrentText(QStringLiteral("Gemini"));
        QCOMPARE(values(app).api_key, std::string());
        QVERIFY(c.key()->showing_placeholder());
        QCOMPARE(values(app).model, std::string());
        QCOMPARE(text(c.model()), std::string());
        QCOMPARE(values(app).effective_base_url(), std::string("https://generativelanguage.googleapis.com"));
        QCOMPARE(text(c.base_url()), std::string("https://generativelanguage.googleapis.com"));
        QCOMPARE(values(app).provider, std::string("Gemini"));
        QCOMPARE(QString::fromStdString(STATUS_LOG().records().back().message),
                 QStringLiteral("Switched to Gemini - no API key saved"));

        app.session().save_config();
        const json file = run.profile_file();
        QCOMPARE(stored(file, "keys", "openai"), std::string("sk-openai-typed-5678"));
        QCOMPARE(stored(file, "models", "openai"), std::string("gpt-4o-mini"));
        QVERIFY(!file["keys"].contains("gemini"));
        QCOMPARE(file["provider"].get<std::string>(), std::string("Gemini"));

        // A provider's own stored key is shown; going back restores the typed one.
        c.provider()->setCurrentText(QStringLiteral("Anthropic (Claude)"));
        QCOMPARE(text(c.key()), std::string("sk-ant-own-1234"));
        QCOMPARE(values(app).api_key, std::string("sk-ant-own-1234"));
        QCOMPARE(panel->connection_status_text(), QStringLiteral("🟡 Untested"));
        c.provider()->setCurrentText(QStringLiteral("OpenAI"));
        QCOMPARE(text(c.key()), std::string("sk-openai-typed-5678"));
        QCOMPARE(values(app).model, std::string("gpt-4o-mini"));
    }

    // The same key (or model) under the provider switched to is taken as a
    // leak: it is removed there and the field stays empty.
    void duplicate_value_under_next_provider_is_dropped_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("map");
        QTest::newRow("same key") << "OpenAI"
                                  << "DeepSeek"
                                  << "keys";
        QTest::newRow("same local model") << "Kobold CPP (Local)"
                                          << "Ollama (Local)"
                                          << "models";
    }
    void duplicate_value_under_next_provider_is_dropped() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, map);
        const std::string to_id = provider_key_id(to.toStdString());
        PersistentRun run(
            json{{"provider", from.toStdString()}, {map.toStdString(), {{to_id, "shared-value-99"}}}});
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        const Controls c = controls(app);
        ui::FlatEntry* field = map == "keys" ? c.key() : c.model();
        field->set_value(QStringLiteral("shared-value-99"));
        QCOMPARE(values(app).provider, from.toStdString());
        c.provider()->setCurrentText(to);
        QCOMPARE(text(field), std::string());
        QCOMPARE(map == "keys" ? values(app).api_key : values(app).model, std::string());
        const json& now_stored = map == "keys" ? values(app).keys : values(app).models;
        QVERIFY(!now_stored.contains(to_id));
        const std::string from_id = provider_key_id(from.toStdString());
        QCOMPARE(stored(json{{map.toStdString(), now_stored}}, map.toUtf8().constData(), from_id.c_str()),
                 std::string("shared-value-99"));
    }

    void separator_row_puts_combo_back() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        const Controls c = controls(app);
        c.provider()->setCurrentText(QStringLiteral("OpenRouter"));
        c.key()->set_value(QStringLiteral("sk-or-abcdef"));
        const auto& rows = ai::PROVIDERS();
        int separator = -1;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (rows[i].second.is_separator) separator = i;
        QVERIFY(separator >= 0);
        // The heading row cannot be picked from the list or with the keys.
        const QModelIndex row = c.provider()->model()->index(separator, 0);
        QVERIFY(!(row.flags() & (Qt::ItemIsSelectable | Qt::ItemIsEnabled)));
        c.provider()->setCurrentIndex(separator);
        QCOMPARE(c.provider()->currentText(), QStringLiteral("OpenRouter"));
        QCOMPARE(text(c.key()), std::string("sk-or-abcdef"));
        QCOMPARE(values(app).api_key, std::string("sk-or-abcdef"));
        QCOMPARE(values(app).provider, std::string("OpenRouter"));
    }

    void eye_toggles_mask_but_never_masks_placeholder() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        ui::FlatEntry* key = c.key();
        QCOMPARE(key->echoMode(), QLineEdit::Normal);  // placeholder shows in clear
        key->set_value(QStringLiteral("sk-secret-value"));
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QTest::mouseClick(c.eye(), Qt::LeftButton);
        QVERIFY(panel->api_key_visible());
        QCOMPARE(key->echoMode(), QLineEdit::Normal);
        QCOMPARE(c.eye()->text(), QStringLiteral("🙈"));
        QTest::mouseClick(c.eye(), Qt::LeftButton);
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QCOMPARE(c.eye()->text(), QStringLiteral("👁"));
        key->set_value(QString());
        QVERIFY(key->showing_placeholder());
        QCOMPARE(key->echoMode(), QLineEdit::Normal);
    }

    void advanced_box_shows_options_and_applies_them() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        QVERIFY(!c.advanced_frame()->isVisibleTo(panel));
        QVERIFY(!app.session().ai_panel_settings().advanced);
        c.advanced()->setChecked(true);
        QVERIFY(c.advanced_frame()->isVisibleTo(panel));
        c.temperature()->setValue(12);
        const ai::AiPanelSettings s = app.session().ai_panel_settings();
        QVERIFY(s.advanced);
        QCOMPARE(s.temperature, 1.2);
        QCOMPARE(s.max_tokens, 2048);
        QCOMPARE(s.base_url, std::string("https://api.openai.com"));
    }

    void empty_key_is_never_sent() {
        test::HttpTestServer server([](const test::RecordedRequest&) { return test::TestResponse{}; });
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        c.provider()->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
        c.base_url()->set_value(QString::fromStdString(server.base_url()));
        QVERIFY(c.key()->showing_placeholder());
        QVERIFY(test::click(*panel, "testButton"));
        QCOMPARE(panel->connection_status_text(), QStringLiteral("⚪ No API Key"));
        QCOMPARE(SettingsPanel::running_tests(), 0);
        QVERIFY(server.requests().empty());
    }

    void connection_test_goes_online_and_records_the_call() {
        test::HttpTestServer server([](const test::RecordedRequest&) {
            test::TestResponse r;
            r.body = OK_ANSWER;
            r.headers = {{"Content-Type", "application/json"}};
            return r;
        });
        PersistentRun run;
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        use_local_server(c, server);
        QTest::mouseClick(c.test(), Qt::LeftButton);
        QCOMPARE(panel->connection_status_text(), QStringLiteral("🟡 Testing..."));
        QTRY_COMPARE(panel->connection_status_text(), QStringLiteral("🟢 AI Online"));
        QCOMPARE(panel->connection_status_color(), ui::Theme::SUCCESS);
        QVERIFY(app.session().ai_online);

        const auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].path, std::string("/v1/chat/completions"));
        QCOMPARE(requests[0].header("authorization"), std::string("Bearer sk-local-test-key"));
        const json body = *parse_json(requests[0].body);
        QCOMPARE(body["model"].get<std::string>(), std::string("local-model"));
        QCOMPARE(body["messages"][0]["content"].get<std::string>(), std::string("Say 'test'"));
        QTRY_COMPARE(ai_calls(values(app)), 1);
    }

    // The line saying where the key is kept appears a moment after the key
    // is typed; the fields below it stay where they were, so a click on its
    // way to the Model field lands there.
    void fields_stay_put_when_the_key_place_line_appears() {
        PersistentRun run;
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        app.resize(1250, 900);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        const Controls c = controls(app);
        auto* place = app.findChild<QLabel*>(QStringLiteral("keyPlaceLabel"));
        QVERIFY(place);
        const QPoint before = c.model()->mapTo(&app, QPoint(0, 0));
        c.key()->setFocus();
        QTest::keyClicks(c.key(), QStringLiteral("sk-typed-key-1234"));
        QTRY_VERIFY_WITH_TIMEOUT(!place->text().isEmpty(), 5000);
        QCoreApplication::processEvents();
        QCOMPARE(c.model()->mapTo(&app, QPoint(0, 0)), before);
    }

    // The dot follows the last AI call of any action, not only the Test
    // button: a server that stops answering turns it red, with the reason
    // in its tooltip, and the next answer turns it green again.
    void the_dot_follows_the_last_ai_call() {
        std::atomic<bool> down{false};
        test::HttpTestServer server([&](const test::RecordedRequest&) {
            test::TestResponse r;
            r.status = down ? 404 : 200;
            r.body = down ? std::string("{\"error\": \"no such model\"}") : std::string(OK_ANSWER);
            r.headers = {{"Content-Type", "application/json"}};
            return r;
        });
        PersistentRun run;
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        use_local_server(c, server);
        const std::string prompt(200, 'x');
        bool answered = false;
        down = true;
        QVERIFY(app.session().guarded_ai_call(&app, QStringLiteral("Summarize"), "T", prompt,
                                              [&](Result<ai::Summary>) { answered = true; }));
        QTRY_VERIFY(answered);
        QTRY_COMPARE(panel->connection_status_text(), QStringLiteral("🔴 AI Offline"));
        auto* dot = app.findChild<QWidget*>(QStringLiteral("connectionStatus"));
        QVERIFY(dot->toolTip().startsWith(QStringLiteral("Last AI call failed: API Error: HTTP 404")));
        QVERIFY(!app.session().ai_online);

        down = false;
        answered = false;
        QVERIFY(app.session().guarded_ai_call(&app, QStringLiteral("Summarize"), "T", prompt,
                                              [&](Result<ai::Summary>) { answered = true; }));
        QTRY_VERIFY(answered);
        QTRY_COMPARE(panel->connection_status_text(), QStringLiteral("🟢 AI Online"));
        QVERIFY(dot->toolTip().isEmpty());
    }

    // A refusal leaves "🔴 AI Offline" and one short log line; the key is
    // nowhere to be seen even when the server echoes it.
    void connection_test_failure_keeps_key_out_of_texts() {
        const std::string key = "sk-very-secret-key-0042";
        test::HttpTestServer server([key](const test::RecordedRequest&) {
            test::TestResponse r;
            r.status = 401;
            r.body = R"({"error":{"message":"Incorrect API key provided: )" + key + R"(. )" +
                     std::string(300, 'x') + R"("}})";
            return r;
        });
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        c.provider()->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
        c.base_url()->set_value(QString::fromStdString(server.base_url()));
        c.key()->set_value(QString::fromStdString(key));
        API_LOG().clear();
        const std::size_t log_before = STATUS_LOG().records().size();
        QVERIFY(test::click(*panel, "testButton"));
        QTRY_COMPARE(panel->connection_status_text(), QStringLiteral("🔴 AI Offline"));
        QCOMPARE(panel->connection_status_color(), ui::Theme::ERROR);
        QVERIFY(!app.session().ai_online);

        const auto records = STATUS_LOG().records();
        QCOMPARE(records.size(), log_before + 1);
        const QString line = QString::fromStdString(records.back().message);
        QCOMPARE(QString::fromStdString(records.back().level), QStringLiteral("error"));
        QVERIFY(line.startsWith(QStringLiteral("Connection test failed: API Error: HTTP 401")));
        QCOMPARE(line.size(), int(QStringLiteral("Connection test failed: ").size() + 100));
        QVERIFY(!line.contains(QString::fromStdString(key)));
        QVERIFY(!app.session().status_var().contains(QString::fromStdString(key)));

        panel->show_analytics();
        QVERIFY(panel->api_log_window());
        QVERIFY(!panel->api_log_window()->rows_text().contains(QString::fromStdString(key)));
        panel->api_log_window()->close();
    }

    // A result arriving after the window is gone is dropped, not delivered.
    void late_result_after_panel_is_gone_is_dropped() {
        test::HttpTestServer server([](const test::RecordedRequest&) {
            test::TestResponse r;
            r.body = OK_ANSWER;
            r.delay_ms = 300;
            return r;
        });
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        {
            TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
            SettingsPanel* panel = app.findChild<SettingsPanel*>();
            const Controls c = controls(app);
            c.provider()->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
            c.base_url()->set_value(QString::fromStdString(server.base_url()));
            c.key()->set_value(QStringLiteral("sk-late-key"));
            QVERIFY(test::click(*panel, "testButton"));
            QCOMPARE(SettingsPanel::running_tests(), 1);
        }
        QTRY_COMPARE(SettingsPanel::running_tests(), 0);
        QCoreApplication::processEvents();  // nothing left to deliver to the dead panel
    }

    // Time-out, call cap, fallback model, crawl threads and the custom base
    // address come back after a restart and after a profile switch.
    // In a persistent run a typed key or model reaches the profile file
    // without "Save Now": when the window closes, and a moment after the last
    // edit. Neither save writes the key into the status log.
    void typed_settings_reach_the_profile_on_close_and_after_a_pause() {
        PersistentRun run;
        STATUS_LOG().clear();
        {
            TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            app.activateWindow();
            controls(app).key()->setFocus();
            QTest::keyClicks(controls(app).key(), QStringLiteral("sk-typed-on-close-42"));
            QCOMPARE(values(app).api_key, std::string("sk-typed-on-close-42"));
            QCOMPARE(stored(run.profile_file(), "keys", "openai"), std::string());
            QVERIFY(app.close());
            QCOMPARE(stored(run.profile_file(), "keys", "openai"), std::string("sk-typed-on-close-42"));
        }
        {
            TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
            app.show();
            QVERIFY(QTest::qWaitForWindowExposed(&app));
            // Loading the profile into the fields is not an edit.
            QVERIFY(!app.session().profile_save_timer() || !app.session().profile_save_timer()->isActive());
            app.activateWindow();
            controls(app).model()->setFocus();
            QTest::keyClicks(controls(app).model(), QStringLiteral("gpt-typed"));
            QVERIFY(app.session().profile_save_timer() && app.session().profile_save_timer()->isActive());
            QTRY_COMPARE_WITH_TIMEOUT(stored(run.profile_file(), "models", "openai"),
                                      std::string("gpt-typed"), AppSession::PROFILE_SAVE_DELAY_MS * 4);
            QCOMPARE(stored(run.profile_file(), "keys", "openai"), std::string("sk-typed-on-close-42"));
            app.session()._save_profile_quietly();  // nothing pending on close
        }
        for (const auto& record : STATUS_LOG().records())
            QVERIFY2(record.message.find("sk-typed-on-close-42") == std::string::npos,
                     record.message.c_str());
    }

    // An ephemeral run writes no profile, whatever is typed.
    void ephemeral_run_saves_nothing_on_close() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        {
            TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
            controls(app).key()->setFocus();
            QTest::keyClicks(controls(app).key(), QStringLiteral("sk-ephemeral"));
            QVERIFY(!app.session().profile_save_timer());
            QVERIFY(app.close());
        }
        QVERIFY(pm.list_profiles().empty());
    }

    void request_options_survive_restart_and_switch() {
        PersistentRun run;
        {
            auto other = run.pm.create_profile("Bea");
            QVERIFY(other.ok());
            json b = *other;
            b["timeout"] = 30;
            b["keys"] = {{"openai", "sk-bea-key-1111"}};
            QVERIFY(run.pm.save_profile("Bea", b));
            QVERIFY(run.pm.load_profile("Ana").ok());
        }
        {
            TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
            const Controls c = controls(app);
            QCOMPARE(c.timeout()->value(), 60);
            QCOMPARE(c.call_cap()->value(), 0);
            QCOMPARE(c.crawl_threads()->value(), 1);
            c.timeout()->setValue(120);
            c.call_cap()->setValue(50);
            c.fallback()->set_value(QStringLiteral("backup-model"));
            c.crawl_threads()->setValue(4);
            c.provider()->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
            c.base_url()->set_value(QStringLiteral("http://127.0.0.1:8080"));
            QCOMPARE(values(app).timeout, 120);
            QCOMPARE(values(app).call_cap, 50);
            QCOMPARE(values(app).fallback_model, std::string("backup-model"));
            QCOMPARE(values(app).crawl_threads, 4);
            app.session().save_config();
        }
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        QCOMPARE(c.timeout()->value(), 120);
        QCOMPARE(c.call_cap()->value(), 50);
        QCOMPARE(text(c.fallback()), std::string("backup-model"));
        QCOMPARE(c.crawl_threads()->value(), 4);
        QCOMPARE(c.provider()->currentText(), QString::fromUtf8(ai::CUSTOM_PROVIDER));
        QCOMPARE(text(c.base_url()), std::string("http://127.0.0.1:8080"));
        QCOMPARE(values(app).effective_base_url(), std::string("http://127.0.0.1:8080"));

        QVERIFY(app.session().switch_to_profile("Bea"));
        QCOMPARE(c.provider()->currentText(), QStringLiteral("OpenAI"));
        QCOMPARE(text(c.key()), std::string("sk-bea-key-1111"));
        QCOMPARE(text(c.base_url()), std::string("https://api.openai.com"));
        QCOMPARE(c.timeout()->value(), 30);
        QCOMPARE(c.call_cap()->value(), 0);
        QCOMPARE(text(c.fallback()), std::string());
        QCOMPARE(c.crawl_threads()->value(), 1);
        QCOMPARE(panel->connection_status_text(), QStringLiteral("🟡 Untested"));
        QCOMPARE(values(app).api_key, std::string("sk-bea-key-1111"));
        QCOMPARE(values(app).timeout, 30);
    }

    void cost_estimate_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<double>("cost");
        QTest::newRow("OpenAI") << "OpenAI" << 0.00033;
        QTest::newRow("custom") << QString::fromUtf8(ai::CUSTOM_PROVIDER) << 0.0;
    }
    void cost_estimate() {
        QFETCH(QString, provider);
        QFETCH(double, cost);
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        controls(app).provider()->setCurrentText(provider);
        // What the editor's cost label shows for 1000 tokens.
        QVERIFY(qAbs(app.session().estimate_api_cost(1000) - cost) < 1e-12);
    }

    void model_and_pricing_pictures_open_provider_pages() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        QStringList opened;
        panel->set_url_opener([&opened](const QString& url) { opened << url; });
        QVERIFY(panel->has_cat_images());
        QVERIFY(!c.models_picture()->pixmap().isNull());
        QTest::mouseClick(c.models_picture(), Qt::LeftButton);
        QTest::mouseClick(c.pricing_picture(), Qt::LeftButton);
        QCOMPARE(opened,
                 (QStringList{"https://platform.openai.com/docs/models", "https://openai.com/api/pricing/"}));
        c.provider()->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
        QTest::mouseClick(c.models_picture(), Qt::LeftButton);
        QCOMPARE(opened.size(), 2);  // no address, nothing opened
    }

    void tint_keeps_dark_strokes_in_accent_data() {
        QTest::addColumn<QColor>("pixel");
        QTest::addColumn<QColor>("expected");
        const QColor accent(200, 100, 50);
        QTest::newRow("black") << QColor(0, 0, 0, 255) << QColor(200, 100, 50, 255);
        QTest::newRow("mid grey") << QColor(128, 128, 128, 200) << QColor(99, 49, 24, 149);
        QTest::newRow("light ground") << QColor(240, 240, 240, 255) << QColor(0, 0, 0, 0);
        QTest::newRow("nearly transparent") << QColor(0, 0, 0, 30) << QColor(0, 0, 0, 0);
    }
    void tint_keeps_dark_strokes_in_accent() {
        QFETCH(QColor, pixel);
        QFETCH(QColor, expected);
        QImage source(1, 1, QImage::Format_RGBA8888);
        source.setPixelColor(0, 0, pixel);
        const QImage out = tint_dark_drawing(source, QColor(200, 100, 50));
        QCOMPARE(out.pixelColor(0, 0), expected);
    }

    void voice_row_and_picker() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        const Controls c = controls(app);
        // Only the shown voice's picture is loaded at start.
        QCOMPARE(panel->voice_icons().keys(), QStringList{"Neutral"});
        QVERIFY(!c.voice_icon()->pixmap().isNull());
        QCOMPARE(panel->voice_icons().value("Neutral").size(), QSize(VOICE_ICON_SIZE, VOICE_ICON_SIZE));

        c.tone()->setCurrentText(QStringLiteral("Lyrical"));
        QCOMPARE(values(app).voice, std::string("Lyrical"));
        QTest::mouseClick(c.voice_icon(), Qt::LeftButton);
        VoicePickerDialog* picker = panel->voice_picker();
        QVERIFY(picker);
        QCOMPARE(panel->voice_icons().size(), 8);
        QCOMPARE(picker->ring_width("Lyrical"), 2);
        QCOMPARE(picker->ring_width("Neutral"), 1);
        QTest::mouseClick(picker->card("Murkwell"), Qt::LeftButton);
        QCOMPARE(values(app).voice, std::string("Murkwell"));
        QCOMPARE(c.tone()->currentText(), QStringLiteral("Murkwell"));
        QTRY_VERIFY(!panel->voice_picker());

        QCOMPARE(voice_fallback_emoji("Serious"), QStringLiteral("🦉"));
        QCOMPARE(voice_fallback_emoji("Nobody"), QStringLiteral("💬"));
        QVERIFY(load_voice_icons({home.path().c_str()}).isEmpty());
    }

    void api_log_window_shows_totals_and_latest_calls() {
        API_LOG().clear();
        for (int i = 0; i < 35; ++i)
            API_LOG().log("openai", "model-" + std::to_string(i), 1000, 100 + i, 50, 0.001);
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        QTest::mouseClick(controls(app).api_logs(), Qt::LeftButton);
        ApiLogWindow* window = app.findChild<SettingsPanel*>()->api_log_window();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("API Logs"));
        // 35 x 1000 + (100 + ... + 134) = 35000 + 4095
        QCOMPARE(window->summary_text(), QStringLiteral("Calls: 35 | Tokens: 39,095 | Cost: $0.0350"));
        const QStringList rows = window->rows_text().split('\n');
        QCOMPARE(rows.size(), 30);
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\] model-34 \| 1134t$)"))
                    .match(rows.first())
                    .hasMatch());
        QVERIFY(rows.last().contains(QStringLiteral("] model-5 | 1105t")));
        window->close();
        QTRY_VERIFY(!app.findChild<SettingsPanel*>()->api_log_window());

        API_LOG().clear();
        app.findChild<SettingsPanel*>()->show_analytics();
        QCOMPARE(app.findChild<SettingsPanel*>()->api_log_window()->summary_text(),
                 QStringLiteral("Calls: 0 | Tokens: 0 | Cost: $0.0000"));
        QCOMPARE(app.findChild<SettingsPanel*>()->api_log_window()->rows_text(), QString());
    }

    // What the user does in the controls lands in the settings object at
    // once and in the profile file a moment later; writing options stay in
    // the run.
    void edits_in_the_controls_reach_the_settings_and_the_profile() {
        PersistentRun run;
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        app.activateWindow();
        const Controls c = controls(app);
        FieldLog log(app.session().settings());

        c.fallback()->setFocus();
        QTest::keyClicks(c.fallback(), QStringLiteral("spare-model"));
        QTest::keyClick(c.call_cap(), Qt::Key_Up);
        QCOMPARE(c.requests_at_once()->value(), 1);
        QTest::keyClick(c.requests_at_once(), Qt::Key_Up);
        QTest::keyClick(c.detail(), Qt::Key_Right);
        QTest::mouseClick(c.meta(), Qt::LeftButton);
        QCOMPARE(values(app).fallback_model, std::string("spare-model"));
        QCOMPARE(values(app).call_cap, 10);
        QCOMPARE(values(app).requests_at_once, std::optional<int>(2));
        QCOMPARE(app.session().editor_ai_settings().requests_at_once, 2);
        QCOMPARE(values(app).detail_level, 4);
        QCOMPARE(values(app).perspective, std::string("Meta/References"));
        for (SettingsField f : {SettingsField::FallbackModel, SettingsField::CallCap,
                                SettingsField::DetailLevel, SettingsField::Perspective})
            QVERIFY(log.fields.contains(f));
        QCOMPARE(app.session().editor_ai_settings().options.detail_level, 4);

        QVERIFY(app.session().profile_save_timer()->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(run.profile_file().value("fallback_model", std::string()),
                                  std::string("spare-model"), AppSession::PROFILE_SAVE_DELAY_MS * 4);
        const json file = run.profile_file();
        QCOMPARE(file["call_cap"].get<int>(), 10);
        QCOMPARE(file["requests_at_once"].get<int>(), 2);
        QVERIFY(!file.contains("detail_level") && !file.contains("perspective"));
    }

    // A profile switch replaces the settings; the panel follows the fields
    // that changed, and only those are announced.
    void a_profile_switch_reaches_the_panel_through_the_settings() {
        PersistentRun run;
        {
            json bea = *run.pm.create_profile("Bea");
            bea["provider"] = "DeepSeek";
            bea["keys"] = {{"deepseek", "sk-bea-deep-2222"}};
            bea["timeout"] = 45;
            QVERIFY(run.pm.save_profile("Bea", bea));
            QVERIFY(run.pm.load_profile("Ana").ok());
        }
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        const Controls c = controls(app);
        FieldLog log(app.session().settings());
        QVERIFY(app.session().switch_to_profile("Bea"));
        for (SettingsField f : {SettingsField::Provider, SettingsField::ApiKey, SettingsField::BaseUrl,
                                SettingsField::Keys, SettingsField::Timeout})
            QVERIFY(log.fields.contains(f));
        for (SettingsField f : {SettingsField::CallCap, SettingsField::CrawlThreads, SettingsField::Voice})
            QVERIFY(!log.fields.contains(f));
        QCOMPARE(c.provider()->currentText(), QStringLiteral("DeepSeek"));
        QCOMPARE(text(c.key()), std::string("sk-bea-deep-2222"));
        QCOMPARE(text(c.base_url()), std::string("https://api.deepseek.com"));
        QCOMPARE(c.timeout()->value(), 45);

        // Any later change of the settings shows too.
        app.session().settings().set_timeout(200);
        QCOMPARE(c.timeout()->value(), 200);
        app.session().settings().set_advanced(true);
        QVERIFY(c.advanced()->isChecked());
        QVERIFY(c.advanced_frame()->isVisibleTo(app.findChild<SettingsPanel*>()));
    }

    // An AI call takes its provider, key, model, address and advanced
    // options from the settings object, whoever set them.
    void the_ai_call_reads_the_settings_object() {
        test::HttpTestServer server([](const test::RecordedRequest&) {
            test::TestResponse r;
            r.body = OK_ANSWER;
            r.headers = {{"Content-Type", "application/json"}};
            return r;
        });
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsObject& settings = app.session().settings();
        QCOMPARE(settings.select_provider(ai::CUSTOM_PROVIDER), ProviderSwitch::Switched);
        settings.set_api_key("sk-from-the-object");
        settings.set_model("object-model");
        settings.set_base_url(server.base_url());
        settings.set_advanced(true);
        settings.set_temperature(0.3);
        settings.set_max_tokens(512);
        QCOMPARE(text(controls(app).key()), std::string("sk-from-the-object"));

        std::optional<Result<ai::Summary>> got;
        QVERIFY(app.session().guarded_ai_call(
            &app, QStringLiteral("Test"), "Title",
            "Describe the river keep, its walls and its keepers, in two short lines.",
            [&](Result<ai::Summary> r) { got = std::move(r); }));
        QTRY_VERIFY(got.has_value());
        QVERIFY2(got->ok(), got->ok() ? "" : got->error().c_str());
        const auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(1));
        QCOMPARE(requests[0].header("authorization"), std::string("Bearer sk-from-the-object"));
        const json body = *parse_json(requests[0].body);
        QCOMPARE(body["model"].get<std::string>(), std::string("object-model"));
        QCOMPARE(body["max_tokens"].get<int>(), 512);
        QCOMPARE(body["temperature"].get<double>(), 0.3);

        const ai::SummarizeOptions o = app.session().editor_ai_settings().options;
        QCOMPARE(o.base_url, server.base_url());
        QCOMPARE(o.api_key, std::string("sk-from-the-object"));
        QCOMPARE(o.api_format, std::string("openai"));
    }

    // The object announces a field only when its value really changes, and
    // holds numbers in their controls' ranges.
    void the_settings_object_announces_real_changes_only() {
        SettingsObject settings;
        FieldLog log(settings);
        settings.set_timeout(60);
        settings.set_api_key("");
        settings.set_voice("No Such Voice");
        QCOMPARE(settings.select_provider("OpenAI"), ProviderSwitch::Unchanged);
        for (const auto& [name, info] : ai::PROVIDERS())
            if (info.is_separator) QCOMPARE(settings.select_provider(name), ProviderSwitch::Refused);
        QVERIFY(log.fields.isEmpty());

        settings.set_timeout(5);
        settings.set_timeout(5);
        QCOMPARE(settings.values().timeout, TIMEOUT_MIN);
        settings.set_writing_options("Nobody", 9, "In-World");
        QCOMPARE(settings.values().voice, std::string("Neutral"));
        QCOMPARE(settings.values().detail_level, DETAIL_LEVEL_MAX);
        settings.set_rules_acked(false);
        settings.set_rules_acked(false);
        QCOMPARE(log.fields, (QList<SettingsField>{SettingsField::Timeout, SettingsField::DetailLevel,
                                                   SettingsField::RulesAcked}));

        log.fields.clear();
        Settings next = settings.values();
        next.provider = "Gemini";
        next.call_cap = 7;
        settings.replace(next);
        QCOMPARE(log.fields, (QList<SettingsField>{SettingsField::Provider, SettingsField::CallCap}));
    }
};

QTEST_MAIN(SettingsPanelTest)
#include "settings_panel_test.moc"
