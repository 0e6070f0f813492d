#pragma once

#include <QFrame>
#include <QString>
#include <vector>

class QLabel;
class QGridLayout;
class QScrollArea;

namespace tw::app {

class AppSession;

// The accent-colour picker: the four group tabs, the swatches of the shown
// group (family names over one 28-pixel swatch per shade, the current accent
// ringed) and the caption of the chosen shade. A click on a swatch applies the
// shade through the session.
class AccentPicker : public QFrame {
    Q_OBJECT

public:
    AccentPicker(AppSession& session, QWidget* parent);

    // Shows the group `name` ("Warm", "Cool", "Nature", "Neutral").
    void _switch_color_family(const QString& name);
    const QString& shown_group() const { return _group; }
    // Sets the caption from the global settings' accent name and colour.
    void _update_theme_display(const QString& name, const QString& color);
    QLabel* caption() const { return _caption; }
    // The swatch buttons of the shown group (for tests), in display order.
    const std::vector<QWidget*>& swatches() const { return _swatches; }

private:
    void _redraw();

    AppSession& _session;
    QString _group;
    std::vector<QWidget*> _group_tabs;
    std::vector<QWidget*> _swatches;
    QScrollArea* _area = nullptr;
    QLabel* _caption = nullptr;
};

}  // namespace tw::app
