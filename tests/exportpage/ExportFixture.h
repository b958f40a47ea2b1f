#pragma once
// A small open bid for the export page's tests: a work folder below a work
// root, the project document with one lot (or none, or two), directories in
// a non-price, a price and an anonymous chapter, the manifest, the
// open-bid flags and the export state the routines point at.

#include "export/ExportBid.h"
#include "export/ExportPage.h"
#include "export/ExportState.h"

#include "tests/export/EncFixtures.h"
#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>


namespace exportpagetest {

struct BidSpec {
    int lots = 1;
    QString fbkb = QStringLiteral("1");
    QString sfqz = QStringLiteral("0");
    QString haskey = QStringLiteral("0");
    QString pslb = QStringLiteral("1");
    QString jmlx = QStringLiteral("7");
    QString xmmc = QStringLiteral("市政道路改造工程");
    QString gysmc = QStringLiteral("某某建设工程有限公司");
    QString zbbh = QStringLiteral("ZB-2024-001");
    QString lotName = QStringLiteral("第一标段");
    QString lotNumber = QStringLiteral("BD-01");
    QString lotId = QStringLiteral("L1");
    QString wjscbz;
    QString extraProject;          // more project markup
    bool scoring = true;           // a kind-60 scoring-items file
};

inline const QString kProjectId = QStringLiteral("ZB2024-0715-001");
inline const QString kSupplierNo = QStringLiteral("GYS0001");

class Bid {
public:
    explicit Bid(const BidSpec& spec = {});

    suite::test::ScratchDir root;   // gWorkRoot
    QString work;                   // gWorkDir
    BidSpec spec;

    model::Annex::IXMLANNEX fileList;
    model::BIDDATA::IXMLPROJECT project;
    bool contentChanged = false;
    bool locked = false;
    bool tenderOpen = true;
    bool hasNonPrice = false, hasPrice = false, hasAnonymous = false;
    QString certcode;
    exportpack::ExportState state;
    int supplierKeyKind = 0;

    exportpack::ExportBid bid();
    // tv1 in display order: root, then each directory with its level-1 one.
    std::vector<exportpack::ContentTreeNode> tree() const;

    // A one-page PDF with the text in its content (a marker for the member doubles).
    static QByteArray pdf(const QString& marker);
    // Writes the file below the work folder.
    QString put(const QString& relative, const QByteArray& bytes) const;
    // Appends a manifest entry.
    model::Annex::IXMLFILE_ add(const QString& wjm, int kind, const QString& bxh = QString(),
                                const QString& nrmc = QStringLiteral("n"));
    // A part PDF with its manifest entry (kinds 55, 56, 57).
    model::Annex::IXMLFILE_ addPart(int kind, bool sealed = false);
    int count(int kind) const;
    std::vector<model::Annex::IXMLFILE_> entries(int kind) const;
};

} // namespace exportpagetest
