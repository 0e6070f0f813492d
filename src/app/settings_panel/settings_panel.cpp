// The settings panel: layout, provider switching and the configuration side.
#include "app/settings_panel/settings_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "app/settings_panel/settings_panel_parts.h"
#include "core/ai/providers.h"
#include "core/config/app_config.h"
#include "core/helpers/logs.h"
#include "core/util/json_numbers.h"
#include "widgets/emoji_check_box.h"
#include "widgets/flat_button.h"
#include "widgets/flat_combo.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/plain_label.h"
#include "widgets/theme.h"
#include "widgets/theme_css.h"

namespace tw::app {

using ui::Theme;

namespace {

constexpr int COLUMN_WIDTH = 240;
constexpr int PADDING = 12;

std::string config_text(const json& config, const char* map_key, const std::string& id) {
    const auto m = config.find(map_key);
    if (m == config.end() || !m->is_object()) return {};
    const auto v = m->find(id);
    if (v == m->end() || !v->is_string()) return {};
    return v->get<std::string>();
}

int config_int(const json& config, const char* key, int fallback) {
    const auto it = config.find(key);
    if (it == config.end()) return fallback;
    const auto v = json_int64(*it);
    if (!v) return fallback;
    return static_cast<int>(
        std::clamp<std::int64_t>(*v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string config_provider(const json& config) {
    const auto it = config.find("provider");
    if (it != config.end() && it->is_string() && !it->get<std::string>().empty())
        return it->get<std::string>();
    return "OpenAI";
}

json& object_member(json& config, const char* key) {
    json& m = config[key];
    if (!m.is_object()) m = json::object();
    return m;
}

}  // namespace

// --- small builders shared by the panel's files --------------------------------

QLabel* panel_label(QWidget* parent, const QString& text, const QFont& font, const QColor& color) {
    return ui::text_label(parent, text, font, color);
}

QWidget* panel_rule(QWidget* parent, QVBoxLayout* layout, int gap) {
    layout->addSpacing(gap);
    auto* rule = new QFrame(parent);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::BORDER)));
    layout->addWidget(rule);
    layout->addSpacing(gap);
    return rule;
}

QSpinBox* panel_spin(QWidget* parent, int low, int high, int step, int chars) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setSingleStep(step);
    spin->setFont(Theme::FONT_XS);
    spin->setFixedWidth(spin->fontMetrics().horizontalAdvance(QString(chars, QChar('0'))) + 34);
    spin->setStyleSheet(
        QStringLiteral("QSpinBox { background: %1; color: %2; border: 1px solid %3; }")
            .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG), Theme::hex(Theme::BORDER)));
    return spin;
}

std::atomic<int> SettingsPanel::running_tests_{0};

