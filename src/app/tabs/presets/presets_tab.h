#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QFrame>
#include <QPixmap>
#include <QUrl>

class QLabel;

namespace tw::ui {
class FlatButton;
}

namespace tw::app {

class AppSession;

// One franchise card: its picture, label and wiki host; a click applies the
// preset. The border turns to the accent while the pointer is over it.
class PresetCard : public QFrame {
    Q_OBJECT

public:
    PresetCard(QWidget* parent, const std::string& preset_id, std::function<void()> on_click);
    const std::string& preset_id() const { return _id; }
    bool hovered() const { return _hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void _restyle();
    std::string _id;
    std::function<void()> _on_click;
    bool _hovered = false;
};

// A simple picture of a preset's subject drawn in `color` (size × size);
// null for an unknown id.
QPixmap draw_preset_icon(const std::string& preset_id, const QColor& color, int size = 48);

// The Presets tab: eight franchise wiki shortcuts that set the writing
// options and open the wiki, and the random-entry generator.
class PresetsTab : public QFrame {
    Q_OBJECT

public:
    PresetsTab(AppSession& session, QWidget* parent);

    void _apply_preset(const std::string& preset_id);
    // kind: "character", "location" or "surprise".
    void _generate_random(const std::string& kind);

    // Opens an address in the desktop's browser; tests replace it. Only http
    // and https addresses ever reach it.
    std::function<void(const QUrl&)> open_url;
    const std::vector<PresetCard*>& cards() const { return _cards; }
    ui::FlatButton* random_button(int i) const { return _random_buttons[i]; }
    bool generating() const { return _generating; }

private:
    AppSession& _session;
    std::vector<PresetCard*> _cards;
    ui::FlatButton* _random_buttons[3] = {nullptr, nullptr, nullptr};
    bool _generating = false;
};

}  // namespace tw::app
