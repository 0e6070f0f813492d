#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "core/editor/activation_fields.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QToolButton;
class QScrollArea;

namespace tw::app {

// One control per activation field (check boxes, spin boxes, choice boxes,
// text fields), labelled in the front end's terms with a tooltip each.
// Shown in the editor's "⚙ Activation" section and, with a "leave as is"
// tick per field, in the bulk edit dialog.
class ActivationControls : public QWidget {
    Q_OBJECT

public:
    enum class Mode {
        Entry,  // the fields of one entry
        Bulk    // each field starts as "leave as is": its tick sets it
    };
    ActivationControls(QWidget* parent, Mode mode);

    // Shows `values` (name -> value, as read_fields gives them); the names in
    // `kept` are stored in a form the controls cannot show: their tooltip
    // says so, and they stay as stored unless changed.
    void show_values(const json& values, const std::set<std::string>& kept = {});
    // The values the controls hold, name -> value; in Bulk mode only the
    // ticked fields.
    json values() const;

    // The control of a field (for its label, focus and tests).
    QWidget* control(const std::string& name) const;
    // Bulk mode: the field's "set" tick (unticked: leave as is).
    QCheckBox* set_box(const std::string& name) const;

    // Lays the fields out in `columns` columns (1 or 2; 2 at first).
    void set_columns(int columns);
    int columns() const { return _columns; }
    // The narrowest width that shows two columns without cutting a field.
    int two_column_width() const;

    // Checks a secondary key as typed; returns what is wrong with it or an
    // empty text. Empty by default: the trigger lint plugs in here.
    std::function<QString(const QString& key)> key_problem;

Q_SIGNALS:
    // A control changed by the user or by show_values.
    void edited();

private:
    struct Row {
        const ActivationField* field = nullptr;
        QWidget* control = nullptr;
        QLabel* label = nullptr;
        QCheckBox* set = nullptr;   // Bulk mode
        QSpinBox* level = nullptr;  // Recursion: the delay level
        QWidget* cell = nullptr;    // what is shown or hidden with the field
        QString tooltip;
    };
    QWidget* _make_control(Row& row);
    json _value(const Row& row) const;
    void _show(Row& row, const json& value);
    const Row* _row(const std::string& name) const;
    // Depth and role only for "at depth", the outlet name only for an outlet.
    void _follow_position();
    void _check_keys();
    Mode _mode;
    int _columns = 0;
    std::vector<Row> _rows;
    QLabel* _key_warning = nullptr;
    bool _showing = false;
};

// The editor's collapsible "⚙ Activation" section: a header button that
// opens and closes it (closed by default) over the controls, which scroll
// inside a box of bounded height so the content box above keeps its room.
class ActivationSection : public QWidget {
    Q_OBJECT

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    explicit ActivationSection(QWidget* parent);

    ActivationControls* controls() const { return _controls; }
    QToolButton* header() const { return _header; }
    bool is_open() const;
    void set_open(bool open);

    // Shows the fields of `entry`; none: the front end's defaults.
    void show_entry(const Entry* entry);
    // What a save writes: the fields whose control the user changed since
    // the entry was shown (name -> value). A field whose stored value could
    // not be shown is in it only when its control was changed.
    json changes() const;

    static constexpr int BODY_HEIGHT = 220;
    static constexpr int BODY_MIN_HEIGHT = 84;

Q_SIGNALS:
    void toggled(bool open);

private:
    QToolButton* _header = nullptr;
    QScrollArea* _body = nullptr;
    ActivationControls* _controls = nullptr;
    json _shown = json::object();  // the values as shown, in the controls' own form
};

}  // namespace tw::app
