#include "app/common/tab_page.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/theme.h"
#include "widgets/theme_css.h"

namespace tw::app {

using ui::Theme;

QVBoxLayout* build_scrolling_tab_page(QFrame& tab, const QString& tab_id, const QString& page_name) {
    const QString frame_name = QStringLiteral("tabFrame_%1").arg(tab_id);
    tab.setObjectName(frame_name);
    tab.setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; }")
                          .arg(frame_name, ui::CSS_BG_CARD, ui::CSS_BORDER));
    auto* outer = new QVBoxLayout(&tab);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* scroll = new QScrollArea(&tab);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* page = new QWidget(scroll);
    page->setObjectName(page_name);
    page->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(page_name, ui::CSS_BG_CARD));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    return column;
}

}  // namespace tw::app
