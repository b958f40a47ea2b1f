#pragma once
// velfbxx.xml, the lot file of an encrypted bid file: which project, which
// supplier (and its key id) and which lots the bid answers. The encryption
// step writes it into the work folder before every encryption; the
// scan-code and cloud routes set the key id they learnt and save it again.
// Form: UTF-8 without byte-order mark, declaration version 1.0 / encoding
// utf-8 on its own line, one tab per level, CR LF.

#include "model/BIDDATA.h"
#include "model/XmlFile.h"

#include <QList>
#include <QString>

namespace exportpack {

inline constexpr const char* kVelfbxxFile = "velfbxx.xml";

struct VelfbxxInfo {
    QString xmid;           // the project's ID
    QString bmgysxh;        // BMGYSXH
    QString gyskeyid;       // the supplier's key id; empty when no key test ran
    QString file_version;   // FILE_VERSION of VERSION
    struct Lot {
        QString bid;
        QString fdbz;
        bool withFdbz = false;
    };
    QList<Lot> lots;
};

// The file's form.
xmlbind::FileForm velfbxxForm();

// What the project gives: one lot per PACKAGE whose SFXY is 1, in package
// order; for the layout codes "2", "3" and "4" one lot Abid with the
// section ADuanID instead.
VelfbxxInfo velfbxxOf(const model::BIDDATA::IXMLPROJECT& project, const QString& gyskeyid, const QString& Abid,
                      const QString& ADuanID, const QString& Adbdclx);

// Removes an existing file and writes a new one; false (and *error) when it
// cannot be written.
bool writeVelfbxx(const QString& fileName, const VelfbxxInfo& info, QString* error = nullptr);

// Sets gyskeyid of an existing file and saves it in the same form: 0, 29
// when its root is not velfbxx, 30 when it cannot be read or saved.
int setVelfbxxKeyId(const QString& fileName, const QString& keyId);

} // namespace exportpack
