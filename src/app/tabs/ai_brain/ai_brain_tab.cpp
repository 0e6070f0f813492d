#include "app/tabs/ai_brain/ai_brain_tab.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <unordered_map>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/common/result_panel.h"
#include "app/common/tab_page.h"
#include "app/session/app_session.h"
#include "app/tabs/ai_brain/relationship_view.h"
#include "core/analyses/clusters.h"
#include "core/analyses/cross_refs.h"
#include "core/analyses/graph_layout.h"
#include "core/analyses/relationships.h"
#include "core/analyses/stats.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString grouped(long long n) { return q(group_digits(n)); }

QLabel* dim_label(const QString& text, QWidget* parent) {
    auto* l = new PanelLabel(text, parent);
    l->setFont(Theme::FONT_XS);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::FG_DIM)));
    return l;
}

// A label of a result panel, coloured by the panel's rules.
QLabel* panel_label(ResultPanel* p, const QString& text, const QFont& font, const QColor& color) {
    auto* l = new PanelLabel(text, p);
    l->setFont(font);
    p->tint(l, color);
    return l;
}

struct MapAndPicture {
    RelationshipSummary map;
    RelationshipPicture picture;
};

// The best-connected entries with the connections among them, laid out.
// A pair's strength depends only on the two entries, so the map of those
// entries alone gives their connections.
RelationshipPicture picture_of(const Lorebook& book, const RelationshipMap& map, std::size_t most) {
    RelationshipPicture pic;
    Lorebook top;
    std::unordered_map<Uid, std::size_t> index;
    for (std::size_t i = 0; i < map.ranking.size() && i < most; ++i) {
        const HubEntry& h = map.ranking[i];
        index[h.entry.uid] = pic.nodes.size();
        pic.nodes.push_back({h.entry.uid, h.entry.name, h.score, {}});
        top.set(h.entry.uid, book.at(h.entry.uid));
    }
    pic.left_out = map.ranking.size() - pic.nodes.size();
    const RelationshipMap inner = map_relationships(top, 20000);
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const auto& e : inner.edges) {
        pic.edges.push_back({index[e.a], index[e.b], e.strength});
        pairs.emplace_back(index[e.a], index[e.b]);
    }
    const auto at = force_layout(pic.nodes.size(), pairs);
    for (std::size_t i = 0; i < at.size(); ++i) pic.nodes[i].at = at[i];
    return pic;
}

QFrame* bar(int width, int height, const QColor& color, QWidget* parent) {
    auto* b = new QFrame(parent);
    b->setFixedSize(width, height);
    b->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(color)));
    return b;
}

}  // namespace

