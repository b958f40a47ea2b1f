// Driver of bench/bench_assembly.
//   assembly-run common OUTDIR PASSWORD IN...
//       the common part of a bid (the member with a common part, without
//       Office automation): a project of one top chapter per input, every
//       chapter common to all lots, answered by a converter double that
//       hands back a link to its input (no conversion); selection, kit
//       cover and contents, final merge with outline, watermark, numbers
//       and protection, publish and write-back; the save is a stub.

#include "docgen/assembly/BidAssembly.h"
#include "model/XmlBinding.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <unistd.h>

namespace {

class LinkConversion : public IContentConversion {
public:
    explicit LinkConversion(QStringList inputs) : m_inputs(std::move(inputs)) {}
    int ContentToPdf(const xmlbind::IXMLNode&, const QString&, QString& PdfFiles, int, const QString& DirectoryId) override
    {
        const int i = DirectoryId.mid(1).toInt();
        // The engine removes the pieces it merged: hand it a link, never the input.
        const QString piece = m_temp.path() + QStringLiteral("piece_%1.pdf").arg(i);
        if (::link(QFile::encodeName(m_inputs[i]).constData(), QFile::encodeName(piece).constData()) != 0)
            return 1;
        PdfFiles = piece;
        return 0;
    }
    int ContentToPdfEx(const xmlbind::IXMLNode&, const xmlbind::IXMLNode&, const QString&, const QString&,
                       const QString&, QString&, int, const QString&, const QString&) override
    {
        return 1;
    }
    docgen::pdf::RunTempScope* runTemp() override { return &m_temp; }

private:
    QStringList m_inputs;
    docgen::pdf::RunTempScope m_temp;
};

class StubHost : public docgen::assembly::AssemblyHost {
public:
    docgen::pdf::BidPdfOutputs out;
    docgen::pdf::BidPdfOutputs& outputs() override { return out; }
};

int common(const QString& outDir, const QString& password, const QStringList& inputs)
{
    QString xml = QStringLiteral("<PROJECT><XMMC>基准项目</XMMC><ZBBH>ZB-2026-001</ZBBH><GYSMC>供应商</GYSMC>"
                                 "<DLJGMC>招标代理</DLJGMC><UPLOADWJMC>投标文件</UPLOADWJMC><HASKEY>1</HASKEY>"
                                 "<DIRECTORIES>");
    for (int i = 0; i < inputs.size(); ++i)
        xml += QStringLiteral("<DIRECTORY><ID>D%1</ID><FBH></FBH><ZLMC>第%2章 技术方案</ZLMC><MBTG>0</MBTG>"
                              "<SXH>%2</SXH><SYBDS/><CONTENTS><CONTENT><POSTDATA><POST><NRYM/></POST></POSTDATA>"
                              "</CONTENT></CONTENTS></DIRECTORY>")
                   .arg(i)
                   .arg(i + 1);
    xml += QStringLiteral("</DIRECTORIES><PACKAGES/></PROJECT>");
    docgen::assembly::AssemblyInputs in;
    in.project = model::BIDDATA::GetPROJECT(xmlbind::XmlDocument::loadText(xml));
    in.workDir = outDir;
    in.pdfOutputDir = outDir;
    in.bidPdf.Password = password;
    in.bidPdf.Watermark = QStringLiteral("仅供投标使用");
    LinkConversion conv(inputs);
    StubHost host;
    docgen::assembly::runMergeMember(docgen::assembly::commonPartMember(), in, conv, host);
    if (host.out.tbwjStrList.size() != 1)
        return 1;
    std::printf("%s\n", qPrintable(host.out.gBidPdfFile));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 5 && a[1] == "common")
        return common(a[2], a[3], a.mid(4));
    std::fprintf(stderr, "usage: assembly-run common OUTDIR PASSWORD IN...\n");
    return 2;
}
