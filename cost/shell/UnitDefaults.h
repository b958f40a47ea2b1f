#pragma once
// A new unit project's kinds and its default rows: fee summary copied from
// the template sets of DWGCXXHZ, and the fixed service, day-work, other-item
// and measure rows, chosen by norm edition and template code.

#include <QString>

namespace sqlite { class Connection; }

namespace cost {

enum TZyxx_DEType : int {
    deNull = 0, deRV2016JZZS, deRV2016AZ, deRV2016SZ, deRV2008JZ, deRV2008ZS, deRV2008AZ, deRV2008SZ,
    deRV2008YLLH,
};

struct TUnitKind {
    QString DEMC;
    QString ZYMC;
    QString ZYDM;
};
// DEMC, name and code of a kind; empty for deNull.
TUnitKind unitKind(TZyxx_DEType kind);

// The kind chosen in the unit-kind dialog: specialty 0..4 ("建筑工程" ..
// "园林绿化工程"), edition 0 "08定额" or 1 "16定额" (园林绿化工程 has 08 only).
TZyxx_DEType chooseUnitKind(int specialty, int edition);

// Writes the default rows of unit project zyid; raises on a database error
// and opens no transaction of its own.
void writeUnitDefaults(sqlite::Connection& db, const QString& templateCode, qint64 zyid);

// The checked form: ids as decimal texts. Returns the message to show, or
// an empty string; the rows are written all or nothing.
QString InsertDWGCXXHZMRX(sqlite::Connection& db, const QString& templateCode, const QString& AXMID,
                          const QString& AZYID);

// A new unit project of a kind at position xh under single project xmid,
// with its default rows, in one transaction; returns its ZYID.
qint64 NewUnitProject(sqlite::Connection& db, const QString& templateCode, qint64 xmid, int xh,
                      TZyxx_DEType kind);

} // namespace cost
