#pragma once
// The subpackage (lot) choice of an opened tender and the completion
// counters: the rows of the subpackage page, what a click on the page does
// to the project document, and the items to fill and filled over the chosen
// subpackages. No window here; the page glue (PackagePage) and the main
// window call these.

#include <QString>
#include <QVariantMap>

#include <vector>

#include "model/XmlBinding.h"

namespace PackageSelect {

using xmlbind::IXMLNode;

// PACKAGES/PACKAGE of the project, in document order.
std::vector<IXMLNode> packages(const IXMLNode& project);
// SFXY read as an integer is 1 (absent, empty or not a number: not chosen).
bool isChosen(const IXMLNode& package);
// isSelectedPackage: some subpackage has SFXY 1.
bool anyChosen(const IXMLNode& project);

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

// Select all / cancel all: SFXY on every subpackage and CZWCQK "10".
void setAll(const IXMLNode& project, bool chosen);

// Items to fill and items filled (getRequestPostContentTotal,
// getPostedContentTotal); attachment files are looked up in workDir.
int getRequestPostContentTotal(const IXMLNode& project);
int getPostedContentTotal(const IXMLNode& project, const QString& workDir);

struct Progress {
    int total = 100;    // gContentTotal, never 0
    int done = 0;       // gContentDone
    QString label;      // bt1_lab_jdtxx
};
// updateProgress's figures (100 as the total when nothing is to be filled).
Progress computeProgress(const IXMLNode& project, const QString& workDir);
QString progressLabel(int done, int total);

} // namespace PackageSelect
