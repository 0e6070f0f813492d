/*
 * Builds the settings page as a scrolling column of group boxes and keeps it in step with the
 * session. The constructor makes the groups once, each reading its start values from the session;
 * after that, clicks and toggles go to the session or its services, and session signals come back
 * to redraw the chest, mode line, activity rows and avatar. The redraw methods rebuild their rows
 * from current session data, so they can be called again at will. Several of them also run while
 * the page is half built or in an ephemeral run, which is why they test their widgets for null
 * first.
 */
#include "app/tabs/user/user_tab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/common/tab_page.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/tabs/user/accent_picker.h"
#include "core/config/activity.h"
#include "widgets/flat_button.h"
#include "widgets/flat_combo.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"
#include "widgets/tooltip.h"

namespace tw::app {

using ui::Theme;

namespace {

// The rule has no selector, so it fits any widget type; the tooltip radio buttons use it as well
// as the labels.
QString label_css(const QColor& fg) {
    return QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(fg));
}

// Word wrap is on for each label made here, so long notes break instead of widening the page. A
// caller that needs one line must turn it off, as the activity captions do.
QLabel* make_label(const QString& text, const QFont& font, const QColor& fg, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(label_css(fg));
    l->setWordWrap(true);
    return l;
}

// The box comes back unticked and unconnected. Callers set the start state first and connect
// afterwards, so building the page sends nothing to the session.
QCheckBox* make_check(const QString& text, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setFont(Theme::FONT);
    c->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; background: transparent; }").arg(Theme::hex(Theme::FG)));
    return c;
}

// Draws the line as a frame of fixed height 1 with 8 pixels added above and below; both gaps
// belong to the separator, so callers add none of their own.
void add_separator(QVBoxLayout* inner, QWidget* parent) {
    auto* sep = new QFrame(parent);
    sep->setFixedHeight(1);
    sep->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hex(Theme::BORDER)));
    inner->addSpacing(8);
    inner->addWidget(sep);
    inner->addSpacing(8);
}

// The width follows `chars`, not the longest item: the size policy makes the box as wide as its
// minimum contents length, so a longer entry in a list cannot stretch the row.
QComboBox* make_combo(const QStringList& items, int chars, QWidget* parent) {
    auto* combo = new ui::FlatCombo(parent);
    combo->addItems(items);
    combo->setEditable(false);
    combo->setFont(Theme::FONT);
    ui::style_combobox(combo);
    combo->setMinimumContentsLength(chars);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

// The family box is not editable, so a saved family is selected only when its exact text,
// including case, is in this list.
const QStringList FONT_FAMILIES = {"Consolas",       "Courier New",     "Cascadia Code", "Fira Code",
                                   "JetBrains Mono", "Source Code Pro", "Ubuntu Mono",   "Segoe UI",
                                   "Arial",          "Verdana",         "Georgia",       "Times New Roman"};
// Kept as text because the box shows text; _apply_font_settings() turns the choice back into a
// number, so each entry must parse as a whole number.
const QStringList FONT_SIZES = {"8", "9", "10", "11", "12", "13", "14", "16", "18"};
// "Default" is compared literally in _test_screen_reader() and leaves the speech library's own
// voice in place. The other entries are searched for as parts of the installed voices' names, so a
// changed spelling here changes what they match.
const QStringList VOICES = {"Default",           "Microsoft David",   "Microsoft Zira", "Microsoft Mark",
                            "Google US English", "Google UK English", "espeak"};
// These texts are both the captions of the boxes and the values that content_filters() returns, so
// rewording one changes the value its callers receive.
const QStringList CONTENT_TYPES = {
    "Violence/Gore",      "Sexual Content", "Self-Harm", "Substance Abuse", "Child Endangerment",
    "Racism/Hate Speech", "Animal Cruelty", "Torture",   "Suicide/Death",   "Body Horror"};

}  // namespace

