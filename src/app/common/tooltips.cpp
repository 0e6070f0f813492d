#include "app/common/tooltips.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"

namespace tw::app {

namespace {

// Pre-order walk of the widget tree in the order the children were made.
template <typename Visit>
bool walk(QWidget* widget, const QWidget* skip, Visit& visit) {
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w == skip || w->isWindow()) continue;
        if (!visit(w)) return false;
        if (!walk(w, skip, visit)) return false;
    }
    return true;
}

}  // namespace

QString shown_label(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) return box->title();
    if (auto* flat = qobject_cast<const ui::FlatButton*>(widget)) return flat->text();
    return {};
}

std::vector<QWidget*> find_rule_controls(QWidget* area, const TooltipRule& rule, const QWidget* skip) {
    std::vector<QWidget*> found;
    if (!area) return found;
    for (std::string_view name : rule.object_names) {
        const QString object_name = QString::fromUtf8(name.data(), qsizetype(name.size()));
        QWidget* match = nullptr;
        auto visit = [&](QWidget* w) {
            if (w->objectName() != object_name) return true;
            match = w;
            return false;
        };
        walk(area, skip, visit);
        if (match) found.push_back(match);
    }
    return found;
}

void attach_tooltips(QWidget* area, TooltipArea kind, std::string_view tab_id, const QWidget* skip) {
    for (const TooltipRule& rule : tooltip_rules()) {
        if (rule.area != kind) continue;
        if (kind == TooltipArea::Tab && rule.tab_id != tab_id) continue;
        const QString text = QString::fromUtf8(rule.text.data(), qsizetype(rule.text.size()));
        for (QWidget* w : find_rule_controls(area, rule, skip)) {
            const QByteArray shown = shown_label(w).toUtf8();
            if (!tooltip_applies(rule, std::string_view(shown.constData(), size_t(shown.size())))) continue;
            ui::add_tooltip(w, text);
        }
    }
}

}  // namespace tw::app
