#pragma once
// The subpackage (lot) page of an opened tender and the completion display:
// the rows of the page, what a click on the page asks of the project's lot
// rules (model/BIDDATARules), and the progress figures. No window here; the
// page glue (PackagePage) and the main window call these.

#include <QString>
#include <QVariantMap>

#include "model/XmlBinding.h"

namespace PackageSelect {

using xmlbind::IXMLNode;

// The table rows of the subpackage page (one tr a subpackage, cells: box,
// BMC, BMS), tender texts escaped. allChosen: there is at least one
// subpackage and every one is chosen.
QString packageRows(const IXMLNode& project, bool singlePackage, bool* allChosen = nullptr);

// BuildPackagePage on the template's text: the element "veljk_bdlb" gets the
// rows and "ckall" its marks. False (text unchanged) when the template has no
// "veljk_bdlb".
bool buildPackagePage(QString& html, const IXMLNode& project, bool singlePackage);

// A click on the page, with the clicked element's attributes (names in any
// case; "checked" is "true" or "false"). Handled: a box of a subpackage
// ("ckone" with a BID) or the box of all ("ckall"); the document is changed
// and the caller sets isSelectedPackage to *selected, marks the bid changed
// and runs updateProgress. Ignored entirely for a single-subpackage tender.
bool elementClick(const IXMLNode& project, const QVariantMap& attributes, bool singlePackage,
                  bool* selected);

struct Progress {
    int total = 100;    // gContentTotal, never 0
    int done = 0;       // gContentDone
    QString label;      // bt1_lab_jdtxx
};
// updateProgress's figures (100 as the total when nothing is to be filled).
Progress computeProgress(const IXMLNode& project, const QString& workDir);
QString progressLabel(int done, int total);

} // namespace PackageSelect

// The completion counters that the export action reads.
struct ContentCounters {
    int ContentTotal = 0;   // gContentTotal
    int ContentDone = 0;    // gContentDone
};
