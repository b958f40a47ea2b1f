#pragma once
// Writes the bill-of-quantities package documents of one bill content of
// the bid from its priced-bill database: one unit-project document
// (ZT_ZYXX) per unit project and the bid-section document (ZT_BDXX) that
// names them, under resources/gclqd of the packing folder.

#include "model/ZT_GCLQD.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace model::ZT_GCLQD {

// A fresh GUID as 32 upper-case hexadecimal digits, no braces or dashes.
QString newIdentifier();

// What a run tells its progress window: the single projects, the units of
// one single project, the table being written and its rows. Every call may
// let pending window events through.
class BillWriteObserver {
public:
    virtual ~BillWriteObserver() = default;
    // The checks passed; the documents are about to be read and written.
    virtual void started() {}
    // Single project number of count (1-based), and its name.
    virtual void project(int number, int count, const QString& name) { (void)number, (void)count, (void)name; }
    // Unit project number of count within its single project, and its name.
    virtual void unit(int number, int count, const QString& name) { (void)number, (void)count, (void)name; }
    // Row number of count of a table of the unit ("FBFXQD", "HLB", "CJHZB",
    // "ZYFYB", "ZYFYMXB"; HLB counts the rows of one bill row).
    virtual void row(const char* table, int number, int count) { (void)table, (void)number, (void)count; }
};

struct BillWriteInput {
    QString database;        // the content's priced-bill database (SQLite)
    QString packDir;         // packing folder; files go to packDir/resources/gclqd
    QString bmgysxh;         // the project's BMGYSXH
    QString lotId;           // the lot the bill belongs to
    QString programVersion;  // KHDBBH; the suite's version when empty
    std::function<QString()> newId;   // identifiers; newIdentifier when unset
    BillWriteObserver* observer = nullptr;
};

struct BillWriteResult {
    // Why nothing was written although nothing failed.
    enum class Refusal { None, NoNorm, NotOneSection };

    bool written = false;     // false: the database does not qualify, or a failure
    Refusal refusal = Refusal::None;
    QString sectionFile;      // "resources/gclqd/<id>.xml"
    QString unitFiles;        // "resources/gclqd/<id>.xml|" per unit project
    QString error;            // set on a failure (database or file); "" otherwise
    QString errorClass;       // the kind of that failure, for the message
    // The unit files as a list, empty parts dropped.
    QStringList unitFileList() const;
};

// Writes nothing (written false, no error, refusal says why) unless a norm
// name (DEMC of ZYXX) contains "2008" or "2016" and BDXX holds exactly one
// row. Files written before a failure stay in the packing folder.
BillWriteResult writeBidBillDocuments(const BillWriteInput& input);

} // namespace model::ZT_GCLQD
