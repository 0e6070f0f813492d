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

#include <cmath>
#include <type_traits>

#include "app/session/settings_object.h"
#include "app/settings_panel/settings_panel_parts.h"
#include "core/ai/providers.h"
#include "core/helpers/logs.h"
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

// The width of the content alone, in pixels; the constructor adds the scroll bar and frame to it.
// Inside the padding 240 - 2 * 12 = 216 remain, the width given to the API Logs button.
constexpr int COLUMN_WIDTH = 240;
constexpr int PADDING = 12;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Shows `text` in `field` unless it shows it already (so typing keeps its place).
void show_text(ui::FlatEntry* field, const std::string& text) {
    if (field->get_value() != q(text)) field->set_value(q(text));
}

// QSpinBox holds a value to its range, so a number outside it shows as the nearest bound. The
// setting itself keeps its number, because _show_field holds back the write while it shows a
// value.
void show_number(QSpinBox* spin, int value) {
    if (spin->value() != value) spin->setValue(value);
}

}  // namespace

// --- small builders shared by the panel's files --------------------------------

QLabel* panel_label(QWidget* parent, const QString& text, const QFont& font, const QColor& color) {
    return ui::text_label(parent, text, font, color);
}

// The gap is added both above and below the line, so a gap of 12 takes 24 pixels besides the line
// itself.
QWidget* panel_rule(QWidget* parent, QVBoxLayout* layout, int gap) {
    layout->addSpacing(gap);
    auto* rule = new QFrame(parent);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::BORDER)));
    layout->addWidget(rule);
    layout->addSpacing(gap);
    return rule;
}

// Makes a number box whose width is worked out from its font: the width of `chars` zeros plus 34
// pixels for the rest of the control. With zeros 6 pixels wide, 4 characters give 4 * 6 + 34 = 58.
// The font must therefore be set before the width is measured.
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

// Static, so all panels share one count; atomic, so threads can change it without a lock.
std::atomic<int> SettingsPanel::running_tests_{0};

// Builds the controls first, then fills them from the settings, then connects the settings'
// signal, and wires the user's edits last. The order matters: _show_all uses controls that the
// three section builders create, and the start values set while building must not be written into
// the settings as if the user had chosen them.
SettingsPanel::SettingsPanel(AppSession& session, QWidget* parent)
    : QFrame(parent), session_(session), _status_color(Theme::WARNING) {
    setObjectName("settingsPanel");
    // The selector names this one object, so the background and border are not inherited by the
    // controls inside the panel.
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
    // The bar is always shown, so its width is a fixed part of the panel. The last 2 pixels are
    // the layout's margins of 1 on each side: with a bar of 16 the panel is 240 + 16 + 2 = 258
    // wide.
    setFixedWidth(COLUMN_WIDTH + scroll_area->verticalScrollBar()->sizeHint().width() + 2);

    auto* content = new QWidget(scroll_area);
    content->setObjectName("settingsContent");
    content->setStyleSheet(QStringLiteral("#settingsContent { background: %1; }").arg(ui::CSS_BG_CARD));
    // The scroll area may resize its page, but this pins the width, so only the height follows the
    // content.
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
    // The box only asks the session for the change. The label is updated by the session's
    // safe_mode_changed signal below, so it also follows a switch made elsewhere.
    connect(safe_mode_box_, &QCheckBox::toggled, this, [this](bool on) { session_._toggle_safe_mode(on); });
    connect(&session_, &AppSession::safe_mode_changed, this, [this](bool on) {
        safe_mode_label_->setText(on ? QStringLiteral("NO NETWORK") : QString());
        // Without the block, setChecked could emit toggled and send the same request to the
        // session again.
        const QSignalBlocker block(safe_mode_box_);
        safe_mode_box_->setChecked(on);
    });
    layout->addSpacing(6);

    // Each builder appends to the same layout, so the order of these calls is the order on screen.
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

    // Start from the settings and follow them.
    _show_all();
    _show_reloaded();
    // From here a change reaches the controls field by field, whether it came from this panel or
    // from other code using the same SettingsObject.
    connect(&session_.settings(), &SettingsObject::changed, this, &SettingsPanel::_show_field);
    connect(&session_, &AppSession::config_changed, this, &SettingsPanel::_show_reloaded);
    // The dot follows the last AI call, whichever action made it; its
    // tooltip says why the last one failed.
    connect(&session_, &AppSession::ai_call_ended, this, [this](bool ok, const QString& error) {
        // The session's flag and the dot are set together, so code that reads ai_online agrees
        // with what the panel shows.
        session_.ai_online = ok;
        if (ok) _set_status(QStringLiteral("🟢 AI Online"), Theme::SUCCESS);
        else _set_status(QStringLiteral("🔴 AI Offline"), Theme::ERROR);
        connection_status_label->setToolTip(ok ? QString() : QStringLiteral("Last AI call failed: ") + error);
    });
    _watch_edits();
    _set_status(QStringLiteral("🟡 Untested"), Theme::WARNING);
}