// The groups appear on the page in the order of the build calls. The signals are connected last,
// when the widgets their handlers touch exist. With `this` as the context of each connection, Qt
// drops them when the tab is destroyed.
UserTab::UserTab(AppSession& session, QWidget* parent) : QFrame(parent), session_(session) {
    QVBoxLayout* page_layout =
        build_scrolling_tab_page(*this, QStringLiteral("user"), QStringLiteral("userPage"));

    // Runs before build_mode_group() and already calls refresh_mode_line(), which at that point
    // finds the profile label but no mode line and fills only the label.
    build_avatar_group(page_layout);
    build_chest_group(page_layout);
    build_mode_group(page_layout);
    build_theme_group(page_layout);
    build_preferences_group(page_layout);
    // Decided once, at construction. In an ephemeral run activity_display_ stays null, and
    // draw_activity_rows(), _refresh_activity_stats() and activity_texts() rely on that to do
    // nothing.
    if (session_.is_persistent) build_activity_group(page_layout);
    build_accessibility_group(page_layout);
    // Takes up the spare height, so the groups stay at the top when the window is taller than the
    // page.
    page_layout->addStretch(1);

    // A profile switch changes the mode line, the activity record, the chest
    // and the avatar in place.
    connect(&session_, &AppSession::config_changed, this, [this] {
        refresh_mode_line();
        draw_activity_rows();
        _refresh_project_chest();
        _reload_avatar();
    });
    // The chest list is redrawn for a change of the chest itself and, with the next connection,
    // when the document's modified state changes.
    connect(&session_.chest(), &ChestService::chest_changed, this, [this] { _refresh_project_chest(); });
    connect(&session_.document(), &LoreDocument::project_modified_changed, this,
            [this] { _refresh_project_chest(); });
    // The icons are tinted pictures, not styled text, so a new accent means making them again; the
    // same call redoes the avatar display and its frame.
    connect(&session_.looks(), &AppearanceService::accent_changed, this, [this] { _refresh_avatar_icons(); });
}

// `_speech` is a QPointer that turns null once the process object has deleted itself, so this
// reaches only a process object that still exists and stops a voice test from talking on after the
// tab is gone.
UserTab::~UserTab() {
    if (_speech) _speech->kill();
}

// --- project chest ------------------------------------------------------------------

void UserTab::build_chest_group(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("📦 Project Chest"));
    // The layout's parent widget is the box that was just added; the name is set there because
    // only the layout is returned.
    inner->parentWidget()->setObjectName(QStringLiteral("projectChestGroup"));
    auto* about =
        make_label(QStringLiteral("Manage multiple lorebook projects. Each project has its own entries, "
                                  "trash bin, and undo history."),
                   Theme::FONT_SM, Theme::FG_DIM, this);
    inner->addLayout(ui::wrapped_label_row(about, 500));
    _chest_list = new QListWidget(this);
    _chest_list->setObjectName("chestList");
    _chest_list->setFont(Theme::FONT);
    _chest_list->setFrameShape(QFrame::NoFrame);
    // Cutting the middle keeps both the start and the end of a long row readable, which matters
    // because the horizontal scroll bar is switched off below.
    _chest_list->setTextElideMode(Qt::ElideMiddle);
    _chest_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chest_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _chest_list->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; }"
                                              "QListWidget::item:selected { background: %3; color: %4; }")
                                   .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG),
                                        Theme::hex(Theme::ACCENT), Theme::hex(Theme::BG)));
    // Room for four lines of text plus 16 pixels; with a font 15 pixels high that is 4 * 15 + 16 =
    // 76. Further rows scroll.
    _chest_list->setFixedHeight(QFontMetrics(Theme::FONT).height() * 4 + 16);
    inner->addWidget(_chest_list);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    // Captures `row` by reference, so it may be called only inside this method. The handlers
    // passed to it outlive the method and therefore capture `this` alone.
    auto add = [&](const QString& text, int width, const char* name, std::function<void()> fn) {
        auto* b = new ui::FlatButton(this, text, std::move(fn), false, width, 28);
        b->setObjectName(name);
        row->addWidget(b);
    };
    // The selection is looked up at the click, not when the button is made. With nothing selected
    // the chest service receives -1.
    add(QStringLiteral("📂 Open"), 80, "chestOpenButton",
        [this] { session_.chest()._chest_open_project(_chest_selection()); });
    add(QStringLiteral("+ New"), 70, "chestNewButton", [this] { session_.chest()._chest_new_project(); });
    add(QStringLiteral("💾 Save As"), 90, "chestSaveAsButton", [this] { session_.chest()._chest_save_as(); });
    add(QStringLiteral("🗑 Remove"), 90, "chestRemoveButton",
        [this] { session_.chest()._chest_remove_project(_chest_selection()); });
    row->addStretch(1);
    inner->addLayout(row);
    _chest_status = make_label(QString(), Theme::FONT_XS, Theme::FG_DIM, this);
    _chest_status->setObjectName("chestStatus");
    inner->addWidget(_chest_status);
    // Must come after the status label is made: the refresh tests only `_chest_list` for null and
    // then writes to `_chest_status` as well.
    _refresh_project_chest();
}

