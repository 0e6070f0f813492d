// The AI settings panel: per-provider keys and models, the separator row,
// the key mask, the connection test against a local server, the request
// options through the profile, the pictures and voice row, and the API log
// window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include "app/common/api_log_window.h"
#include "app/common/voice_icons.h"
#include "app/session/app_session.h"
#include "app/settings_panel/settings_panel.h"
#include "app/shell/tomewright_app.h"
#include "core/ai/providers.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"
#include "core/util/json_io.h"
#include "gui/quiet_prompts.h"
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

std::string stored(const json& config, const char* map, const char* id) {
    const auto m = config.find(map);
    if (m == config.end() || !m->contains(id)) return {};
    return (*m)[id].get<std::string>();
}

int ai_calls(const json& config) {
    const json::json_pointer where("/session_stats/total_ai_calls");
    return config.contains(where) && config.at(where).is_number() ? config.at(where).get<int>() : 0;
}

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
        QCOMPARE(panel->provider(), std::string("OpenAI"));
        QCOMPARE(panel->connection_status_text(), QStringLiteral("🟡 Untested"));

        panel->apikey_entry->set_value(QStringLiteral("sk-openai-typed-5678"));
        panel->model_entry->set_value(QStringLiteral("gpt-4o-mini"));
        panel->provider_var->setCurrentText(QStringLiteral("Gemini"));
        QCOMPARE(panel->api_key(), std::string());
        QVERIFY(panel->apikey_entry->showing_placeholder());
        QCOMPARE(panel->model(), std::string());
        QCOMPARE(panel->base_url(), std::string("https://generativelanguage.googleapis.com"));
        QCOMPARE(panel->fields_provider(), std::string("Gemini"));
        QCOMPARE(QString::fromStdString(STATUS_LOG().records().back().message),
                 QStringLiteral("Switched to Gemini - no API key saved"));

        app.session().save_config();
        const json file = run.profile_file();
        QCOMPARE(stored(file, "keys", "openai"), std::string("sk-openai-typed-5678"));
        QCOMPARE(stored(file, "models", "openai"), std::string("gpt-4o-mini"));
        QVERIFY(!file["keys"].contains("gemini"));
        QCOMPARE(file["provider"].get<std::string>(), std::string("Gemini"));

        // A provider's own stored key is shown; going back restores the typed one.
        panel->provider_var->setCurrentText(QStringLiteral("Anthropic (Claude)"));
        QCOMPARE(panel->api_key(), std::string("sk-ant-own-1234"));
        QCOMPARE(panel->connection_status_text(), QStringLiteral("🟡 Untested"));
        panel->provider_var->setCurrentText(QStringLiteral("OpenAI"));
        QCOMPARE(panel->api_key(), std::string("sk-openai-typed-5678"));
        QCOMPARE(panel->model(), std::string("gpt-4o-mini"));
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
        PersistentRun run(json{{"provider", from.toStdString()}});
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        app.session().config[map.toStdString()][to_id] = "shared-value-99";
        (map == "keys" ? panel->apikey_entry : panel->model_entry)
            ->set_value(QStringLiteral("shared-value-99"));
        QCOMPARE(panel->provider(), from.toStdString());
        panel->provider_var->setCurrentText(to);
        const std::string shown = map == "keys" ? panel->api_key() : panel->model();
        QCOMPARE(shown, std::string());
        QVERIFY(!app.session().config[map.toStdString()].contains(to_id));
        const std::string from_id = provider_key_id(from.toStdString());
        QCOMPARE(stored(app.session().config, map.toUtf8().constData(), from_id.c_str()),
                 std::string("shared-value-99"));
    }

    void separator_row_puts_combo_back() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        panel->provider_var->setCurrentText(QStringLiteral("OpenRouter"));
        panel->apikey_entry->set_value(QStringLiteral("sk-or-abcdef"));
        const auto& rows = ai::PROVIDERS();
        int separator = -1;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (rows[i].second.is_separator) separator = i;
        QVERIFY(separator >= 0);
        // The heading row cannot be picked from the list or with the keys.
        const QModelIndex row = panel->provider_var->model()->index(separator, 0);
        QVERIFY(!(row.flags() & (Qt::ItemIsSelectable | Qt::ItemIsEnabled)));
        panel->provider_var->setCurrentIndex(separator);
        QCOMPARE(panel->provider(), std::string("OpenRouter"));
        QCOMPARE(panel->api_key(), std::string("sk-or-abcdef"));
        QCOMPARE(panel->fields_provider(), std::string("OpenRouter"));
        QCOMPARE(app.session().config["provider"].get<std::string>(), std::string("OpenRouter"));
    }

    void eye_toggles_mask_but_never_masks_placeholder() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        ui::FlatEntry* key = panel->apikey_entry;
        QCOMPARE(key->echoMode(), QLineEdit::Normal);  // placeholder shows in clear
        key->set_value(QStringLiteral("sk-secret-value"));
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QTest::mouseClick(panel->eye_label, Qt::LeftButton);
        QVERIFY(panel->api_key_visible());
        QCOMPARE(key->echoMode(), QLineEdit::Normal);
        QCOMPARE(panel->eye_label->text(), QStringLiteral("🙈"));
        QTest::mouseClick(panel->eye_label, Qt::LeftButton);
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QCOMPARE(panel->eye_label->text(), QStringLiteral("👁"));
        key->set_value(QString());
        QVERIFY(key->showing_placeholder());
        QCOMPARE(key->echoMode(), QLineEdit::Normal);
    }

    void advanced_box_shows_options_and_applies_them() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        QVERIFY(!panel->advanced_frame->isVisibleTo(panel));
        QVERIFY(!panel->ai_settings().advanced);
        panel->show_advanced_var->setChecked(true);
        QVERIFY(panel->advanced_frame->isVisibleTo(panel));
        panel->temperature_var->setValue(12);
        const ai::AiPanelSettings s = panel->ai_settings();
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
        panel->provider_var->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
        panel->baseurl_entry->set_value(QString::fromStdString(server.base_url()));
        QVERIFY(panel->apikey_entry->showing_placeholder());
        panel->_test_connection();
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
        panel->provider_var->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
        panel->baseurl_entry->set_value(QString::fromStdString(server.base_url()));
        panel->apikey_entry->set_value(QStringLiteral("sk-local-test-key"));
        panel->model_entry->set_value(QStringLiteral("local-model"));
        QTest::mouseClick(panel->test_button, Qt::LeftButton);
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
        QTRY_COMPARE(ai_calls(app.session().config), 1);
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
        panel->provider_var->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
        panel->baseurl_entry->set_value(QString::fromStdString(server.base_url()));
        panel->apikey_entry->set_value(QString::fromStdString(key));
        API_LOG().clear();
        const std::size_t log_before = STATUS_LOG().records().size();
        panel->_test_connection();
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
            panel->provider_var->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
            panel->baseurl_entry->set_value(QString::fromStdString(server.base_url()));
            panel->apikey_entry->set_value(QStringLiteral("sk-late-key"));
            panel->_test_connection();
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
            app.findChild<SettingsPanel*>()->apikey_entry->setFocus();
            QTest::keyClicks(app.findChild<SettingsPanel*>()->apikey_entry,
                             QStringLiteral("sk-typed-on-close-42"));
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
            app.findChild<SettingsPanel*>()->model_entry->setFocus();
            QTest::keyClicks(app.findChild<SettingsPanel*>()->model_entry, QStringLiteral("gpt-typed"));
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
            app.findChild<SettingsPanel*>()->apikey_entry->setFocus();
            QTest::keyClicks(app.findChild<SettingsPanel*>()->apikey_entry, QStringLiteral("sk-ephemeral"));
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
            SettingsPanel* panel = app.findChild<SettingsPanel*>();
            QCOMPARE(panel->timeout(), 60);
            QCOMPARE(panel->call_cap(), 0);
            QCOMPARE(panel->crawl_threads(), 1);
            panel->_timeout_var->setValue(120);
            panel->_call_cap_var->setValue(50);
            panel->_fallback_model_entry->set_value(QStringLiteral("backup-model"));
            panel->_crawl_threads_var->setValue(4);
            panel->provider_var->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
            panel->baseurl_entry->set_value(QStringLiteral("http://127.0.0.1:8080"));
            app.session().save_config();
        }
        TomewrightApp app("persistent", std::string("Ana"), &run.pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        QCOMPARE(panel->timeout(), 120);
        QCOMPARE(panel->call_cap(), 50);
        QCOMPARE(panel->fallback_model(), std::string("backup-model"));
        QCOMPARE(panel->crawl_threads(), 4);
        QCOMPARE(panel->provider(), std::string(ai::CUSTOM_PROVIDER));
        QCOMPARE(panel->base_url(), std::string("http://127.0.0.1:8080"));

        QVERIFY(app.session().switch_to_profile("Bea"));
        QCOMPARE(panel->provider(), std::string("OpenAI"));
        QCOMPARE(panel->api_key(), std::string("sk-bea-key-1111"));
        QCOMPARE(panel->base_url(), std::string("https://api.openai.com"));
        QCOMPARE(panel->timeout(), 30);
        QCOMPARE(panel->call_cap(), 0);
        QCOMPARE(panel->fallback_model(), std::string());
        QCOMPARE(panel->crawl_threads(), 1);
        QCOMPARE(panel->connection_status_text(), QStringLiteral("🟡 Untested"));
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
        app.findChild<SettingsPanel*>()->provider_var->setCurrentText(provider);
        QVERIFY(qAbs(app.findChild<SettingsPanel*>()->_estimate_api_cost(1000) - cost) < 1e-12);
    }

    void model_and_pricing_pictures_open_provider_pages() {
        test::TempHome home;
        ProfileManager pm(home.settings_dir());
        TomewrightApp app("ephemeral", std::nullopt, &pm, quiet_prompts());
        SettingsPanel* panel = app.findChild<SettingsPanel*>();
        QStringList opened;
        panel->set_url_opener([&opened](const QString& url) { opened << url; });
        QVERIFY(panel->has_cat_images());
        QVERIFY(!panel->models_label->pixmap().isNull());
        QTest::mouseClick(panel->models_label, Qt::LeftButton);
        QTest::mouseClick(panel->pricing_label, Qt::LeftButton);
        QCOMPARE(opened,
                 (QStringList{"https://platform.openai.com/docs/models", "https://openai.com/api/pricing/"}));
        panel->provider_var->setCurrentText(QString::fromUtf8(ai::CUSTOM_PROVIDER));
        QTest::mouseClick(panel->models_label, Qt::LeftButton);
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
        // Only the shown voice's picture is loaded at start.
        QCOMPARE(panel->voice_icons().keys(), QStringList{"Neutral"});
        QVERIFY(!panel->voice_icon_label->pixmap().isNull());
        QCOMPARE(panel->voice_icons().value("Neutral").size(), QSize(VOICE_ICON_SIZE, VOICE_ICON_SIZE));

        panel->tone_var->setCurrentText(QStringLiteral("Lyrical"));
        QTest::mouseClick(panel->voice_icon_label, Qt::LeftButton);
        VoicePickerDialog* picker = panel->voice_picker();
        QVERIFY(picker);
        QCOMPARE(panel->voice_icons().size(), 8);
        QCOMPARE(picker->ring_width("Lyrical"), 2);
        QCOMPARE(picker->ring_width("Neutral"), 1);
        QTest::mouseClick(picker->card("Murkwell"), Qt::LeftButton);
        QCOMPARE(panel->tone(), std::string("Murkwell"));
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
        QTest::mouseClick(app.findChild<SettingsPanel*>()->api_logs_button, Qt::LeftButton);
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
};

QTEST_MAIN(SettingsPanelTest)
#include "settings_panel_test.moc"
