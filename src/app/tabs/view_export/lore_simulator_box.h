#pragma once

#include <memory>

#include <QFrame>
#include <QString>

#include "core/simulate/lore_simulator.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace tw::ui {
class FlatButton;
}

namespace tw::app {

class AppSession;

// The "🧪 Lore Simulator" block: the test box (one chat message per line,
// the last the newest), "⚡ Simulate" with the rule choice beside it, and the
// result label. The simulation runs on a worker over a copy of the lorebook;
// what each front-end rule set derives from the keys is kept between runs.
class LoreSimulatorBox : public QFrame {
    Q_OBJECT

public:
    LoreSimulatorBox(AppSession& session, QWidget* parent);
    ~LoreSimulatorBox() override;

    void _run_lore_simulator();
    bool running() const { return _running; }
    // Where the simulator's draws come from (a seeded draw in tests).
    PercentDraw draw = random_percent_draw();

    QPlainTextEdit* message_box() const { return _message; }
    QComboBox* rules_combo() const { return _rules; }
    QLabel* result_label() const { return _result; }
    ui::FlatButton* simulate_button() const { return _simulate; }

Q_SIGNALS:
    // A simulation ended and the result label shows it.
    void simulated();

private:
    void _show(const SimulationResult& result);

    AppSession& _session;
    QPlainTextEdit* _message = nullptr;
    QComboBox* _rules = nullptr;
    QLabel* _result = nullptr;
    ui::FlatButton* _simulate = nullptr;
    std::shared_ptr<SimulatorCache> _cache;
    bool _running = false;
};

}  // namespace tw::app