const Settings& SettingsPanel::_values() const { return session_.settings_values(); }

// Connects the controls to the setters of SettingsObject. An edit makes a full round: typing in
// the key field calls set_api_key, which emits changed(ApiKey), which runs _show_field, where
// show_text finds the same text and leaves the field alone. The provider box is not wired here,
// since a switch needs the handling in _on_provider_change.
void SettingsPanel::_watch_edits() {
    // Each control's own signal, unless the control is being made to show a setting.
    auto text_edit = [this](ui::FlatEntry* field, void (SettingsObject::*set)(const std::string&)) {
        connect(field, &QLineEdit::textChanged, this, [this, field, set] {
            if (!_showing) (session_.settings().*set)(field->get_value().toStdString());
        });
    };
    text_edit(apikey_entry, &SettingsObject::set_api_key);
    text_edit(model_entry, &SettingsObject::set_model);
    text_edit(baseurl_entry, &SettingsObject::set_base_url);
    text_edit(_fallback_model_entry, &SettingsObject::set_fallback_model);
    // Serves both spin boxes and sliders: the class is taken from the pointer's type, and each has
    // a valueChanged signal that carries an int.
    auto number_edit = [this](auto* control, void (SettingsObject::*set)(int)) {
        connect(control, &std::remove_pointer_t<decltype(control)>::valueChanged, this, [this, set](int v) {
            if (!_showing) (session_.settings().*set)(v);
        });
    };
    number_edit(_timeout_var, &SettingsObject::set_timeout);
    number_edit(_call_cap_var, &SettingsObject::set_call_cap);
    number_edit(_requests_at_once_var, &SettingsObject::set_requests_at_once);
    number_edit(_crawl_threads_var, &SettingsObject::set_crawl_threads);
    number_edit(max_tokens_var, &SettingsObject::set_max_tokens);
    number_edit(detail_var, &SettingsObject::set_detail_level);
    // The slider counts in tenths because QSlider holds whole numbers only: position 7 is stored
    // as 0.7. _show_field does the reverse.
    connect(temperature_var, &QSlider::valueChanged, this, [this](int tenths) {
        if (!_showing) session_.settings().set_temperature(tenths / 10.0);
    });
    connect(show_advanced_var, &QCheckBox::toggled, this, [this](bool on) {
        if (!_showing) session_.settings().set_advanced(on);
    });
    // Watching one of the two buttons is enough. They exclude each other, so choosing In-World
    // switches this one off and the signal arrives with false. Connecting both would write each
    // change twice.
    connect(meta_radio, &QRadioButton::toggled, this, [this](bool meta) {
        if (!_showing) session_.settings().set_perspective(meta ? "Meta/References" : "In-World");
    });
    // The setting holds the text of the voice and not its row number, so the order of the list can
    // change without changing a stored choice.
    connect(tone_var, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!_showing) session_.settings().set_voice(tone_var->currentText().toStdString());
    });
}

// Runs every known field through the same switch that handles single changes, so the first fill
// and later updates cannot drift apart.
void SettingsPanel::_show_all() {
    for (const SettingsFieldInfo& info : settings_fields()) _show_field(info.field);
}

