#pragma once

#include <memory>

#include <QFrame>
#include <QString>

#include "core/simulate/lore_simulator.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace tw::ui {
class FlatButton;
}

namespace tw::app {

class AppSession;

// The "🧪 Lore Simulator" block: the test box (one chat message per line,
// the last the newest), "⚡ Simulate" with the rule choice beside it, the
// result label, and under it the prompt preview: the activated entries
// grouped where SillyTavern puts them in the prompt, with their tokens. The
// simulation and the preview run on a worker over a copy of the lorebook;
// what each front-end rule set derives from the keys is kept between runs.
class LoreSimulatorBox : public QFrame {
    Q_OBJECT

public:
    LoreSimulatorBox(AppSession& session, QWidget* parent);
    ~LoreSimulatorBox() override;

    void _run_lore_simulator();
    bool running() const { return _running; }
    // With the front-end rules chosen, derives the key index of the current
    // lorebook on a worker, so that a click only scans. Runs when the rules
    // are chosen, when the box is shown and shortly after the lorebook changes.
    void _prepare_index();
    bool preparing() const { return _preparing; }
    // Where the simulator's draws come from (a seeded draw in tests).
    PercentDraw draw = random_percent_draw();

    QPlainTextEdit* message_box() const { return _message; }
    QComboBox* rules_combo() const { return _rules; }
    QLabel* result_label() const { return _result; }
    QPlainTextEdit* prompt_view() const { return _prompt; }
    ui::FlatButton* simulate_button() const { return _simulate; }

Q_SIGNALS:
    // A simulation ended and the result label shows it.
    void simulated();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _show(const SimulationResult& result, const std::string& prompt);

    AppSession& _session;
    QPlainTextEdit* _message = nullptr;
    QComboBox* _rules = nullptr;
    QLabel* _result = nullptr;
    QPlainTextEdit* _prompt = nullptr;  // read-only, of a fixed height
    ui::FlatButton* _simulate = nullptr;
    std::shared_ptr<SimulatorCache> _cache;
    QTimer* _prepare_timer = nullptr;
    bool _running = false;
    // The cache is used by one worker at a time: a click while the index is
    // being prepared waits for it.
    bool _preparing = false;
    bool _simulate_when_prepared = false;
};

}  // namespace tw::app
