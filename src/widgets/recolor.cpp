#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QWidget>

#include <optional>

#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::ui {

namespace {

QColor from_opt(const std::optional<std::string>& hex) {
    return hex ? QColor(QString::fromStdString(*hex)) : QColor();
}

std::string key_of(const QColor& color) { return Theme::hex(color).toStdString(); }

bool is_hex_digit(QChar c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

enum class Rule { Background, Foreground, Selection, MappedOnly };

Rule rule_for(const QString& property) {
    if (property == "background" || property == "background-color" ||
        property == "alternate-background-color")
        return Rule::Background;
    if (property == "color") return Rule::Foreground;
    if (property == "selection-background-color") return Rule::Selection;
    return Rule::MappedOnly;
}

// Replaces every "#" + six hex digits of a declaration's value by its rule.
QString recolor_value(const QString& value, Rule rule, const tw::ColorMap& map) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        bool token = value[i] == '#' && i + 7 <= value.size() &&
                     (i + 7 == value.size() || !value[i + 7].isLetterOrNumber());
        for (qsizetype k = 1; token && k <= 6; ++k) token = is_hex_digit(value[i + k]);
        if (!token) {
            out += value[i++];
            continue;
        }
        const std::string current = value.mid(i, 7).toStdString();
        std::optional<std::string> next;
        switch (rule) {
            case Rule::Background: next = tw::recolor_background(current, map, Theme::palette()); break;
            case Rule::Foreground: next = tw::recolor_foreground(current, map, Theme::palette()); break;
            case Rule::Selection: next = Theme::palette().accent; break;
            case Rule::MappedOnly: next = tw::recolor_mapped(current, map); break;
        }
        out += next ? QString::fromStdString(*next) : value.mid(i, 7);
        i += 7;
    }
    return out;
}

QString recolor_declaration(const QString& decl, const tw::ColorMap& map) {
    const qsizetype colon = decl.indexOf(':');
    if (colon < 0) return decl;
    const QString property = decl.left(colon).trimmed().toLower();
    return decl.left(colon + 1) + recolor_value(decl.mid(colon + 1), rule_for(property), map);
}

void recolor_palette(QWidget* widget, const tw::ColorMap& map) {
    QPalette pal = widget->palette();
    const QPalette::ColorRole backgrounds[] = {QPalette::Window, QPalette::Base, QPalette::Button,
                                               QPalette::AlternateBase};
    const QPalette::ColorRole texts[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};
    const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    for (auto group : groups) {
        for (auto role : backgrounds) {
            QColor c = recolor_background(pal.color(group, role), map);
            if (c.isValid()) pal.setColor(group, role, c);
        }
        for (auto role : texts) {
            QColor c = recolor_foreground(pal.color(group, role), map);
            if (c.isValid()) pal.setColor(group, role, c);
        }
        pal.setColor(group, QPalette::Highlight, Theme::ACCENT);
    }
    widget->setPalette(pal);
}

// Recolours one widget; true when its style sheet changed, which polishes it
// and everything inside it again.
bool recolor_one(QWidget* widget, const tw::ColorMap& map) {
    const QString sheet = widget->styleSheet();
    if (auto* kit = dynamic_cast<Recolorable*>(widget)) {
        kit->recolor(map);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget);
               combo && combo->property(kStyledComboProperty).toBool()) {
        style_combobox(combo);
    } else {
        if (!sheet.isEmpty()) {
            const QString next = recolor_style_sheet(sheet, map);
            if (next != sheet) widget->setStyleSheet(next);
        }
        if (widget->testAttribute(Qt::WA_SetPalette)) recolor_palette(widget, map);
    }
    widget->update();
    return widget->styleSheet() != sheet;
}

void walk(QWidget* widget, const tw::ColorMap& map) {
    recolor_one(widget, map);
    const QObjectList children = widget->children();  // copy: recolouring may add children
    for (QObject* child : children) {
        if (child->isWidgetType()) walk(static_cast<QWidget*>(child), map);
    }
}

// The classes the application-wide sheet styles with palette colours: their
// styles are worked out when they are polished, so they are polished again
// after the application palette changed.
bool styled_by_shared_sheet(const QWidget* widget) {
    return qobject_cast<const QScrollBar*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
           qobject_cast<const QRadioButton*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QSlider*>(widget);
}

void polish_again(QWidget* widget) {
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
}

