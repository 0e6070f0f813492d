#include "app/startup/startup_dialog.h"

#include <algorithm>
#include <functional>

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "core/config/profile_manager.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

QString hex(const QColor& c) { return Theme::hex(c); }

// A frame that reports left clicks anywhere on it (children included).
class ClickableFrame : public QFrame {
public:
    ClickableFrame(QWidget* parent, std::function<void()> on_click)
        : QFrame(parent), on_click_(std::move(on_click)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && on_click_) on_click_();
        QFrame::mousePressEvent(event);
    }

private:
    std::function<void()> on_click_;
};

QPushButton* flat_label_button(const QString& text, const QFont& font, int padx, int pady, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(font);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; padding: %3px %4px; }"
                       "QPushButton:hover { background: %5; }")
            .arg(hex(Theme::ACCENT), hex(Theme::BG))
            .arg(pady)
            .arg(padx)
            .arg(hex(Theme::ACCENT_DIM)));
    return b;
}

}  // namespace

StartupDialog::StartupDialog(ProfileManager& profiles, QWidget* parent)
    : QDialog(parent), profiles_(profiles) {
    setWindowTitle(QStringLiteral("Tomewright - Welcome"));
    setObjectName("startupDialog");
    setFixedSize(600, 560);
    setStyleSheet(QStringLiteral("#startupDialog { background: %1; }").arg(hex(Theme::BG)));
    if (parent) setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(build_header());

    auto* main = new QWidget(this);
    auto* main_layout = new QVBoxLayout(main);
    main_layout->setContentsMargins(30, 20, 30, 20);
    main_layout->setSpacing(12);
    auto* choose = new QLabel(QStringLiteral("Choose Your Mode"), main);
    choose->setFont(Theme::FONT_HEADING);
    choose->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::ACCENT)));
    main_layout->addWidget(choose);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(16);
    cards->addWidget(
        build_mode_card(
            "ephemeral", QStringLiteral("🌙 Ephemeral Mode"),
            QStringLiteral("Nothing saved. Fresh start every time.\nPerfect for quick experiments.")),
        1);
    cards->addWidget(
        build_mode_card("persistent", QStringLiteral("💾 Persistent Mode"),
                        QStringLiteral("Save your settings and API keys.\nPick up where you left off.")),
        1);
    main_layout->addLayout(cards);
    profile_section_ = build_profile_section();
    main_layout->addWidget(profile_section_);
    main_layout->addStretch(1);
    root->addWidget(main, 1);

    auto* bottom = new QWidget(this);
    auto* bottom_layout = new QHBoxLayout(bottom);
    bottom_layout->setContentsMargins(30, 20, 30, 20);
    remember_box_ = new QCheckBox(QStringLiteral("Remember my choice"), bottom);
    remember_box_->setObjectName("rememberBox");
    remember_box_->setFont(Theme::FONT_XS);
    remember_box_->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(hex(Theme::FG_DIM)));
    auto* cont = flat_label_button(QStringLiteral("Continue →"), Theme::FONT_MD_BOLD, 24, 8, bottom);
    cont->setObjectName("continueButton");
    connect(cont, &QPushButton::clicked, this, [this] { do_continue(); });
    bottom_layout->addWidget(remember_box_);
    bottom_layout->addStretch(1);
    bottom_layout->addWidget(cont);
    root->addWidget(bottom);

    // After a persistent run the launcher offers that mode and its profile
    // again; otherwise (a first run, or the last run was ephemeral) ephemeral.
    const json settings = profiles_.load_global_settings();
    const auto last_mode = settings.find("last_mode");
    const auto last_profile = settings.find("last_profile");
    const bool was_persistent = last_mode != settings.end() && *last_mode == "persistent";
    if (was_persistent && last_profile != settings.end() && last_profile->is_string())
        reload_profiles(last_profile->get<std::string>());
    else reload_profiles();
    select_mode(was_persistent ? "persistent" : "ephemeral");

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect geo = screen->geometry();
        move(geo.x() + (geo.width() - 600) / 2, geo.y() + (geo.height() - 560) / 2);
    }
}

