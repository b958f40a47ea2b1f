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

struct BillWriteInput {
    QString database;        // the content's priced-bill database (SQLite)
    QString packDir;         // packing folder; files go to packDir/resources/gclqd
    QString bmgysxh;         // the project's BMGYSXH
    QString lotId;           // the lot the bill belongs to
    QString programVersion;  // KHDBBH
    std::function<QString()> newId;   // identifiers; newIdentifier when unset
};

struct BillWriteResult {
    bool written = false;     // false: the database does not qualify, or a failure
    QString sectionFile;      // "resources/gclqd/<id>.xml"
    QString unitFiles;        // "resources/gclqd/<id>.xml|" per unit project
    QString error;            // set on a failure (database or file); "" otherwise
    // The unit files as a list, empty parts dropped.
    QStringList unitFileList() const;
};

// Writes nothing (written false, no error) unless a norm name (DEMC of
// ZYXX) contains "2008" or "2016" and BDXX holds exactly one row. Files
// written before a failure stay in the packing folder.
BillWriteResult writeBidBillDocuments(const BillWriteInput& input);

} // namespace model::ZT_GCLQD