// A widget that does not show now, and does not come up by itself when its
// parent shows: hidden on purpose, or a window of its own that is not open.
bool kept_hidden(const QWidget* widget) {
    if (widget->isWindow()) return !widget->isVisible();
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Widgets left out of an accent change because they did not show, each with
// the palette its colours still follow. A widget of the list is recoloured
// (with the widgets inside it) when it or something inside it shows.
class PendingRecolor : public QObject {
public:
    static PendingRecolor& instance() {
        static QPointer<PendingRecolor> one;
        if (!one) {
            one = new PendingRecolor(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(one);
        }
        return *one;
    }

    // Keeps an older mark: the widget's colours still follow that palette.
    void mark(QWidget* widget, const tw::Palette& palette) {
        if (_pending.contains(widget)) return;
        _pending.insert(widget, palette);
        connect(widget, &QObject::destroyed, this, [this, widget] { _pending.remove(widget); });
    }

    std::optional<tw::Palette> take(QWidget* widget) {
        auto it = _pending.find(widget);
        if (it == _pending.end()) return std::nullopt;
        tw::Palette palette = *it;
        _pending.erase(it);
        disconnect(widget, &QObject::destroyed, this, nullptr);
        return palette;
    }

    bool is_pending(QWidget* widget) const { return _pending.contains(widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !_pending.isEmpty() && watched->isWidgetType()) {
            // The outermost marked widget at or above the one that shows.
            QWidget* root = nullptr;
            for (QWidget* w = static_cast<QWidget*>(watched); w; w = w->parentWidget())
                if (_pending.contains(w)) root = w;
            if (root) recolor_shown_part(root, Theme::palette());
        }
        return false;
    }

private:
    using QObject::QObject;
    QHash<QWidget*, tw::Palette> _pending;
};

// Recolours `widget` and what shows with it from the colours of `before`;
// the parts that stay hidden are marked and recoloured when they show.
// `polished` tells that an ancestor's new style sheet polished it already.
void walk_shown(QWidget* widget, const tw::Palette& before, const tw::ColorMap& map, bool polished) {
    PendingRecolor& pending = PendingRecolor::instance();
    const std::optional<tw::Palette> own = pending.take(widget);
    const tw::ColorMap own_map = own ? tw::recolor_map(*own, Theme::palette()) : tw::ColorMap();
    const tw::Palette& from = own ? *own : before;
    const tw::ColorMap& use = own ? own_map : map;
    const bool restyled = recolor_one(widget, use);
    // Sheets that name palette colours keep their text: their widget is
    // polished again, and so are the widgets the shared sheet styles.
    if (!polished && !restyled &&
        (styled_by_shared_sheet(widget) || widget->styleSheet().contains(QLatin1String("palette("))))
        polish_again(widget);
    const QObjectList children = widget->children();  // copy: recolouring may add children
    for (QObject* child : children) {
        if (!child->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(child);
        if (kept_hidden(w)) pending.mark(w, from);
        else walk_shown(w, from, use, polished || restyled);
    }
}

}  // namespace

void recolor_shown_part(QWidget* root, const tw::Palette& before) {
    if (!root) return;
    walk_shown(root, before, tw::recolor_map(before, Theme::palette()), false);
}

bool recolor_pending(QWidget* widget) { return widget && PendingRecolor::instance().is_pending(widget); }

tw::ColorMap to_color_map(const QHash<QString, QString>& map) {
    tw::ColorMap out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        out[it.key().toLower().toStdString()] = it.value().toStdString();
    }
    return out;
}

QColor recolor_background(const QColor& current, const tw::ColorMap& map) {
    if (!current.isValid()) return {};
    return from_opt(tw::recolor_background(key_of(current), map, Theme::palette()));
}

QColor recolor_foreground(const QColor& current, const tw::ColorMap& map) {
    if (!current.isValid()) return {};
    return from_opt(tw::recolor_foreground(key_of(current), map, Theme::palette()));
}

QColor recolor_mapped(const QColor& current, const tw::ColorMap& map) {
    if (!current.isValid()) return {};
    return from_opt(tw::recolor_mapped(key_of(current), map));
}

QString recolor_style_sheet(const QString& sheet, const tw::ColorMap& map) {
    // Without braces the sheet is a bare declaration list; with them only the
    // text inside braces holds declarations.
    const bool bare = !sheet.contains('{');
    QString out;
    QString decl;
    int depth = 0;
    for (QChar c : sheet) {
        const bool in_decls = bare || depth > 0;
        if (c == '{') {
            if (in_decls) out += recolor_declaration(decl, map);
            decl.clear();
            ++depth;
            out += c;
        } else if (c == '}') {
            out += recolor_declaration(decl, map);
            decl.clear();
            depth = std::max(0, depth - 1);
            out += c;
        } else if (c == ';' && in_decls) {
            out += recolor_declaration(decl, map) + c;
            decl.clear();
        } else if (in_decls) {
            decl += c;
        } else {
            out += c;
        }
    }
    out += (bare || depth > 0) ? recolor_declaration(decl, map) : decl;
    return out;
}

QHash<QString, QString> apply_accent(const QString& color) {
    const std::string accent = color.trimmed().toStdString();
    const tw::Palette before = Theme::palette();
    const tw::Palette after = tw::make_palette(accent, tw::darken(accent));
    Theme::set_palette(after);
    QHash<QString, QString> out;
    for (const auto& [old_color, new_color] : tw::recolor_map(before, after)) {
        out.insert(QString::fromStdString(old_color), QString::fromStdString(new_color));
    }
    return out;
}

void apply_theme_to_widget(QWidget* root, const QHash<QString, QString>& map) {
    if (!root) return;
    walk(root, to_color_map(map));
}

QHash<QString, QString> recolor_program(QWidget* main_window, const QString& color) {
    const tw::Palette before = Theme::palette();
    const QHash<QString, QString> map = apply_accent(color);
    // The palette first: the shared sheet reads its accent colours from it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) setup_scrollbar_style(app);
    if (main_window) recolor_shown_part(main_window, before);
    // Other windows of the program that have no parent: the open ones now,
    // the others when they open.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == main_window || window->parentWidget()) continue;
        if (window->isVisible()) recolor_shown_part(window, before);
        else PendingRecolor::instance().mark(window, before);
    }
    return map;
}

}  // namespace tw::ui
