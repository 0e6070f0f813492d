#include "app/tabs/user/user_tab.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "app/common/tab_page.h"
#include "app/session/app_session.h"
#include "core/config/activity.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

QString label_css(const QColor& fg) {
    return QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(fg));
}

QLabel* make_label(const QString& text, const QFont& font, const QColor& fg, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(label_css(fg));
    l->setWordWrap(true);
    return l;
}

QCheckBox* make_check(const QString& text, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setFont(Theme::FONT);
    c->setStyleSheet(QStringLiteral("QCheckBox { color: %1; background: transparent; }").arg(Theme::hex(Theme::FG)));
    return c;
}

}  // namespace

UserTab::UserTab(AppSession& session, QWidget* parent) : QFrame(parent), session_(session) {
    QVBoxLayout* page_layout = build_scrolling_tab_page(*this, QStringLiteral("user"), QStringLiteral("userPage"));

    build_mode_group(page_layout);
    build_preferences_group(page_layout);
    if (session_.is_persistent) build_activity_group(page_layout);
    page_layout->addStretch(1);

    // A profile switch changes the mode line and the activity record in place.
    connect(&session_, &AppSession::config_changed, this, [this] {
        refresh_mode_line();
        draw_activity_rows();
    });
}

QWidget* UserTab::group(const QString& title, QVBoxLayout** inner) {
    auto* box = new QGroupBox(title, this);
    box->setFont(Theme::FONT);
    box->setStyleSheet(QStringLiteral(
                           "QGroupBox { background: %1; border: 1px solid %2; margin-top: 14px; }"
                           "QGroupBox::title { subcontrol-origin: margin; left: 8px; color: %3; }")
                           .arg(Theme::hex(Theme::BG_CARD), Theme::hex(Theme::BORDER),
                                Theme::hex(Theme::ACCENT)));
    *inner = new QVBoxLayout(box);
    (*inner)->setContentsMargins(12, 12, 12, 12);
    (*inner)->setSpacing(6);
    return box;
}

void UserTab::build_mode_group(QVBoxLayout* page) {
    QVBoxLayout* inner = nullptr;
    page->addWidget(group(QStringLiteral("💾 Mode && Profile"), &inner));
    mode_line_ = make_label(QString(), Theme::FONT_MD_BOLD, Theme::FG_BRIGHT, this);
    mode_line_->setObjectName("modeLine");
    inner->addLayout(ui::wrapped_label_row(mode_line_, 500));
    refresh_mode_line();
    if (session_.is_persistent) {
        inner->addWidget(make_label(QStringLiteral("Settings are automatically saved to your profile."),
                                    Theme::FONT_SM, Theme::FG_DIM, this));
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* save = new ui::FlatButton(this, QStringLiteral("💾 Save Now"), [this] { session_._save_profile_now(); },
                                        false, 110, 28);
        save->setObjectName("saveNowButton");
        auto* sw = new ui::FlatButton(this, QStringLiteral("🔄 Switch Profile"), [this] { session_._switch_profile(); },
                                      false, 145, 28);
        sw->setObjectName("switchProfileButton");
        row->addWidget(save);
        row->addWidget(sw);
        row->addStretch(1);
        inner->addLayout(row);
    } else {
        auto* note = make_label(
            QStringLiteral("You're in ephemeral mode - customize freely! Changes apply for this session but "
                           "won't persist after closing. Create a persistent profile from the launcher to save "
                           "settings."),
            Theme::FONT_SM, Theme::FG_DIM, this);
        note->setObjectName("ephemeralNote");
        inner->addLayout(ui::wrapped_label_row(note, 480));
    }
}

void UserTab::refresh_mode_line() {
    QString text = QStringLiteral("Current Mode: ") +
                   (session_.is_persistent ? QStringLiteral("💾 Persistent") : QStringLiteral("🌙 Ephemeral"));
    if (session_.profile_name && !session_.profile_name->empty())
        text += QStringLiteral("  |  Profile: ") + QString::fromStdString(*session_.profile_name);
    mode_line_->setText(text);
}