// Brings the control of one field in line with the settings. While it runs, _showing is true and
// the handlers that write to the settings do nothing. Other slots, such as those updating the
// number beside a slider, still run because most controls keep their signals. A new field with a
// control here needs a case in this switch as well as an edit connection.
void SettingsPanel::_show_field(SettingsField field) {
    // Restores the previous value and not simply false, so a nested call does not lift the guard
    // while the outer one is still at work.
    const QScopedValueRollback showing(_showing, true);
    const Settings& s = _values();
    switch (field) {
        case SettingsField::Provider:
            if (provider_var->currentText() != q(s.provider)) {
                // Silences every slot on the box, not only the one that checks _showing.
                const QSignalBlocker block(provider_var);
                const int index = provider_var->findText(q(s.provider));
                // findText gives -1 for a name that is not in the list; the first row is shown
                // then, and the stored name stays as it is.
                provider_var->setCurrentIndex(index >= 0 ? index : 0);
            }
            // The line under the key depends on the provider's key id and on whether a key is
            // entered, so it is refreshed for Provider, ApiKey and Keys alike.
            _update_key_place();
            break;
        case SettingsField::ApiKey:
            show_text(apikey_entry, s.api_key);
            _update_key_place();
            break;
        case SettingsField::Keys: _update_key_place(); break;
        case SettingsField::Model: show_text(model_entry, s.model); break;
        case SettingsField::BaseUrl: show_text(baseurl_entry, s.base_url); break;
        case SettingsField::Timeout: show_number(_timeout_var, s.timeout); break;
        case SettingsField::CallCap: show_number(_call_cap_var, s.call_cap); break;
        // The member is an optional, while the spin box needs a plain number, so the value is
        // taken from batch_requests().
        case SettingsField::RequestsAtOnce: show_number(_requests_at_once_var, s.batch_requests()); break;
        case SettingsField::FallbackModel: show_text(_fallback_model_entry, s.fallback_model); break;
        case SettingsField::CrawlThreads: show_number(_crawl_threads_var, s.crawl_threads); break;
        case SettingsField::Voice:
            // The signals stay on here, so _on_voice_change runs for a voice set from outside too,
            // while _showing keeps the voice from being written back.
            if (tone_var->currentText() != q(s.voice)) tone_var->setCurrentText(q(s.voice));
            break;
        case SettingsField::DetailLevel:
            if (detail_var->value() != s.detail_level) detail_var->setValue(s.detail_level);
            break;
        // Only the exact text "Meta/References" selects the meta button; any other value, the
        // empty one included, shows as In-World.
        case SettingsField::Perspective:
            (s.perspective == "Meta/References" ? meta_radio : in_world_radio)->setChecked(true);
            break;
        case SettingsField::Advanced:
            show_advanced_var->setChecked(s.advanced);
            // setChecked emits toggled only when the state changes. This call makes the frame
            // match the box in the case where it was already right.
            _toggle_advanced_settings();
            break;
        case SettingsField::Temperature: {
            // Rounds to the nearest slider step, where a plain cast would cut off: 0.75 gives 7.5,
            // then 8, and the panel shows 0.8. The stored temperature remains 0.75, since the
            // slider's write is held back while showing.
            const int tenths = static_cast<int>(std::lround(s.temperature * 10.0));
            if (temperature_var->value() != tenths) temperature_var->setValue(tenths);
            break;
        }
        case SettingsField::MaxTokens: show_number(max_tokens_var, s.max_tokens); break;
        // Fields without a control in this panel end up here, as _show_all passes all of them.
        default: break;
    }
}

// Loaded settings have not been tried against the provider, so an earlier result no longer counts
// and the status goes back to what the key alone tells.
void SettingsPanel::_show_reloaded() {
    session_.ai_online = false;
    _show_connection_idle();
}

SettingsPanel::~SettingsPanel() = default;