SettingsPanel::SettingsPanel(AppSession& session, QWidget* parent)
    : QFrame(parent), session_(session), _status_color(Theme::WARNING) {
    setObjectName("settingsPanel");
    setStyleSheet(QStringLiteral("#settingsPanel { background: %1; border: 1px solid %2; }")
                      .arg(ui::CSS_BG_CARD, ui::CSS_BORDER));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    scroll_area = new QScrollArea(this);
    scroll_area->setObjectName("settingsScroll");
    scroll_area->setFrameShape(QFrame::NoFrame);
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_area->setWidgetResizable(true);
    scroll_area->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(ui::CSS_BG_CARD));
    scroll_area->verticalScrollBar()->setSingleStep(20);
    outer->addWidget(scroll_area);
    setFixedWidth(COLUMN_WIDTH + scroll_area->verticalScrollBar()->sizeHint().width() + 2);

    auto* content = new QWidget(scroll_area);
    content->setObjectName("settingsContent");
    content->setStyleSheet(QStringLiteral("#settingsContent { background: %1; }").arg(ui::CSS_BG_CARD));
    content->setFixedWidth(COLUMN_WIDTH);
    // Placed in the scroll area before it is filled: moving a filled page
    // there restyles every control on it again.
    scroll_area->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(PADDING, PADDING, PADDING, PADDING);
    layout->setSpacing(4);

    auto* title = panel_label(content, QStringLiteral("AI Provider"), Theme::FONT_MD_BOLD, Theme::ACCENT);
    layout->addWidget(title);
    layout->addSpacing(4);

    auto* strip = new QWidget(content);
    strip->setObjectName("safeModeStrip");
    strip->setAttribute(Qt::WA_StyledBackground, true);
    strip->setStyleSheet(
        QStringLiteral("#safeModeStrip { background: %1; }").arg(Theme::hex(Theme::BG_HOVER)));
    auto* strip_layout = new QHBoxLayout(strip);
    strip_layout->setContentsMargins(8, 4, 8, 4);
    safe_mode_box_ = new ui::EmojiCheckBox(QStringLiteral("🛡️ Safe Mode"), strip);
    safe_mode_box_->setObjectName("safeModeBox");
    safe_mode_box_->setFont(Theme::FONT_SM);
    safe_mode_box_->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; background: transparent; }").arg(Theme::hex(Theme::FG)));
    safe_mode_label_ = panel_label(strip, QString(), Theme::FONT_XS, Theme::ERROR);
    safe_mode_label_->setObjectName("safeModeLabel");
    strip_layout->addWidget(safe_mode_box_);
    strip_layout->addWidget(safe_mode_label_);
    strip_layout->addStretch(1);
    layout->addWidget(strip);
    ui::add_tooltip(strip, QStringLiteral("Blocks all network requests\n(crawling, AI calls, link checks).\n"
                                          "Useful for offline editing."));
    connect(safe_mode_box_, &QCheckBox::toggled, this, [this](bool on) { session_._toggle_safe_mode(on); });
    connect(&session_, &AppSession::safe_mode_changed, this,
            [this](bool on) { set_safe_mode_label(on ? QStringLiteral("NO NETWORK") : QString()); });
    layout->addSpacing(6);

    _build_provider_section(content, layout);
    _build_writing_section(content, layout);
    _build_request_section(content, layout);

    auto* footer = panel_label(content, QStringLiteral("⚠ Keys stored locally.\nYou pay your own API costs."),
                               Theme::FONT_XS, Theme::FG_DIM);
    footer->setObjectName("settingsFooter");
    footer->setAlignment(Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addWidget(footer);
    layout->addStretch(1);

    // Start from the configuration, as after a profile switch, and follow it.
    reload_from_config();
    connect(&session_, &AppSession::config_changed, this, &SettingsPanel::reload_from_config);
    _watch_edits();
    session_.set_settings_source([panel = QPointer<SettingsPanel>(this)](SettingsPanelValues& values) {
        if (panel) panel->fill_values(values);
    });
    session_.set_writing_options_sink(
        [panel = QPointer<SettingsPanel>(this)](const std::string& voice, int detail,
                                                const std::string& perspective) {
            if (!panel) return;
            const int tone = panel->tone_var->findText(QString::fromStdString(voice));
            if (tone >= 0) panel->tone_var->setCurrentIndex(tone);
            panel->detail_var->setValue(detail);
            (perspective == "Meta/References" ? panel->meta_radio : panel->in_world_radio)->setChecked(true);
        });
    session_.set_ai_settings_source([panel = QPointer<SettingsPanel>(this)] {
        EditorAiSettings out;
        if (!panel) return out;
        const ai::AiPanelSettings s = panel->ai_settings();
        const ai::ProviderInfo& p = ai::find_provider(s.provider);
        out.provider = s.provider;
        out.options.api_key = s.api_key;
        out.options.model = s.model;
        out.options.base_url = s.base_url;
        out.options.api_format = p.format.empty() ? "openai" : p.format;
        out.options.input_cost_per_m = p.input_price();
        out.options.output_cost_per_m = p.output_price();
        out.options.tone = panel->tone();
        out.options.detail_level = panel->detail_level();
        out.options.perspective = panel->perspective();
        out.options.on_success = s.on_success;
        return out;
    });
    session_.set_ai_panel_source([panel = QPointer<SettingsPanel>(this)] {
        return panel ? panel->ai_settings() : ai::AiPanelSettings{};
    });
    _set_status(QStringLiteral("🟡 Untested"), Theme::WARNING);
}

