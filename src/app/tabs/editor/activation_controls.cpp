/*
 * Builds one row of widgets for each entry of the activation field table and converts between
 * those widgets and JSON values. `_make_control`, `_show` and `_value` each switch on the field's
 * kind and must agree on the widget type, because the casts between them are unchecked. A user's
 * change emits `edited`, which refreshes the visible rows and the key warning; `_showing` mutes
 * that while values are loaded. The section folds the controls away, fills them through
 * `show_entry`, and reports in `changes` what differs from the values read back at that moment.
 */
#include "app/tabs/editor/activation_controls.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/editor/entry_ops.h"
#include "widgets/flat_combo.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

namespace {

using ui::Theme;

QString q(const char* s) { return QString::fromUtf8(s); }
QString q(const std::string& s) { return QString::fromStdString(s); }

// The order is fixed: `_value` and `_show` use index 0 for null, 1 for true and 2 for false.
const QStringList TRI_LABELS = {QStringLiteral("use global"), QStringLiteral("on"), QStringLiteral("off")};

// Elements that are not strings are skipped, as `get` would throw on them: ["a", 3, "b"] gives "a,
// b".
std::string join(const json& list) {
    std::string out;
    for (const auto& k : list) {
        if (!k.is_string()) continue;
        if (!out.empty()) out += ", ";
        out += k.get<std::string>();
    }
    return out;
}

// This field's tick box shows the opposite of the stored value: ticked stands for false. `_value`
// and `_show` both flip it, so a value survives the round trip.
bool inverted(const ActivationField& f) { return std::string_view(f.name) == "disable"; }

}  // namespace

ActivationControls::ActivationControls(QWidget* parent, Mode mode) : QWidget(parent), _mode(mode) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Each row keeps a pointer into this table, so the table must stay in place as long as the
    // controls live.
    const auto& fields = ACTIVATION_FIELDS();
    _rows.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Row& row = _rows[i];
        row.field = &fields[i];
        row.tooltip = q(fields[i].tooltip);
        row.cell = new QWidget(this);
        auto* cell = new QHBoxLayout(row.cell);
        cell->setContentsMargins(0, 0, 0, 0);
        cell->setSpacing(6);
        const QString label = q(fields[i].label);
        if (_mode == Mode::Bulk) {
            row.set = new QCheckBox(label, row.cell);
            row.set->setObjectName(q("bulkSet_" + std::string(fields[i].name)));
            row.set->setFont(Theme::FONT_SM);
            row.set->setToolTip(
                QStringLiteral("Tick to set %1 on every selected entry; unticked: leave as is").arg(label));
            row.set->setAccessibleName(QStringLiteral("Set %1").arg(label));
            cell->addWidget(row.set);
        } else {
            row.label = ui::text_label(row.cell, label, Theme::FONT_SM, Theme::FG_DIM);
            row.label->setToolTip(row.tooltip);
            cell->addWidget(row.label);
        }
        cell->addStretch(1);
        row.control = _make_control(row);
        row.control->setObjectName(q("activation_" + std::string(fields[i].name)));
        row.control->setToolTip(row.tooltip);
        row.control->setAccessibleName(label);
        row.control->setAccessibleDescription(row.tooltip);
        if (row.label) row.label->setBuddy(row.control);
        cell->addWidget(row.control);
        // In bulk mode a control can be edited only while its box is ticked, which is also the
        // condition for `values` to include it.
        if (row.set) {
            row.control->setEnabled(false);
            connect(row.set, &QCheckBox::toggled, row.control, &QWidget::setEnabled);
        }
    }
    _key_warning = ui::text_label(this, QString(), Theme::FONT_XS, Theme::WARNING);
    _key_warning->setObjectName(QStringLiteral("activationKeyWarning"));
    _key_warning->hide();
    // Needs the finished rows and the warning label, since it places all of them in the grid.
    set_columns(2);
    connect(this, &ActivationControls::edited, this, [this] {
        _follow_position();
        _check_keys();
    });
    show_values(read_fields(make_default_entry()));
}

