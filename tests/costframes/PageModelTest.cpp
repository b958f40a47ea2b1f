// A grid's post that the database refuses tells the user why in Chinese:
// SQLite's own English goes to the log, and the row stays as stored.

#include "common/sqlite/Connection.h"
#include "cost/frames/PageModel.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace cost;

// A value is posted through TPageModel that the database must refuse, once because of a CHECK
// constraint and once because the connection is read-only. The Chinese text has to arrive both in
// the error argument and in the postFailed signal. Afterwards the model's cell and the stored row
// must both still hold 'ab'.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

TEST(PageModelPost, ADatabaseRefusalIsSaidInChineseAndTheRowStays)
{
    suite::test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("p.db"));
    {
        // The inner scope closes this connection before the cases open the file in their own
        // modes.
        sqlite::Connection made(path, sqlite::Connection::OpenMode::ReadWriteCreate);
        made.execute(QStringLiteral("CREATE TABLE T(ID INTEGER PRIMARY KEY, A TEXT CHECK(length(A) < 4))"));
        made.execute(QStringLiteral("INSERT INTO T(ID, A) VALUES(1, 'ab')"));
    }
    // "abcdef" has six characters and breaks length(A) < 4. "x" would satisfy it, so in the second
    // case nothing but the read-only mode can refuse.
    const struct {
        sqlite::Connection::OpenMode mode;
        const char* value;
        const char* said;
    } cases[] = {
        {sqlite::Connection::OpenMode::ReadWrite, "abcdef", "数据不符合数据库的约束"},
        {sqlite::Connection::OpenMode::ReadOnly, "x", "文件只读，不能写入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        sqlite::Connection db(path, c.mode);
        TGridColumn name;
        name.field = QStringLiteral("A");
        name.caption = QStringLiteral("名称");
        TPageModel model(QStringLiteral("T"), {name});
        model.setEditable(true);
        model.open(db, QStringLiteral("SELECT * FROM T"), {});
        QSignalSpy failed(&model, &TPageModel::postFailed);
        QString error;
        EXPECT_FALSE(model.post(0, 0, QString::fromUtf8(c.value), &error));
        EXPECT_EQ(error, QString::fromUtf8(c.said));
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), QString::fromUtf8(c.said));
        EXPECT_EQ(model.value(0, QStringLiteral("A")).toString(), QStringLiteral("ab"));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT A FROM T WHERE ID=1")).toString(), QStringLiteral("ab"));
    }
}

} // namespace
