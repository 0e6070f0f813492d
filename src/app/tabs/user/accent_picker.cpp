/*
 * Shows the accent colours as a bar of group tabs, a strip of swatches for the group in view, and
 * a caption naming the current accent. A click on a tab sets _group and redraws. A click on a
 * swatch goes to the session's AppearanceService, and the picker itself updates when
 * accent_changed comes back, so a change made elsewhere shows here as well. Each redraw builds a
 * new canvas and lets the scroll area delete the old one.
 */
#include "app/tabs/user/accent_picker.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <functional>

#include "app/session/app_session.h"
#include "core/config/profile_manager.h"
#include "core/theme/palette.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

// A clickable label: the group tabs and the swatches.
class ClickLabel : public QLabel {
public:
    ClickLabel(const QString& text, QWidget* parent, std::function<void()> on_click)
        : QLabel(text, parent), _on_click(std::move(on_click)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Counts as a click when the left button is let go inside the label, so dragging off it before
    // releasing cancels.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _on_click)
            _on_click();
    }

private:
    std::function<void()> _on_click;
};

// The theme gives the accent's colour but the caption needs its name, which is kept in the global
// settings. A missing entry, or one that is not a string, falls back to the default name.
QString stored_accent_name(AppSession& session) {
    const json settings = session.profile_manager().load_global_settings();
    auto it = settings.find("accent_name");
    return it != settings.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                   : QString::fromLatin1(DEFAULT_ACCENT_NAME);
}

}  // namespace

AccentPicker::AccentPicker(AppSession& session, QWidget* parent) : QFrame(parent), _session(session) {
    setObjectName("accentPicker");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* bar = new QFrame(this);
    bar->setObjectName("accentGroupBar");
    bar->setStyleSheet(QStringLiteral("#accentGroupBar { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* bar_row = new QHBoxLayout(bar);
    bar_row->setContentsMargins(0, 0, 0, 0);
    bar_row->setSpacing(3);
    for (const ColorGroup& group : COLOR_GROUPS) {
        const QString name = QString::fromStdString(group.name);
        auto* tab = new ClickLabel(name, bar, [this, name] { _switch_color_family(name); });
        // _redraw() finds the active tab by comparing this object name with the same prefix plus
        // _group, so the two must be changed together.
        tab->setObjectName(QStringLiteral("accentGroup_") + name);
        tab->setFont(Theme::FONT_SM);
        bar_row->addWidget(tab);
        _group_tabs.push_back(tab);
    }
    bar_row->addStretch(1);
    column->addWidget(bar);

    _area = new QScrollArea(this);
    _area->setObjectName("accentSwatchArea");
    _area->setFixedHeight(130);
    _area->setFrameShape(QFrame::NoFrame);
    // The canvas keeps its own width, and a group wider than the area can be scrolled sideways
    // instead of being squeezed.
    _area->setWidgetResizable(false);
    _area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _area->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(Theme::hex(Theme::BG_INPUT)));
    column->addWidget(_area);

    _caption = new QLabel(this);
    _caption->setObjectName("accentCaption");
    QFont italic = Theme::ui_font(10);
    italic.setItalic(true);
    _caption->setFont(italic);
    _caption->setWordWrap(true);
    _caption->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; padding: 4px; }")
                                .arg(Theme::hex(Theme::BG_HOVER), Theme::hex(Theme::ACCENT)));
    column->addWidget(_caption);
    // The signal reports changes only, so the caption's first text has to be set by hand.
    _update_theme_display(stored_accent_name(session), Theme::hex(Theme::ACCENT));

    // Draws the first swatches, and so must come after _area and the tabs exist.
    _switch_color_family(QString::fromLatin1(DEFAULT_COLOR_GROUP));
    // The signal gives the colour first, while _update_theme_display() takes the name first. The
    // redraw moves the bright border to the new swatch and picks up the theme's colours for the
    // tabs.
    connect(&_session.looks(), &AppearanceService::accent_changed, this, [this](const QString& color, const QString& name) {
        _update_theme_display(name, color);
        _redraw();
    });
}

