#pragma once
// Reads an Access 2000 (JET4) database file, the interface file ".YDB",
// without changing it: its tables, and their rows by column name in the
// kinds the caller expects. Built on the same checked page layer as the
// writer, so a file that is damaged, truncated or no database at all is
// refused with a message, never followed out of bounds.
//
// The file is read whole into memory at open(); rows are decoded one at a
// time as they are handed out. Texts and memos come back as QString (the
// file's UCS-2 or compressed form undone), long values through their
// long-value rows, dates as wall-clock QDateTime.

#include "platform/access/AccessFileWriter.h"
#include "platform/access/AccessValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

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
};

struct ReadColumn {
    QString name;
    ReadKind kind = ReadKind::Text;
};

// "XH I, XMID I, XMMC T" -> the columns; kinds outside IT NDBMY are
// dropped with their column.
QList<ReadColumn> readColumns(const QString& list);

using AccessRow = QList<AccessValue>;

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

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform::access