AiBrainTab::AiBrainTab(AppSession& session, QWidget* parent) : QFrame(parent), session_(session) {
    QVBoxLayout* layout =
        build_scrolling_tab_page(*this, QStringLiteral("ai_brain"), QStringLiteral("aiBrainPage"));
    QWidget* page = layout->parentWidget();

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("🧠 AI Brain"), page);
    title->setFont(Theme::ui_font(14, true));
    title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::ACCENT)));
    header->addWidget(title);
    auto* sub = dim_label(QStringLiteral("Smart analysis and AI-powered insights for your lorebook"), page);
    sub->setWordWrap(true);
    header->addWidget(sub, 1);
    layout->addLayout(header);

    struct Local {
        const char* title;
        const char* description;
        const char* button;
        const char* name;
        const char* first_line;
        ResultPanel** panel;
        void (AiBrainTab::*run)();
    };
    const auto add_local = [&](const Local& s) {
        QVBoxLayout* inner = _section(layout, QString::fromUtf8(s.title), QString::fromUtf8(s.description));
        auto* row = new QHBoxLayout();
        auto* b = new ui::FlatButton(
            this, QString::fromUtf8(s.button), [this, run = s.run] { (this->*run)(); }, false, 170, 32);
        b->setObjectName(QString::fromUtf8(s.name) + "Button");
        row->addWidget(b);
        row->addStretch(1);
        inner->addLayout(row);
        *s.panel =
            new ResultPanel(QString::fromUtf8(s.name) + "Display", QString::fromUtf8(s.first_line), this);
        inner->addWidget(*s.panel);
    };
    using Click = std::function<void()>;
    const auto add_ai = [&](const char* t, const char* d,
                            std::initializer_list<std::tuple<const char*, int, Click>> buttons,
                            const char* name, const char* first_line, ResultPanel** panel, bool gloss_box) {
        QVBoxLayout* inner = _section(layout, QString::fromUtf8(t), QString::fromUtf8(d));
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        int n = 0;
        for (const auto& [text, width, click] : buttons) {
            auto* b = new ui::FlatButton(this, QString::fromUtf8(text), click, false, width, 32);
            b->setObjectName(QString::fromUtf8(name) + (n++ == 0 ? "Button" : "CurrentButton"));
            row->addWidget(b);
        }
        if (gloss_box) {
            gloss_auto_add_var = new QCheckBox(QStringLiteral("Auto-add as new entry"), this);
            gloss_auto_add_var->setObjectName("glossAutoAdd");
            gloss_auto_add_var->setChecked(true);
            gloss_auto_add_var->setStyleSheet(
                QStringLiteral("QCheckBox { color: %1; }").arg(Theme::hex(Theme::FG)));
            row->addWidget(gloss_auto_add_var);
        }
        row->addWidget(dim_label(QStringLiteral("💰 API"), this));
        row->addStretch(1);
        inner->addLayout(row);
        *panel = new ResultPanel(QString::fromUtf8(name) + "Display", QString::fromUtf8(first_line), this);
        inner->addWidget(*panel);
    };

    add_local({"📊 Lorebook Stats", "Instant overview of your lorebook's vital signs. No AI needed.",
               "📊 Generate Stats", "stats", "Click 'Generate Stats' to see lorebook metrics.",
               &_stats_display, &AiBrainTab::_ai_brain_stats});
    add_local(
        {"🔗 Auto-Link Detector",
         "Finds entry names mentioned in other entries' content that aren't connected via keywords. Detects "
         "potential aliases too.",
         "🔗 Scan for Links", "autolink", "Click 'Scan for Links' to detect cross-references.",
         &_autolink_display, &AiBrainTab::_ai_brain_autolink});
    add_local(
        {"🧩 Entry Clusters",
         "Groups entries by shared keywords and overlapping content. Helps identify related entries and "
         "potential merges.",
         "🧩 Find Clusters", "cluster", "Click 'Find Clusters' to group related entries.",
         &_cluster_display, &AiBrainTab::_ai_brain_clusters});
    add_ai("🎭 Tone Detector",
           "AI analyzes the writing tone of your entries and flags any that don't match your chosen voice "
           "setting. "
           "Requires API connection.",
           {{"🎭 Detect Tone (All)", 180, [this] { _ai_brain_tone(QStringLiteral("all")); }},
            {"🎭 Current Entry", 150, [this] { _ai_brain_tone(QStringLiteral("current")); }}},
           "tone", "Click a button to analyze entry tones.", &_tone_display, false);
    add_ai(
        "📝 AI Proofread",
        "AI checks grammar, spelling, clarity, and style. Suggests fixes without changing your entries - you "
        "decide what to apply.",
        {{"📝 Proofread All", 160, [this] { _ai_brain_proofread(QStringLiteral("all")); }},
         {"📝 Current Entry", 150, [this] { _ai_brain_proofread(QStringLiteral("current")); }}},
        "proof", "Click to proofread entries.", &_proof_display, false);
    add_ai("📖 Glossary Generator",
           "AI reads all entries and auto-generates a master glossary entry with definitions, abbreviations, "
           "and "
           "key terms.",
           {{"📖 Generate Glossary", 180, [this] { _ai_brain_glossary(); }}}, "gloss",
           "Click to generate a glossary from all entries.", &_gloss_display, true);
    add_ai("❓ What's Missing?",
           "AI reviews your entire lorebook and identifies gaps - characters mentioned but never defined, "
           "locations "
           "referenced without entries, dangling plot threads, and more.",
           {{"❓ Analyze Gaps", 170, [this] { _ai_brain_whats_missing(); }}}, "missing",
           "Click to analyze your lorebook for missing content.", &_missing_display, false);
    const auto rel_section = layout->count();
    add_local(
        {"🔀 Relationship Map",
         "Maps how entries connect to each other based on keyword overlap and cross-references. Shows which "
         "entries are isolated and which are hubs.",
         "🕸️ Build Map", "rel", "Click to map entry relationships.", &_rel_display,
         &AiBrainTab::_ai_brain_relationships});
    _rel_view = new RelationshipView(this);
    _rel_view->setObjectName("relationshipPicture");
    _rel_view->on_open = [this](Uid uid) { _open_entry(uid); };
    _rel_view->hide();
    if (auto* box = layout->itemAt(rel_section)->widget())
        if (auto* inner = qobject_cast<QVBoxLayout*>(box->layout())) inner->addWidget(_rel_view);
    layout->addStretch(1);
}

