/*
 * Turns the tables of a bill database into XML documents: one per ZYXX row, and one for the single
 * BDXX row that lists the others by file name. The Attr tables say which attributes an element
 * gets and where each value comes from. Columns finds their positions in a statement, Row converts
 * the current row's values, and Filler appends them and returns the new GUID, which the caller
 * hands down to child elements as their link. Unit documents are stored as they are completed and
 * the section document last. Failures inside end up as text in the BillWriteResult.
 */
#include "model/ZT_GCLQDWriter.h"
#include "common/ErrorText.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/SqliteError.h"
#include "model/XmlFile.h"
#include "model/XmlText.h"
#include "suite_version.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QUuid>

#include <pugixml.hpp>


#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace model::ZT_GCLQD {

// Id128 gives the 32 hex digits without braces or hyphens.
QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// The writer ends each path with "|", so the split would otherwise give an empty last entry.
QStringList BillWriteResult::unitFileList() const
{
    return unitFiles.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

namespace {

// How an attribute gets its text.
enum class Src {
    Id,        // a new identifier
    Given,     // a value of the run (holder's GUID, lot, fixed texts)
    Int,       // column as integer, decimal digits
    Num,       // column as number, mask "0.#####"
    Bool,      // column as boolean, "1"/"0"
    Text,      // column's text
    Date,      // column as date and time, "yyyymmddhhnnss"
    Skip,      // never written
};

// The name serves both as column name and as attribute name. The position in its table fixes the
// attribute's place in the element and is also the index used by Columns::at and Row::value.
struct Attr {
    const char* name;
    Src src;
};

// Keeps the message as QString beside the what() text, so that the result gets it without a
// conversion back.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const QString& m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

// The positions of a table's read attributes among a statement's columns,
// looked up once per statement (by name, as the table's layout is open).
class Columns {
public:
    Columns(sqlite::Statement& st, const std::vector<Attr>& attrs, const char* table)
    {
        QHash<QString, int> byName;
        // Column names are upper-cased, as the names in the Attr tables are, so the case used in
        // the database does not matter.
        for (int i = 0; i < st.columnCount(); ++i)
            byName.insert(st.columnName(i).toUpper(), i);
        for (const Attr& a : attrs) {
            int i = -1;
            if (a.src != Src::Id && a.src != Src::Given && a.src != Src::Skip) {
                i = byName.value(QString::fromLatin1(a.name), -1);
                // Every Columns object of a run is built before the first document is stored, so a
                // missing column ends the run with no file written.
                if (i < 0)
                    throw WriteError(QStringLiteral("table %1 has no column %2").arg(QLatin1String(table), QLatin1String(a.name)));
            }
            // Attributes without a column are entered as -1, which keeps this list in step with
            // the Attr table.
            m_index.push_back(i);
        }
    }
    int at(std::size_t attr) const { return m_index[attr]; }

private:
    std::vector<int> m_index;
};

// One row of a statement, read by column position into attribute text
// (UTF-8, as the document holds it).
class Row {
public:
    Row(sqlite::Statement& st, const Columns& columns) : m_st(st), m_columns(columns) {}

    // Replaces out with the text of one attribute. It may be called only for attributes that have
    // a column; Filler::fill deals with Id, Given and Skip itself, so the index is not -1 here.
    void value(std::size_t attr, Src src, QByteArray& out) const
    {
        const int i = m_columns.at(attr);
        // A NULL reads as 0, false or empty text.
        const sqlite::Statement::Kind kind = m_st.kind(i);
        const bool null = kind == sqlite::Statement::Kind::Null;
        switch (src) {
        case Src::Int:
            out.setNum(null ? 0 : asInteger(i, kind));
            return;
        case Src::Num:
            out = decimals(null ? 0.0 : asReal(i, kind));
            return;
        case Src::Bool:
            out = (!null && asBool(i, kind)) ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
            return;
        case Src::Date:
            out = null ? QByteArray() : asDate(i, kind).toLatin1();
            return;
        case Src::Text:
            if (null) {
                out.clear();
                return;
            }
            // Stored text that is already valid goes over as bytes, without decoding. Anything
            // else, including a number in a text column, takes the way through QString below,
            // which drops the characters XML cannot hold.
            if (kind == sqlite::Statement::Kind::Text) {
                const QByteArrayView bytes = m_st.utf8(i);
                if (xmlbind::isCleanXmlUtf8(bytes)) {
                    out.resize(bytes.size());
                    std::memcpy(out.data(), bytes.data(), size_t(bytes.size()));
                    return;
                }
            }
            out = xmlbind::stripInvalidXmlChars(m_st.text(i)).toUtf8();
            return;
        default:
            out.clear();
        }
    }

private:
    // Whole amounts, most of a bill, need no decimal rounding.
    static QByteArray decimals(double v)
    {
        // Below 1e15 a whole double is exact and fits in qint64: 1200.0 gives "1200". NaN and
        // infinity fail this test and go on to formatDecimals, as does 0.123456, which becomes
        // "0.12346".
        if (v == std::trunc(v) && std::fabs(v) < 1e15)
            return QByteArray::number(qint64(v));
        return xmlbind::formatDecimals(v, 5).toLatin1();
    }
    // SQLite types belong to the value and not to the column, so an integer column may hand over a
    // real or a text. Reals are rounded (2.6 gives 3), text must be a number as a whole, and other
    // text counts as 0.
    qint64 asInteger(int i, sqlite::Statement::Kind kind) const
    {
        if (kind == sqlite::Statement::Kind::Real)
            return qRound64(m_st.real(i));
        if (kind == sqlite::Statement::Kind::Text) {
            double d = 0;
            return xmlbind::parseNumber(m_st.text(i), &d) ? qRound64(d) : 0;
        }
        return m_st.integer(i);
    }
    double asReal(int i, sqlite::Statement::Kind kind) const
    {
        if (kind == sqlite::Statement::Kind::Text) {
            // parseNumber takes the whole text or nothing: "12abc" reads as 0 and not as 12.
            double d = 0;
            return xmlbind::parseNumber(m_st.text(i), &d) ? d : 0.0;
        }
        return m_st.real(i);
    }
    bool asBool(int i, sqlite::Statement::Kind kind) const
    {
        if (kind == sqlite::Statement::Kind::Text) {
            const QString s = m_st.text(i).trimmed();
            // A text that is a number is judged by its value, so "0.0" is false and "1" is true.
            // Of the other texts only "true", in any case, counts as true.
            double d = 0;
            if (xmlbind::parseNumber(s, &d))
                return d != 0;
            return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        }
        return asReal(i, kind) != 0;
    }
    QString asDate(int i, sqlite::Statement::Kind kind) const
    {
        QDateTime t;
        if (kind == sqlite::Statement::Kind::Text) {
            // The formats are tried in order and must fit the whole text, so a date without a time
            // fails the first four and is taken by the fifth, with midnight as its time. A text
            // that fits none gives an empty attribute.
            const QString s = m_st.text(i).trimmed();
            for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                                  "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
                t = QDateTime::fromString(s, QString::fromLatin1(f));
                if (t.isValid())
                    break;
            }
        } else {
            // A number counts days from 1899-12-30, the fraction the time of day.
            const double days = asReal(i, kind);
            // A day has 86400000 milliseconds, so 1.5 adds 129600000, which is one day and twelve
            // hours.
            t = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qRound64(days * 86400000.0));
        }
        return t.isValid() ? t.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
    }

    sqlite::Statement& m_st;
    const Columns& m_columns;
};