void UserTab::build_preferences_group(QVBoxLayout* page) {
    QVBoxLayout* inner = nullptr;
    page->addWidget(group(QStringLiteral("UI Preferences"), &inner));
    status_log_box_ = make_check(QStringLiteral("Show status log panel"), this);
    status_log_box_->setObjectName("showStatusLogBox");
    status_log_box_->setChecked(true);
    connect(status_log_box_, &QCheckBox::toggled, this, [this](bool on) { session_._toggle_status_log(on); });
    inner->addWidget(status_log_box_);

    auto* sep = new QFrame(this);
    sep->setFixedHeight(1);
    sep->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hex(Theme::BORDER)));
    inner->addSpacing(8);
    inner->addWidget(sep);
    inner->addSpacing(8);

    sound_box_ = make_check(QStringLiteral("🔊 Enable sound effects (crawl complete, export done, errors)"), this);
    sound_box_->setObjectName("soundBox");
    const auto& cfg = session_.config;
    sound_box_->setChecked(session_.sound_enabled());
    connect(sound_box_, &QCheckBox::toggled, this, [this](bool on) { session_._toggle_sounds(on); });
    inner->addWidget(sound_box_);

    auto* row = new QHBoxLayout();
    row->addWidget(make_label(QStringLiteral("Volume:"), Theme::FONT_SM, Theme::FG, this));
    volume_slider_ = new QSlider(Qt::Horizontal, this);
    volume_slider_->setObjectName("volumeSlider");
    volume_slider_->setRange(0, 100);
    volume_slider_->setFixedWidth(150);
    int volume = 50;
    if (cfg.contains("sound_volume") && cfg["sound_volume"].is_number_integer())
        volume = cfg["sound_volume"].get<int>();
    volume_slider_->setValue(volume);
    connect(volume_slider_, &QSlider::valueChanged, this, [this](int v) { session_._save_sound_volume(v); });
    row->addWidget(volume_slider_);
    row->addStretch(1);
    inner->addLayout(row);
    inner->addWidget(make_label(QStringLiteral("Sounds are your system's alert beeps; the volume follows the "
                                               "system's setting."),
                                Theme::FONT_XS, Theme::FG_DIM, this));
}

void UserTab::build_activity_group(QVBoxLayout* page) {
    QVBoxLayout* inner = nullptr;
    page->addWidget(group(QStringLiteral("📊 Activity Stats"), &inner));
    inner->addWidget(make_label(QStringLiteral("Track your lorebook creation activity over time."), Theme::FONT_SM,
                                Theme::FG_DIM, this));
    activity_display_ = new QFrame(this);
    activity_display_->setObjectName("activityDisplay");
    activity_display_->setStyleSheet(
        QStringLiteral("#activityDisplay { background: %1; }").arg(Theme::hex(Theme::BG_INPUT)));
    auto* rows = new QVBoxLayout(activity_display_);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(4);
    inner->addWidget(activity_display_);
    draw_activity_rows();

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto* refresh = new ui::FlatButton(this, QStringLiteral("🔄 Refresh"), [this] { _refresh_activity_stats(); },
                                       false, 110, 28);
    refresh->setObjectName("refreshStatsButton");
    auto* reset = new ui::FlatButton(this, QStringLiteral("🗑️ Reset Stats"), [this] { _reset_activity_stats(); },
                                     false, 130, 28);
    reset->setObjectName("resetStatsButton");
    buttons->addWidget(refresh);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    inner->addLayout(buttons);
}

void UserTab::draw_activity_rows() {
    if (!activity_display_) return;
    auto* layout = activity_display_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ActivityRows rows = activity_rows(session_.config);
    auto add_row = [&](const std::string& caption, const std::string& counts) {
        auto* row = new QWidget(activity_display_);
        row->setObjectName("activityRow");
        row->setStyleSheet(QStringLiteral("#activityRow { background: %1; }").arg(Theme::hex(Theme::BG_INPUT)));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* c = make_label(QString::fromStdString(caption), Theme::FONT_BOLD, Theme::FG_BRIGHT, row);
        c->setWordWrap(false);
        auto* n = make_label(QString::fromStdString(counts), Theme::FONT_SM, Theme::FG, row);
        n->setWordWrap(false);
        h->addWidget(c);
        h->addWidget(n);
        h->addStretch(1);
        layout->addWidget(row);
    };
    add_row(rows.today.caption, rows.today.counts);
    add_row(rows.this_week.caption, rows.this_week.counts);
    add_row(rows.all_time.caption, rows.all_time.counts);
    auto* streak = make_label(QString::fromStdString(rows.streak_text), Theme::FONT_BOLD,
                              rows.streak_accent ? Theme::ACCENT : Theme::FG_DIM, activity_display_);
    streak->setObjectName("streakRow");
    layout->addWidget(streak);
}

void UserTab::_refresh_activity_stats() {
    if (!activity_display_) return;
    draw_activity_rows();
    session_.set_status(QStringLiteral("📊 Stats refreshed"));
}

void UserTab::_reset_activity_stats() {
    const auto answer = session_.prompts.ask(
        session_.dialog_parent(), QStringLiteral("Reset Stats"),
        QStringLiteral("Reset all activity tracking data? This cannot be undone."), QMessageBox::Yes | QMessageBox::No,
        QMessageBox::Question);
    if (answer != QMessageBox::Yes) return;
    session_.config["session_stats"] = fresh_activity_record();
    draw_activity_rows();
    session_.set_status(QStringLiteral("📊 Stats reset"));
}

QStringList UserTab::activity_texts() const {
    QStringList out;
    if (!activity_display_) return out;
    for (QLabel* l : activity_display_->findChildren<QLabel*>()) {
        if (!l->text().isEmpty()) out << l->text();
    }
    return out;
}

}  // namespace tw::app