QVBoxLayout* AiBrainTab::_section(QVBoxLayout* page, const QString& title, const QString& description) {
    auto* inner = ui::add_group_box(page, this, title);
    auto* d = dim_label(description, inner->parentWidget());
    d->setWordWrap(true);
    inner->addLayout(ui::wrapped_label_row(d, 600));
    return inner;
}

void AiBrainTab::_open_entry(long long uid) { session_._navigate_to_entry(uid); }

template <class Work, class Fill>
void AiBrainTab::_run_local(ResultPanel* panel, const QString& empty_status, Work work, Fill fill) {
    if (session_.document().entries().empty()) {
        session_.set_status(empty_status);
        return;
    }
    if (_running) {
        session_.set_status(QStringLiteral("⏳ An analysis is still running - wait for it to finish"));
        return;
    }
    _running = true;
    panel->clear();
    panel->add_line(QStringLiteral("⏳ Working..."), Theme::FONT_XS, Theme::FG_DIM)
        ->setContentsMargins(0, 8, 0, 8);
    session_.set_status(
        QStringLiteral("⏳ Analyzing %1 entries...").arg(session_.document().entries().size()));
    Lorebook copy = session_.document().entries();  // shares the entries: cheap
    run_async(
        this, [copy = std::move(copy), work = std::move(work)] { return work(copy); },
        [this, panel, fill = std::move(fill)](auto result) {
            _running = false;
            panel->clear();
            fill(result);
        });
}

void AiBrainTab::_ai_brain_stats() {
    _run_local(
        _stats_display, QStringLiteral("⚠ No entries to analyze"),
        [](const Lorebook& b) { return summarize_stats(compute_stats(b)); },
        [this](const LorebookStats& s) {
            ResultPanel* p = _stats_display;
            p->add_title(QStringLiteral("📊 Lorebook Vital Signs"));
            p->add_result_row(QStringLiteral("Total Entries:"), QString::number(s.total_entries),
                              Theme::ACCENT);
            p->add_result_row(QStringLiteral("Total Tokens:"), grouped(s.total_tokens), Theme::ACCENT);
            p->add_result_row(QStringLiteral("Average Tokens/Entry:"), grouped(s.average_tokens),
                              Theme::ACCENT);
            p->add_result_row(QStringLiteral("Median Tokens/Entry:"), grouped(s.median_tokens),
                              Theme::ACCENT);
            p->add_result_row(QStringLiteral("Average Words/Entry:"), grouped(s.average_words),
                              Theme::ACCENT);
            p->add_result_row(QStringLiteral("AI-Generated Entries:"),
                              QStringLiteral("%1 (%2%)").arg(s.ai_generated).arg(s.ai_share), Theme::ACCENT);
            p->add_result_row(QStringLiteral("Empty Entries:"), QString::number(s.empty_entries),
                              s.empty_entries > 0 ? Theme::ERROR : Theme::ACCENT);
            p->add_result_row(QStringLiteral("Longest Entry:"),
                              QStringLiteral("%1 (%2t)")
                                  .arg(s.longest ? q(s.longest->name) : QString(), grouped(s.longest_tokens)),
                              Theme::ACCENT);
            p->add_line(QStringLiteral("Token Distribution:"), Theme::ui_font(9, true), Theme::FG)
                ->setContentsMargins(0, 6, 0, 2);
            const QColor colors[5] = {Theme::SUCCESS, QColor("#66bb6a"), Theme::WARNING, QColor("#ff9800"),
                                      Theme::ERROR};
            for (std::size_t i = 0; i < s.buckets.size(); ++i) {
                const auto& b = s.buckets[i];
                QHBoxLayout* row = p->add_row();
                auto* label = new QLabel(q(b.label).rightJustified(10), p);
                label->setFont(Theme::FONT_MONO);
                p->tint(label, Theme::FG_DIM);
                label->setMinimumWidth(QFontMetrics(Theme::FONT_MONO).horizontalAdvance(QLatin1Char('0')) *
                                       12);
                row->addWidget(label);
                row->addWidget(bar(std::max<int>(3, static_cast<int>(b.share) * 3), 14, colors[i], p));
                row->addWidget(panel_label(p, QStringLiteral("%1 (%2%)").arg(b.count).arg(b.share),
                                           Theme::FONT_XS, Theme::FG_DIM));
                row->addStretch(1);
            }
            if (!s.keywords.empty()) {
                p->add_line(QStringLiteral("Top Keywords:"), Theme::ui_font(9, true), Theme::FG)
                    ->setContentsMargins(0, 6, 0, 2);
                QStringList top;
                for (std::size_t i = 0; i < s.keywords.size() && i < TOP_KEYWORD_COUNT; ++i)
                    top << QStringLiteral("%1 (%2)").arg(q(s.keywords[i].first)).arg(s.keywords[i].second);
                p->add_line(top.join(QStringLiteral(", ")), Theme::FONT_XS, Theme::FG)->setMaximumWidth(600);
                // Wrapped at 600 pixels and kept at the left, not centred in
                // a wider panel.
                QLayout* lines = p->layout();
                if (auto* row = qobject_cast<QHBoxLayout*>(lines->itemAt(lines->count() - 1)->layout()))
                    row->addStretch(1);
            }
            session_.set_status(q(stats_status(s)));
        });
}

