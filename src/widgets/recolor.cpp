#include <QApplication>
#include <QComboBox>
#include <QPalette>
#include <QWidget>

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

void recolor_one(QWidget* widget, const tw::ColorMap& map) {
    if (auto* kit = dynamic_cast<Recolorable*>(widget)) {
        kit->recolor(map);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget);
               combo && combo->property(kStyledComboProperty).toBool()) {
        style_combobox(combo);
    } else {
        const QString sheet = widget->styleSheet();
        if (!sheet.isEmpty()) {
            const QString next = recolor_style_sheet(sheet, map);
            if (next != sheet) widget->setStyleSheet(next);
        }
        if (widget->testAttribute(Qt::WA_SetPalette)) recolor_palette(widget, map);
    }
    widget->update();
}

void walk(QWidget* widget, const tw::ColorMap& map) {
    recolor_one(widget, map);
    const QObjectList children = widget->children();  // copy: recolouring may add children
    for (QObject* child : children) {
        if (child->isWidgetType()) walk(static_cast<QWidget*>(child), map);
    }
}

}  // namespace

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
    const QHash<QString, QString> map = apply_accent(color);
    apply_theme_to_widget(main_window, map);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        setup_scrollbar_style(app);
    }
    return map;
}

}  // namespace tw::ui