void AccentPicker::_update_theme_display(const QString& name, const QString& color) {
    _caption->setText(QStringLiteral("Selected: \"") + name + QStringLiteral("\" (") + color +
                      QStringLiteral(")"));
}

void AccentPicker::_switch_color_family(const QString& name) {
    _group = name;
    _redraw();
}

// Restyles the tabs and rebuilds the swatches from _group and the current accent. For a group name
// that is not in COLOR_GROUPS it stops after the tabs and the old canvas stays.
void AccentPicker::_redraw() {
    for (QWidget* tab : _group_tabs) {
        const bool on = tab->objectName() == QStringLiteral("accentGroup_") + _group;
        tab->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; padding: 4px 10px; }")
                               .arg(Theme::hex(on ? Theme::ACCENT_DIM : Theme::BG_INPUT),
                                    Theme::hex(on ? Theme::FG_BRIGHT : Theme::FG)));
    }
    const ColorGroup* group = nullptr;
    for (const ColorGroup& g : COLOR_GROUPS)
        if (QString::fromStdString(g.name) == _group) group = &g;
    if (!group) return;

    // Made without a parent, since setWidget() below takes ownership.
    auto* canvas = new QWidget();
    canvas->setObjectName("accentCanvas");
    canvas->setStyleSheet(
        QStringLiteral("#accentCanvas { background: %1; }").arg(Theme::hex(Theme::BG_INPUT)));
    auto* grid = new QGridLayout(canvas);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    // These pointers belong to the old canvas and would dangle once it is deleted.
    _swatches.clear();
    const QString current = Theme::hex(Theme::ACCENT);
    // Runs on across families. Two families of 3 and 2 shades put swatches in columns 0 to 2 and 4
    // to 5, with column 3 empty; each title sits in row 0 and spans its own family's swatches.
    int column = 0;
    for (const std::string& id : group->families) {
        const ColorFamily* family = find_color_family(id);
        // An unknown family id is skipped before it takes up a column, so it leaves no gap.
        if (!family) continue;
        auto* title = new QLabel(QString::fromStdString(family->name), canvas);
        title->setFont(Theme::FONT_XS);
        title->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::FG_DIM)));
        grid->addWidget(title, 0, column, 1, static_cast<int>(family->shades.size()), Qt::AlignLeft);
        for (const auto& [number, color] : family->shades) {
            const QString hex = QString::fromStdString(color);
            const QString shade_name = QString::fromStdString(shade_display_name(family->id, number));
            // Applied from the event loop: the redraw that follows replaces
            // this swatch, which must not happen inside its own click.
            auto* swatch = new ClickLabel(QString(), canvas, [this, hex, shade_name] {
                QTimer::singleShot(0, this,
                                   [this, hex, shade_name] { _session.looks()._select_shade(hex, shade_name); });
            });
            swatch->setObjectName(
                QStringLiteral("swatch_%1_%2").arg(QString::fromStdString(family->id)).arg(number));
            swatch->setFixedSize(28, 28);
            // Ignores case, so "#AABBCC" and "#aabbcc" count as the same colour.
            const bool chosen = hex.compare(current, Qt::CaseInsensitive) == 0;
            // The other swatches get a border too, in the canvas's own colour, so it does not show
            // and the colour area keeps its size when the choice moves.
            swatch->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 2px solid %2; }")
                                      .arg(hex, Theme::hex(chosen ? Theme::FG_BRIGHT : Theme::BG_INPUT)));
            ui::add_tooltip(swatch, shade_name + QStringLiteral("\n") + hex);
            grid->addWidget(swatch, 1, column++);
            _swatches.push_back(swatch);
        }
        ++column;  // one empty column between families
    }
    // The area does not resize its widget, so the canvas must take its full size after the last
    // swatch is added.
    canvas->adjustSize();
    _area->setWidget(canvas);  // deletes the previous canvas
}

}  // namespace tw::app