// The list is filled in the order of chest_rows(), so the row number returned is an index into the
// rows as last drawn. It is -1 when no row is selected.
int UserTab::_chest_selection() const {
    const auto selected = _chest_list->selectedItems();
    return selected.isEmpty() ? -1 : _chest_list->row(selected.first());
}

// Rebuilds the list from scratch. Clearing it also drops the selection, so after a refresh
// _chest_selection() gives -1 until the user picks a row again.
void UserTab::_refresh_project_chest() {
    if (!_chest_list) return;
    _chest_list->clear();
    for (const auto& row : session_.chest().chest_rows()) {
        // Passing the list to the constructor appends the item and makes the list its owner;
        // clear() deletes it on the next refresh.
        auto* item = new QListWidgetItem(row.text, _chest_list);
        // Hostile names and paths are elided in the row; the whole text and
        // path are in the tooltip.
        item->setToolTip(row.text.left(500) + QStringLiteral("\n") + row.path.left(500));
    }
    _chest_status->setText(session_.chest().chest_status_text());
}

// --- mode and profile ---------------------------------------------------------------

void UserTab::build_mode_group(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("💾 Mode && Profile"));
    mode_line_ = make_label(QString(), Theme::FONT_MD_BOLD, Theme::FG_BRIGHT, this);
    mode_line_->setObjectName("modeLine");
    inner->addLayout(ui::wrapped_label_row(mode_line_, 500));
    // The label was created empty, so this call gives it its first text; it also writes the
    // profile name in the avatar group again, with the same result.
    refresh_mode_line();
    // Chosen once when the page is built: a persistent run gets the save and switch buttons, an
    // ephemeral one only the note. A later config_changed updates the mode line but does not
    // exchange these widgets.
    if (session_.is_persistent) {
        auto* saved = make_label(QStringLiteral("Settings are automatically saved to your profile."),
                                 Theme::FONT_SM, Theme::FG_DIM, this);
        inner->addLayout(ui::wrapped_label_row(saved, 500));
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* save = new ui::FlatButton(
            this, QStringLiteral("💾 Save Now"), [this] { session_._save_profile_now(); }, false, 110, 28);
        save->setObjectName("saveNowButton");
        auto* sw = new ui::FlatButton(
            this, QStringLiteral("🔄 Switch Profile"), [this] { session_._switch_profile(); }, false, 145, 28);
        sw->setObjectName("switchProfileButton");
        row->addWidget(save);
        row->addWidget(sw);
        row->addStretch(1);
        inner->addLayout(row);
    } else {
        auto* note = make_label(
            QStringLiteral(
                "You're in ephemeral mode - customize freely! Changes apply for this session but "
                "won't persist after closing. Create a persistent profile from the launcher to save "
                "settings."),
            Theme::FONT_SM, Theme::FG_DIM, this);
        note->setObjectName("ephemeralNote");
        inner->addLayout(ui::wrapped_label_row(note, 480));
    }
}

// Fills two labels from the same session data: the mode line here and the profile name beside the
// avatar. A persistent session with the profile "Quill" gives "Current Mode: 💾 Persistent  |
// Profile: Quill". Each label is tested on its own because the avatar group calls this before the
// mode line exists.
void UserTab::refresh_mode_line() {
    QString text = QStringLiteral("Current Mode: ") +
                   (session_.is_persistent ? QStringLiteral("💾 Persistent") : QStringLiteral("🌙 Ephemeral"));
    // A missing name and an empty one are treated alike: the profile part is left out of the line.
    if (session_.profile_name && !session_.profile_name->empty())
        text += QStringLiteral("  |  Profile: ") + QString::fromStdString(*session_.profile_name);
    if (mode_line_) mode_line_->setText(text);
    if (_profile_label) {
        // The fallback depends on the name being missing or empty, not on is_persistent.
        const QString name = session_.profile_name && !session_.profile_name->empty()
                                 ? QString::fromStdString(*session_.profile_name)
                                 : QStringLiteral("Ephemeral");
        _profile_label->setText(name);
    }
}