// The documents are built as plain DOM trees and rendered by the file
// writer: a bill of some hundred thousand elements needs none of the
// binding's node objects, and every attribute is new, so none is looked up.
struct Filler {
    // Only a reference is held, so the input must outlive the Filler.
    const BillWriteInput& in;

    // Used for GUIDs and for file names alike; a generator given by the caller replaces the random
    // one.
    QString id() const { return in.newId ? in.newId() : newIdentifier(); }

    // Appends the attributes in table order to the element; given values by
    // name. Returns the element's new GUID.
    QString fill(pugi::xml_node e, const std::vector<Attr>& attrs, const Row* row,
                 const std::vector<std::pair<const char*, QString>>& given) const
    {
        // Holds the first identifier made for this element; the caller passes it on as the given
        // value that links child elements to it.
        QString guid;
        QByteArray v;
        for (std::size_t k = 0; k < attrs.size(); ++k) {
            const Attr& a = attrs[k];
            switch (a.src) {
            case Src::Skip:
                continue;
            case Src::Id: {
                const QString fresh = id();
                if (guid.isEmpty())
                    guid = fresh;
                // The identifier may come from the caller's generator, so it is filtered like any
                // other value.
                v = xmlbind::stripInvalidXmlChars(fresh).toUtf8();
                break;
            }
            case Src::Given:
                // A given name missing from the list still produces its attribute, with empty
                // text: the unit element gets BXH="" because the caller passes only WJLX and
                // DXGCID. The clear keeps the previous attribute's text from showing up here.
                v.clear();
                for (const auto& [n, value] : given)
                    if (qstrcmp(n, a.name) == 0)
                        v = xmlbind::stripInvalidXmlChars(value).toUtf8();
                break;
            default:
                // The row is used without a check, so it may be null only for a table that has no
                // column attributes.
                row->value(k, a.src, v);
            }
            // Nothing looks for an existing attribute, so a name entered twice in a table would
            // appear twice in the element.
            e.append_attribute(a.name).set_value(v.constData(), size_t(v.size()));
        }
        return guid;
    }
};

