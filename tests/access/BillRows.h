#pragma once
// A generated bill for the interface file's three large tables: bill item i
// (FBFXQD) with one content line (HLB) and one detail line (MXB), values as
// a priced bill holds them (Chinese names, five-decimal numbers, a feature
// memo). The tests read it back, the benchmark writes it beside sqlite3.

#include "platform/access/AccessValue.h"

#include <QList>
#include <QStringList>

namespace platform::access { class AccessFileWriter; }

namespace billrows {

using platform::access::AccessValue;

// The columns in the order the export's statements name them.
QStringList itemColumns();
QStringList contentColumns();
QStringList detailColumns();

QList<AccessValue> item(int i);
QList<AccessValue> content(int i);
QList<AccessValue> detail(int i);

// Items from .. from+count-1 into FBFXQD; false (the writer saying why) at
// the first it refuses.
bool insertItems(platform::access::AccessFileWriter& w, int from, int count);

} // namespace billrows
