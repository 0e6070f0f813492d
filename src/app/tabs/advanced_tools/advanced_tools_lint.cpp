// The health check's trigger section: why entries will not fire in
// SillyTavern, or will fire where their author does not expect, one line per
// finding. The lorebook is read on a worker; the section's room is fixed
// before the findings arrive, so nothing below it moves when they do.
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include "app/common/async.h"
#include "app/common/result_panel.h"
#include "app/session/app_session.h"
#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "core/analyses/trigger_lint.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The section's height: the findings scroll inside it.
constexpr int LINT_ROOM = 160;
// Keys longer than this are shown cut, with an ellipsis.
constexpr int KEY_SHOWN = 40;
// Lines shown at most; the rest are counted (a lorebook in a script outside
// ASCII can have a finding for every short key).
constexpr std::size_t LINT_LINES = 100;

}  // namespace

void AdvancedToolsTab::_add_trigger_lint() {
    QHBoxLayout* head = _health_panel->add_row(8);
    auto* name = new QLabel(QStringLiteral("🎯 Triggers:"), _health_panel);
    name->setFont(Theme::FONT_SM);
    _health_panel->tint(name, Theme::FG_BRIGHT);
    name->setMinimumWidth(QFontMetrics(Theme::FONT_SM).horizontalAdvance(QLatin1Char('0')) * 12);
    head->addWidget(name);
    _lint_summary =
        new QLabel(QStringLiteral("Checking how SillyTavern will read the keys..."), _health_panel);
    _lint_summary->setObjectName("triggerLintSummary");
    _lint_summary->setFont(Theme::FONT_XS);
    _health_panel->tint(_lint_summary, Theme::FG_DIM);
    head->addWidget(_lint_summary, 1);

    QHBoxLayout* room = _health_panel->add_row(8);
    auto* scroll = new QScrollArea(_health_panel);
    scroll->setObjectName("triggerLintArea");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(LINT_ROOM);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _lint_panel =
        new ResultPanel(QStringLiteral("triggerLintPanel"), QStringLiteral("⏳ Reading the keys..."), scroll);
    scroll->setWidget(_lint_panel);
    room->addWidget(scroll);

    const int run = ++_lint_run;
    Lorebook copy = session_.document().entries();
    run_async(
        this, [copy = std::move(copy)] { return lint_triggers(copy); },
        [this, run](const std::vector<TriggerFinding>& findings) {
            // A later run has made a section of its own.
            if (run == _lint_run) _show_trigger_lint(findings);
        });
}

void AdvancedToolsTab::_show_trigger_lint(const std::vector<TriggerFinding>& findings) {
    if (!_lint_panel || !_lint_summary) return;
    _lint_summary->setText(
        findings.empty()
            ? QStringLiteral("No problems found in how SillyTavern will read the keys")
            : q(trigger_lint_summary(findings)) +
                  QStringLiteral(": why entries will not fire in SillyTavern, or fire where not expected"));
    _lint_panel->clear();
    if (findings.empty()) {
        _lint_panel->add_line(QStringLiteral("✅ Every key reads as it looks."), Theme::FONT_XS,
                              Theme::SUCCESS);
        return;
    }
    for (std::size_t i = 0; i < findings.size() && i < LINT_LINES; ++i) {
        const TriggerFinding& f = findings[i];
        QHBoxLayout* row = _lint_panel->add_row(8);
        const Uid uid = f.uid;
        QLabel* link =
            _lint_panel->add_text(row, QStringLiteral("'%1'").arg(q(f.name)), Theme::FONT_XS, Theme::ACCENT,
                                  [this, uid] { session_._navigate_to_entry(uid); });
        link->setObjectName("triggerLintEntry");
        link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (!f.key.empty()) {
            QString key = q(f.key);
            if (key.size() > KEY_SHOWN) key = key.left(KEY_SHOWN - 1) + QStringLiteral("…");
            QLabel* shown = _lint_panel->add_text(row, QStringLiteral("\"%1\"").arg(key), Theme::FONT_XS,
                                                  Theme::FG_BRIGHT);
            shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        QLabel* text = _lint_panel->add_text(row, q(f.message) + QStringLiteral(" → ") + q(f.fix),
                                             Theme::FONT_XS, Theme::FG_DIM, {}, 1);
        text->setWordWrap(true);
        text->setToolTip(q(f.kind));
    }
    if (findings.size() > LINT_LINES)
        _lint_panel->add_line(QStringLiteral("… and %1 more (tomewright-cli analyze lint lists them all)")
                                  .arg(findings.size() - LINT_LINES),
                              Theme::FONT_XS, Theme::FG_DIM);
}

}  // namespace tw::app
