/*
 * Presents a DataSet, held by reference, as a flat Qt table model whose columns are a list of
 * field and kind pairs. The constructor registers an observer that turns the data set's row
 * notifications into the model's reset, insert, remove and dataChanged signals, and the destructor
 * unregisters it. Cells of the row in edit state are read from the current record, and other rows
 * are read under a RowScope. setData moves the data set to the edited row, puts it in edit state
 * and writes the field. The navigator methods move, edit, post or cancel, and report the resulting
 * current row through currentRowChanged.
 */
#include "workspace/options/master_data_model.h"

namespace workspace::options {

using platform::db::DataSet;

MasterDataModel::MasterDataModel(DataSet &query, QObject *parent) : QAbstractTableModel(parent), m_query(query)
{
    // The observer id is kept so the destructor can remove the callback; otherwise the data set
    // would keep calling into a destroyed model.
    m_observer = m_query.addRowsObserver([this](DataSet &, DataSet::RowChange change, int position) {
        switch (change) {
        case DataSet::RowChange::AboutToReset: beginResetModel(); break;
        case DataSet::RowChange::Reset: endResetModel(); break;
        case DataSet::RowChange::RowChanged:
            // A changed record repaints every column of its row, from 0 to the last.
            emit dataChanged(index(position, 0), index(position, columnCount() - 1));
            break;
        // Each notification carries one position, so every insert or removal is announced as a
        // range of exactly one row.
        case DataSet::RowChange::AboutToInsert: beginInsertRows({}, position, position); break;
        case DataSet::RowChange::Inserted: endInsertRows(); break;
        case DataSet::RowChange::AboutToRemove: beginRemoveRows({}, position, position); break;
        case DataSet::RowChange::Removed: endRemoveRows(); break;
        }
    });
}

MasterDataModel::~MasterDataModel()
{
    m_query.removeRowsObserver(m_observer);
}

void MasterDataModel::setColumns(const QList<Column> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void MasterDataModel::setTextField(const QString &field)
{
    if (m_columns.size() > 1) {
        m_columns[1].field = field;
        emit dataChanged(index(0, 1), index(rowCount() - 1, 1));
    }
}

void MasterDataModel::setTitles(const QStringList &titles)
{
    m_titles = titles;
    // std::max keeps the last section at 0 when no columns are set yet.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

QVariant MasterDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The title is also its hint, for titles wider than their column ("Tip masurare").
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return m_titles.value(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

int MasterDataModel::rowCount(const QModelIndex &parent) const
{
    // A closed query reports no rows instead of asking for its record count.
    return parent.isValid() || !m_query.isOpen() ? 0 : m_query.recordCount();
}

int MasterDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant MasterDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size() || !m_query.isOpen())
        return {};
    const Column &col = m_columns[index.column()];
    if (role == Qt::TextAlignmentRole)
        return col.kind == Kind::Text ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
                                      : QVariant(int(Qt::AlignCenter));
    if (role == Qt::ToolTipRole) {
        const QString hint = cellHint ? cellHint(index.column()) : QString();
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole)
        return {};
    if (col.field.isEmpty())
        return {};
    // Reading another row moves the data set, which this const method can do only through a
    // non-const reference.
    auto &q = const_cast<DataSet &>(m_query);
    const platform::db::Field f = q.findField(col.field);
    if (!f.isValid())
        return {};
    // The row being edited shows its edit buffer; the others their stored values.
    const bool editing = q.state() == DataSet::State::Edit && index.row() == q.recNo();
    // For the edited row fn reads the current record as it stands; for any other row it runs while
    // a RowScope on index.row() exists.
    auto read = [&](auto fn) {
        if (editing)
            return fn();
        platform::db::RowScope row(q, index.row());
        return fn();
    };
    // Flag columns answer only the check state, so no text appears beside the box; all other kinds
    // refuse the check state.
    if (col.kind == Kind::Flag) {
        if (role != Qt::CheckStateRole)
            return {};
        return read([&] { return QVariant(f.asBoolean() ? Qt::Checked : Qt::Unchecked); });
    }
    if (role == Qt::CheckStateRole)
        return {};
    return read([&] { return QVariant(f.asString()); });
}

bool MasterDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() >= m_columns.size() || !m_query.isOpen())
        return false;
    const Column &col = m_columns[index.column()];
    // Code cells are never written, in line with flags(), which leaves them without
    // ItemIsEditable.
    if (col.kind == Kind::Code)
        return false;
    if (col.kind == Kind::Flag && role != Qt::CheckStateRole)
        return false;
    if (col.kind != Kind::Flag && role != Qt::EditRole)
        return false;
    // The navigator is told of the move, so its current row follows the grid's edit.
    if (index.row() != m_query.recNo()) {
        m_query.moveTo(index.row()); // posts the edit of the row left
        emit currentRowChanged(m_query.recNo());
    }
    m_query.edit();
    platform::db::Field f = m_query.field(col.field);
    if (col.kind == Kind::Flag)
        f.setBoolean(value.toInt() == Qt::Checked);
    else
        f.setString(value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags MasterDataModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return Qt::NoItemFlags;
    const Kind kind = m_columns[index.column()].kind;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (kind == Kind::Flag)
        f |= Qt::ItemIsUserCheckable;
    else if (kind != Kind::Code)
        f |= Qt::ItemIsEditable;
    return f;
}

void MasterDataModel::prior()
{
    if (!m_query.isOpen())
        return;
    m_query.prior();
    emit currentRowChanged(m_query.recNo());
}

void MasterDataModel::next()
{
    if (!m_query.isOpen())
        return;
    m_query.next();
    emit currentRowChanged(m_query.recNo());
}

void MasterDataModel::edit()
{
    if (m_query.isOpen() && !m_query.isEmpty())
        m_query.edit();
}

void MasterDataModel::post()
{
    if (m_query.isOpen())
        m_query.post();
}

void MasterDataModel::cancel()
{
    if (!m_query.isOpen())
        return;
    // The row is taken before cancel so the discarded values can be repainted from the stored
    // ones; a negative row means there is no current record to repaint.
    const int row = m_query.recNo();
    m_query.cancel();
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

} // namespace workspace::options