// Adds its controls straight to the given layout and makes no container, so the widget it returns
// is the parent it was given.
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
    // Connected after the list is filled: adding the first row to an empty box moves the index
    // from -1 to 0, which would otherwise count as the user switching provider.
    connect(provider_var, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!_showing) _on_provider_change();
    });
    layout->addSpacing(4);

    layout->addWidget(panel_label(parent, QStringLiteral("API Key"), Theme::FONT_SM, Theme::FG_DIM));
    auto* key_row = new QHBoxLayout();
    key_row->setSpacing(4);
    // The last argument is the mask character that hides the key; _toggle_api_key_visibility uses
    // the same one to hide it again.
    apikey_entry = new ui::FlatEntry(parent, QStringLiteral("sk-..."), QChar(0x2022));
    apikey_entry->setObjectName("apiKeyEntry");
    key_row->addWidget(apikey_entry, 1);
    eye_label = panel_label(parent, QStringLiteral("👁"), Theme::FONT_MD, Theme::FG_DIM);
    eye_label->setObjectName("apiKeyEye");
    eye_label->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the label's events are routed through this panel's
    // eventFilter. The voice icon is handled in the same way.
    eye_label->installEventFilter(this);
    key_row->addWidget(eye_label);
    layout->addLayout(key_row);
    _key_place_label = panel_label(parent, QString(), Theme::FONT_XS, Theme::FG_DIM);
    _key_place_label->setObjectName("keyPlaceLabel");
    _key_place_label->setWordWrap(true);
    // Its room is kept while it is empty: the line appears a moment after
    // the key is typed, and the fields below must not move under a pointer
    // on its way to them.
    _key_place_label->setMinimumHeight(2 * QFontMetrics(Theme::FONT_XS).lineSpacing());
    layout->addWidget(_key_place_label);
    // The place of a key can become known after the text has changed, so the line is refreshed on
    // this signal too.
    connect(&session_.keys(), &KeyService::keys_placed, this, [this] { _update_key_place(); });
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

    // 240 - 2 * 12 makes the button 216 wide, which fills the column between its paddings.
    api_logs_button = new ui::FlatButton(
        parent, QStringLiteral("📊 API Logs"), [this] { show_analytics(); }, false, COLUMN_WIDTH - 2 * PADDING,
        34);
    api_logs_button->setObjectName("apiLogsButton");
    api_logs_button->setFixedHeight(34);
    layout->addWidget(api_logs_button);
    return parent;
}

// The start values set here are only for display: the settings are not connected until
// _watch_edits, and _show_all has put the real values in by then. Each number label is created
// with the text of its slider's start value, because the slider is set before the label's
// connection exists.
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
    // Not guarded by _showing, since it has to run for a voice the settings set as well as for one
    // the user picks. The write to the settings is a separate connection in _watch_edits.
    connect(tone_var, &QComboBox::currentIndexChanged, this, [this](int) { _on_voice_change(); });
    // The rows were added before the connection above, so no signal has set the icon for the first
    // voice.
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
    // Must match the "3" the label below starts with; changing one means changing the other.
    detail_var->setValue(3);
    detail_var->setFixedWidth(120);
    auto* detail_value = panel_label(parent, QStringLiteral("3"), Theme::FONT_SM, Theme::FG);
    // The label is the context object of the connection, so the lambda is not called once the
    // label has been destroyed.
    connect(detail_var, &QSlider::valueChanged, detail_value,
            [detail_value](int v) { detail_value->setNum(v); });
    detail_row->addWidget(detail_var);
    detail_row->addWidget(detail_value);
    detail_row->addStretch(1);
    layout->addLayout(detail_row);
    layout->addSpacing(4);

    auto* radio_row = new QHBoxLayout();
    // A button group is exclusive by default: checking one of its buttons unchecks the other,
    // which the single connection to meta_radio relies on.
    auto* group = new QButtonGroup(this);
    in_world_radio = new QRadioButton(QStringLiteral("In-World"), parent);
    in_world_radio->setObjectName("inWorldRadio");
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
    // Also not guarded, so the frame opens and closes both for a click and for a change that comes
    // from the settings.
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
    // Tenths of a degree of temperature: 0 to 15 covers 0.0 to 1.5. The label divides by 10 and
    // keeps one decimal, so 7 reads "0.7", the text it starts with.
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
    // The step applies to the arrows only: from 2048 one step up gives 2304, but any number from
    // 256 to 8192 can be typed.
    max_tokens_var = panel_spin(advanced_frame, 256, 8192, 256, 6);
    max_tokens_var->setObjectName("maxTokensSpin");
    max_tokens_var->setValue(2048);
    max_row->addWidget(max_tokens_var);
    max_row->addStretch(1);
    adv->addLayout(max_row);
    // Agrees with the check box, which starts unchecked; _show_field opens the frame later if the
    // setting is on.
    advanced_frame->setVisible(false);
    layout->addWidget(advanced_frame);
}

