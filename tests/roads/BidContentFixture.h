#pragma once
// A tender package made by the test for the content roads: chapters whose
// names carry their own numbers, an empty chapter, an attachment list beside
// a text in one directory, a picture and a file list, a row table with a
// product, rates per sub-section and a choice column, a template form with
// a list column, an HTML form and a Word item, each for the first lot (the
// second lot is left unchosen); at will a bill item.

#include "common/sqlite/Connection.h"
#include "common/zip/ZipArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace bidcontent {

inline const QString kLot1 = QStringLiteral("L0000000000000000000000000000001");
inline const QString kLot2 = QStringLiteral("L0000000000000000000000000000002");

inline QString esc(QString s)
{
    return s.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

inline QString leaf(const char* name, const QString& value)
{
    const QString n = QString::fromLatin1(name);
    return value.isEmpty() ? QStringLiteral("<%1/>").arg(n) : QStringLiteral("<%1>%2</%1>").arg(n, esc(value));
}

// A grid column; its display order (XSSX) is the number ending its ID.
inline QString col(const QString& id, const QString& zdmc, const QString& label, const QString& type, const QString& extra = {})
{
    return QStringLiteral("<COLUMN>") + leaf("ID", id) + leaf("ZDMC", zdmc) + leaf("ZDSM", label) + leaf("SJLX", type)
           + leaf("XSSX", id.mid(1)) + extra + QStringLiteral("</COLUMN>");
}

// A directory: its place (parent, number), the lot it is answered for
// (empty: once for all lots) and its contents' XML.
inline QString directory(const QString& id, const QString& parent, int sxh, const QString& name, bool perLot,
                         const QString& contents)
{
    return QStringLiteral("<DIRECTORY>") + leaf("ID", id) + leaf("FBH", parent) + leaf("ZLMC", name)
           + leaf("SXH", QString::number(sxh)) + leaf("MLLB", "1")
           + (perLot ? QStringLiteral("<SYBDS><BID>%1</BID></SYBDS>").arg(kLot1) : QStringLiteral("<SYBDS/>"))
           + QStringLiteral("<CONTENTS>") + contents + QStringLiteral("</CONTENTS></DIRECTORY>");
}

inline QString content(const QString& id, const QString& kind, int sxh, const QString& name, const QString& extra = {})
{
    return QStringLiteral("<CONTENT>") + leaf("ID", id) + leaf("NRLB", kind) + leaf("NRMC", name)
           + leaf("SXH", QString::number(sxh)) + leaf("LX", "1") + extra + QStringLiteral("</CONTENT>");
}

// The tender's HTML form: a name, a period and a price.
inline const QString kFormHtml = QStringLiteral(
    "<table width=\"100%\" border=\"1\">"
    "<tr><td>投标人名称</td><td><input type=\"text\" name=\"C01\" id=\"C01\"></td></tr>"
    "<tr><td>交货期</td><td><input type=\"text\" name=\"C02\" id=\"C02\"></td></tr>"
    "<tr><td>投标报价(元)</td><td><input type=\"text\" name=\"C03\" id=\"C03\"></td></tr></table>");

// The certificates of the agency and the platform's server (Base64 bodies)
// the bid's key shares are made for.
struct KeyUsers {
    QString agencyCert, serverCert;
};

// billTender: the stored bill database of a bill item (empty: no bill item).
inline QString projectXml(const QString& wordTemplate, const KeyUsers& keys, const QString& billTender = {})
{
    QString p = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROJECT>");
    p += leaf("ID", "P20270101000001") + leaf("ZBBH", "DUN-ZB-2027-0007") + leaf("XMMC", "城区照明改造货物采购")
         + leaf("GGRQ", "2027-01-01") + leaf("KBSJ", "2027-01-30 09:30") + leaf("DLJGMC", "示例招标代理有限公司")
         + leaf("BMGYSXH", "BM0001") + leaf("GYSBH", "GYS0001") + leaf("GYSMC", "示例照明科技有限公司")
         + leaf("HASKEY", "1") + leaf("CXBZ", "DUNMERE") + leaf("PSLB", "1") + leaf("FBKB", "0") + leaf("JMLX", "7")
         + leaf("DBDCLX", "1") + leaf("SFQZ", "1") + leaf("SfdcXdoc", "1") + leaf("XMLB", "1")
         + leaf("GysKeybz", "HNCA-1") + leaf("DljgKeybz", "bjca") + leaf("ServerKeybz", "tshlht")
         + leaf("DLJG_CERT", keys.agencyCert) + leaf("SERVER_CERT", keys.serverCert);
    p += QStringLiteral("<PACKAGES><PACKAGE>") + leaf("ID", kLot1) + leaf("BBH", "01") + leaf("BMC", "第一标段 路灯")
         + leaf("BMS", "LED路灯") + leaf("SFXY", "")
         + QStringLiteral("<CATALOGS><CATALOG>") + leaf("ID", "C1") + leaf("PMBH", "PT01") + leaf("PMMC", "LED路灯")
         + QStringLiteral("<SUBSECTIONS><SUBSECTION>") + leaf("ID", "FD01") + leaf("MC", "东区路段")
         + QStringLiteral("</SUBSECTION><SUBSECTION>") + leaf("ID", "FD02") + leaf("MC", "西区路段")
         + QStringLiteral("</SUBSECTION></SUBSECTIONS></CATALOG></CATALOGS></PACKAGE><PACKAGE>") + leaf("ID", kLot2)
         + leaf("BBH", "02") + leaf("BMC", "第二标段 灯杆") + leaf("BMS", "灯杆") + leaf("SFXY", "")
         + QStringLiteral("</PACKAGE></PACKAGES>");
    p += QStringLiteral("<PRODUCTS><PTIME>") + leaf("ID", "PT01") + leaf("PMMC", "LED路灯")
         + QStringLiteral("<TRADEMARKS><TRADEMARK>") + leaf("ID", "TM01") + leaf("PPBH", "PP01") + leaf("PPMC", "明亮牌")
         + QStringLiteral("<MODELS><MODEL>") + leaf("ID", "M01") + leaf("CPMC", "MX-120") + leaf("CPMS", "120W LED")
         + leaf("BZ", "0") + QStringLiteral("</MODEL><MODEL>") + leaf("ID", "M02") + leaf("CPMC", "MX-150") + leaf("BZ", "0")
         + QStringLiteral("</MODEL></MODELS></TRADEMARK></TRADEMARKS></PTIME></PRODUCTS>");
    p += QStringLiteral("<DIRECTORIES>");
    // A chapter of two items whose names carry their own numbers.
    p += directory("D01", {}, 1, QStringLiteral("第一章 投标函"), false, {});
    p += directory("D0101", "D01", 1, QStringLiteral("一、投标函"), true,
                   content("N0101", "23", 1, QStringLiteral("投标函"),
                           leaf("BGFS", "2") + leaf("NR", kFormHtml) + QStringLiteral("<GRID>")
                               + col("F1", "C01", QStringLiteral("投标人名称"), "C", leaf("CD", "100"))
                               + col("F2", "C02", QStringLiteral("交货期"), "C", leaf("CD", "40"))
                               + col("F3", "C03", QStringLiteral("投标报价"), "N", leaf("CD", "14") + leaf("XSW", "2"))
                               + QStringLiteral("</GRID>")));
    p += directory("D0102", "D01", 2, QStringLiteral("二、授权委托书"), false,
                   content("N0102", "0", 1, QStringLiteral("授权委托书"),
                           leaf("NR", QStringLiteral("本授权委托书声明：我方授权代理人参加本项目投标。"))));
    // A chapter the tender left without contents: the tree drops it.
    p += directory("D02", {}, 2, QStringLiteral("第二章 备用章节"), false, {});
    // A text and an attachment list in one directory.
    p += directory("D03", {}, 3, QStringLiteral("第三章 资格证明"), true,
                   content("N0301", "0", 1, QStringLiteral("资格说明"), leaf("NR", QStringLiteral("我方具备本项目要求的资格。")))
                       + content("N0302", "20", 2, QStringLiteral("营业执照"),
                                 leaf("NR", {}) + leaf("FJLX", "pdf|jpg|png") + leaf("ZJNRS", "3") + leaf("WJDX", "10")));
    // A picture and a file list.
    p += directory("D04", {}, 4, QStringLiteral("第四章 证明材料"), true,
                   content("N0401", "1", 1, QStringLiteral("现场照片"), leaf("WJDX", "10"))
                       + content("N0402", "3", 2, QStringLiteral("证书扫描件"), leaf("FJLX", "pdf|jpg|png") + leaf("WJDX", "10")));
    // A row table: a product, a rate per sub-section, a choice of period.
    p += directory("D05", {}, 5, QStringLiteral("第五章 分项报价"), true,
                   content("N0501", "2", 1, QStringLiteral("分项报价明细表"),
                           leaf("BGFS", "0") + QStringLiteral("<GRID>")
                               + col("R1", "MC", QStringLiteral("货物名称"), "C",
                                     leaf("CD", "40") + leaf("SFYT", "1") + QStringLiteral("<YTSJ><YTZ>LED路灯</YTZ></YTSJ>"))
                               + col("R2", "YHL", QStringLiteral("优惠率(%)"), "R", leaf("CD", "6") + leaf("XSW", "2"))
                               + col("R3", "CP", QStringLiteral("投标型号"), "P", leaf("CD", "36"))
                               + col("R4", "GQ", QStringLiteral("工期"), "L", leaf("CD", "10") + leaf("SJXX", QStringLiteral("30天|60天")))
                               + QStringLiteral("</GRID>")));
    // A template form with a list column.
    p += directory("D06", {}, 6, QStringLiteral("第六章 项目负责人"), false,
                   content("N0601", "2", 1, QStringLiteral("项目负责人情况"),
                           leaf("BGFS", "1") + leaf("NR", QStringLiteral("姓名{C01}性别{C02}"))
                               + QStringLiteral("<GRID>") + col("T1", "C01", QStringLiteral("姓名"), "C", leaf("CD", "20"))
                               + col("T2", "C02", QStringLiteral("性别"), "L", leaf("CD", "4") + leaf("SJXX", QStringLiteral("男|女")))
                               + QStringLiteral("</GRID>")));
    // A Word item answered once for all lots.
    p += directory("D07", {}, 7, QStringLiteral("第七章 技术方案"), false,
                   content("N0701", "6", 1, QStringLiteral("技术方案"), leaf("NR", wordTemplate)));
    // A priced bill answered in a database made from the tender's.
    if (!billTender.isEmpty())
        p += directory("D08", {}, 8, QStringLiteral("第八章 工程量清单"), true,
                       content("N0801", "17", 1, QStringLiteral("工程量清单"), leaf("NR", billTender)));
    p += QStringLiteral("</DIRECTORIES><VERSION>") + leaf("EXE_VERSION", "1.0.0") + leaf("FILE_VERSION", "3")
         + QStringLiteral("</VERSION></PROJECT>\r\n");
    return p;
}

inline bool putFile(const QString& root, const QString& rel, const QByteArray& bytes)
{
    const QString path = root + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Writes the package; wordTemplate is a Word file the office opens, keys
// the key users of the bid file. With billTender, a bill item whose tender
// database holds those bytes.
inline bool writeTender(const QString& target, const QString& wordTemplate, const KeyUsers& keys,
                        const QByteArray& billTender = {})
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    const QString templ = QStringLiteral("resources/mb/技术方案模板.doc");
    QDir().mkpath(root + QStringLiteral("/resources/mb"));
    if (!QFile::copy(wordTemplate, root + QLatin1Char('/') + templ))
        return false;
    const QString bill = billTender.isEmpty() ? QString() : QStringLiteral("resources/qd/招标清单.sdb");
    if (!bill.isEmpty() && !putFile(root, bill, billTender))
        return false;
    if (!putFile(root, QStringLiteral("zbxm.xml"), projectXml(templ, keys, bill).toUtf8()))
        return false;
    putFile(root, QStringLiteral("TBWorkList.xml"),
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TBWORK><WORKITEM><SXH>1</SXH><WORKTYPE>0</WORKTYPE>"
                              "<TIME>20270101093000</TIME><PARAMETERS><CPUID/><HDSerialNumber/><MAC/><IP/><SN>1.0.0.0</SN>"
                              "<OS/><PCMachineGuid/></PARAMETERS></WORKITEM><XMBH>P20270101000001</XMBH>"
                              "<GYSBH>GYS0001</GYSBH><HASERR/><PCMachineGuid/></TBWORK>\r\n"));
    {
        sqlite::Connection db(root + QStringLiteral("/khddb.s3db"), sqlite::Connection::OpenMode::ReadWriteCreate);
        db.executeScript(QStringLiteral(
            "CREATE TABLE CXK_JBXX(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID string(64), MLID string(64), GURL string(500), UGUID string(64), NR text);"
            "CREATE TABLE CXK_ZZXX(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID string(64), MLID string(64),  UGUID string(64), XZBZ BOOLEAN DEFAULT false, SXH integer,  JID string(64), ZTBH string(100), ZZLB string(10), ZZLBMC string(500), ZZLX string(10), ZZLXMC string(500),  ZZMC string(500), ZSBH string(100), FZRQ string(30), SXRQ string(30), BFDW string(200), FJ string(64),  CJSJ string(30), MSXX string(500), FJURL string(1000), FJMC string(200));"
            "CREATE TABLE CXK_FJ(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID string(64), MLID string(64),  UGUID string(64), XZBZ BOOLEAN DEFAULT false, SXH integer,  JID string(64), FJID string(64), FJMC string(500), XZDZ string(2000), SFXZ integer, FJ string(64), XZTP blob);"));
    }
    const auto md5 = [&](const QString& rel) {
        QFile f(root + QLatin1Char('/') + rel);
        f.open(QIODevice::ReadOnly);
        return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex().toUpper());
    };
    const QString manifest =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ANNEX>\r\n"
                       "\t<FILE WJM=\"zbxm.xml\" NRMC=\"招标数据\" WJLB=\"1\" BXH=\"\" QMSJ=\"%1\" XZDZ=\"\"/>\r\n"
                       "\t<FILE WJM=\"%2\" NRMC=\"技术方案模板\" WJLB=\"3\" BXH=\"\" QMSJ=\"%3\" XZDZ=\"\"/>\r\n</ANNEX>\r\n")
            .arg(md5(QStringLiteral("zbxm.xml")), templ, md5(templ));
    putFile(root, QStringLiteral("filelist.xml"), QByteArray("\xEF\xBB\xBF") + manifest.toUtf8());
    QStringList names{QStringLiteral("filelist.xml"), QStringLiteral("zbxm.xml"), templ,
                      QStringLiteral("TBWorkList.xml"), QStringLiteral("khddb.s3db")};
    if (!bill.isEmpty())
        names << bill;
    const ziplayer::ZipResult r = ziplayer::writeArchive(target, root, names);
    return r.ok() && r.fileCount == names.size();
}

} // namespace bidcontent
