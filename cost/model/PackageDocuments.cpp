#include "cost/model/PackageDocuments.h"

#include "common/sqlite/Connection.h"
#include "common/sqlite/SqliteError.h"

namespace cost {

using namespace ZT_GCLQD;

std::vector<CostRow> selectRows(sqlite::Connection& db, const QString& table, const QString& sql,
                                const QVariantList& values)
{
    sqlite::Statement st = db.prepare(sql);
    st.bindAll(values);
    std::vector<CostRow> rows;
    while (st.step()) rows.push_back(CostRow::fromStatement(table, st));
    return rows;
}

// Keys read back from the documents are decimal text; bound as integers so
// they meet INTEGER columns as numbers.
static QVariant keyValue(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? QVariant(v) : QVariant(text);
}

void fillUnitProject(sqlite::Connection& db, const IXMLZT_ZYXX& root, PackageWriterKind writer)
{
    const QVariant zyid = keyValue(root->ZYID());

    const auto billRows = selectRows(db, QStringLiteral("ZT_FBFXQD"),
        QStringLiteral("SELECT * FROM ZT_FBFXQD WHERE ZYID = ? AND IFNULL(SJLB, 0) <> 11 "
                       "ORDER BY SXH, rowid"), {zyid});
    for (const CostRow& row : billRows) {
        IXMLZT_FBFXQD item = addBillRow(root, row);
        if (!billRowHasContent(item)) continue;
        const auto lines = selectRows(db, QStringLiteral("ZT_HLB"),
            QStringLiteral("SELECT * FROM ZT_HLB WHERE FGUID = ? ORDER BY XH, rowid"), {item->GUID()});
        for (const CostRow& line : lines) addContentLine(item, line);
    }

    for (const CostRow& row : selectRows(db, QStringLiteral("ZT_CJHZB"),
             QStringLiteral("SELECT * FROM ZT_CJHZB WHERE ZYID = ? AND IFNULL(BZ1, 0) <> 4 "
                            "ORDER BY BZ1, SXH, rowid"), {zyid}))
        addSummaryRow(root, row);

    for (const CostRow& row : selectRows(db, QStringLiteral("ZT_QTXMQD"),
             QStringLiteral("SELECT * FROM ZT_QTXMQD WHERE ZYID = ? ORDER BY rowid"), {zyid}))
        addOtherItem(root, row, writer);

    for (const CostRow& row : selectRows(db, QStringLiteral("ZT_ZYFYB"),
             QStringLiteral("SELECT * FROM ZT_ZYFYB WHERE ZYID = ? ORDER BY SXH, rowid"), {zyid}))
        addFeeSummaryRow(root, row, writer);

    // The sort kind places kind 25 among 21 and kind 336 among 331..333.
    for (const CostRow& row : selectRows(db, QStringLiteral("ZT_ZYFYMXB"),
             QStringLiteral("SELECT * FROM ZT_ZYFYMXB WHERE ZYID = ? ORDER BY "
                            "CASE WHEN FYLB = 25 THEN 21 "
                            "WHEN FYLB = 336 AND LB IN (1, 2, 3) THEN 330 + LB "
                            "ELSE FYLB END, SXH, rowid"), {zyid})) {
        if (feeDetailRowIsWritten(row)) addFeeDetailRow(root, row, writer);
    }
}

PackageDocumentsResult writePackageDocuments(sqlite::Connection& db, PackageWriterKind writer,
                                             const QString& packFolder, PackageManifest& manifest,
                                             const SectionOptions& options)
{
    PackageDocumentsResult result;
    const CostFileForm form = documentFormOf(writer);
    try {
        const auto sections = selectRows(db, QStringLiteral("ZT_BDXX"), QStringLiteral("SELECT * FROM ZT_BDXX"));
        if (sections.size() != 1) {
            result.error = QStringLiteral("标段信息必须有且只有一条记录");
            return result;
        }
        IXMLZT_BDXX section = NewZT_BDXX();
        fillSectionRoot(section, sections.front(), writer, options);

        const auto supplement = selectRows(db, QStringLiteral("ZT_BDXX_BCB"),
            QStringLiteral("SELECT * FROM ZT_BDXX_BCB WHERE WJLX = ? ORDER BY SXH, rowid"),
            {infoBlockKind(writer)});
        for (const CostRow& row : supplement) {
            fillInfoBlock(section, row, writer);
            if (writer == PackageWriterKind::BidList)
                result.bidTotal = numberValue(row.value(QStringLiteral("TBZJ")), "TBZJ");
        }
        for (const CostRow& row : selectRows(db, QStringLiteral("ZT_BDXX_BCB"),
                 QStringLiteral("SELECT * FROM ZT_BDXX_BCB WHERE WJLX = 4 ORDER BY SXH, rowid")))
            addAdditionalInfo(section, row);
        for (const CostRow& row : selectRows(db, QStringLiteral("ZT_FBFXQD"),
                 QStringLiteral("SELECT * FROM ZT_FBFXQD WHERE SJLB = 11 ORDER BY SXH, rowid")))
            addReviewItem(section, row);
        for (const CostRow& row : selectRows(db, QStringLiteral("ZT_CJHZB"),
                 QStringLiteral("SELECT * FROM ZT_CJHZB WHERE BZ1 = 4 ORDER BY SXH, rowid")))
            addReviewMaterial(section, row);

        for (const CostRow& projectRow : selectRows(db, QStringLiteral("ZT_XMXX"),
                 QStringLiteral("SELECT * FROM ZT_XMXX ORDER BY XH, rowid"))) {
            IXMLZT_XMXX project = addSingleProject(section, projectRow, writer);
            const auto units = selectRows(db, QStringLiteral("ZT_ZYXX"),
                QStringLiteral("SELECT * FROM ZT_ZYXX WHERE XMID = ? ORDER BY SXH, rowid"),
                {projectRow.value(QStringLiteral("XMID"))});
            for (const CostRow& unitRow : units) {
                const QString fileName = newGuidFileName(QStringLiteral(".xml"));
                project->Add()->setFILENAME(fileName);
                IXMLZT_ZYXX unit = newUnitProject(unitRow, writer, project->GUID());
                fillUnitProject(db, unit, writer);
                QString error;
                if (!writeCostDocument(unit, packFolder + QLatin1Char('/') + fileName, form, &error)) {
                    result.error = error.isEmpty() ? QStringLiteral("写文件出错: %1").arg(fileName) : error;
                    return result;
                }
                manifest.addUnitWork(unit->ZYMC(), fileName);
                ++result.unitCount;
            }
        }

        const QString sectionName = newGuidFileName(QStringLiteral(".xml"));
        QString error;
        if (!writeCostDocument(section, packFolder + QLatin1Char('/') + sectionName, form, &error)) {
            result.error = error.isEmpty() ? QStringLiteral("写文件出错: %1").arg(sectionName) : error;
            return result;
        }
        manifest.addSection(section->BDMC(), sectionName);
        result.sectionFileName = sectionName;
    } catch (const CostValueError& e) {
        result.error = e.message();
        return result;
    } catch (const sqlite::SqliteError& e) {
        result.error = e.message();
        return result;
    } catch (const xmlbind::XmlError& e) {
        result.error = e.message();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace cost