void AiBrainTab::_ai_brain_autolink() {
    _run_local(
        _autolink_display, QStringLiteral("⚠ No entries to scan"),
        [](const Lorebook& b) { return scan_cross_reference_summary(b); },
        [this](const CrossReferenceSummary& r) {
            ResultPanel* p = _autolink_display;
            // A few rows per turn of the event loop: each row's labels are
            // measured for every layout of the page.
            auto steps = std::make_shared<std::vector<std::function<void()>>>();
            const auto line = [steps, p](QString text, const QFont& font, const QColor& color) {
                steps->push_back([=] { p->add_line(text, font, color); });
            };
            p->add_title(QStringLiteral("🔗 Cross-Reference Scan Results"));
            if (r.reference_count == 0) {
                line(QStringLiteral("✅ All cross-references look good! No missing links detected."),
                     Theme::FONT_XS, Theme::SUCCESS);
            } else {
                line(QStringLiteral("Found %1 unlinked reference(s):").arg(r.reference_count), Theme::FONT_XS,
                     Theme::WARNING);
                for (const auto& ref : r.references)
                    steps->push_back([this, p, ref] {
                        QHBoxLayout* row = p->add_row();
                        row->setSpacing(0);
                        QLabel* src = p->add_text(row, QStringLiteral("  📄 \"%1\"").arg(q(ref.source.name)),
                                                  Theme::FONT_XS, Theme::FG);
                        src->setWordWrap(true);
                        row->addWidget(
                            panel_label(p, QStringLiteral("  mentions  "), Theme::FONT_XS, Theme::FG_DIM));
                        const Uid target = ref.target.uid;
                        auto* link = new EntryLinkLabel(
                            QStringLiteral("→ \"%1\"").arg(q(ref.target.name)),
                            [this, target] { _open_entry(target); }, p);
                        link->setFont(Theme::ui_font(9, true));
                        p->tint(link, Theme::ACCENT);
                        row->addWidget(link);
                        row->addStretch(1);
                    });
                if (r.reference_count > r.references.size())
                    line(QStringLiteral("  ... and %1 more").arg(r.reference_count - r.references.size()),
                         Theme::FONT_XS, Theme::FG_DIM);
            }
            if (r.merged_alias_count > 0) {
                line(QString(), Theme::FONT_XS, Theme::FG_DIM);
                line(QStringLiteral("🏷️ Potential Aliases (%1):").arg(r.merged_alias_count),
                     Theme::ui_font(9, true), Theme::ACCENT);
                for (const auto& a : r.merged_aliases)
                    line(QStringLiteral("  \"%1\" in \"%2\" → may refer to \"%3\"")
                             .arg(q(a.alias), q(a.source.name), q(a.target.name)),
                         Theme::FONT_XS, Theme::FG_DIM);
            }
            steps->push_back([p] { p->add_spacer(8); });
            const QString status = q(r.status);
            _fill_in_turns(
                std::move(steps), [this, status] { session_.set_status(status); }, 0, 6);
        });
}

