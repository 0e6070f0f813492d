#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/api_log_window.h"
#include "app/common/voice_icons.h"
#include "app/session/app_session.h"
#include "core/config/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QVBoxLayout;

namespace tw::ui {
class FlatButton;
class FlatEntry;
}  // namespace tw::ui

namespace tw::app {

// A provider picture as shown in the panel: the dark strokes of `source`
// (luminance under 0.75, alpha over 30) painted in `accent`, darker strokes
// more opaque; everything else transparent.
QImage tint_dark_drawing(const QImage& source, const QColor& accent);

// The left column of the main window: the Safe Mode switch, the AI provider
// with its key, model and base address, the connection test, the writing
// options and the request options. Its controls edit the run's settings
// object and follow its changes (a profile switch among them); AI actions
// read the settings, never these controls.
class SettingsPanel : public QFrame {
    Q_OBJECT

public:
    SettingsPanel(AppSession& session, QWidget* parent);
    ~SettingsPanel() override;

    // --- operations ----------------------------------------------------------
    void _on_provider_change();
    void _toggle_api_key_visibility();
    bool api_key_visible() const { return _api_key_visible; }
    void _toggle_advanced_settings();
    void _open_models_url();
    void _open_pricing_url();
    void _test_connection();
    void _update_connection_status(const QString& status, const QString& error = {});
    QString connection_status_text() const;
    QColor connection_status_color() const { return _status_color; }
    // Makes the two tinted provider pictures (again after an accent change).
    void _load_cat_images();
    bool has_cat_images() const { return !models_cat_img.isNull() && !pricing_cat_img.isNull(); }
    // Opens the API log window (one at a time).
    void show_analytics();
    ApiLogWindow* api_log_window() const { return _api_log_window; }

    // --- voice row ---------------------------------------------------------
    // The picture of a voice (null when it has none), loaded the first time
    // it is asked for: the voice shown at start, all eight when the picker opens.
    QPixmap _voice_icon(const QString& voice);
    void _update_voice_icon();
    void _on_voice_change();
    void _show_voice_picker();
    VoicePickerDialog* voice_picker() const { return _voice_picker; }
    // The voice pictures loaded so far.
    const QMap<QString, QPixmap>& voice_icons() const { return _voice_icons; }

    // Where an address is opened; the system browser unless replaced (tests).
    void set_url_opener(std::function<void(const QString&)> opener) { _url_opener = std::move(opener); }

    // Connection tests whose worker has not finished yet (all panels).
    static int running_tests() { return running_tests_.load(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Settings& _values() const;
    // The controls edit the settings; the settings' changes are shown.
    void _watch_edits();
    void _show_all();
    void _show_field(SettingsField field);
    // After the settings were loaded again: the AI counts as not connected.
    void _show_reloaded();
    void _update_key_place();
    QWidget* _build_provider_section(QWidget* parent, QVBoxLayout* layout);
    QWidget* _build_picture_row(QWidget* parent);
    void _build_writing_section(QWidget* parent, QVBoxLayout* layout);
    void _build_request_section(QWidget* parent, QVBoxLayout* layout);
    void _set_status(const QString& text, const QColor& color);
    void _show_connection_idle();
    void _open_url(const std::optional<std::string>& url);

    AppSession& session_;
    QCheckBox* safe_mode_box_ = nullptr;
    QLabel* safe_mode_label_ = nullptr;

    // --- controls (named as the settings they hold) -----------------------------
    QComboBox* provider_var = nullptr;
    ui::FlatEntry* apikey_entry = nullptr;
    QLabel* eye_label = nullptr;
    // Under the key field: where the key is kept (keyring, profile file, run).
    QLabel* _key_place_label = nullptr;
    ui::FlatEntry* model_entry = nullptr;
    ui::FlatEntry* baseurl_entry = nullptr;
    QLabel* models_label = nullptr;
    QLabel* pricing_label = nullptr;
    QLabel* connection_status_label = nullptr;
    ui::FlatButton* test_button = nullptr;
    ui::FlatButton* api_logs_button = nullptr;
    QLabel* voice_icon_label = nullptr;
    QComboBox* tone_var = nullptr;
    ui::FlatButton* voice_button = nullptr;
    QSlider* detail_var = nullptr;
    QRadioButton* in_world_radio = nullptr;
    QRadioButton* meta_radio = nullptr;
    QCheckBox* show_advanced_var = nullptr;
    QWidget* advanced_frame = nullptr;
    QSlider* temperature_var = nullptr;  // tenths: 0..15
    QSpinBox* max_tokens_var = nullptr;
    QSpinBox* _timeout_var = nullptr;
    QSpinBox* _call_cap_var = nullptr;
    // How many requests "AI Summarize All" keeps in flight.
    QSpinBox* _requests_at_once_var = nullptr;
    ui::FlatEntry* _fallback_model_entry = nullptr;
    QSpinBox* _crawl_threads_var = nullptr;
    QScrollArea* scroll_area = nullptr;

    QImage models_cat_img;
    QImage pricing_cat_img;

    // Set while a control is made to show a setting: its signals are not edits.
    bool _showing = false;
    bool _api_key_visible = false;
    QColor _status_color;
    QMap<QString, QPixmap> _voice_icons;
    QSet<QString> _voice_icons_tried;
    QPointer<ApiLogWindow> _api_log_window;
    QPointer<VoicePickerDialog> _voice_picker;
    std::function<void(const QString&)> _url_opener;

    static std::atomic<int> running_tests_;
};

}  // namespace tw::app