// An attribute the row gave the element, as text.
QString attributeText(pugi::xml_node e, const char* name)
{
    return QString::fromUtf8(e.attribute(name).value());
}

// Attributes of the section element. TBZLMLXH, YSSJWJ and XMLWJ are given values that the writer
// does not pass, so they come out empty.
const std::vector<Attr> kBDXX = {
    {"GUID", Src::Id}, {"BXH", Src::Given}, {"ID", Src::Int}, {"BDMC", Src::Text}, {"ZBR", Src::Text},
    {"ZBDL", Src::Text}, {"ZBDLID", Src::Text}, {"BMGYSXH", Src::Given}, {"TBR", Src::Text}, {"TBFR", Src::Text},
    {"TBRID", Src::Text}, {"BZRQ", Src::Date}, {"XMZJ", Src::Num}, {"ZBDW", Src::Text}, {"ZBSL", Src::Num},
    {"BBH", Src::Text}, {"RJID", Src::Text}, {"RJBB", Src::Text}, {"BZ", Src::Text}, {"WJLX", Src::Given},
    {"TBZLMLXH", Src::Given}, {"YSSJWJ", Src::Given}, {"XMLWJ", Src::Given}, {"BJBZ", Src::Given},
    {"KHDBBH", Src::Given},
};
// XMID must stay a written integer: the writer reads it back from the finished element as the key
// for the project's units.
const std::vector<Attr> kXMXX = {
    {"GUID", Src::Id}, {"BDXXID", Src::Given}, {"XH", Src::Int}, {"XMID", Src::Int}, {"XMMC", Src::Text},
    {"XMZJ", Src::Num}, {"ZBDW", Src::Text}, {"ZBSL", Src::Num}, {"BZ", Src::Text},
};
// Built on the first call and then shared. Columns and fill must see the same order, so both take
// the table from here. ZYID is read back from the element as the key for all tables of the unit.
const std::vector<Attr>& zyxxAttrs()
{
    static const std::vector<Attr> attrs = [] {
        std::vector<Attr> a = {
            {"GUID", Src::Id}, {"BXH", Src::Given}, {"BMGYSXH", Src::Given}, {"WJLX", Src::Given},
            {"DXGCID", Src::Given}, {"XH", Src::Int}, {"XMID", Src::Int}, {"ZYID", Src::Int},
            {"ZYMC", Src::Text}, {"ZYDM", Src::Text}, {"BZSM", Src::Text}, {"ZYZJ", Src::Num},
            {"ZBDW", Src::Text}, {"ZBSL", Src::Num}, {"JJZB", Src::Num}, {"DEMC", Src::Text},
            {"QFLB", Src::Text}, {"QDJSGZ", Src::Text},
        };
        // These are all amounts, appended after the fixed part in the order listed here, which
        // becomes their order in the element.
        for (const char* n : {"QDRGF", "QDCLF", "QDJXF", "QDGLF", "QDLR", "QDGF", "QDSJ", "FBFXQD", "CSXMQD",
                              "JSCSHJ", "ZZCSHJ", "QTXMQD", "JGCLF", "ZHGR", "DEGR", "FXGR", "RGCJ", "CLCJ", "JXCJ",
                              "DEZJF", "DERGF", "DECLF", "DEJXF", "DEGLF", "DELR", "CSRGF", "CSCLF", "CSJXF",
                              "CSGLF", "CSLR", "CSZHGR", "CSDEGR", "CSFXGR", "SPHNTL", "BSHNTL", "WJJC", "SBF",
                              "ZLJEHJ", "CLZGJHJ", "ZYZGJHJ", "JRGHJ", "ZCBFWFHJ", "AQWMFHJ"})
            a.push_back({n, Src::Num});
        return a;
    }();
    return attrs;
}
// SJLB and ZMID are read back from the written element to decide on content lines and to find
// them. QDQTF is marked Skip, so it is neither written nor required as a column.
const std::vector<Attr> kFBFXQD = {
    {"GUID", Src::Id}, {"DWGCID", Src::Given}, {"ZMID", Src::Int}, {"ZYID", Src::Int}, {"XH", Src::Int},
    {"SJLB", Src::Int}, {"XMBM", Src::Text}, {"DEBH", Src::Text}, {"XMMC", Src::Text}, {"XMTZ", Src::Text},
    {"JLDW", Src::Text}, {"GCSL", Src::Num}, {"JSGZ", Src::Text}, {"QDZHDJ", Src::Num}, {"DEZHDJ", Src::Num},
    {"HJ", Src::Num}, {"QDRGF", Src::Num}, {"QDCLF", Src::Num}, {"QDJXF", Src::Num}, {"QDGLF", Src::Num},
    {"QDLR", Src::Num}, {"QDQTF", Src::Skip}, {"DERGF", Src::Num}, {"DECLF", Src::Num}, {"DEJXF", Src::Num},
    {"DEGLF", Src::Num}, {"DELR", Src::Num}, {"RGC", Src::Num}, {"CLC", Src::Num}, {"JXC", Src::Num},
    {"ZHGR", Src::Num}, {"WJJC", Src::Num}, {"SBF", Src::Num}, {"HSS", Src::Text}, {"BZ", Src::Text},
    {"ZGJ", Src::Num}, {"SFCZ", Src::Given},
};
// FBFXQDID receives the GUID of the bill element that this line is nested in.
const std::vector<Attr> kHLB = {
    {"GUID", Src::Id}, {"FBFXQDID", Src::Given}, {"HLID", Src::Int}, {"ZMID", Src::Int}, {"XH", Src::Int},
    {"CJBH", Src::Text}, {"CJMC", Src::Text}, {"GG", Src::Text}, {"DW", Src::Text}, {"HL", Src::Num},
    {"YSJ", Src::Num}, {"SCJ", Src::Num}, {"CJLB", Src::Int}, {"PBLB", Src::Text}, {"SPLB", Src::Bool},
    {"BZ", Src::Text}, {"ZGBJ", Src::Bool},
};
const std::vector<Attr> kCJHZB = {
    {"GUID", Src::Id}, {"DWGCID", Src::Given}, {"ID", Src::Int}, {"ZYID", Src::Int}, {"XH", Src::Int},
    {"CJBH", Src::Text}, {"CJMC", Src::Text}, {"GG", Src::Text}, {"HL", Src::Num}, {"DW", Src::Text},
    {"YSJ", Src::Num}, {"SCJ", Src::Num}, {"CJLB", Src::Int}, {"PBLB", Src::Text}, {"SPLB", Src::Bool},
    {"JGBJ", Src::Bool}, {"BZ", Src::Text}, {"ZGBJ", Src::Bool}, {"ZYCL", Src::Bool}, {"SFCZ", Src::Given},
};
const std::vector<Attr> kQTXMQD = {
    {"GUID", Src::Id}, {"DWGCID", Src::Given}, {"ID", Src::Int}, {"ZYID", Src::Int}, {"FYLB", Src::Int},
    {"XH", Src::Int}, {"XMMC", Src::Text}, {"JLDW", Src::Text}, {"JSS", Src::Text}, {"SL", Src::Num},
    {"ZHDJ", Src::Num}, {"HJ", Src::Num}, {"BJ", Src::Int},
};
const std::vector<Attr> kZYFYB = {
    {"GUID", Src::Id}, {"DWGCID", Src::Given}, {"ID", Src::Int}, {"XH", Src::Int}, {"ZYID", Src::Int},
    {"FYLB", Src::Int}, {"FYBM", Src::Text}, {"FYMC", Src::Text}, {"JFJS", Src::Text}, {"JFXS", Src::Num},
    {"JE", Src::Num}, {"ZMID", Src::Int}, {"BZ", Src::Text},
};
// FYLB and MC are also looked up separately in the statement, because a row may be left out before
// any attribute is made.
const std::vector<Attr> kZYFYMXB = {
    {"GUID", Src::Id}, {"DWGCID", Src::Given}, {"ID", Src::Int}, {"ZYID", Src::Int}, {"XH", Src::Int},
    {"FYLB", Src::Int}, {"FYBM", Src::Text}, {"MC", Src::Text}, {"DW", Src::Text}, {"SL", Src::Num},
    {"DJ", Src::Num}, {"JE", Src::Num}, {"BZ", Src::Text},
};
// Unlike the other unit tables, this one links by DXGCID, which receives the project's GUID and
// not the unit's.
const std::vector<Attr> kQTXX = {
    {"GUID", Src::Id}, {"DXGCID", Src::Given}, {"ID", Src::Int}, {"ZYID", Src::Int}, {"LB", Src::Int},
    {"WJMC", Src::Text}, {"TXT", Src::Text}, {"BIN", Src::Text},
};