void SettingsPanel::_watch_edits() {
    auto edited = [this] {
        if (!_reloading) Q_EMIT settings_edited();
    };
    for (ui::FlatEntry* field : {apikey_entry, model_entry, baseurl_entry, _fallback_model_entry})
        connect(field, &QLineEdit::textEdited, this, edited);
    for (QSpinBox* spin : {_timeout_var, _call_cap_var, _crawl_threads_var})
        connect(spin, &QSpinBox::valueChanged, this, edited);
}

SettingsPanel::~SettingsPanel() = default;

QWidget* SettingsPanel::_build_provider_section(QWidget* parent, QVBoxLayout* layout) {
    layout->addWidget(panel_label(parent, QStringLiteral("Provider"), Theme::FONT_SM, Theme::FG_DIM));
    provider_var = new ui::FlatCombo(parent);
    provider_var->setObjectName("providerCombo");
    // Styled while empty: a new font or style lays out the whole list again.
    ui::style_combobox(provider_var);
    for (const auto& row : ai::PROVIDERS()) {
        provider_var->addItem(QString::fromStdString(row.first));
        // The "─── Local AI ───" line heads a group; it is not a provider.
        if (row.second.is_separator) ui::set_combo_row_unselectable(provider_var, provider_var->count() - 1);
    }
    layout->addWidget(provider_var);
    ui::add_tooltip(provider_var,
                    QStringLiteral("Choose your AI provider.\nEach has different models and pricing.\n"
                                   "API key is saved per-provider."));
    connect(provider_var, &QComboBox::currentIndexChanged, this, [this](int) { _on_provider_change(); });
    layout->addSpacing(4);

    layout->addWidget(panel_label(parent, QStringLiteral("API Key"), Theme::FONT_SM, Theme::FG_DIM));
    auto* key_row = new QHBoxLayout();
    key_row->setSpacing(4);
    apikey_entry = new ui::FlatEntry(parent, QStringLiteral("sk-..."), QChar(0x2022));
    apikey_entry->setObjectName("apiKeyEntry");
    key_row->addWidget(apikey_entry, 1);
    eye_label = panel_label(parent, QStringLiteral("👁"), Theme::FONT_MD, Theme::FG_DIM);
    eye_label->setObjectName("apiKeyEye");
    eye_label->setCursor(Qt::PointingHandCursor);
    eye_label->installEventFilter(this);
    key_row->addWidget(eye_label);
    layout->addLayout(key_row);
    _key_place_label = panel_label(parent, QString(), Theme::FONT_XS, Theme::FG_DIM);
    _key_place_label->setObjectName("keyPlaceLabel");
    _key_place_label->setWordWrap(true);
    layout->addWidget(_key_place_label);
    connect(&session_, &AppSession::keys_placed, this, [this] { _update_key_place(); });
    connect(apikey_entry, &QLineEdit::textEdited, this, [this] { _update_key_place(); });
    ui::add_tooltip(eye_label, QStringLiteral("Show/hide API key"));
    ui::add_tooltip(apikey_entry,
                    QStringLiteral("Your API key from the provider.\nStored locally - never shared.\n"
                                   "Get one from the provider's website."));
    layout->addSpacing(4);

    layout->addWidget(panel_label(parent, QStringLiteral("Model"), Theme::FONT_SM, Theme::FG_DIM));
    model_entry = new ui::FlatEntry(parent, QStringLiteral("model-name"));
    model_entry->setObjectName("modelEntry");
    layout->addWidget(model_entry);
    layout->addSpacing(4);

    layout->addWidget(panel_label(parent, QStringLiteral("Base URL"), Theme::FONT_SM, Theme::FG_DIM));
    baseurl_entry = new ui::FlatEntry(parent, QStringLiteral("https://..."));
    baseurl_entry->setObjectName("baseUrlEntry");
    layout->addWidget(baseurl_entry);

    panel_rule(parent, layout, 12);
    layout->addWidget(_build_picture_row(parent));
    layout->addSpacing(8);

    auto* status_row = new QHBoxLayout();
    connection_status_label = new ui::PlainLabel(parent);
    connection_status_label->setObjectName("connectionStatus");
    connection_status_label->setFont(Theme::FONT_SM_BOLD);
    status_row->addWidget(connection_status_label, 1);
    test_button = new ui::FlatButton(
        parent, QStringLiteral("🔌 Test"), [this] { _test_connection(); }, false, 62, 22);
    test_button->setObjectName("testButton");
    test_button->setFixedSize(62, 22);
    status_row->addWidget(test_button);
    layout->addLayout(status_row);
    layout->addSpacing(8);

    api_logs_button = new ui::FlatButton(
        parent, QStringLiteral("📊 API Logs"), [this] { show_analytics(); }, false, COLUMN_WIDTH - 2 * PADDING,
        34);
    api_logs_button->setObjectName("apiLogsButton");
    api_logs_button->setFixedHeight(34);
    layout->addWidget(api_logs_button);
    return parent;
}

