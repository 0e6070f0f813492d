#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include <cstddef>
#include <string>

class QCheckBox;
class QVBoxLayout;

namespace tw {
struct AiAnalysisRequest;
enum class AnswerTone;
}  // namespace tw

namespace tw::ui {
class FlatButton;
}

namespace tw::app {

class AppSession;
class ResultPanel;
class RelationshipView;

// The AI Brain tab: statistics, the cross-reference scan, keyword clusters
// and the relationship map of the lorebook, each computed on a worker over a
// copy of the lorebook and shown in its panel with clickable entry names; and
// the AI analyses (tone, proofreading, glossary, gaps), each one guarded AI
// call on its own worker.
class AiBrainTab : public QFrame {
    Q_OBJECT

public:
    AiBrainTab(AppSession& session, QWidget* parent);

    void _ai_brain_stats();
    void _ai_brain_autolink();
    void _ai_brain_clusters();
    void _ai_brain_relationships();

    // scope "all" or "current" (the entry open in the editor).
    void _ai_brain_tone(const QString& scope);
    void _ai_brain_proofread(const QString& scope);
    void _ai_brain_glossary();
    void _ai_brain_whats_missing();

    // True while a local analysis runs on its worker.
    bool analysis_running() const { return _running; }
    // True while any AI analysis waits for its answer.
    bool ai_analysis_running() const {
        return _tone_running || _proof_running || _gloss_running || _missing_running;
    }
    // "Auto-add as new entry" of the glossary generator.
    QCheckBox* gloss_auto_add_var = nullptr;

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

private:
    QVBoxLayout* _section(QVBoxLayout* page, const QString& title, const QString& description);
    // Starts a local analysis: refuses on an empty lorebook or while one
    // runs, shows "working" in the panel and fills it when the result comes.
    template <class Work, class Fill>
    void _run_local(ResultPanel* panel, const QString& empty_status, Work work, Fill fill);
    void _open_entry(long long uid);
    // Runs `steps` (each adds a line or row to a panel) `batch` per turn of
    // the event loop, then `done`; a local analysis counts as running until
    // then.
    void _fill_in_turns(std::shared_ptr<std::vector<std::function<void()>>> steps, std::function<void()> done,
                        std::size_t from = 0, std::size_t batch = 100);
    // Sends an AI analysis's request unless it is refused or already
    // running: the panel shows `working_line` until the answer comes, then
    // `show(answer)` fills it (or the failure words and the message); the
    // status bar ends with `closing`.
    void _run_ai(ResultPanel* panel, bool& running, const AiAnalysisRequest& request, const QString& action,
                 const QString& status, const QString& working_line, const QString& failure_words,
                 const QString& closing, std::function<void(const std::string& answer)> show,
                 bool spacer = true);
    // The answer's non-empty lines, 8 px in, coloured by `rule`.
    void _add_answer_lines(ResultPanel* panel, const std::string& answer,
                           AnswerTone (*rule)(const std::string&));
    void _add_glossary_entry(const std::string& text, const std::string& provider, const std::string& model);

    AppSession& session_;
    bool _running = false;
    bool _tone_running = false;
    bool _proof_running = false;
    bool _gloss_running = false;
    bool _missing_running = false;
};

}  // namespace tw::app