// Anything below 2 becomes one column. An unchanged count returns early, so the stream of resize
// events does not lay the grid out again each time.
void ActivationControls::set_columns(int columns) {
    columns = columns >= 2 ? 2 : 1;
    if (columns == _columns) return;
    _columns = columns;
    auto* grid = static_cast<QGridLayout*>(layout());
    for (Row& row : _rows) grid->removeWidget(row.cell);
    grid->removeWidget(_key_warning);
    int i = 0;
    // Cells fill row by row: with two columns, the cell at index 3 lands in row 1, column 1.
    for (Row& row : _rows) {
        grid->addWidget(row.cell, i / columns, i % columns);
        ++i;
    }
    // The division rounds up to the first free row: 5 cells in two columns take rows 0 to 2, and
    // (5 + 1) / 2 puts the warning in row 3.
    grid->addWidget(_key_warning, (i + columns - 1) / columns, 0, 1, columns);
    // In the one-column layout the second column's stretch has to go back to 0, or the empty
    // column would still claim half the width.
    for (int c = 0; c < 2; ++c) grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// Both columns stretch equally, so the widest cell counts for each of them: a widest cell of 150
// with a spacing of 8 needs 308.
int ActivationControls::two_column_width() const {
    int widest = 0;
    for (const Row& row : _rows) widest = std::max(widest, row.cell->minimumSizeHint().width());
    return 2 * widest + static_cast<QGridLayout*>(layout())->horizontalSpacing();
}

QWidget* ActivationControls::_make_control(Row& row) {
    const ActivationField& f = *row.field;
    // Shared by the controls below; filling them from `show_values` sets `_showing`, so that does
    // not pass for an edit.
    auto changed = [this] {
        if (!_showing) Q_EMIT edited();
    };
    switch (f.kind) {
        case FieldKind::Bool: {
            auto* box = new QCheckBox(row.cell);
            connect(box, &QCheckBox::toggled, this, changed);
            return box;
        }
        case FieldKind::Int:
        case FieldKind::OptInt: {
            auto* spin = new QSpinBox(row.cell);
            // "use global" sits one below the range.
            spin->setRange(f.kind == FieldKind::OptInt ? f.min - 1 : f.min, f.max);
            // A spin box shows its special text in place of its minimum. With `f.min` at 0 the
            // range starts at -1, which reads "use global" and which `_value` turns into null.
            if (f.kind == FieldKind::OptInt) spin->setSpecialValueText(QStringLiteral("use global"));
            spin->setMinimumWidth(80);
            connect(spin, &QSpinBox::valueChanged, this, changed);
            return spin;
        }
        case FieldKind::Tri:
        case FieldKind::Choice: {
            auto* combo = new ui::FlatCombo(row.cell);
            if (f.kind == FieldKind::Tri) combo->addItems(TRI_LABELS);
            else
                for (const char* c : f.choices) combo->addItem(q(c));
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(f.kind == FieldKind::Tri ? 9 : 12);
            // Connected after the items are added: the first item moves the index from -1 to 0,
            // which would otherwise emit `edited`.
            connect(combo, &QComboBox::currentIndexChanged, this, changed);
            return combo;
        }
        case FieldKind::Text:
        case FieldKind::TextList: {
            auto* line = new QLineEdit(row.cell);
            line->setMinimumWidth(120);
            if (f.kind == FieldKind::TextList) line->setPlaceholderText(QStringLiteral("key1, key2"));
            connect(line, &QLineEdit::textChanged, this, changed);
            return line;
        }
        // The one kind made of two widgets. The returned control is just their container, so
        // `_value` and `_show` look up the tick box as its child and reach the spin box through
        // `row.level`.
        case FieldKind::Recursion: {
            auto* box = new QWidget(row.cell);
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            auto* check = new QCheckBox(box);
            check->setObjectName(QStringLiteral("activation_delayUntilRecursion_on"));
            check->setAccessibleName(q(f.label));
            check->setToolTip(row.tooltip);
            row.level = new QSpinBox(box);
            row.level->setObjectName(QStringLiteral("activation_delayUntilRecursion_level"));
            row.level->setRange(0, f.max);
            // The minimum, 0, reads "level 1" and is stored as plain true; a 3 reads "level 3" and
            // is stored as the number 3.
            row.level->setSpecialValueText(QStringLiteral("level 1"));
            row.level->setPrefix(QStringLiteral("level "));
            row.level->setAccessibleName(QStringLiteral("Delay level"));
            row.level->setToolTip(QStringLiteral(
                "Delay levels for recursive scans: only the first level (smallest number) matches at "
                "first; once no matches are found, the next level becomes eligible."));
            row.level->setEnabled(false);
            connect(check, &QCheckBox::toggled, row.level, &QWidget::setEnabled);
            connect(check, &QCheckBox::toggled, this, changed);
            connect(row.level, &QSpinBox::valueChanged, this, changed);
            h->addWidget(check);
            h->addWidget(row.level);
            return box;
        }
    }
    // For a kind that matched no case: the caller uses the result at once, so it must not be null.
    return new QWidget(row.cell);
}

// Reads a row's control back into the JSON form that `_show` accepts. A new kind needs a case in
// both, and in `_make_control`.
json ActivationControls::_value(const Row& row) const {
    const ActivationField& f = *row.field;
    switch (f.kind) {
        case FieldKind::Bool: {
            const bool ticked = static_cast<QCheckBox*>(row.control)->isChecked();
            return inverted(f) ? !ticked : ticked;
        }
        case FieldKind::Int: return static_cast<QSpinBox*>(row.control)->value();
        case FieldKind::OptInt: {
            const int v = static_cast<QSpinBox*>(row.control)->value();
            return v < f.min ? json(nullptr) : json(v);
        }
        case FieldKind::Tri: {
            const int i = static_cast<QComboBox*>(row.control)->currentIndex();
            return i == 1 ? json(true) : i == 2 ? json(false) : json(nullptr);
        }
        case FieldKind::Choice:
            // The stored number is the index shifted by `f.min`: with `f.min` at 1, the third
            // choice gives 3. A combo with nothing selected has index -1, which counts as the
            // first choice.
            return f.min + std::max(0, static_cast<QComboBox*>(row.control)->currentIndex());
        case FieldKind::Text: return static_cast<QLineEdit*>(row.control)->text().trimmed().toStdString();
        case FieldKind::TextList:
            return parse_keys_field(static_cast<QLineEdit*>(row.control)->text().toStdString());
        case FieldKind::Recursion: {
            const auto* check = row.control->findChild<QCheckBox*>();
            if (!check->isChecked()) return false;
            const int level = row.level->value();
            // Level 0 is the special text's value and becomes true; higher levels are stored as
            // numbers.
            return level <= 0 ? json(true) : json(level);
        }
    }
    return nullptr;
}

// A value of an unexpected type never throws here; the type is checked before each `get`, and the
// control falls back to a fixed state.
void ActivationControls::_show(Row& row, const json& v) {
    const ActivationField& f = *row.field;
    switch (f.kind) {
        case FieldKind::Bool: {
            const bool on = v.is_boolean() && v.get<bool>();
            static_cast<QCheckBox*>(row.control)->setChecked(inverted(f) ? !on : on);
            break;
        }
        case FieldKind::Int:
        case FieldKind::OptInt: {
            auto* spin = static_cast<QSpinBox*>(row.control);
            // For an optional number the minimum is the "use global" position, so null ends up
            // there. Numbers outside the range are clamped by the spin box.
            spin->setValue(v.is_number_integer() ? v.get<int>() : spin->minimum());
            break;
        }
        case FieldKind::Tri:
            static_cast<QComboBox*>(row.control)
                ->setCurrentIndex(v.is_boolean() ? (v.get<bool>() ? 1 : 2) : 0);
            break;
        case FieldKind::Choice:
            static_cast<QComboBox*>(row.control)
                ->setCurrentIndex(v.is_number_integer() ? v.get<int>() - f.min : 0);
            break;
        case FieldKind::Text:
            static_cast<QLineEdit*>(row.control)
                ->setText(v.is_string() ? q(v.get<std::string>()) : QString());
            break;
        case FieldKind::TextList: static_cast<QLineEdit*>(row.control)->setText(q(join(v))); break;
        case FieldKind::Recursion: {
            auto* check = row.control->findChild<QCheckBox*>();
            // A number also means on: true ticks the box at level 0, 2 ticks it at level 2, and
            // false clears it.
            check->setChecked(!v.is_boolean() || v.get<bool>());
            row.level->setValue(v.is_number_integer() ? v.get<int>() : 0);
            break;
        }
    }
}

// Loads values without emitting `edited`. A field missing from `values` leaves its control as it
// was, but the warning mark and tooltip are renewed on every row, so marks from the entry shown
// before do not linger.
void ActivationControls::show_values(const json& values, const std::set<std::string>& kept) {
    _showing = true;
    for (Row& row : _rows) {
        const auto it = values.find(row.field->name);
        if (it != values.end()) _show(row, *it);
        const bool odd = kept.count(row.field->name) > 0;
        const QString tip = odd ? row.tooltip + QStringLiteral(
                                                    "\n\n⚠ The stored value cannot be shown here; it is kept "
                                                    "unless you change this control.")
                                : row.tooltip;
        row.control->setToolTip(tip);
        row.control->setProperty("kept", odd);
        if (row.label) row.label->setText(q(row.field->label) + (odd ? QStringLiteral(" ⚠") : QString()));
    }
    _showing = false;
    // The `edited` connection that normally runs these two was muted during loading, so they are
    // called by hand, once all the values are in place.
    _follow_position();
    _check_keys();
}

// Rows without a set box, which is every row in entry mode, are always included. In bulk mode an
// unticked field is left out entirely, which is different from being present as null.
json ActivationControls::values() const {
    json out = json::object();
    for (const Row& row : _rows)
        if (!row.set || row.set->isChecked()) out[row.field->name] = _value(row);
    return out;
}

const ActivationControls::Row* ActivationControls::_row(const std::string& name) const {
    for (const Row& row : _rows)
        if (name == row.field->name) return &row;
    return nullptr;
}

QWidget* ActivationControls::control(const std::string& name) const {
    const Row* row = _row(name);
    return row ? row->control : nullptr;
}

// Null for an unknown name, and for every name in entry mode, where rows have no set box.
QCheckBox* ActivationControls::set_box(const std::string& name) const {
    const Row* row = _row(name);
    return row ? row->set : nullptr;
}

// Shows depth and role only for the at-depth position, and the outlet name only for the outlet
// position. Hiding a row leaves its value alone, and `values` still reads it. The field table must
// contain an integer-valued "position", because the lookup is used without a null check.
void ActivationControls::_follow_position() {
    if (_mode == Mode::Bulk) return;  // a bulk edit may set depth without the position
    const Row* position = _row("position");
    const int place = _value(*position).get<int>();
    for (Row& row : _rows) {
        const std::string_view n = row.field->name;
        if (n == "depth" || n == "role") row.cell->setVisible(place == POSITION_AT_DEPTH);
        if (n == "outletName") row.cell->setVisible(place == POSITION_OUTLET);
    }
}

// Runs each secondary key through `key_problem`, if one is set, and lists the complaints one per
// line. It only informs: `values` returns the keys whether or not they have problems. The table
// must contain "keysecondary".
void ActivationControls::_check_keys() {
    QStringList problems;
    if (key_problem) {
        const Row* keys = _row("keysecondary");
        for (const auto& key : _value(*keys))
            if (const QString p = key_problem(q(key.get<std::string>())); !p.isEmpty()) problems << p;
    }
    _key_warning->setText(problems.join(QLatin1Char('\n')));
    _key_warning->setVisible(!problems.isEmpty());
}

// ---- the section --------------------------------------------------------------------

ActivationSection::ActivationSection(QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    _header = new QToolButton(this);
    _header->setObjectName(QStringLiteral("editorActivationHeader"));
    _header->setText(QStringLiteral("⚙ Activation"));
    _header->setCheckable(true);
    _header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _header->setArrowType(Qt::RightArrow);
    _header->setAutoRaise(true);
    _header->setFont(Theme::FONT_SM);
    _header->setAccessibleName(QStringLiteral("Activation"));
    _header->setToolTip(QStringLiteral(
        "When and where the front end inserts this entry: secondary keys, order, position and depth, "
        "probability, recursion, groups and timed effects"));
    col->addWidget(_header);

    _controls = new ActivationControls(this, ActivationControls::Mode::Entry);
    _body = new QScrollArea(this);
    _body->setObjectName(QStringLiteral("editorActivationBody"));
    // The scroll area takes ownership of the controls; `_controls` stays as a plain pointer for
    // direct access.
    _body->setWidget(_controls);
    _body->setWidgetResizable(true);
    _body->setFrameShape(QFrame::NoFrame);
    // Sideways scrolling is off, so fitting the width is left to the column switch in
    // `eventFilter`.
    _body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Bounded, so that the content box above keeps its room at the smallest
    // window (it gives way down to a few lines); the fields scroll inside.
    _body->setMinimumHeight(BODY_MIN_HEIGHT);
    _body->setMaximumHeight(BODY_HEIGHT);
    _body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    _body->hide();
    // The viewport is watched rather than the section, because its width is what remains for the
    // fields once a vertical scroll bar has taken its share.
    _body->viewport()->installEventFilter(this);
    col->addWidget(_body);
    // The header's checked state is the single source for open or closed: clicks and `set_open`
    // both arrive here, and this keeps the arrow and the body in step with it.
    connect(_header, &QToolButton::toggled, this, [this](bool open) {
        _header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        _body->setVisible(open);
        Q_EMIT toggled(open);
    });
}

bool ActivationSection::eventFilter(QObject* watched, QEvent* event) {
    // Two columns where they fit, else one: no field is cut at the side.
    if (watched == _body->viewport() && event->type() == QEvent::Resize)
        _controls->set_columns(_body->viewport()->width() >= _controls->two_column_width() ? 2 : 1);
    // The resize is only observed and is passed on, as the scroll area needs it too.
    return QWidget::eventFilter(watched, event);
}

bool ActivationSection::is_open() const { return _header->isChecked(); }

// Setting the state it already has emits nothing, so repeated calls are harmless.
void ActivationSection::set_open(bool open) { _header->setChecked(open); }

// Fills the controls from an entry, or from a default entry when given null, and starts a new
// baseline for `changes`.
void ActivationSection::show_entry(const Entry* entry) {
    const Entry defaults = make_default_entry();
    const Entry& e = entry ? *entry : defaults;
    json values = json::object();
    std::set<std::string> kept;
    for (const auto& f : ACTIVATION_FIELDS()) {
        const FieldRead r = read_field(e, f);
        values[f.name] = r.value;
        // The control can only approximate this stored value, so its name is passed on to be
        // marked.
        if (!r.exact) kept.insert(f.name);
    }
    _controls->show_values(values, kept);
    // The baseline is read back from the controls, not taken from the entry, so what a control
    // alters while loading is not mistaken for an edit. A value of 150 in a spin box that ends at
    // 100 reads 100 both here and later, and no change is reported.
    _shown = _controls->values();
}

// Compares the controls with the baseline from `show_entry`. A field edited and then set back is
// not reported, and neither is an inexact value left alone, which is how the stored one is kept.
json ActivationSection::changes() const {
    json out = json::object();
    const json now = _controls->values();
    for (auto it = now.begin(); it != now.end(); ++it)
        if (_shown.value(it.key(), json()) != it.value()) out[it.key()] = it.value();
    return out;
}

}  // namespace tw::app