void AiBrainTab::_ai_brain_clusters() {
    _run_local(
        _cluster_display, QStringLiteral("⚠ No entries to cluster"),
        [](const Lorebook& b) { return summarize_clusters(find_keyword_clusters(b)); },
        [this](const ClusterSummary& r) {
            ResultPanel* p = _cluster_display;
            // Up to some 1,500 lines: made a batch per turn of the event
            // loop, so the window keeps answering meanwhile.
            auto steps = std::make_shared<std::vector<std::function<void()>>>();
            const auto line = [steps, p](QString text, const QFont& font, const QColor& color, int indent = 8,
                                         int top = 0) {
                steps->push_back([=] {
                    QLabel* l = p->add_line(text, font, color, indent);
                    if (top) l->setContentsMargins(0, top, 0, 0);
                });
            };
            p->add_title(QStringLiteral("🧩 Entry Clusters"));
            // Boxes for the largest clusters; the rest are counted.
            for (const auto& cluster : r.clusters) {
                QStringList keys;
                for (const auto& k : cluster.shared_keys) keys << q(k);
                line(QStringLiteral("Cluster - shared keys: ") +
                         (keys.isEmpty() ? QStringLiteral("(content overlap)") : keys.join(", ")),
                     Theme::ui_font(9, true), Theme::ACCENT, 8, 4);
                for (const auto& member : cluster.members) {
                    const Uid uid = member.entry.uid;
                    const QString text =
                        QStringLiteral("📄 %1 (%2t)").arg(q(member.entry.name)).arg(member.tokens);
                    steps->push_back([this, p, uid, text] {
                        p->add_link(
                            text, Theme::FONT_XS, Theme::FG, [this, uid] { _open_entry(uid); }, 16);
                    });
                }
                if (cluster.member_count > cluster.members.size())
                    line(QStringLiteral("  ... and %1 more")
                             .arg(cluster.member_count - cluster.members.size()),
                         Theme::FONT_XS, Theme::FG_DIM, 16);
            }
            if (r.cluster_count > r.clusters.size())
                line(QStringLiteral("... and %1 more clusters").arg(r.cluster_count - r.clusters.size()),
                     Theme::FONT_XS, Theme::FG_DIM);
            if (r.cluster_count == 0) {
                line(QStringLiteral("No clusters found - entries don't share keywords."), Theme::FONT_XS,
                     Theme::FG_DIM);
            } else {
                line(QString(), Theme::FONT_XS, Theme::FG_DIM);
                line(QStringLiteral("%1 cluster(s) found with %2 entries")
                         .arg(r.cluster_count)
                         .arg(r.clustered_entries),
                     Theme::FONT_XS, Theme::FG_DIM);
            }
            if (r.isolated_count > 0) {
                line(QString(), Theme::FONT_XS, Theme::FG_DIM);
                line(QStringLiteral("🏝️ Isolated Entries (%1):").arg(r.isolated_count),
                     Theme::ui_font(9, true), Theme::WARNING);
                for (const EntryRef& e : r.isolated)
                    line(QStringLiteral("  📄 %1 - no shared keywords with other entries").arg(q(e.name)),
                         Theme::FONT_XS, Theme::FG_DIM);
                if (r.isolated_count > r.isolated.size())
                    line(QStringLiteral("  ... and %1 more").arg(r.isolated_count - r.isolated.size()),
                         Theme::FONT_XS, Theme::FG_DIM);
            }
            steps->push_back([p] { p->add_spacer(8); });
            const QString status = q(r.status);
            _fill_in_turns(std::move(steps), [this, status] { session_.set_status(status); });
        });
}

void AiBrainTab::_fill_in_turns(std::shared_ptr<std::vector<std::function<void()>>> steps,
                                std::function<void()> done, std::size_t from, std::size_t batch) {
    // Still running: no other local analysis starts until the panel is full.
    _running = true;
    const std::size_t to = std::min(steps->size(), from + batch);
    for (std::size_t i = from; i < to; ++i) (*steps)[i]();
    if (to < steps->size()) {
        QTimer::singleShot(0, this,
                           [this, steps = std::move(steps), done = std::move(done), to, batch]() mutable {
                               _fill_in_turns(std::move(steps), std::move(done), to, batch);
                           });
        return;
    }
    _running = false;
    done();
}