// --- theme colours ----------------------------------------------------------------

void UserTab::build_theme_group(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("🎨 Theme Colors"));
    inner->addWidget(make_label(QStringLiteral("Choose your accent color (hover for silly lore names!):"),
                                Theme::FONT_SM, Theme::FG_DIM, this));
    // The picker gets the session and applies a clicked shade through it, so there is no signal to
    // connect here.
    _picker = new AccentPicker(session_, this);
    inner->addWidget(_picker);
    inner->addWidget(
        make_label(QStringLiteral("💡 Theme changes apply instantly! Some minor elements may need a "
                                  "restart."),
                   Theme::FONT_XS, Theme::FG_DIM, this));
}

// --- preferences --------------------------------------------------------------------

void UserTab::build_preferences_group(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("UI Preferences"));
    status_log_box_ = make_check(QStringLiteral("Show status log panel"), this);
    status_log_box_->setObjectName("showStatusLogBox");
    // Starts ticked on each run, without reading a setting. The state is set before the connect,
    // so building the page does not call _toggle_status_log(); the connected controls below keep
    // the same order for the same reason.
    status_log_box_->setChecked(true);
    connect(status_log_box_, &QCheckBox::toggled, this, [this](bool on) { session_._toggle_status_log(on); });
    inner->addWidget(status_log_box_);
    _health_box = make_check(QStringLiteral("Show entry health indicators (● ◐ ○)"), this);
    _health_box->setObjectName("healthDotsBox");
    _health_box->setChecked(session_.show_health_dots_var);
    connect(_health_box, &QCheckBox::toggled, this, [this](bool on) { session_.set_show_health_dots(on); });
    inner->addWidget(_health_box);

    auto* tips = new QHBoxLayout();
    tips->setSpacing(6);
    tips->addWidget(make_label(QStringLiteral("Show tooltips:"), Theme::FONT_SM, Theme::FG, this));
    // Makes the three radio buttons exclude one another as a set of their own, whatever other
    // radio buttons may later share the tab as parent.
    auto* tip_group = new QButtonGroup(this);
    const std::pair<QString, QString> tip_choices[] = {{QStringLiteral("Always"), QStringLiteral("always")},
                                                       {QStringLiteral("On Hover"), QStringLiteral("hover")},
                                                       {QStringLiteral("Never"), QStringLiteral("never")}};
    for (const auto& [text, mode] : tip_choices) {
        auto* radio = new QRadioButton(text, this);
        radio->setObjectName(QStringLiteral("tooltips_") + mode);
        radio->setFont(Theme::FONT_XS);
        radio->setStyleSheet(label_css(Theme::FG));
        // Must agree with the initial value of tooltips_var, which is also "hover"; set_tooltips()
        // is not called during the build.
        radio->setChecked(mode == QStringLiteral("hover"));
        tip_group->addButton(radio);
        tips->addWidget(radio);
        // Changing the choice makes two buttons emit toggled, one going off and one going on;
        // testing `on` leaves a single set_tooltips() call. The mode is copied into the lambda
        // because the array of choices is gone when the method returns.
        connect(radio, &QRadioButton::toggled, this, [this, mode = mode](bool on) {
            if (on) set_tooltips(mode);
        });
    }
    tips->addStretch(1);
    inner->addLayout(tips);
    auto* shortcuts = make_check(QStringLiteral("Enable keyboard shortcuts"), this);
    shortcuts->setChecked(true);
    inner->addWidget(shortcuts);
    auto* preview = make_check(QStringLiteral("Live webpage preview on page select"), this);
    preview->setObjectName("livePreviewBox");
    preview->setChecked(session_.live_preview_var);
    // Writes the session's variable directly, without a setter, so the new value counts from the
    // next time the session reads it.
    connect(preview, &QCheckBox::toggled, this, [this](bool on) { session_.live_preview_var = on; });
    inner->addWidget(preview);

    add_separator(inner, this);
    auto* font_row = new QHBoxLayout();
    font_row->setSpacing(6);
    font_row->addWidget(make_label(QStringLiteral("Editor Font:"), Theme::FONT_SM, Theme::FG, this));
    _font_family_var = make_combo(FONT_FAMILIES, 18, this);
    _font_family_var->setObjectName("fontFamilyBox");
    _font_size_var = make_combo(FONT_SIZES, 4, this);
    _font_size_var->setObjectName("fontSizeBox");
    // Held by reference and read again for the volume further down, so nothing between the two
    // places may replace the settings object.
    const Settings& settings = session_.settings_values();
    // Without a saved family or size the boxes start at Consolas and 10. Filling them changes no
    // font; that waits for the Apply button.
    _font_family_var->setCurrentText(QString::fromStdString(settings.font_family.value_or("Consolas")));
    _font_size_var->setCurrentText(QString::number(settings.font_size.value_or(10)));
    font_row->addWidget(_font_family_var);
    font_row->addWidget(_font_size_var);
    font_row->addWidget(make_label(QStringLiteral("pt"), Theme::FONT_SM, Theme::FG, this));
    // Family and size are applied together on a click, so trying out entries in the boxes has no
    // effect on the editor until then.
    auto* apply = new ui::FlatButton(
        this, QStringLiteral("Apply"), [this] { _apply_font_settings(); }, false, 60, 26);
    apply->setObjectName("applyFontButton");
    font_row->addWidget(apply);
    font_row->addStretch(1);
    inner->addLayout(font_row);

    add_separator(inner, this);
    sound_box_ =
        make_check(QStringLiteral("🔊 Enable sound effects (crawl complete, export done, errors)"), this);
    sound_box_->setObjectName("soundBox");
    sound_box_->setChecked(session_.sound_enabled());
    connect(sound_box_, &QCheckBox::toggled, this, [this](bool on) { session_._toggle_sounds(on); });
    inner->addWidget(sound_box_);

    auto* row = new QHBoxLayout();
    row->addWidget(make_label(QStringLiteral("Volume:"), Theme::FONT_SM, Theme::FG, this));
    volume_slider_ = new QSlider(Qt::Horizontal, this);
    volume_slider_->setObjectName("volumeSlider");
    // Must come before setValue(): a slider clamps its value to the current range, and Qt's
    // default range ends at 99, so a saved volume of 100 would turn into 99.
    volume_slider_->setRange(0, 100);
    volume_slider_->setFixedWidth(150);
    // The handle's margin of -5 pixels lets it stand out above and below the 6-pixel groove,
    // making it 6 + 2 * 5 = 16 pixels high.
    volume_slider_->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { background: %1; height: 6px; }"
                                                 "QSlider::sub-page:horizontal { background: %2; }"
                                                 "QSlider::handle:horizontal { background: %2; width: 15px; "
                                                 "margin: -5px 0; }")
                                      .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::ACCENT)));
    // A profile with no saved volume starts in the middle, at 50. The change signal is not
    // connected yet, so showing the value does not save it.
    volume_slider_->setValue(settings.sound_volume.value_or(50));
    // With Qt's default tracking the signal comes during a drag too, so one drag can call
    // _save_sound_volume() many times.
    connect(volume_slider_, &QSlider::valueChanged, this, [this](int v) { session_._save_sound_volume(v); });
    row->addWidget(volume_slider_);
    row->addStretch(1);
    inner->addLayout(row);
    auto* note = make_label(QStringLiteral("Sounds are your system's alert beeps; the volume follows the "
                                           "system's setting."),
                            Theme::FONT_XS, Theme::FG_DIM, this);
    inner->addLayout(ui::wrapped_label_row(note, 500));
}