// A day-work line without a name is left out.
bool skippedDayWork(sqlite::Statement& st, int kindColumn, int nameColumn)
{
    // Only these three kinds can be left out; a row of any other kind is kept even when its name
    // is blank.
    const QString kind = st.text(kindColumn);
    if (kind != QLatin1String("331") && kind != QLatin1String("332") && kind != QLatin1String("333"))
        return false;
    const QString name = st.text(nameColumn);
    // Blank means characters up to U+0020, so a name made of an ideographic space (U+3000) still
    // counts as a name. An empty name leaves b equal to e at once.
    int b = 0, e = name.size();
    while (b < e && name.at(b).unicode() <= 0x20) ++b;
    while (e > b && name.at(e - 1).unicode() <= 0x20) --e;
    return b == e;
}

// The root's markup straight from the document (its values were checked
// for XML characters when they were set).
void store(pugi::xml_node root, const QString& folder, const QString& name)
{
    // mkpath also succeeds when the folder exists, so calling it for each document is enough.
    if (!QDir().mkpath(folder))
        throw WriteError(QStringLiteral("cannot create %1").arg(folder));
    QString error;
    // A failed save becomes an exception, which ends the whole run and not just this document.
    if (!xmlbind::saveXmlNode(root, folder + QLatin1Char('/') + name, xmlbind::FileForm::compact(true), &error))
        throw WriteError(error);
}

} // namespace

