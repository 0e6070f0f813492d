#include "app/startup/tutorial_prompt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/session/app_session.h"
#include "app/shell/tomewright_app.h"
#include "core/config/profile_manager.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

std::string tutorial_shown_key(const std::optional<std::string>& profile) {
    return "tutorial_shown_" + (profile ? *profile : std::string("ephemeral"));
}

bool should_offer_tutorial(const json& settings, bool is_persistent,
                           const std::optional<std::string>& profile) {
    auto is_true = [&settings](const std::string& key) {
        auto it = settings.find(key);
        return it != settings.end() && it->is_boolean() && it->get<bool>();
    };
    if (is_true("tutorial_never_show")) return false;
    if (is_persistent && profile && is_true(tutorial_shown_key(profile))) return false;
    return true;
}

TutorialPrompt::TutorialPrompt(TomewrightApp* app) : QDialog(app), app_(app) {
    setWindowTitle(QStringLiteral("Welcome!"));
    setObjectName("tutorialPrompt");
    setModal(true);
    setStyleSheet(QStringLiteral("#tutorialPrompt { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("👋 Welcome to Tomewright!"), this);
    title->setFont(Theme::FONT_HEADING);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hex(Theme::ACCENT)));
    layout->addWidget(title);
    auto* text = new QLabel(
        QStringLiteral("Would you like a quick tutorial\nto walk you through the features?"), this);
    text->setFont(Theme::FONT);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hex(Theme::FG)));
    layout->addWidget(text);
    never_box_ = new QCheckBox(QStringLiteral("Don't ask me again (any mode)"), this);
    never_box_->setObjectName("neverAskBox");
    never_box_->setFont(Theme::FONT_SM);
    never_box_->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(Theme::hex(Theme::FG_DIM)));
    layout->addWidget(never_box_, 0, Qt::AlignCenter);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    auto* ok = new ui::FlatButton(
        this, QStringLiteral("OK! 🎉"), [this] { answer(true); }, true, 90, 34);
    ok->setObjectName("tutorialOk");
    auto* no = new ui::FlatButton(
        this, QStringLiteral("No thanks"), [this] { answer(false); }, false, 100, 34);
    no->setObjectName("tutorialNo");
    row->addWidget(ok);
    row->addWidget(no);
    row->addStretch(1);
    layout->addLayout(row);
    ui::center_window(this, app, 380, 240);
}

void TutorialPrompt::answer(bool start_tour) {
    const bool never = never_box_->isChecked();
    const AppSession& session = app_->session();
    const std::string key = tutorial_shown_key(session.is_persistent ? session.profile_name : std::nullopt);
    // A settings file that cannot be written shows nothing: the prompt is
    // offered again at the next start.
    (void)tw::update_startup_settings([&](json& s) {
        if (never) s["tutorial_never_show"] = true;
        s[key] = true;
    });
    accept();
    if (start_tour) app_->_start_tutorial();
}

}  // namespace tw::app