void SettingsPanel::_build_writing_section(QWidget* parent, QVBoxLayout* layout) {
    panel_rule(parent, layout, 12);
    layout->addWidget(panel_label(parent, QStringLiteral("Default Voice"), Theme::FONT_SM, Theme::FG_DIM));
    auto* voice_row = new QHBoxLayout();
    voice_row->setSpacing(6);
    voice_icon_label = panel_label(parent, QStringLiteral("💬"), Theme::FONT_EMOJI, Theme::FG);
    voice_icon_label->setObjectName("voiceIcon");
    voice_icon_label->setCursor(Qt::PointingHandCursor);
    voice_icon_label->installEventFilter(this);
    voice_row->addWidget(voice_icon_label);
    tone_var = new ui::FlatCombo(parent);
    tone_var->setObjectName("toneCombo");
    ui::style_combobox(tone_var);
    for (const auto& tone : ai::TONES()) tone_var->addItem(QString::fromStdString(tone.first));
    voice_row->addWidget(tone_var, 1);
    voice_button = new ui::FlatButton(
        parent, QStringLiteral("🎨"), [this] { _show_voice_picker(); }, false, 32, 28);
    voice_button->setObjectName("voicePickerButton");
    voice_button->setFixedSize(32, 28);
    voice_row->addWidget(voice_button);
    layout->addLayout(voice_row);
    connect(tone_var, &QComboBox::currentIndexChanged, this, [this](int) { _on_voice_change(); });
    _update_voice_icon();
    layout->addSpacing(6);

    layout->addWidget(
        ui::named(panel_label(parent, QStringLiteral("Detail Level"), Theme::FONT_SM, Theme::FG_DIM),
                  QStringLiteral("detailLabel")));
    auto* detail_row = new QHBoxLayout();
    detail_var = new QSlider(Qt::Horizontal, parent);
    detail_var->setObjectName("detailScale");
    detail_var->setRange(1, 5);
    detail_var->setSingleStep(1);
    detail_var->setPageStep(1);
    detail_var->setValue(3);
    detail_var->setFixedWidth(120);
    auto* detail_value = panel_label(parent, QStringLiteral("3"), Theme::FONT_SM, Theme::FG);
    connect(detail_var, &QSlider::valueChanged, detail_value,
            [detail_value](int v) { detail_value->setNum(v); });
    detail_row->addWidget(detail_var);
    detail_row->addWidget(detail_value);
    detail_row->addStretch(1);
    layout->addLayout(detail_row);
    layout->addSpacing(4);

    auto* radio_row = new QHBoxLayout();
    auto* group = new QButtonGroup(this);
    in_world_radio = new QRadioButton(QStringLiteral("In-World"), parent);
    meta_radio = new QRadioButton(QStringLiteral("Meta/Refs"), parent);
    in_world_radio->setObjectName(QStringLiteral("inWorldRadio"));
    meta_radio->setObjectName(QStringLiteral("metaRadio"));
    for (QRadioButton* r : {in_world_radio, meta_radio}) {
        r->setFont(Theme::FONT_SM);
        r->setStyleSheet(QStringLiteral("QRadioButton { color: %1; background: transparent; }")
                             .arg(Theme::hex(Theme::FG)));
        group->addButton(r);
        radio_row->addWidget(r);
    }
    in_world_radio->setChecked(true);
    radio_row->addStretch(1);
    layout->addLayout(radio_row);

    panel_rule(parent, layout, 8);
    show_advanced_var = new ui::EmojiCheckBox(QStringLiteral("⚙️ Advanced"), parent);
    show_advanced_var->setObjectName("advancedBox");
    show_advanced_var->setFont(Theme::FONT_XS);
    show_advanced_var->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; background: transparent; }").arg(Theme::hex(Theme::FG)));
    layout->addWidget(show_advanced_var);
    connect(show_advanced_var, &QCheckBox::toggled, this, [this](bool) { _toggle_advanced_settings(); });

    advanced_frame = new QWidget(parent);
    advanced_frame->setObjectName("advancedFrame");
    auto* adv = new QVBoxLayout(advanced_frame);
    adv->setContentsMargins(0, 4, 0, 0);
    auto* temp_row = new QHBoxLayout();
    temp_row->addWidget(
        ui::named(panel_label(advanced_frame, QStringLiteral("Temperature:"), Theme::FONT_XS, Theme::FG_DIM),
                  QStringLiteral("temperatureLabel")));
    temperature_var = new QSlider(Qt::Horizontal, advanced_frame);
    temperature_var->setObjectName("temperatureScale");
    temperature_var->setRange(0, 15);
    temperature_var->setSingleStep(1);
    temperature_var->setPageStep(1);
    temperature_var->setValue(7);
    temperature_var->setFixedWidth(100);
    auto* temp_value = panel_label(advanced_frame, QStringLiteral("0.7"), Theme::FONT_XS, Theme::FG);
    connect(temperature_var, &QSlider::valueChanged, temp_value,
            [temp_value](int v) { temp_value->setText(QString::number(v / 10.0, 'f', 1)); });
    temp_row->addWidget(temperature_var);
    temp_row->addWidget(temp_value);
    temp_row->addStretch(1);
    adv->addLayout(temp_row);
    auto* max_row = new QHBoxLayout();
    max_row->addWidget(
        ui::named(panel_label(advanced_frame, QStringLiteral("Max tokens:"), Theme::FONT_XS, Theme::FG_DIM),
                  QStringLiteral("maxTokensLabel")));
    max_tokens_var = panel_spin(advanced_frame, 256, 8192, 256, 6);
    max_tokens_var->setObjectName("maxTokensSpin");
    max_tokens_var->setValue(2048);
    max_row->addWidget(max_tokens_var);
    max_row->addStretch(1);
    adv->addLayout(max_row);
    advanced_frame->setVisible(false);
    layout->addWidget(advanced_frame);
}

