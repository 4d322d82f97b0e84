#pragma once
// The raw libmdb baseline of the import benchmarks: table "log" of an Access file opened with
// every column bound to a buffer of its own (memos whole, in libmdb's text form). Header only:
// only the programs that link libmdb include it.
#include <mdbtools.h>

#include <QFile>
#include <QString>

#include <stdexcept>
#include <vector>

namespace pelmora_bench {

class RawLogTable {
public:
    // Throws std::runtime_error when the file cannot be opened.
    RawLogTable(const QString &path, size_t bindSize)
    {
        handle = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
        if (!handle)
            throw std::runtime_error("cannot open the .mdb");
        mdb_set_bind_size(handle, bindSize);
        mdb_read_catalog(handle, MDB_TABLE);
        table = mdb_read_table(mdb_get_catalogentry_by_name(handle, "log"));
        mdb_read_columns(table);
        mdb_rewind_table(table);
        buffers.assign(table->num_cols, std::vector<char>(bindSize));
        lengths.assign(table->num_cols, 0);
        for (unsigned i = 0; i < table->num_cols; ++i)
            mdb_bind_column(table, int(i + 1), buffers[i].data(), &lengths[i]);
    }
    ~RawLogTable()
    {
        mdb_free_tabledef(table);
        mdb_close(handle);
    }
    RawLogTable(const RawLogTable &) = delete;
    RawLogTable &operator=(const RawLogTable &) = delete;

    // Fills the buffers with the next row; false at the end.
    bool fetch() { return mdb_fetch_row(table); }

    MdbHandle *handle = nullptr;
    MdbTableDef *table = nullptr;
    std::vector<std::vector<char>> buffers;
    std::vector<int> lengths;
};

} // namespace pelmora_bench
