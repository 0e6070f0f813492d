#include "app/tabs/view_export/view_table_model.h"

#include <QBrush>

#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

ViewTableModel::ViewTableModel(QObject* parent) : QAbstractTableModel(parent) {}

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
                case DUPLICATE_COLUMN: return QStringLiteral("📋");
                case DELETE_COLUMN: return QStringLiteral("🗑️");
            }
            return {};
        case Qt::EditRole:
            if (column == TRIGGER_COLUMN) return QString::number(r.trigger_pct);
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
    if (index.column() == TRIGGER_COLUMN) f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace tw::app