QWidget* StartupDialog::build_header() {
    auto* band = new QWidget(this);
    band->setObjectName("launcherHeader");
    band->setFixedHeight(80);
    band->setAttribute(Qt::WA_StyledBackground, true);
    band->setStyleSheet(QStringLiteral("#launcherHeader { background: %1; }").arg(hex(Theme::BG_CARD)));
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(20, 15, 20, 15);
    layout->setSpacing(12);
    auto* book = new QLabel(QStringLiteral("📚"), band);
    book->setFont(Theme::FONT_EMOJI_LG);
    book->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::ACCENT)));
    layout->addWidget(book);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Tomewright"), band);
    title->setFont(Theme::FONT_DISPLAY);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::FG_BRIGHT)));
    auto* sub = new QLabel(QStringLiteral("Lorebook Builder for SillyTavern"), band);
    sub->setFont(Theme::FONT_SM);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::FG_DIM)));
    texts->addWidget(title);
    texts->addWidget(sub);
    layout->addLayout(texts);
    layout->addStretch(1);
    return band;
}

QWidget* StartupDialog::build_mode_card(const std::string& mode, const QString& title,
                                        const QString& description) {
    auto* card = new ClickableFrame(this, [this, mode] { select_mode(mode); });
    card->setObjectName(QString::fromStdString("modeCard_" + mode));
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral("#modeCard_%1 { background: %2; border: 1px solid %3; }")
                            .arg(QString::fromStdString(mode), hex(Theme::BG_CARD), hex(Theme::BORDER)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    auto* radio = new QRadioButton(title, card);
    radio->setFont(Theme::FONT_MD_BOLD);
    radio->setStyleSheet(
        QStringLiteral("QRadioButton { color: %1; background: transparent; }").arg(hex(Theme::FG_BRIGHT)));
    radio->setAutoExclusive(false);
    connect(radio, &QRadioButton::clicked, this, [this, mode] { select_mode(mode); });
    auto* desc = new QLabel(description, card);
    desc->setFont(Theme::FONT_XS);
    desc->setAlignment(Qt::AlignLeft);
    desc->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hex(Theme::FG_DIM)));
    desc->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(radio);
    layout->addWidget(desc);
    (mode == "ephemeral" ? ephemeral_radio_ : persistent_radio_) = radio;
    return card;
}

QWidget* StartupDialog::build_profile_section() {
    auto* section = new QWidget(this);
    section->setObjectName("profileSection");
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("Select Profile"), section);
    heading->setFont(Theme::FONT_LG_BOLD);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::FG)));
    layout->addWidget(heading);

    profile_list_ = new QListWidget(section);
    profile_list_->setObjectName("launcherProfileList");
    profile_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    profile_list_->setFont(Theme::FONT);
    profile_list_->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; border: 1px solid %3; }"
                       "QListWidget::item:selected { background: %4; color: %5; }")
            .arg(hex(Theme::BG_INPUT), hex(Theme::FG), hex(Theme::BORDER), hex(Theme::ACCENT),
                 hex(Theme::BG)));
    profile_list_->setFixedHeight(QFontMetrics(profile_list_->font()).height() * 4 + 14);
    connect(profile_list_, &QListWidget::currentRowChanged, this, [this](int row) {
        const auto names = profiles_.list_profiles();
        if (row >= 0 && row < static_cast<int>(names.size()))
            selected_profile_ = names[static_cast<std::size_t>(row)];
    });
    connect(profile_list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        profile_list_->setCurrentItem(item);
        do_continue();
    });
    layout->addWidget(profile_list_);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* or_label = new QLabel(QStringLiteral("Or create new:"), section);
    or_label->setFont(Theme::FONT_SM);
    or_label->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::FG_DIM)));
    name_field_ = new QLineEdit(section);
    name_field_->setObjectName("newProfileName");
    name_field_->setFont(Theme::FONT);
    name_field_->setFixedWidth(QFontMetrics(name_field_->font()).averageCharWidth() * 24 + 12);
    name_field_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                       "selection-background-color: %4; }")
            .arg(hex(Theme::BG_INPUT), hex(Theme::FG), hex(Theme::BORDER), hex(Theme::ACCENT)));
    auto* create = flat_label_button(QStringLiteral("+ Create"), Theme::FONT_SM, 12, 4, section);
    create->setObjectName("createProfileButton");
    connect(create, &QPushButton::clicked, this, [this] { create_profile(); });
    row->addWidget(or_label);
    row->addWidget(name_field_);
    row->addWidget(create);
    row->addStretch(1);
    layout->addLayout(row);
    auto* hint = new QLabel(QStringLiteral("Change your avatar in the User tab after launch."), section);
    hint->setFont(Theme::FONT_XS);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::FG_DIM)));
    layout->addWidget(hint);
    _no_profile_hint = new QLabel(QStringLiteral("⚠ Select a profile or create one to continue."), section);
    _no_profile_hint->setObjectName("noProfileHint");
    _no_profile_hint->setFont(Theme::FONT_SM);
    _no_profile_hint->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Theme::WARNING)));
    _no_profile_hint->hide();
    layout->addWidget(_no_profile_hint);
    return section;
}

