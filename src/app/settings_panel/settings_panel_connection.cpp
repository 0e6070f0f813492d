// The settings panel: connection test, connection state, cost estimate and
// the API log window.
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "app/common/api_log_window.h"
#include "app/common/async.h"
#include "app/settings_panel/settings_panel.h"
#include "app/settings_panel/settings_panel_parts.h"
#include "core/ai/adapters.h"
#include "core/ai/providers.h"
#include "core/helpers/logs.h"
#include "core/util/utf8.h"
#include "widgets/flat_entry.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

void SettingsPanel::_set_status(const QString& text, const QColor& color) {
    _status_color = color;
    connection_status_label->setText(text);
    connection_status_label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(color)));
}

QString SettingsPanel::connection_status_text() const { return connection_status_label->text(); }

void SettingsPanel::_test_connection() {
    // Everything the worker needs is copied here; it never touches a widget.
    const ai::AiPanelSettings settings = session_.ai_panel_settings();
    if (settings.api_key.empty()) {
        _set_status(QStringLiteral("⚪ No API Key"), Theme::FG_DIM);
        return;
    }
    _set_status(QStringLiteral("🟡 Testing..."), Theme::WARNING);
    connection_status_label->repaint();

    ai::AiRequest request;
    request.api_key = settings.api_key;
    request.base_url = settings.base_url;
    request.model =
        settings.model.empty() ? ai::find_provider(settings.provider).default_model : settings.model;
    request.prompt = "Say 'test'";
    request.on_success = settings.on_success;
    const std::string format = session_.settings_values().api_format();

    ++running_tests_;
    struct Outcome {
        bool online = false;
        QString error;
    };
    run_async(
        this,
        [format, request] {
            const auto answer = ai::call_with_format(format, request);
            Outcome out;
            out.online = answer.ok();
            if (!answer) {
                // The adapters already keep the key out of their messages; this
                // makes sure of it for anything shown or logged from here.
                out.error = QString::fromStdString(ai::redact_secret(answer.error(), request.api_key));
            }
            --running_tests_;
            return out;
        },
        [this](Outcome out) {
            _update_connection_status(out.online ? QStringLiteral("online") : QStringLiteral("offline"),
                                      out.error);
        });
}

void SettingsPanel::_update_connection_status(const QString& status, const QString& error) {
    if (status == QLatin1String("online")) {
        session_.ai_online = true;
        _set_status(QStringLiteral("🟢 AI Online"), Theme::SUCCESS);
        return;
    }
    session_.ai_online = false;
    _set_status(QStringLiteral("🔴 AI Offline"), Theme::ERROR);
    if (!error.isEmpty()) {
        STATUS_LOG().error("Connection test failed: " + utf8_prefix(error.toStdString(), 100));
    }
}

void SettingsPanel::show_analytics() {
    if (_api_log_window) {
        _api_log_window->refresh();
        _api_log_window->raise();
        _api_log_window->activateWindow();
        return;
    }
    _api_log_window = new ApiLogWindow(window());
    _api_log_window->show();
}

bool SettingsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == eye_label) {
            _toggle_api_key_visibility();
            return true;
        }
        if (watched == voice_icon_label) {
            _show_voice_picker();
            return true;
        }
        if (watched == models_label) {
            _open_models_url();
            return true;
        }
        if (watched == pricing_label) {
            _open_pricing_url();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace tw::app
