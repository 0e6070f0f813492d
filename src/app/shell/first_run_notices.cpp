#include "app/shell/first_run_notices.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/common/assets.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

constexpr int NOTICE_WIDTH = 660;
constexpr int NOTICE_HEIGHT = 540;

QLabel* notice_label(QWidget* parent, const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(color)));
    return label;
}

// A vertical scroll area over the dialog's background; returns the layout of
// its content.
QVBoxLayout* scrolling_body(QDialog* dialog, QVBoxLayout* outer) {
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName("noticeScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* content = new QWidget(scroll);
    content->setObjectName("noticeContent");
    content->setStyleSheet(QStringLiteral("#noticeContent { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(30, 20, 30, 12);
    layout->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    return layout;
}

void prepare(QDialog* dialog, const QString& title, const char* name) {
    dialog->setWindowTitle(title);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(
        QStringLiteral("#%1 { background: %2; }").arg(QString::fromLatin1(name), Theme::hex(Theme::BG)));
}

const char* const DEV_NOTE_TEXT =
    "Thanks for giving Tomewright a try. It started as a weekend tool for keeping the lore of my own "
    "role-play campaigns in order, and it grew one feature at a time from there.\n\n"
    "A few honest words before you start. Tomewright is a hobby project made by one person, so you may meet "
    "a rough edge now and then: save your projects often and keep a backup of anything you care about.\n\n"
    "The AI features run on your own API key, which means every summary costs a little of your own credit. "
    "The estimates in the program are close, but your provider's dashboard has the real numbers, so keep an "
    "eye on it, especially before large batch runs.\n\n"
    "Wikis are written by fans who give their time for free. Crawl gently, keep the delay up, and take only "
    "the pages you need.\n\n"
    "That's it. Go make something wonderful.";

}  // namespace

void NoticeDialog::closeEvent(QCloseEvent* event) {
    // The button's own close goes through; the window system's does nothing.
    if (_may_close) event->accept();
    else event->ignore();
}

DevNoteDialog::DevNoteDialog(QWidget* main_window, AppSession& session, std::function<void()> then)
    : NoticeDialog(main_window), session_(session), _then(std::move(then)) {
    prepare(this, QStringLiteral("A Note from the Author"), "devNote");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(12);
    QVBoxLayout* body = scrolling_body(this, outer);

    QPixmap cat(find_asset(QStringLiteral("cat_models.png")));
    auto* picture = new QLabel(this);
    picture->setObjectName("devNotePicture");
    if (!cat.isNull()) {
        picture->setPixmap(cat.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        picture->setText(QStringLiteral("🐱"));
        picture->setFont(Theme::emoji_font(32));
    }
    picture->setStyleSheet(QStringLiteral("background: transparent;"));
    body->addWidget(picture, 0, Qt::AlignHCenter);
    auto* heading =
        notice_label(this, QStringLiteral("Hey, Real Quick"), Theme::ui_font(16, true), Theme::ACCENT);
    body->addWidget(heading, 0, Qt::AlignHCenter);
    auto* text = notice_label(this, QString::fromUtf8(DEV_NOTE_TEXT), Theme::ui_font(10), Theme::FG);
    text->setObjectName("devNoteText");
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->addLayout(ui::wrapped_label_row(text, 440));
    body->addStretch(1);

    auto* button = new ui::FlatButton(
        this, QStringLiteral("Noted, Let Me Cook"), [this] { acknowledge(); }, true, 180, 36);
    button->setObjectName("devNoteButton");
    outer->addWidget(button, 0, Qt::AlignHCenter);
    ui::center_window(this, main_window, NOTICE_WIDTH, NOTICE_HEIGHT);
}

void DevNoteDialog::acknowledge() {
    session_.settings().set_dev_note_seen(true);
    _may_close = true;
    auto then = _then;
    accept();
    if (then) then();
}

DisclaimerDialog::DisclaimerDialog(QWidget* main_window, AppSession& session)
    : NoticeDialog(main_window), session_(session) {
    prepare(this, QStringLiteral("Before You Begin"), "disclaimer");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(10);
    QVBoxLayout* body = scrolling_body(this, outer);
    body->addWidget(notice_label(this, QStringLiteral("📜 A Quick Note Before You Craft"),
                                 Theme::ui_font(14, true), Theme::ACCENT));
    const QString text = QStringLiteral(
        "Tomewright is a creative tool for building lorebooks from publicly available wiki content and "
        "your own writing.\n\n"
        "📝  Creative Use\n"
        "The content you crawl belongs to its creators. The lorebooks you build are for personal, "
        "non-commercial role-play.\n\n"
        "💰  Cost Awareness\n"
        "Summarization spends your own API credit. The token and cost estimates in Tomewright are "
        "approximate; your provider's dashboard is the authority on what you spend. The author bears none "
        "of your API charges.\n\n"
        "⚠️  Use at Your Own Risk\n"
        "Tomewright is provided without warranty of any kind. Back up your work and keep an eye on your "
        "spending.\n\n"
        "🔒  Your Keys, Your Responsibility\n"
        "Your API keys are stored on this computer only. Never share configuration files, or screenshots "
        "that show your keys.");
    auto* label = notice_label(this, text, Theme::FONT, Theme::FG);
    label->setObjectName("disclaimerText");
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->addLayout(ui::wrapped_label_row(label, 470));
    body->addStretch(1);

    _agree = new QCheckBox(QStringLiteral("I understand - let me craft some lore!"), this);
    _agree->setObjectName("disclaimerAgree");
    _agree->setFont(Theme::ui_font(10, true));
    _agree->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(Theme::hex(Theme::ACCENT)));
    outer->addWidget(_agree, 0, Qt::AlignHCenter);
    auto* button = new ui::FlatButton(
        this, QStringLiteral("✨ Begin Tomewrighting"), [this] { begin(); }, true, 180, 36);
    button->setObjectName("disclaimerButton");
    outer->addWidget(button, 0, Qt::AlignHCenter);
    ui::center_window(this, main_window, NOTICE_WIDTH, NOTICE_HEIGHT);
}

void DisclaimerDialog::begin() {
    if (!_agree->isChecked()) return;
    session_.settings().set_disclaimer_acked(true);
    _may_close = true;
    accept();
}

}  // namespace tw::app
