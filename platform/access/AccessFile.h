#pragma once
// Reads an Access 2000 (JET4) database file, the interface file ".YDB",
// without changing it: its tables, and their rows by column name in the
// kinds the caller expects. Built on the same checked page layer as the
// writer, so a file that is damaged, truncated or no database at all is
// refused with a message, never followed out of bounds.
//
// The file is read whole into memory at open() (or mapped, openMapped());
// rows are decoded one at a time as they are handed out. Texts and memos come back as QString (the
// file's UCS-2 or compressed form undone), long values through their
// long-value rows, dates as wall-clock QDateTime.

#include "platform/access/AccessFileWriter.h"
#include "platform/access/AccessValue.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::access {

// The kinds a reader asks for, the letters of resources/db/mbydb-tables.txt.
enum class ReadKind : char {
    Integer = 'I',    // Long, Integer or Byte columns
    Text = 'T',       // Text or Memo
    Number = 'N',     // Double, Single, Currency or an integer column
    DateTime = 'D',
    Boolean = 'B',
    Memo = 'M',       // Memo or Text
    Bytes = 'Y',      // OLE or Binary
    // A code or order number: Text or Memo, or a number column of a file
    // that keeps it as a number; each value in its column's own kind.
    Code = 'C',
};

struct ReadColumn {
    QString name;
    ReadKind kind = ReadKind::Text;
};

// "XH I, XMID I, XMMC T" -> the columns; kinds outside ITNDBMYC are
// dropped with their column.
QList<ReadColumn> readColumns(const QString& list);

using AccessRow = QList<AccessValue>;

// Rows handed out many at a time, every value of them in one block of
// memory: for callers that pass hundreds of thousands of rows on (to SQLite)
// and want neither a QString per text nor an allocation per row. Texts and
// memos are UTF-8. A block keeps its memory when it is cleared, so it can go
// back and forth between a reading and a writing thread.
class AccessRowBlock {
public:
    using Kind = AccessValue::Kind;

    int columnCount() const { return m_columns; }
    qsizetype rowCount() const { return m_columns ? qsizetype(m_cells.size()) / m_columns : 0; }
    bool isEmpty() const { return m_cells.empty(); }
    void clear();

    Kind kind(qsizetype row, int column) const { return cell(row, column).kind; }
    bool isNull(qsizetype row, int column) const { return kind(row, column) == Kind::Null; }
    qint64 integer(qsizetype row, int column) const { return cell(row, column).integer; }
    double number(qsizetype row, int column) const { return cell(row, column).number; }
    bool boolean(qsizetype row, int column) const { return cell(row, column).integer != 0; }
    // Text (UTF-8) or Bytes: where the block holds them, never a null
    // pointer (an empty value points at an empty string).
    QByteArrayView data(qsizetype row, int column) const;
    QDateTime dateTime(qsizetype row, int column) const;
    // The value as readRows hands it out.
    AccessValue value(qsizetype row, int column) const;

private:
    friend class AccessFile;
    struct Cell {
        Kind kind = Kind::Null;
        qint64 integer = 0;   // Integer, Boolean
        double number = 0;    // Double, DateTime (days since 1899-12-30)
        std::size_t offset = 0, size = 0;   // Text, Bytes: in m_data
    };
    const Cell& cell(qsizetype row, int column) const { return m_cells[std::size_t(row * m_columns + column)]; }

    int m_columns = 0;
    std::vector<Cell> m_cells;
    std::string m_data;
};

class AccessFile {
public:
    // Keys per window of readByKey.
    static constexpr qint64 kKeyWindow = 5000;

    AccessFile();
    ~AccessFile();
    AccessFile(const AccessFile&) = delete;
    AccessFile& operator=(const AccessFile&) = delete;

    // Reads and checks the file: false with errorString() when it is not a
    // JET4 database this reader understands (then nothing is open).
    bool open(const QString& path);
    // The same for a private copy that nothing changes while it is open
    // (a file cut short under it would end the program): the file is mapped
    // rather than read into memory, and the pages read go from memory again
    // as the reading goes on, so a large file takes little of it.
    bool openMapped(const QString& path);
    void close();
    bool isOpen() const;
    QString fileName() const;
    QString errorString() const;

    // The user tables in catalog order; names compare without case.
    QStringList tableNames() const;
    bool hasTable(const QString& name) const;
    std::optional<AccessTableInfo> table(const QString& name) const;

    // The rows the table holds (its deleted rows left out); -1 with
    // errorString() when the table is missing or damaged.
    qint64 rowCount(const QString& table);

    // Hands each row of the table, in stored order, to each: the values in
    // the order of columns. A missing table or column, a column of another
    // kind or a damaged row: false with errorString() (rows already handed
    // out stay handed out). Exceptions thrown by each pass through.
    bool readRows(const QString& table, const QList<ReadColumn>& columns,
                  const std::function<void(const AccessRow&)>& each);

    // The rows in ascending order of the integer column key, window by
    // window: windows of kKeyWindow keys from the lowest key (from 0 when
    // no row has a key), up to the highest; window(start) is called before
    // each window's rows, also for a window without rows. Rows whose key is
    // NULL are left out; rows of equal keys keep their stored order.
    bool readByKey(const QString& table, const QList<ReadColumn>& columns, const QString& key,
                   const std::function<void(const AccessRow&)>& each,
                   const std::function<void(qint64 start)>& window = {});

    // The rows in blocks of up to rowsPerBlock: with key empty, in stored
    // order as readRows; else in the key's windows as readByKey (window
    // called the same way). each may take the block's rows by swapping it
    // with an empty block of its own; the reader goes on with whatever block
    // each leaves, cleared.
    bool readBlocks(const QString& table, const QList<ReadColumn>& columns, const QString& key,
                    qsizetype rowsPerBlock, const std::function<void(AccessRowBlock&)>& each,
                    const std::function<void(qint64 start)>& window = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform::access
