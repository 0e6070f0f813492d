#include "widgets/collapsible_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "widgets/plain_label.h"
#include "widgets/theme.h"

namespace tw::ui {

CollapsibleSection::CollapsibleSection(QWidget* parent, const QString& title, bool initially_open)
    : QFrame(parent), _open(initially_open) {
    setStyleSheet(QString("tw--ui--CollapsibleSection { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    _header = new QFrame(this);
    _header->setObjectName("twSectionHeader");
    _header->setCursor(Qt::PointingHandCursor);
    _header->setStyleSheet(
        QString("QFrame#twSectionHeader { background: %1; }").arg(Theme::hex(Theme::BG_HOVER)));
    auto* row = new QHBoxLayout(_header);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    _arrow = new PlainLabel(_header);
    _arrow->setFont(Theme::FONT_SM);
    _arrow->setStyleSheet(QString("color: %1;").arg(Theme::hex(Theme::FG_DIM)));
    _title = new PlainLabel(title, _header);
    _title->setFont(Theme::FONT_BOLD);
    _title->setStyleSheet(QString("color: %1;").arg(Theme::hex(Theme::ACCENT)));
    row->addWidget(_arrow);
    row->addWidget(_title, 1);
    outer->addWidget(_header);

    _body = new QWidget(this);
    auto* body_layout = new QVBoxLayout(_body);
    body_layout->setContentsMargins(8, 0, 8, 8);
    _content = new QFrame(_body);
    _content->setObjectName("twSectionContent");
    _content->setStyleSheet(
        QString("QFrame#twSectionContent { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    body_layout->addWidget(_content);
    outer->addWidget(_body, 1);

    for (QWidget* w :
         {static_cast<QWidget*>(_header), static_cast<QWidget*>(_arrow), static_cast<QWidget*>(_title)}) {
        w->installEventFilter(this);
    }
    _arrow->setText(arrow_text());
    _body->setVisible(_open);
}

QString CollapsibleSection::arrow_text() const { return _open ? "▼" : "▶"; }

void CollapsibleSection::toggle() {
    _open = !_open;
    _arrow->setText(arrow_text());
    _body->setVisible(_open);
}

bool CollapsibleSection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (watched == _header || watched == _arrow || watched == _title)) {
        toggle();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace tw::ui