void SettingsPanel::_build_request_section(QWidget* parent, QVBoxLayout* layout) {
    panel_rule(parent, layout, 8);
    // Returns the row's label.
    auto row = [&](const QString& text, QWidget* field, const QString& after) {
        auto* line = new QHBoxLayout();
        line->setSpacing(4);
        QLabel* label = panel_label(parent, text, Theme::FONT_XS, Theme::FG_DIM);
        line->addWidget(label);
        line->addWidget(field);
        if (!after.isEmpty()) line->addWidget(panel_label(parent, after, Theme::FONT_XS, Theme::FG_DIM));
        line->addStretch(1);
        layout->addLayout(line);
        return label;
    };
    _timeout_var = panel_spin(parent, 10, 300, 10, 4);
    _timeout_var->setObjectName("timeoutSpin");
    row(QStringLiteral("Timeout:"), _timeout_var, QStringLiteral("sec"))->setObjectName("timeoutLabel");
    _call_cap_var = panel_spin(parent, 0, 500, 10, 4);
    _call_cap_var->setObjectName("callCapSpin");
    row(QStringLiteral("Call cap:"), _call_cap_var, QStringLiteral("(0=off)"))->setObjectName("callCapLabel");
    layout->addWidget(panel_label(parent, QStringLiteral("Fallback Model:"), Theme::FONT_XS, Theme::FG_DIM));
    _fallback_model_entry = new ui::FlatEntry(parent, QStringLiteral("(none)"));
    _fallback_model_entry->setObjectName("fallbackModelEntry");
    _fallback_model_entry->setFont(Theme::FONT_XS);
    layout->addWidget(_fallback_model_entry);
    _crawl_threads_var = panel_spin(parent, 1, 8, 1, 3);
    _crawl_threads_var->setObjectName("crawlThreadsSpin");
    row(QStringLiteral("Crawl threads:"), _crawl_threads_var, QString());
}

