#include "app/common/result_panel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

EntryLinkLabel::EntryLinkLabel(const QString& text, std::function<void()> on_click, QWidget* parent)
    : QLabel(text, parent), _on_click(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
}

void EntryLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _on_click) {
        _on_click();
        return;
    }
    QLabel::mousePressEvent(event);
}

ResultPanel::ResultPanel(const QString& object_name, const QString& first_line, QWidget* parent)
    : QFrame(parent) {
    setObjectName(object_name);
    setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; }")
                      .arg(object_name, Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::BORDER)));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(1, 1, 1, 1);
    _layout->setSpacing(1);
    add_line(first_line, Theme::FONT_XS, Theme::FG_DIM)->setContentsMargins(0, 8, 0, 8);
}

namespace {
// Detached at once (so the panel no longer lists it) and deleted later (it
// may be the widget whose click led here).
void discard(QWidget* w) {
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}
}  // namespace

void ResultPanel::clear() {
    while (QLayoutItem* item = _layout->takeAt(0)) {
        if (QWidget* w = item->widget()) discard(w);
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) discard(w);
                delete inner;
            }
        }
        delete item;
    }
}

namespace {
QString css(const QColor& c) {
    return QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(c));
}
}  // namespace

void ResultPanel::add_title(const QString& text) {
    QLabel* l = add_line(text, Theme::ui_font(11, true), Theme::ACCENT);
    l->setContentsMargins(0, 8, 0, 4);
}

QLabel* ResultPanel::add_line(const QString& text, const QFont& font, const QColor& color, int indent) {
    auto* l = new QLabel(text, this);
    l->setFont(font);
    l->setStyleSheet(css(color));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(indent, 0, 8, 0);
    row->addWidget(l, 1);
    _layout->addLayout(row);
    return l;
}

QLabel* ResultPanel::add_link(const QString& text, const QFont& font, const QColor& color,
                              std::function<void()> on_click, int indent) {
    auto* l = new EntryLinkLabel(text, std::move(on_click), this);
    l->setFont(font);
    l->setStyleSheet(css(color));
    l->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(indent, 0, 8, 0);
    row->addWidget(l);
    row->addStretch(1);
    _layout->addLayout(row);
    return l;
}

void ResultPanel::add_result_row(const QString& label, const QString& value, const QColor& tag_color) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 1, 8, 1);
    auto* l = new QLabel(label, this);
    l->setFont(Theme::ui_font(9, true));
    l->setStyleSheet(css(tag_color));
    l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('0')) * 28);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* v = new QLabel(value, this);
    v->setFont(Theme::FONT_XS);
    v->setStyleSheet(css(Theme::FG));
    v->setWordWrap(true);
    v->setMaximumWidth(450);
    row->addWidget(l);
    row->addWidget(v);
    row->addStretch(1);
    _layout->addLayout(row);
}

QHBoxLayout* ResultPanel::add_row(int indent) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(indent, 1, 8, 1);
    row->setSpacing(4);
    _layout->addLayout(row);
    return row;
}

void ResultPanel::add_spacer(int height) { _layout->addSpacing(height); }

QStringList ResultPanel::texts() const {
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    return out;
}

}  // namespace tw::app
