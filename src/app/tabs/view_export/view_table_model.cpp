#include "app/tabs/view_export/view_table_model.h"

#include <QBrush>

#include "core/editor/activation_fields.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

ViewTableModel::ViewTableModel(QObject* parent) : QAbstractTableModel(parent) {}

const char* ViewTableModel::field_of(int column) {
    switch (column) {
        case ORDER_COLUMN: return "order";
        case POSITION_COLUMN: return "position";
        case DEPTH_COLUMN: return "depth";
        case PROBABILITY_COLUMN: return "probability";
        default: return nullptr;
    }
}

namespace {

int* number_of(ViewRow& r, int column) {
    switch (column) {
        case ViewTableModel::ORDER_COLUMN: return &r.order;
        case ViewTableModel::POSITION_COLUMN: return &r.position;
        case ViewTableModel::DEPTH_COLUMN: return &r.depth;
        case ViewTableModel::PROBABILITY_COLUMN: return &r.probability;
        default: return nullptr;
    }
}

// A place's short name: the part of its label before the colon.
QString place(int position) {
    const auto& choices = find_activation_field("position")->choices;
    if (position < 0 || position >= static_cast<int>(choices.size())) return QString::number(position);
    const QString label = QString::fromUtf8(choices[static_cast<std::size_t>(position)]);
    return label.section(QLatin1Char(':'), 0, 0);
}

}  // namespace

void ViewTableModel::set_rows(std::vector<ViewRow> rows) {
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

int ViewTableModel::row_of(Uid uid) const {
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].uid == uid) return static_cast<int>(i);
    return -1;
}

int ViewTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

int ViewTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant ViewTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(_rows.size())) return {};
    const ViewRow& r = _rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case NAME_COLUMN: {
                    QString text = QString::fromStdString(r.name);
                    if (r.constant) text += QStringLiteral("  📌");
                    if (r.ai_generated) text += QStringLiteral("  ✨");
                    return text;
                }
                case TOKENS_COLUMN: return QStringLiteral("%1t").arg(r.tokens);
                case TRIGGER_COLUMN: return QStringLiteral("%1%").arg(r.trigger_pct);
                case ORDER_COLUMN: return QString::number(r.order);
                case POSITION_COLUMN: return place(r.position);
                case DEPTH_COLUMN:
                    return r.position == POSITION_AT_DEPTH ? QString::number(r.depth) : QStringLiteral("·");
                case PROBABILITY_COLUMN: return QStringLiteral("%1%").arg(r.probability);
                case DUPLICATE_COLUMN: return QStringLiteral("📋");
                case DELETE_COLUMN: return QStringLiteral("🗑️");
            }
            return {};
        case Qt::EditRole:
            if (column == TRIGGER_COLUMN) return QString::number(r.trigger_pct);
            if (int* n = number_of(const_cast<ViewRow&>(r), column)) return QString::number(*n);
            return {};
        case Qt::CheckStateRole:
            if (column == NAME_COLUMN) return r.enabled ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::ForegroundRole:
            if (column == NAME_COLUMN) return QBrush(r.enabled ? Theme::FG : Theme::FG_DIM);
            return QBrush(Theme::FG_DIM);
        case Qt::BackgroundRole: return QBrush(r.enabled ? Theme::BG_HOVER : Theme::BG_INPUT);
        case Qt::FontRole:
            if (column == NAME_COLUMN) return Theme::FONT;
            if (column == DUPLICATE_COLUMN || column == DELETE_COLUMN) return Theme::FONT_SM;
            return Theme::FONT_XS;
        case Qt::TextAlignmentRole:
            if (column == NAME_COLUMN) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
            if (column == TOKENS_COLUMN) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant(Qt::AlignCenter);
        case Qt::ToolTipRole:
            if (column == TRIGGER_COLUMN) return QStringLiteral("Trigger chance in the simulator (0-100)");
            if (const char* field = field_of(column)) {
                const ActivationField* f = find_activation_field(field);
                QString tip =
                    QString::fromUtf8(f->label) + QStringLiteral(": ") + QString::fromUtf8(f->tooltip);
                if (column == POSITION_COLUMN) tip += QStringLiteral("\n(type 0-7; 4 is at depth)");
                return tip;
            }
            if (column == DUPLICATE_COLUMN) return QStringLiteral("Duplicate");
            if (column == DELETE_COLUMN) return QStringLiteral("Delete");
            return {};
        case UID_ROLE: return QVariant::fromValue(static_cast<qulonglong>(r.uid));
        default: return {};
    }
}

bool ViewTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= static_cast<int>(_rows.size())) return false;
    ViewRow& r = _rows[static_cast<std::size_t>(index.row())];
    if (index.column() == NAME_COLUMN && role == Qt::CheckStateRole) {
        r.enabled = value.toInt() == Qt::Checked;
        if (on_toggle) on_toggle(r.uid, r.enabled);
        // The row's colours follow the switch at once.
        Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), COLUMN_COUNT - 1));
        return true;
    }
    if (const char* field = field_of(index.column()); field && role == Qt::EditRole) {
        const std::optional<int> stored = on_field ? on_field(r.uid, field, value.toString()) : std::nullopt;
        if (!stored) return false;
        *number_of(r, index.column()) = *stored;
        Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), COLUMN_COUNT - 1));
        return true;
    }
    if (index.column() == TRIGGER_COLUMN && role == Qt::EditRole) {
        const std::optional<int> stored = on_trigger ? on_trigger(r.uid, value.toString()) : std::nullopt;
        if (!stored) return false;
        r.trigger_pct = *stored;
        Q_EMIT dataChanged(index, index);
        return true;
    }
    return false;
}

Qt::ItemFlags ViewTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == NAME_COLUMN) f |= Qt::ItemIsUserCheckable;
    if (index.column() == TRIGGER_COLUMN || field_of(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace tw::app