// --- fields and provider switching ---------------------------------------------

void SettingsPanel::_fill_provider_fields(const std::string& provider) {
    const std::string id =
        provider_key_id(provider).empty() ? std::string("custom") : provider_key_id(provider);
    apikey_entry->set_value(QString::fromStdString(config_text(session_.config, "keys", id)));
    model_entry->set_value(QString::fromStdString(config_text(session_.config, "models", id)));
    baseurl_entry->set_value(QString::fromStdString(ai::base_url_to_show(provider, session_.config)));
    _fields_provider = provider;
    session_._fields_provider = provider;
    _update_key_place();
}

void SettingsPanel::_update_key_place() {
    if (!_key_place_label) return;
    const std::string shown = _fields_provider.empty() ? _current_provider : _fields_provider;
    const std::string id = provider_key_id(shown).empty() ? std::string("custom") : provider_key_id(shown);
    const QString text = session_.key_location_text(id, !apikey_entry->get_value().isEmpty());
    _key_place_label->setText(text);
    _key_place_label->setVisible(!text.isEmpty());
}

void SettingsPanel::reload_from_config() {
    const QScopedValueRollback reloading(_reloading, true);
    const std::string wanted = config_provider(session_.config);
    {
        const QSignalBlocker block(provider_var);
        const int index = provider_var->findText(QString::fromStdString(wanted));
        if (index >= 0 && !ai::find_provider(wanted).is_separator) provider_var->setCurrentIndex(index);
        else provider_var->setCurrentIndex(0);
    }
    _current_provider = provider_var->currentText().toStdString();
    apikey_entry->set_value(QString());
    model_entry->set_value(QString());
    baseurl_entry->set_value(QString());
    _fill_provider_fields(_current_provider);

    _timeout_var->setValue(config_int(session_.config, "timeout", 60));
    _call_cap_var->setValue(config_int(session_.config, "call_cap", 0));
    const auto fb = session_.config.find("fallback_model");
    _fallback_model_entry->set_value(fb != session_.config.end() && fb->is_string()
                                         ? QString::fromStdString(fb->get<std::string>())
                                         : QString());
    _crawl_threads_var->setValue(config_int(session_.config, "crawl_threads", 1));
    session_.ai_online = false;
    _show_connection_idle();
}

void SettingsPanel::_show_connection_idle() {
    if (apikey_entry->get_value().isEmpty()) _set_status(QStringLiteral("⚪ Not Connected"), Theme::FG_DIM);
    else _set_status(QStringLiteral("🟡 Untested"), Theme::WARNING);
}

