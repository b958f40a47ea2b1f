#pragma once
// Pages drawn from data on A4 (595 × 842 points): the bid's cover, its
// contents pages from the directory tree, and a document of pictures with
// captions. Each writes the kit's document information and saves to the
// given file; 0 saved, 1 not saved (no message).

#include "docgen/pdf/DirEntry.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace docgen::pdf {

// Keys "XMMC", "WJMC", "XMBH", "BBH", "BMC", "GYSMC", "DLJGMC"; a missing
// key counts as empty. Layout must be 1, the only layout.
using CoverValues = QMap<QString, QString>;
int MakePdfCoverPage(int Layout, const CoverValues& Values, QString& OutFile);
int MakePdfCoverPage2(int Layout, const CoverValues& Values, QString& OutFile);

int MakePdfTocPage(const QString& OutFile, const TDirTree& Tree);
// The members' form: Layout 1 (the only one; another draws nothing and
// answers 1) and the count of contents pages drawn.
int MakePdfTocPage(int Layout, const QString& OutFile, const TDirTree& Tree, int& Pages);

// Captions[i] belongs to Files[i]; the loop runs over Captions. A picture
// larger than its box is scaled down keeping its proportions; one that is
// missing, does not decode or is too large to decode draws only its caption
// (when new).
int PicturesToPdf(const QString& OutFile, const QString& PageTitle, const QStringList& Captions,
                  const QStringList& Files);

} // namespace docgen::pdf