// Reads both boxes at the moment of the call and hands the pair to the appearance service.
void UserTab::_apply_font_settings() {
    bool ok = false;
    int size = _font_size_var->currentText().toInt(&ok);
    // toInt() returns 0 for text that is not a number; 10 replaces it, the same size the box falls
    // back to when none is saved.
    if (!ok) size = 10;
    session_.looks()._apply_font_settings(_font_family_var->currentText(), size);
}

// --- activity -----------------------------------------------------------------------

void UserTab::build_activity_group(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("📊 Activity Stats"));
    inner->addWidget(make_label(QStringLiteral("Track your lorebook creation activity over time."),
                                Theme::FONT_SM, Theme::FG_DIM, this));
    activity_display_ = new QFrame(this);
    activity_display_->setObjectName("activityDisplay");
    // The selector with the object name keeps this background on the frame itself instead of
    // passing it to the labels inside.
    activity_display_->setStyleSheet(
        QStringLiteral("#activityDisplay { background: %1; }").arg(Theme::hex(Theme::BG_INPUT)));
    // Building the layout on the frame installs it there; draw_activity_rows() fetches it with
    // layout() and does not check for null, so this has to precede the first draw.
    auto* rows = new QVBoxLayout(activity_display_);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(4);
    inner->addWidget(activity_display_);
    draw_activity_rows();

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto* refresh = new ui::FlatButton(
        this, QStringLiteral("🔄 Refresh"), [this] { _refresh_activity_stats(); }, false, 110, 28);
    refresh->setObjectName("refreshStatsButton");
    auto* reset = new ui::FlatButton(
        this, QStringLiteral("🗑️ Reset Stats"), [this] { _reset_activity_stats(); }, false, 130, 28);
    reset->setObjectName("resetStatsButton");
    buttons->addWidget(refresh);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    inner->addLayout(buttons);
}