void SettingsPanel::_on_provider_change() {
    const std::string name = provider_var->currentText().toStdString();
    const ai::ProviderInfo& info = ai::find_provider(name);
    if (info.is_separator || !ai::is_known_provider(name)) {
        const QSignalBlocker block(provider_var);
        provider_var->setCurrentText(QString::fromStdString(_current_provider));
        return;
    }
    if (name == _current_provider) return;

    json& config = session_.config;
    json& keys = object_member(config, "keys");
    json& models = object_member(config, "models");
    const std::string old_id = ai::find_provider(_current_provider).key_id;
    if (!old_id.empty() && _fields_provider == _current_provider) {
        const std::string key = apikey_entry->get_value().toStdString();
        const std::string model = model_entry->get_value().toStdString();
        if (!key.empty()) keys[old_id] = key;
        if (!model.empty()) models[old_id] = model;
        // The custom address is kept too, so that it shows again on return.
        const std::string base = baseurl_entry->get_value().toStdString();
        if (old_id == "custom" && !base.empty()) object_member(config, "base_urls")["custom"] = base;
    }

    _current_provider = name;
    config["provider"] = name;
    apikey_entry->set_value(QString());
    model_entry->set_value(QString());
    baseurl_entry->set_value(QString());

    const std::string new_id = info.key_id;
    const std::string old_key = old_id.empty() ? std::string() : config_text(config, "keys", old_id);
    const std::string old_model = old_id.empty() ? std::string() : config_text(config, "models", old_id);
    std::string key = config_text(config, "keys", new_id);
    if (!key.empty() && key == old_key && new_id != old_id) {
        keys.erase(new_id);  // the same key under two providers is a leak
        key.clear();
    }
    std::string model = config_text(config, "models", new_id);
    if (!model.empty() && model == old_model && new_id != old_id) {
        models.erase(new_id);
        model.clear();
    }
    apikey_entry->set_value(QString::fromStdString(key));
    model_entry->set_value(QString::fromStdString(model));
    baseurl_entry->set_value(QString::fromStdString(ai::base_url_to_show(name, config)));
    _fields_provider = name;
    session_._fields_provider = name;
    session_.ai_online = false;
    _update_key_place();

    if (!_reloading) Q_EMIT settings_edited();
    if (key.empty()) {
        _set_status(QStringLiteral("⚪ Not Connected"), Theme::FG_DIM);
        STATUS_LOG().info("Switched to " + name + " - no API key saved");
    } else {
        _set_status(QStringLiteral("🟡 Untested"), Theme::WARNING);
        STATUS_LOG().info("Switched to " + name + " - press Test to verify");
    }
}

void SettingsPanel::_toggle_api_key_visibility() {
    _api_key_visible = !_api_key_visible;
    apikey_entry->set_mask_char(_api_key_visible ? QChar() : QChar(0x2022));
    eye_label->setText(_api_key_visible ? QStringLiteral("🙈") : QStringLiteral("👁"));
}

void SettingsPanel::_toggle_advanced_settings() {
    advanced_frame->setVisible(show_advanced_var->isChecked());
}

void SettingsPanel::fill_values(SettingsPanelValues& values) const {
    const std::string shown = _fields_provider.empty() ? provider() : _fields_provider;
    const std::string id = provider_key_id(shown);
    values.fields_key_id = id.empty() ? std::string("custom") : id;
    values.api_key = api_key();
    values.model = model();
    values.base_url = baseurl_entry->get_value().toStdString();
    values.provider_name = provider();
    values.timeout = timeout();
    values.call_cap = call_cap();
    values.crawl_threads = crawl_threads();
    values.fallback_model = fallback_model();
}

// --- values ---------------------------------------------------------------------

std::string SettingsPanel::provider() const { return provider_var->currentText().toStdString(); }
std::string SettingsPanel::api_key() const { return apikey_entry->get_value().toStdString(); }
std::string SettingsPanel::model() const { return model_entry->get_value().toStdString(); }
std::string SettingsPanel::base_url() const {
    const std::string typed = baseurl_entry->get_value().toStdString();
    return typed.empty() ? ai::find_provider(provider()).base_url : typed;
}
std::string SettingsPanel::tone() const { return tone_var->currentText().toStdString(); }
int SettingsPanel::detail_level() const { return detail_var->value(); }
std::string SettingsPanel::perspective() const {
    return meta_radio->isChecked() ? std::string("Meta/References") : std::string("In-World");
}
bool SettingsPanel::advanced() const { return show_advanced_var->isChecked(); }
double SettingsPanel::temperature() const { return temperature_var->value() / 10.0; }
int SettingsPanel::max_tokens() const { return max_tokens_var->value(); }
int SettingsPanel::timeout() const { return _timeout_var->value(); }
int SettingsPanel::call_cap() const { return _call_cap_var->value(); }
std::string SettingsPanel::fallback_model() const { return _fallback_model_entry->get_value().toStdString(); }
int SettingsPanel::crawl_threads() const { return _crawl_threads_var->value(); }

bool SettingsPanel::safe_mode_checked() const { return safe_mode_box_->isChecked(); }

void SettingsPanel::set_safe_mode_checked(bool on) { safe_mode_box_->setChecked(on); }

void SettingsPanel::set_safe_mode_label(const QString& text) { safe_mode_label_->setText(text); }

}  // namespace tw::app
