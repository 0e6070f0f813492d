#include "app/common/placeholder_tab.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

PlaceholderTab::PlaceholderTab(const QString& tab_id, const QString& heading, const QString& description,
                               QWidget* parent)
    : ui::Card(parent, 16), description_(description) {
    setObjectName(QStringLiteral("tabFrame_%1").arg(tab_id));
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    auto* title = new QLabel(heading, this);
    title->setFont(Theme::FONT_HEADING);
    title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::ACCENT)));
    auto* text = new QLabel(description, this);
    text->setWordWrap(true);
    text->setFont(Theme::FONT);
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::FG)));
    auto* soon = new QLabel(QStringLiteral("This tab is being built."), this);
    soon->setFont(Theme::FONT_SM);
    soon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::FG_DIM)));
    if (layout) {
        layout->addWidget(title);
        layout->addSpacing(8);
        layout->addWidget(text);
        layout->addSpacing(8);
        layout->addWidget(soon);
        layout->addStretch(1);
    }
}

}  // namespace tw::app