// Empties the display and fills it again from the saved statistics: three rows of caption and
// counts, then the streak line. It is used for the first build, the refresh, the reset and a
// profile switch.
void UserTab::draw_activity_rows() {
    if (!activity_display_) return;
    auto* layout = activity_display_->layout();
    // takeAt() hands over the layout item but not its widget, so both are deleted, the widget
    // first because the item is what leads to it. Deleting at once, not later, means
    // activity_texts() cannot pick up labels of the previous draw.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ActivityRows rows = activity_rows(session_.settings_values().session_stats);
    // Builds one row as a widget of its own, so deleting that widget in the next draw removes its
    // two labels and its layout with it.
    auto add_row = [&](const std::string& caption, const std::string& counts) {
        auto* row = new QWidget(activity_display_);
        row->setObjectName("activityRow");
        row->setStyleSheet(
            QStringLiteral("#activityRow { background: %1; }").arg(Theme::hex(Theme::BG_INPUT)));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* c = make_label(QString::fromStdString(caption), Theme::FONT_BOLD, Theme::FG_BRIGHT, row);
        // Captions stay on one line; the counts beside them have the stretch, take the remaining
        // width and wrap if they must.
        c->setWordWrap(false);
        auto* n = make_label(QString::fromStdString(counts), Theme::FONT_SM, Theme::FG, row);
        h->addWidget(c);
        h->addWidget(n, 1);
        layout->addWidget(row);
    };
    add_row(rows.today.caption, rows.today.counts);
    add_row(rows.this_week.caption, rows.this_week.counts);
    add_row(rows.all_time.caption, rows.all_time.counts);
    // Sits directly in the display and not in a row widget. Its colour is the accent when the
    // statistics ask for it, otherwise the dim text colour.
    auto* streak = make_label(QString::fromStdString(rows.streak_text), Theme::FONT_BOLD,
                              rows.streak_accent ? Theme::ACCENT : Theme::FG_DIM, activity_display_);
    streak->setObjectName("streakRow");
    layout->addWidget(streak);
}

// Draws again from the values the session holds now. In an ephemeral run it returns before the
// status message, so no refresh is reported that did not take place.
void UserTab::_refresh_activity_stats() {
    if (!activity_display_) return;
    draw_activity_rows();
    session_.set_status(QStringLiteral("📊 Stats refreshed"));
}

