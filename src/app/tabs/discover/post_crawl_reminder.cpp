#include "app/tabs/discover/post_crawl_reminder.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/flat_button.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

QLabel* centred(QWidget* parent, const QString& text, const QFont& font, const QColor& color) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(color)));
    return l;
}

}  // namespace

PostCrawlReminder::PostCrawlReminder(QWidget* parent, int count, std::size_t total_entries,
                                     std::function<void(Choice, bool)> on_choice)
    : QDialog(parent), _on_choice(std::move(on_choice)) {
    setWindowTitle(QStringLiteral("Crawl Complete!"));
    setFixedSize(680, 520);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hex(Theme::BG)));
    auto* col = new QVBoxLayout(body);
    col->setSpacing(10);
    col->addWidget(centred(body, QStringLiteral("✅ %1 pages crawled!").arg(count), Theme::ui_font(16, true),
                           Theme::ACCENT));
    col->addWidget(
        centred(body, QStringLiteral("You now have %1 total entries in your lorebook.").arg(total_entries),
                Theme::FONT_MD, Theme::FG_DIM));
    col->addWidget(
        centred(body,
                QStringLiteral("Before you summon the AI to summarize, take a moment\nto review your "
                               "entries in the Editor tab."),
                Theme::FONT_MD, Theme::FG));
    for (const char* tip : {"  🔍  Use Search to find junk or irrelevant pages",
                            "  ✖  Delete anything you don't need", "  💰  Fewer entries = lower API costs"})
        col->addWidget(centred(body, QString::fromUtf8(tip), Theme::FONT_MD, Theme::FG));
    col->addWidget(
        centred(body,
                QStringLiteral("Wiki crawls and AI summaries won't be perfect out of\nthe box. Some pages "
                               "may grab junk, and the AI may\nmiss details or get things slightly wrong. "
                               "That's normal.\nTomewright gives you the tools to clean things up,\nbut "
                               "the final polish is always a human job."),
                Theme::ui_font(10), Theme::FG_DIM));
    _dont_remind = new QCheckBox(QStringLiteral("Don't remind me again"), body);
    _dont_remind->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hex(Theme::FG)));
    auto* box_row = new QHBoxLayout();
    box_row->addStretch(1);
    box_row->addWidget(_dont_remind);
    box_row->addStretch(1);
    col->addLayout(box_row);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    _crawl_more = new ui::FlatButton(
        body, QStringLiteral("🔄 Crawl More"), [this] { choose(Choice::CrawlMore); }, false, 150, 40);
    _review = new ui::FlatButton(
        body, QStringLiteral("🧹 Review in Editor"), [this] { choose(Choice::Review); }, true, 180, 40);
    buttons->addWidget(_crawl_more);
    buttons->addSpacing(12);
    buttons->addWidget(_review);
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
}

void PostCrawlReminder::choose(Choice choice) { _close_with(choice, Accepted); }

void PostCrawlReminder::_close_with(Choice choice, int result) {
    if (_chosen) return;
    _chosen = true;
    const bool off = _dont_remind->isChecked();
    done(result);
    deleteLater();
    if (_on_choice) _on_choice(choice, off);
}

void PostCrawlReminder::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        choose(Choice::Review);
        return;
    }
    QDialog::keyPressEvent(event);
}

void PostCrawlReminder::reject() {
    // Escape and the window's close button act as "Crawl More".
    if (_chosen) QDialog::reject();
    else _close_with(Choice::CrawlMore, Rejected);
}

}  // namespace tw::app