QRadioButton* StartupDialog::mode_radio(const std::string& mode) const {
    return mode == "persistent" ? persistent_radio_ : ephemeral_radio_;
}

void StartupDialog::select_mode(const std::string& mode) {
    mode_ = mode == "persistent" ? "persistent" : "ephemeral";
    _no_profile_hint->hide();
    ephemeral_radio_->setChecked(mode_ == "ephemeral");
    persistent_radio_->setChecked(mode_ == "persistent");
    profile_section_->setVisible(mode_ == "persistent");
}

void StartupDialog::reload_profiles(const std::optional<std::string>& select) {
    const auto names = profiles_.list_profiles();
    profile_list_->blockSignals(true);
    profile_list_->clear();
    for (const auto& n : names) profile_list_->addItem(QStringLiteral("  ") + QString::fromStdString(n));
    profile_list_->blockSignals(false);
    int row = names.empty() ? -1 : 0;
    if (select) {
        auto it = std::find(names.begin(), names.end(), *select);
        if (it != names.end()) row = static_cast<int>(it - names.begin());
    }
    if (row >= 0) {
        profile_list_->setCurrentRow(row);
        selected_profile_ = names[static_cast<std::size_t>(row)];
        _no_profile_hint->hide();
    } else {
        selected_profile_.reset();
    }
}

void StartupDialog::create_profile() {
    const std::string name = name_field_->text().trimmed().toStdString();
    if (!is_valid_profile_name(name)) return;
    const auto names = profiles_.list_profiles();
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    profiles_.set_ephemeral_mode(false);
    auto created = profiles_.create_profile(name, "sulfur");
    if (!created) {
        QMessageBox::warning(
            this, QStringLiteral("Tomewright"),
            QStringLiteral("Could not create the profile:\n%1").arg(QString::fromStdString(created.error())));
        return;
    }
    reload_profiles(name);
    name_field_->clear();
}

void StartupDialog::do_continue() {
    if (mode_ == "persistent") {
        if (!selected_profile_) {
            _no_profile_hint->show();
            name_field_->setFocus();
            return;
        }
        // A profile that cannot be read is reported here instead of at start.
        auto loaded = profiles_.load_profile(*selected_profile_);
        if (!loaded) {
            QMessageBox::critical(
                this, QStringLiteral("Tomewright"),
                QStringLiteral("The profile '%1' cannot be opened:\n%2")
                    .arg(QString::fromStdString(*selected_profile_), QString::fromStdString(loaded.error())));
            return;
        }
    }
    if (remember_box_->isChecked()) {
        json settings = profiles_.load_global_settings();
        settings["startup_mode"] = mode_;
        if (mode_ == "persistent") settings["last_profile"] = *selected_profile_;
        // A choice that cannot be remembered shows nothing: the launcher
        // simply asks again at the next start.
        (void)profiles_.save_global_settings(settings);
    }
    LaunchResult r;
    r.mode = mode_;
    if (mode_ == "persistent") r.profile = selected_profile_;
    result_ = r;
    accept();
}

void StartupDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (name_field_->hasFocus() && !name_field_->text().trimmed().isEmpty()) create_profile();
        else do_continue();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::optional<LaunchResult> StartupDialog::show_and_wait() {
    // Come to the front once, without staying above other programs. The
    // flag is changed on the native window: changing a shown dialog's widget
    // flags would hide it and end it.
    setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, this, [this] {
        if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowStaysOnTopHint, true);
        raise();
        activateWindow();
    });
    QTimer::singleShot(100, this, [this] {
        if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowStaysOnTopHint, false);
    });
    exec();
    return result_;
}

std::optional<LaunchResult> show_startup_dialog(ProfileManager& profiles, QWidget* parent) {
    const json settings = profiles.load_global_settings();
    std::string mode = "ask";
    if (auto it = settings.find("startup_mode"); it != settings.end() && it->is_string())
        mode = it->get<std::string>();
    if (mode == "persistent") {
        auto it = settings.find("last_profile");
        if (it != settings.end() && it->is_string()) {
            const std::string last = it->get<std::string>();
            const auto names = profiles.list_profiles();
            if (std::find(names.begin(), names.end(), last) != names.end())
                return LaunchResult{"persistent", last};
        }
    } else if (mode == "ephemeral") {
        return LaunchResult{"ephemeral", std::nullopt};
    }
    StartupDialog dialog(profiles, parent);
    return dialog.show_and_wait();
}

}  // namespace tw::app