// Asks first and goes on only for Yes; any other answer leaves the statistics and the status line
// as they were.
void UserTab::_reset_activity_stats() {
    const auto answer =
        session_.prompts.ask(session_.dialog_parent(), QStringLiteral("Reset Stats"),
                             QStringLiteral("Reset all activity tracking data? This cannot be undone."),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    if (answer != QMessageBox::Yes) return;
    session_.settings().reset_activity();
    // Follows the reset because the rows are read from the settings; drawn earlier, they would
    // still show the old counts.
    draw_activity_rows();
    session_.set_status(QStringLiteral("📊 Stats reset"));
}

// Collects the labels at any depth, so it finds the caption and counts inside the three rows as
// well as the streak: at most 3 * 2 + 1 = 7 texts. Empty ones are left out, and an ephemeral run
// gives an empty list.
QStringList UserTab::activity_texts() const {
    QStringList out;
    if (!activity_display_) return out;
    for (QLabel* l : activity_display_->findChildren<QLabel*>()) {
        if (!l->text().isEmpty()) out << l->text();
    }
    return out;
}

// --- accessibility ------------------------------------------------------------------

void UserTab::build_accessibility_group(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("Accessibility"));
    inner->addWidget(
        ui::named(make_label(QStringLiteral("Screen Reader Voice:"), Theme::FONT_SM, Theme::FG, this),
                  QStringLiteral("screenReaderLabel")));
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // The choice is not connected to anything here; _test_screen_reader() reads the box when a
    // test starts.
    _voice_box = make_combo(VOICES, 25, this);
    _voice_box->setObjectName("voiceBox");
    row->addWidget(_voice_box);
    auto* test = new ui::FlatButton(
        this, QStringLiteral("🔊 Test"), [this] { _test_screen_reader(); }, false, 80, 28);
    test->setObjectName("speechTestButton");
    row->addWidget(test);
    row->addStretch(1);
    inner->addLayout(row);
    auto* speech_note =
        make_label(QStringLiteral("Uses your system's text-to-speech (Qt speech, or the espeak "
                                  "command when that is not installed)."),
                   Theme::FONT_XS, Theme::FG_DIM, this);
    inner->addLayout(ui::wrapped_label_row(speech_note, 500));

    add_separator(inner, this);
    _content_filter_var = make_check(QStringLiteral("Filter out content warnings (ignored by crawl)"), this);
    inner->addWidget(_content_filter_var);
    inner->addWidget(
        make_label(QStringLiteral("Select content types to filter:"), Theme::FONT_SM, Theme::FG, this));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    // Fills the grid two to a row. Index 5, "Racism/Hate Speech", goes to row 5 / 2 = 2 and column
    // 5 % 2 = 1; the ten types make five rows.
    for (int i = 0; i < CONTENT_TYPES.size(); ++i) {
        auto* box = make_check(CONTENT_TYPES[i], this);
        box->setFont(Theme::FONT_SM);
        grid->addWidget(box, i / 2, i % 2);
        // Kept in the order of CONTENT_TYPES, which is the order content_filters() reports. The
        // tab owns the boxes as their parent; the vector only points to them.
        _content_filters.push_back(box);
    }
    // The third column is empty and absorbs the spare width, so the two columns of boxes stay
    // together on the left.
    grid->setColumnStretch(2, 1);
    inner->addLayout(grid);
    inner->addWidget(make_label(QStringLiteral("Custom filter keywords (comma-separated):"), Theme::FONT_SM,
                                Theme::FG, this));
    _custom_filter_entry = new ui::FlatEntry(this);
    _custom_filter_entry->setObjectName("customFilterEntry");
    // About 40 average characters plus 16 pixels: an average width of 7 gives 7 * 40 + 16 = 296.
    // It is an upper limit, so the entry can still shrink on a narrow page.
    _custom_filter_entry->setMaximumWidth(QFontMetrics(Theme::FONT).averageCharWidth() * 40 + 16);
    inner->addWidget(_custom_filter_entry);
    auto* filter_note =
        make_label(QStringLiteral("⚠️ Content filtering is OFF by default. When enabled, matching "
                                  "content will be excluded during crawl and hidden in the editor."),
                   Theme::FONT_XS, Theme::FG_DIM, this);
    inner->addLayout(ui::wrapped_label_row(filter_note, 550));
    add_separator(inner, this);
    auto* tutorial = new ui::FlatButton(
        this, QStringLiteral("📖 Launch Tutorial"), [this] { session_.request_tutorial(); }, false, 160, 32);
    tutorial->setObjectName("launchTutorialButton");
    inner->addWidget(tutorial);
}

// Returns the captions of the ticked boxes in display order, and an empty list when none is
// ticked.
QStringList UserTab::content_filters() const {
    QStringList out;
    for (QCheckBox* box : _content_filters)
        if (box->isChecked()) out << box->text();
    return out;
}

// Anything but an exact "always" or "never" becomes "hover", so tooltips_var holds one of three
// known values; "Always" with a capital also ends as "hover". The radio buttons are not touched,
// so a call from elsewhere does not move their mark.
void UserTab::set_tooltips(const QString& mode) {
    tooltips_var =
        mode == QStringLiteral("always") || mode == QStringLiteral("never") ? mode : QStringLiteral("hover");
    ui::set_tooltip_mode(tooltips_var == QStringLiteral("always")  ? ui::TooltipMode::Always
                         : tooltips_var == QStringLiteral("never") ? ui::TooltipMode::Never
                                                                   : ui::TooltipMode::OnHover);
}

}  // namespace tw::app