void SettingsPanel::_build_request_section(QWidget* parent, QVBoxLayout* layout) {
    panel_rule(parent, layout, 8);
    // Returns the row's label.
    auto row = [&](const QString& text, QWidget* field, const QString& after) {
        // One line of label, control and optional unit. The stretch at the end keeps them together
        // on the left, and an empty `after` adds no second label.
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
    // The range has to include 0, because the text beside the box offers it as the way to switch
    // the cap off.
    _call_cap_var = panel_spin(parent, 0, 500, 10, 4);
    _call_cap_var->setObjectName("callCapSpin");
    row(QStringLiteral("Call cap:"), _call_cap_var, QStringLiteral("(0=off)"))->setObjectName("callCapLabel");
    // The bounds are named constants and not numbers written here, so the box follows them when
    // they change.
    _requests_at_once_var = panel_spin(parent, REQUESTS_AT_ONCE_MIN, REQUESTS_AT_ONCE_MAX, 1, 3);
    _requests_at_once_var->setObjectName("requestsAtOnceSpin");
    row(QStringLiteral("Requests at once:"), _requests_at_once_var, QString())
        ->setObjectName("requestsAtOnceLabel");
    layout->addWidget(panel_label(parent, QStringLiteral("Fallback Model:"), Theme::FONT_XS, Theme::FG_DIM));
    _fallback_model_entry = new ui::FlatEntry(parent, QStringLiteral("(none)"));
    _fallback_model_entry->setObjectName("fallbackModelEntry");
    _fallback_model_entry->setFont(Theme::FONT_XS);
    layout->addWidget(_fallback_model_entry);
    _crawl_threads_var = panel_spin(parent, 1, 8, 1, 3);
    _crawl_threads_var->setObjectName("crawlThreadsSpin");
    row(QStringLiteral("Crawl threads:"), _crawl_threads_var, QString());
}

// --- provider switching ----------------------------------------------------------

void SettingsPanel::_update_key_place() {
    if (!_key_place_label) return;
    const Settings& s = _values();
    // Asks about the key id that the current settings give, and passes only whether a key is
    // entered, not the key itself.
    const QString text = session_.keys().key_location_text(s.key_id(), !s.api_key.empty());
    _key_place_label->setText(text);
}

// Gives the status that can be known without a call: no key means not connected, and a key that is
// present is still untested.
void SettingsPanel::_show_connection_idle() {
    if (_values().api_key.empty()) _set_status(QStringLiteral("⚪ Not Connected"), Theme::FG_DIM);
    else _set_status(QStringLiteral("🟡 Untested"), Theme::WARNING);
}

// Handles a choice made by the user. select_provider changes the settings and emits changed for
// each differing field before it returns, so _show_field has already updated the key, model and
// address fields by the time the result is looked at. What is left here is the status, the log,
// and putting the box back after a refusal.
void SettingsPanel::_on_provider_change() {
    const std::string name = provider_var->currentText().toStdString();
    switch (session_.settings().select_provider(name)) {
        case ProviderSwitch::Refused: {
            // _showing is false in this handler, so without the block putting the old name back
            // would start another provider change.
            const QSignalBlocker block(provider_var);
            provider_var->setCurrentText(q(_values().provider));
            return;
        }
        // Nothing was switched, so the status and ai_online from the last call still hold.
        case ProviderSwitch::Unchanged: return;
        case ProviderSwitch::Switched: break;
    }
    // The earlier result belonged to the previous provider.
    session_.ai_online = false;
    // Read after the switch, so this is the key that goes with the new provider. An empty one
    // leads to a different status and log line, because there is nothing to test yet.
    if (_values().api_key.empty()) {
        _set_status(QStringLiteral("⚪ Not Connected"), Theme::FG_DIM);
        STATUS_LOG().info("Switched to " + name + " - no API key saved");
    } else {
        _set_status(QStringLiteral("🟡 Untested"), Theme::WARNING);
        STATUS_LOG().info("Switched to " + name + " - press Test to verify");
    }
}

// Changes only how the key is drawn: an empty QChar removes the mask, and the bullet puts it back.
// The text of the field is not touched.
void SettingsPanel::_toggle_api_key_visibility() {
    _api_key_visible = !_api_key_visible;
    apikey_entry->set_mask_char(_api_key_visible ? QChar() : QChar(0x2022));
    eye_label->setText(_api_key_visible ? QStringLiteral("🙈") : QStringLiteral("👁"));
}

void SettingsPanel::_toggle_advanced_settings() {
    // Reads the box itself and takes no argument, so the toggled signal and _show_field can both
    // call it, and calling it twice does no harm.
    advanced_frame->setVisible(show_advanced_var->isChecked());
}

}  // namespace tw::app
