/*
 * Shows the pages a crawl could not fetch in a short scrolling list beside a retry button, and
 * takes no space while there are none. Each call to show_failures replaces the rows, the button's
 * count and the widget's visibility together. Clicks go to the callback given at construction;
 * enabling the button is left to the owner.
 */
#include "app/tabs/discover/crawl_failure_list.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

// Rows shown before the list scrolls.
constexpr int VISIBLE_ROWS = 4;

}  // namespace

CrawlFailureList::CrawlFailureList(QWidget* parent, std::function<void()> on_retry) : QWidget(parent) {
    setObjectName(QStringLiteral("discoverFailures"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("discoverFailedPages"));
    _list->setAccessibleName(QStringLiteral("Pages that failed to crawl"));
    _list->setProperty(ui::kVariantProperty, QStringLiteral("dark"));
    _list->setFont(Theme::FONT_SM);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setFocusPolicy(Qt::StrongFocus);
    // Needs the font set above, since the height is measured from it: a 16 px font height and a 1
    // px frame give 64 + 2 + 8 = 74 px.
    _list->setFixedHeight(_list->fontMetrics().height() * VISIBLE_ROWS + 2 * _list->frameWidth() + 8);
    row->addWidget(_list, 1);

    auto* side = new QVBoxLayout();
    _retry = new QPushButton(this);
    _retry->setObjectName(QStringLiteral("discoverRetryFailed"));
    _retry->setFont(Theme::FONT);
    _retry->setFixedSize(240, 38);
    _retry->setFocusPolicy(Qt::StrongFocus);
    _retry->setCursor(Qt::PointingHandCursor);
    // Drawn like the tab's flat buttons, with a ring while it has the focus.
    _retry->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:focus { border: 1px solid %5; }"
                       "QPushButton:disabled { background: %3; color: %6; }")
            .arg(Theme::hex(Theme::BG_CARD), Theme::hex(Theme::FG), Theme::hex(Theme::BORDER),
                 Theme::hex(Theme::BG_HOVER), Theme::hex(Theme::ACCENT), Theme::hex(Theme::FG_DIM)));
    // The callback is moved into the connection, which ends with this widget; an empty one makes a
    // click do nothing.
    connect(_retry, &QPushButton::clicked, this, [on_retry = std::move(on_retry)] {
        if (on_retry) on_retry();
    });
    side->addWidget(_retry);
    side->addStretch(1);
    row->addLayout(side);

    setTabOrder(_list, _retry);
    // Sets the caption to a count of 0 and hides the widget until failures arrive.
    show_failures({});
}

void CrawlFailureList::show_failures(const std::vector<crawler::CrawlFailure>& failures) {
    _list->clear();
    for (const auto& f : failures) {
        // Passing the list as parent appends the row and gives the list ownership, so clear()
        // deletes it.
        auto* item = new QListWidgetItem(QString::fromStdString(crawler::failure_row_text(f)), _list);
        item->setToolTip(QString::fromStdString(f.url));
    }
    const QString count = QString::number(failures.size());
    _retry->setText(QStringLiteral("🔁 Retry failed pages (%1)").arg(count));
    _retry->setAccessibleName(QStringLiteral("Retry failed pages (%1)").arg(count));
    setVisible(!failures.empty());
}

// Independent of the rows: show_failures leaves this state as it was.
void CrawlFailureList::set_retry_enabled(bool enabled) { _retry->setEnabled(enabled); }

}  // namespace tw::app