// Checks the database, then writes all documents. A refusal returns before any file is made. After
// a failure during the run, unit files already stored stay on disk and stay listed in unitFiles,
// but no section document refers to them.
BillWriteResult writeBidBillDocuments(const BillWriteInput& in)
{
    BillWriteResult out;
    const Filler f{in};
    // The paths recorded in the result repeat this subfolder as text, so a change here must be
    // made there too.
    const QString folder = QDir(in.packDir).filePath(QStringLiteral("resources/gclqd"));
    try {
        sqlite::Connection db(in.database, sqlite::Connection::OpenMode::ReadOnly);
        // The content lines are looked up per bill row all over the file:
        // a cache that holds the bill's pages reads each page once.
        db.scalar(QStringLiteral("PRAGMA cache_size = -65536"));

        // One DEMC value holding 2008 or 2016 is enough. An empty ZYXX table has none and is
        // refused. This check comes before started(), so the observer hears nothing of such a
        // refusal.
        bool normFits = false;
        {
            sqlite::Statement st = db.prepare(QStringLiteral("SELECT DISTINCT DEMC FROM ZYXX"));
            while (st.step()) {
                const QString n = st.text(0);
                normFits |= n.contains(QLatin1String("2008")) || n.contains(QLatin1String("2016"));
            }
        }
        if (!normFits) {
            out.refusal = BillWriteResult::Refusal::NoNorm;
            return out;
        }
        // A stand-by observer, so the calls below need no null check.
        BillWriteObserver quiet;
        BillWriteObserver& watch = in.observer ? *in.observer : quiet;
        watch.started();
        // With exactly one row assured here, the step() further down needs no check of its result.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM BDXX")).toLongLong() != 1) {
            out.refusal = BillWriteResult::Refusal::NotOneSection;
            return out;
        }
        const QString version = in.programVersion.isEmpty() ? QStringLiteral(SUITE_VERSION) : in.programVersion;

        pugi::xml_document sectionDoc;
        pugi::xml_node section = sectionDoc.append_child("ZT_BDXX");
        QString sectionId;
        {
            sqlite::Statement st = db.prepare(QStringLiteral("SELECT * FROM BDXX"));
            st.step();
            const Columns columns(st, kBDXX, "BDXX");
            Row row(st, columns);
            // The returned GUID becomes BDXXID in each project element.
            sectionId = f.fill(section, kBDXX, &row,
                               {{"BXH", in.lotId}, {"BMGYSXH", in.bmgysxh}, {"WJLX", QStringLiteral("1")},
                                {"BJBZ", QStringLiteral("1")}, {"KHDBBH", version}});
        }

        // This count, like the unit and row counts below, only feeds the observer; the loops run
        // on the rows themselves.
        const int projectCount = int(db.scalar(QStringLiteral("SELECT COUNT(*) FROM XMXX")).toLongLong());
        // Statements of every unit, prepared once for the run.
        sqlite::Statement unitCount = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ZYXX WHERE XMID = ?"));
        sqlite::Statement units = db.prepare(QStringLiteral("SELECT * FROM ZYXX WHERE XMID = ?"));
        sqlite::Statement contents = db.prepare(QStringLiteral("SELECT * FROM HLB WHERE ZMID = ?"));
        // Content lines per bill row of a unit, counted in one pass.
        sqlite::Statement contentCounts = db.prepare(QStringLiteral(
            "SELECT h.ZMID, COUNT(*) FROM HLB h JOIN FBFXQD f ON f.ZMID = h.ZMID WHERE f.ZYID = ? GROUP BY h.ZMID"));
        // Positions do not depend on the bound key, so one lookup serves all units.
        const Columns unitColumns(units, zyxxAttrs(), "ZYXX");
        const Columns contentColumns(contents, kHLB, "HLB");
        struct UnitTable {
            const char* name;
            sqlite::Statement rows;
            sqlite::Statement count;
            // Columns can only be built from a prepared statement, so the pointer stays null until
            // rows exists.
            std::unique_ptr<Columns> columns;
        };
        std::vector<UnitTable> tables;
        // The order matters: the code below picks these tables by index, with ZYFYMXB at 4, and
        // their elements follow each other in the unit document in this order.
        const std::pair<const char*, const std::vector<Attr>*> unitTables[] = {
            {"FBFXQD", &kFBFXQD}, {"CJHZB", &kCJHZB}, {"QTXMQD", &kQTXMQD},
            {"ZYFYB", &kZYFYB},   {"ZYFYMXB", &kZYFYMXB}, {"QTXX", &kQTXX}};
        for (const auto& [t, attrs] : unitTables) {
            // SQLite binds values but no table names, so the name is put into the query text; it
            // comes from the fixed list above.
            UnitTable table{t, db.prepare(QStringLiteral("SELECT * FROM %1 WHERE ZYID = ?").arg(QLatin1String(t))),
                            db.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ZYID = ?").arg(QLatin1String(t))),
                            nullptr};
            // Columns keeps only numbers and no reference to the statement, so moving the table
            // into the vector afterwards does no harm.
            table.columns = std::make_unique<Columns>(table.rows, *attrs, t);
            tables.push_back(std::move(table));
        }
        const int feeKind = tables[4].rows.columnIndex(QStringLiteral("FYLB"));
        const int feeName = tables[4].rows.columnIndex(QStringLiteral("MC"));
        if (feeKind < 0 || feeName < 0)
            throw WriteError(QStringLiteral("table ZYFYMXB has no column FYLB or MC"));
        // Runs a one-key count. The reset beforehand lets the key be bound again, and the one
        // afterwards leaves the statement free for the next call.
        const auto countOf = [](sqlite::Statement& st, qint64 key) {
            st.reset();
            st.bind(1, key);
            const int n = st.step() ? int(st.integer(0)) : 0;
            st.reset();
            return n;
        };

        sqlite::Statement projects = db.prepare(QStringLiteral("SELECT * FROM XMXX"));
        const Columns projectColumns(projects, kXMXX, "XMXX");
        int projectNumber = 0;
        while (projects.step()) {
            Row projectRow(projects, projectColumns);
            pugi::xml_node project = section.append_child("ZT_XMXX");
            const QString projectGuid = f.fill(project, kXMXX, &projectRow, {{"BDXXID", sectionId}});
            watch.project(++projectNumber, projectCount, attributeText(project, "XMMC"));
            // The key is read back from the attribute just written, so it has gone through the
            // same conversion: a NULL has become 0.
            const qint64 xmid = project.attribute("XMID").as_llong();

            const int unitTotal = countOf(unitCount, xmid);
            // SQLite refuses to bind to a statement that is still stepping, so it is reset before
            // each new project key.
            units.reset();
            units.bind(1, xmid);
            int unitNumber = 0;
            while (units.step()) {
                Row unitRow(units, unitColumns);
                // The file gets an identifier of its own, different from the unit's GUID.
                const QString fileName = f.id() + QStringLiteral(".xml");
                project.append_child("DWGCFILE").append_attribute("FILENAME").set_value(fileName.toUtf8().constData());

                // Declared inside the loop, so each unit's tree is freed once it is stored; only
                // the section tree grows over the run.
                pugi::xml_document unitDoc;
                pugi::xml_node unit = unitDoc.append_child("ZT_ZYXX");
                const QString unitGuid = f.fill(unit, zyxxAttrs(), &unitRow,
                                                {{"WJLX", QStringLiteral("0")}, {"DXGCID", projectGuid}});
                watch.unit(++unitNumber, unitTotal, attributeText(unit, "ZYMC"));
                const qint64 zyid = unit.attribute("ZYID").as_llong();
                // Content line totals by ZMID, fetched once per unit so that no count query is
                // needed for each bill row.
                QHash<qint64, int> contentsOf;
                contentCounts.reset();
                contentCounts.bind(1, zyid);
                while (contentCounts.step())
                    contentsOf.insert(contentCounts.integer(0), int(contentCounts.integer(1)));
                contentCounts.reset();

                // Runs one table for the current unit. With counted false there is no count query
                // and the observer hears of no rows. The callback gets the statement as well as
                // the Row, because the ZYFYMXB rule tests raw columns.
                auto eachRow = [&](UnitTable& t, bool counted, const std::function<void(sqlite::Statement&, Row&)>& use) {
                    const int total = counted ? countOf(t.count, zyid) : 0;
                    t.rows.reset();
                    t.rows.bind(1, zyid);
                    int number = 0;
                    while (t.rows.step()) {
                        if (counted)
                            watch.row(t.name, ++number, total);
                        Row r(t.rows, *t.columns);
                        use(t.rows, r);
                    }
                    t.rows.reset();
                };
                eachRow(tables[0], true, [&](sqlite::Statement&, Row& r) {
                    pugi::xml_node bill = unit.append_child("ZT_FBFXQD");
                    const QString billGuid =
                        f.fill(bill, kFBFXQD, &r, {{"DWGCID", unitGuid}, {"SFCZ", QStringLiteral("0")}});
                    // SJLB was written as decimal digits, so comparing text is exact. Only rows of
                    // kind 2 and 4 get content lines; the return ends this row and the loop goes
                    // on with the next.
                    const char* kind = bill.attribute("SJLB").value();
                    if (std::strcmp(kind, "2") != 0 && std::strcmp(kind, "4") != 0)
                        return;
                    const qint64 zmid = bill.attribute("ZMID").as_llong();
                    const int total = contentsOf.value(zmid);
                    // This one statement serves all bill rows of all units, so it is reset before
                    // the new key and again after the last line.
                    contents.reset();
                    contents.bind(1, zmid);
                    int number = 0;
                    while (contents.step()) {
                        watch.row("HLB", ++number, total);
                        Row hr(contents, contentColumns);
                        // Content lines become children of their bill element, not of the unit.
                        f.fill(bill.append_child("ZT_HLB"), kHLB, &hr, {{"FBFXQDID", billGuid}});
                    }
                    contents.reset();
                });
                eachRow(tables[1], true, [&](sqlite::Statement&, Row& r) {
                    f.fill(unit.append_child("ZT_CJHZB"), kCJHZB, &r, {{"DWGCID", unitGuid}, {"SFCZ", QStringLiteral("0")}});
                });
                eachRow(tables[2], false, [&](sqlite::Statement&, Row& r) {
                    f.fill(unit.append_child("ZT_QTXMQD"), kQTXMQD, &r, {{"DWGCID", unitGuid}});
                });
                eachRow(tables[3], true, [&](sqlite::Statement&, Row& r) {
                    f.fill(unit.append_child("ZT_ZYFYB"), kZYFYB, &r, {{"DWGCID", unitGuid}});
                });
                eachRow(tables[4], true, [&](sqlite::Statement& st, Row& r) {
                    // The row has been reported to the observer by now, so the running number
                    // still reaches the total when lines are left out.
                    if (!skippedDayWork(st, feeKind, feeName))
                        f.fill(unit.append_child("ZT_ZYFYMXB"), kZYFYMXB, &r, {{"DWGCID", unitGuid}});
                });
                eachRow(tables[5], false, [&](sqlite::Statement&, Row& r) {
                    f.fill(unit.append_child("ZT_QTXX"), kQTXX, &r, {{"DXGCID", projectGuid}});
                });

                // The path is recorded only after the document has been stored, so unitFiles names
                // no file that failed.
                store(unit, folder, fileName);
                out.unitFiles += QStringLiteral("resources/gclqd/") + fileName + QLatin1Char('|');
            }
            units.reset();
        }

        const QString sectionName = f.id() + QStringLiteral(".xml");
        // Stored after all units, so every file name it lists belongs to a document already in
        // place.
        store(section, folder, sectionName);
        out.sectionFile = QStringLiteral("resources/gclqd/") + sectionName;
        out.written = true;
    } catch (const WriteError& e) {
        // These three exception types become text in the result; any other type goes on to the
        // caller.
        out.error = e.message;
        out.errorClass = common::failureClassText(e);
    } catch (const sqlite::SqliteError& e) {
        out.error = e.message();
        out.errorClass = common::failureClassText(e);
    } catch (const xmlbind::XmlError& e) {
        out.error = e.message();
        out.errorClass = common::failureClassText(e);
    }
    if (!out.error.isEmpty())
        out.written = false;
    return out;
}

} // namespace model::ZT_GCLQD