void AiBrainTab::_ai_brain_relationships() {
    _run_local(
        _rel_display, QStringLiteral("⚠ No entries to map"),
        [](const Lorebook& b) {
            MapAndPicture out;
            const RelationshipMap map = map_relationships(b);
            out.picture = picture_of(b, map, PICTURED_ENTRIES);
            out.map = summarize_relationships(map);
            return out;
        },
        [this](const MapAndPicture& result) {
            const RelationshipSummary& m = result.map;
            _rel_view->setVisible(!result.picture.nodes.empty());
            _rel_view->set_picture(result.picture);
            ResultPanel* p = _rel_display;
            p->add_title(QStringLiteral("🕸️ Relationship Map"));
            p->add_result_row(QStringLiteral("Total Connections:"), QString::number(m.total_connections),
                              Theme::ACCENT);
            p->add_result_row(QStringLiteral("Connected Entries:"),
                              QStringLiteral("%1/%2").arg(m.connected).arg(m.total), Theme::ACCENT);
            p->add_result_row(QStringLiteral("Isolated Entries:"), QString::number(m.isolated_count),
                              m.isolated_count == 0 ? Theme::ACCENT : Theme::WARNING);
            p->add_line(QString(), Theme::FONT_XS, Theme::FG_DIM);
            p->add_line(QStringLiteral("🌟 Hub Entries (most connected):"), Theme::ui_font(9, true),
                        Theme::ACCENT);
            // The names stand in a cell 22 characters wide, so that the bars
            // line up: a longer name is cut short there with "…" and shown
            // whole in its tooltip.
            const QFont name_font = Theme::ui_font(9, true);
            const QFontMetrics name_metrics(name_font);
            const QString mark = QStringLiteral("  📄");
            const int cell = name_metrics.horizontalAdvance(QLatin1Char('0')) * 22;
            const int name_width =
                cell -
                static_cast<int>(emoji_picture(mark, name_font, Theme::FG).deviceIndependentSize().width());
            for (const HubEntry& h : m.hubs) {
                QHBoxLayout* row = p->add_row();
                row->setSpacing(0);
                const Uid uid = h.entry.uid;
                const QString full = QStringLiteral(" ") + q(h.entry.name);
                QLabel* name =
                    p->add_text(row, mark + full, name_font, Theme::FG, [this, uid] { _open_entry(uid); });
                const QString shown = name_metrics.elidedText(full, Qt::ElideRight, name_width);
                name->setText(shown);
                if (shown != full) name->setToolTip(q(h.entry.name));
                name->setFixedWidth(name_width);
                row->addSpacing(4);
                const long long w = std::clamp<long long>(h.score * 6, 8, 80);
                const QColor color = h.score > 6   ? Theme::SUCCESS
                                     : h.score > 3 ? Theme::WARNING
                                                   : Theme::FG_DIM;
                row->addWidget(bar(static_cast<int>(w), 10, color, p));
                row->addSpacing(4);
                QStringList strongest;
                for (const auto& s : h.strongest) strongest << q(s.name);
                auto* detail = panel_label(p,
                                           QStringLiteral("score %1 · %2 links → %3")
                                               .arg(h.score)
                                               .arg(h.links)
                                               .arg(strongest.join(", ")),
                                           Theme::FONT_XS, Theme::FG_DIM);
                detail->setWordWrap(true);
                row->addWidget(detail, 1);
            }
            if (m.isolated_count > 0) {
                p->add_line(QString(), Theme::FONT_XS, Theme::FG_DIM);
                p->add_line(QStringLiteral("🏝️ Isolated Entries (%1):").arg(m.isolated_count),
                            Theme::ui_font(9, true), Theme::WARNING);
                for (const EntryRef& e : m.isolated) {
                    const Uid uid = e.uid;
                    p->add_link(QStringLiteral("  📄 %1 - no connections").arg(q(e.name)), Theme::FONT_XS,
                                Theme::FG_DIM, [this, uid] { _open_entry(uid); });
                }
                if (m.isolated_count > m.isolated.size())
                    p->add_line(QStringLiteral("  ... and %1 more").arg(m.isolated_count - m.isolated.size()),
                                Theme::FONT_XS, Theme::FG_DIM);
            }
            if (result.picture.left_out > 0)
                p->add_line(QStringLiteral("The picture shows the %1 best-connected entries.")
                                .arg(result.picture.nodes.size()),
                            Theme::FONT_XS, Theme::FG_DIM);
            p->add_spacer(8);
            session_.set_status(q(m.status));
        });
}

}  // namespace tw::app
