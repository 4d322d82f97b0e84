#pragma once
// The table model of the options window's master grids over the live query QueryOption: the
// code column read-only, the text column of the language, the unit (sensors) or the two flags
// (measurement types, as check boxes). A cell edit puts the query's record into edit state;
// the edit is posted by moving to another row, by post(), or when the window closes. Rows are
// neither inserted nor deleted.
#include "platform/db/data_set.h"

#include <QAbstractTableModel>

#include <functional>

namespace workspace::options {

class MasterDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { Code, Text, Unit, Flag };
    struct Column {
        QString field;
        Kind kind;
    };

    explicit MasterDataModel(platform::db::DataSet &query, QObject *parent = nullptr);
    ~MasterDataModel() override;

    // The columns in grid order; resets the model.
    void setColumns(const QList<Column> &columns);
    const QList<Column> &columns() const { return m_columns; }
    // Column 1's field (the language's text column).
    void setTextField(const QString &field);

    // Column titles and the cell hint of a column (empty: none).
    void setTitles(const QStringList &titles);
    std::function<QString(int column)> cellHint;

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The record navigator's buttons.
    void prior();
    void next();
    void edit();
    void post();
    void cancel();
    int currentRow() const { return m_query.isOpen() ? m_query.recNo() : -1; }

signals:
    void currentRowChanged(int row);

private:
    platform::db::DataSet &m_query;
    QList<Column> m_columns;
    QStringList m_titles;
    int m_observer = 0;
};

} // namespace workspace::options
