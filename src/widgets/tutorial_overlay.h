#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tw::ui {

// One card of a guided tour. `tip` and `tab` are optional (empty for none):
// the tip is a hint line under the text, the tab is shown before the card.
// A target widget and an arrow direction are accepted for cards that point at
// something; a card without them is centred over the main window.
struct TutorialStep {
    QString category;
    QString title;
    QString description;
    QString tip;
    QString tab;
    QWidget* target = nullptr;
    QString arrow;
};

// A guided tour in floating cards over a main window. start() offers the
// choice between the quick tour and the in-depth walkthrough; each card has
// Next, Back and Skip All, and the keyboard works too (Enter or Right for
// next, Left for back, Escape ends the tour from anywhere, a modal dialog
// included). The cards follow the main window when it moves, is resized or
// minimised. However the tour ends, `on_finish` is called exactly once.
// Built when a tour starts; it deletes nothing but its own cards.
class TutorialOverlay : public QObject {
    Q_OBJECT

public:
    using SwitchTab = std::function<void(const QString& tab_id)>;

    TutorialOverlay(QWidget* main_window, std::vector<TutorialStep> quick_steps, SwitchTab switch_tab,
                    std::vector<TutorialStep> advanced_steps, std::function<void()> on_finish);
    ~TutorialOverlay() override;

    // Shows the mode choice.
    void start();
    // Starts `mode` ("quick" or "advanced") at its first card, as a click on
    // its panel in the mode choice does.
    void start_mode(const QString& mode);
    void next();
    void back();
    // Closes the card and calls the finish callback (once).
    void finish();

    bool is_active() const { return _active; }
    // "quick" or "advanced"; empty while the mode choice is shown.
    const QString& mode() const { return _mode; }
    // The index of the card shown (0 for the first).
    int current_step() const { return _current; }
    int step_count() const { return static_cast<int>(_steps().size()); }
    // The mode choice or card shown now, else nullptr.
    QWidget* card() const { return _card.data(); }

Q_SIGNALS:
    // After the finish callback ran.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const std::vector<TutorialStep>& _steps() const;
    void _show_mode_choice();
    void _show_step();
    // A new empty window with the accent frame; the old one goes.
    QWidget* _new_window(int width);
    void _drop_window();
    void _place();
    void _rebuild_later();

    QPointer<QWidget> _main_window;
    std::vector<TutorialStep> _quick;
    std::vector<TutorialStep> _advanced;
    SwitchTab _switch_tab;
    std::function<void()> _on_finish;
    QString _mode;
    int _current = 0;
    QPointer<QWidget> _card;
    // The modal dialog the card was made a child of (so it takes clicks).
    QPointer<QWidget> _card_owner;
    int _card_height = 0;
    bool _active = false;
    bool _finished = false;
    bool _rebuild_pending = false;
};

}  // namespace tw::ui
