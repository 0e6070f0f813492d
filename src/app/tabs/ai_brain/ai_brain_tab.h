#pragma once

#include <QFrame>
#include <QString>

#include <cstddef>

class QVBoxLayout;

namespace tw::ui {
class FlatButton;
}

namespace tw::app {

class AppSession;
class ResultPanel;
class RelationshipView;

// The AI Brain tab: statistics, the cross-reference scan, keyword clusters
// and the relationship map of the lorebook, each computed on a worker over a
// copy of the lorebook and shown in its panel with clickable entry names.
class AiBrainTab : public QFrame {
    Q_OBJECT

public:
    AiBrainTab(AppSession& session, QWidget* parent);

    void _ai_brain_stats();
    void _ai_brain_autolink();
    void _ai_brain_clusters();
    void _ai_brain_relationships();

    // True while a local analysis runs on its worker.
    bool analysis_running() const { return _running; }

    ResultPanel* _stats_display = nullptr;
    ResultPanel* _autolink_display = nullptr;
    ResultPanel* _cluster_display = nullptr;
    ResultPanel* _tone_display = nullptr;
    ResultPanel* _proof_display = nullptr;
    ResultPanel* _gloss_display = nullptr;
    ResultPanel* _missing_display = nullptr;
    ResultPanel* _rel_display = nullptr;
    // The relationship map as a picture of its best-connected entries.
    RelationshipView* _rel_view = nullptr;
    static constexpr std::size_t PICTURED_ENTRIES = 150;

    // The most isolated entries the relationship panel lists; the rest are
    // counted in a closing line (the command line lists them all).
    static constexpr int SHOWN_UNCONNECTED = 100;

private:
    QVBoxLayout* _section(QVBoxLayout* page, const QString& title, const QString& description);
    // Starts a local analysis: refuses on an empty lorebook or while one
    // runs, shows "working" in the panel and fills it when the result comes.
    template <class Work, class Fill>
    void _run_local(ResultPanel* panel, const QString& empty_status, Work work, Fill fill);
    void _open_entry(long long uid);

    AppSession& session_;
    bool _running = false;
};

}  // namespace tw::app
