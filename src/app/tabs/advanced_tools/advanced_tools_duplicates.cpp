// The Tools tab's duplicate finder: the pairs most alike first, each with
// how alike its entries are and a merge in place.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/common/async.h"
#include "app/common/result_panel.h"
#include "app/session/app_session.h"
#include "app/tabs/advanced_tools/advanced_tools_tab.h"
#include "app/tabs/advanced_tools/tools_text.h"
#include "core/analyses/duplicates.h"
#include "core/editor/editor_rows.h"
#include "core/editor/entry_ops.h"
#include "core/helpers/logs.h"
#include "core/model/entry.h"
#include "core/util/clock.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

using tools::css;
using tools::q;

QLabel* small_label(const QString& text, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Theme::FONT_XS);
    l->setStyleSheet(css(color));
    return l;
}

// Alike enough to be worth a look first.
constexpr double CLOSE_LIKENESS = 0.6;

}  // namespace

void AdvancedToolsTab::_find_duplicates() {
    if (session_.document().entries().size() < 2) {
        session_.set_status(QStringLiteral("⚠ Need 2+ entries"));
        return;
    }
    if (_dup_running) {
        session_.set_status(QStringLiteral("⏳ Still looking for duplicates..."));
        return;
    }
    _dup_running = true;
    Lorebook copy = session_.document().entries();
    run_async(
        this, [copy = std::move(copy)] { return find_duplicates(copy); },
        [this](const DuplicateResult& r) {
            _dup_running = false;
            _show_duplicates(r);
        });
}

void AdvancedToolsTab::_show_duplicates(const DuplicateResult& r) {
    _dup_panel->clear();
    if (r.total_pairs == 0) {
        _dup_panel->add_line(QStringLiteral("✅ No duplicates found!"), Theme::FONT_SM, Theme::SUCCESS);
        session_.set_status(q(duplicates_status(r)));
        return;
    }
    _dup_panel->add_line(QStringLiteral("Found %1 potential duplicates:").arg(r.total_pairs), Theme::FONT_SM,
                         Theme::WARNING);
    for (const auto& p : r.pairs) {
        QHBoxLayout* row = _dup_panel->add_row(8);
        for (const EntryRef* e : {&p.first, &p.second}) {
            const Uid uid = e->uid;
            auto* l = new EntryLinkLabel(
                QStringLiteral("'%1'").arg(q(e->name)), [this, uid] { session_._navigate_to_entry(uid); },
                _dup_panel);
            l->setFont(Theme::FONT_XS);
            l->setStyleSheet(css(Theme::ACCENT));
            row->addWidget(l);
            if (e == &p.first) row->addWidget(small_label(QStringLiteral(" ↔ "), Theme::FG_DIM, _dup_panel));
        }
        auto* alike = small_label(QStringLiteral("  ") + q(likeness_text(p.likeness)),
                                  p.likeness >= CLOSE_LIKENESS ? Theme::WARNING : Theme::FG_DIM, _dup_panel);
        alike->setObjectName("duplicateLikeness");
        row->addWidget(alike);
        auto* merge = new QPushButton(QStringLiteral("🔗 Merge…"), _dup_panel);
        merge->setObjectName("mergeDuplicatesButton");
        merge->setFont(Theme::FONT_XS);
        merge->setCursor(Qt::PointingHandCursor);
        merge->setAccessibleName(
            QStringLiteral("Merge '%1' and '%2'").arg(q(p.first.name), q(p.second.name)));
        merge->setToolTip(
            QStringLiteral("Join the two entries' keys into one entry and move the other to the trash"));
        const Uid first = p.first.uid, second = p.second.uid;
        connect(merge, &QPushButton::clicked, this,
                [this, first, second] { _merge_duplicates(first, second); });
        row->addWidget(merge);
        row->addStretch(1);
    }
    // The pairs past those shown are counted, never dropped without a word.
    if (r.total_pairs > r.pairs.size())
        _dup_panel->add_line(QStringLiteral("… and %1 more").arg(r.total_pairs - r.pairs.size()),
                             Theme::FONT_XS, Theme::FG_DIM);
    if (r.ranked_pairs < r.total_pairs)
        _dup_panel->add_line(QStringLiteral("Ranked among the first %1 pairs in lorebook order.")
                                 .arg(q(with_thousands(static_cast<long long>(r.ranked_pairs)))),
                             Theme::FONT_XS, Theme::FG_DIM);
    STATUS_LOG().info(duplicates_log_line(r));
    session_.set_status(q(duplicates_status(r)));
}

void AdvancedToolsTab::_merge_duplicates(Uid first, Uid second) {
    const Lorebook& book = session_.document().entries();
    const Entry* a = book.find(first);
    const Entry* b = book.find(second);
    if (!a || !b) {
        session_.set_status(QStringLiteral("⚠ That entry is no longer in the lorebook"));
        _find_duplicates();
        return;
    }
    const QString name_a = q(entry_display_name(*a, first));
    const QString name_b = q(entry_display_name(*b, second));
    const auto preview = [](const Entry& e) {
        QString text = q(entry_content(e)).simplified();
        if (text.size() > 160) text = text.left(160) + QStringLiteral("…");
        return text.isEmpty() ? QStringLiteral("(no content)") : text;
    };
    int chosen = 0;  // without a way to ask: keep the first
    if (session_.prompts.choose)
        chosen = session_.prompts.choose(
            this, QStringLiteral("Merge Duplicates"),
            QStringLiteral("Which entry's content should stay? The other entry's keys join it, and the "
                           "other entry goes to the trash.\n\n'%1': %2\n\n'%3': %4")
                .arg(name_a, preview(*a), name_b, preview(*b)),
            {QStringLiteral("Keep '%1'").arg(name_a), QStringLiteral("Keep '%1'").arg(name_b)});
    if (chosen < 0) return;
    const Uid keep = chosen == 1 ? second : first;
    const Uid other = chosen == 1 ? first : second;
    const QString kept = chosen == 1 ? name_b : name_a;
    const QString gone = chosen == 1 ? name_a : name_b;
    bool merged = false;
    session_.document().change(
        QStringLiteral("Merge of %1 and %2").arg(kept, gone),
        [&](LorebookState& lore) { merged = merge_entries(lore, keep, other, iso_now()); });
    if (!merged) return;
    session_.set_status(QStringLiteral("🔗 Merged '%1' into '%2' ('%1' is in the trash)").arg(gone, kept));
    STATUS_LOG().info("Merged '" + gone.toStdString() + "' into '" + kept.toStdString() + "'");
    _find_duplicates();
}

}  // namespace tw::app
