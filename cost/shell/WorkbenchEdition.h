#pragma once
// What makes the two programs of the workbench differ: the control-price
// and bid edition and the tender edition. The library takes one of these
// from the program's main; nothing is derived from the executable's name,
// so both editions run side by side in one test program.

#include <QString>
#include <QStringList>

namespace cost {

struct TWorkbenchEdition {
    enum Kind { ControlPrice, Tender };
    Kind kind = ControlPrice;
    int defaultMode = 2;               // gWorkMode after FormCreate
    QString caption;                   // window caption and application title
    QString bidCaption;                // caption in bid mode ("" when the edition has none)
    QString bidTitle;                  // application title in bid mode
    QStringList openExtensions;        // accepted by the command line, lower case with "."
    QString wrongExtensionMessage;
    QString openFilter;                // the open dialog's filter
    bool hasBidMode = true;            // reads the second to fourth argument
    bool clearsNamesAtCreate = true;   // a new window starts without path and name globals
    // The mode FormShow uses for a value outside the known ones.
    int showFallbackMode = 2;

    bool isTender() const { return kind == Tender; }
};

TWorkbenchEdition quarvelEdition();
TWorkbenchEdition zentrowEdition();

} // namespace cost
