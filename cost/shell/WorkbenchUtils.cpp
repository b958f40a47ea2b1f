/*
 * Small helpers for text, files, machine values, PDF merging and grid export, most of which pass
 * the work to the shared libraries with the workbench's own choices fixed. They keep no state
 * between calls, but they report failure differently: the XML writer and the folder step throw,
 * the disk and CPU texts come back empty, and MergePdfList returns 1. GetCpuIdStr joins
 * ReadCpuIdLeaf1 and cpuIdText, and ExportGridToXls passes the chosen name through xlsExportName.
 */
#include "cost/shell/WorkbenchUtils.h"

#include "common/MachineIdentity.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "docgen/pdf/PDFUtils.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFileInfo>

#include <pugixml.hpp>

#include <sstream>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kzj {

QString TruncateAnsiBytes(const QString& text, int maxBytes)
{
    return velCommon::TruncateAnsiBytes(text, maxBytes, QString());
}

QString ToHalfWidth(const QString& text)
{
    return velCommon::ToHalfWidth(text);
}

int SaveXmlTextToFile(const QString& xml, const QString& fileName)
{
    if (xml.isEmpty())
        return 0;
    // The declaration names UTF-8 to match the bytes toUtf8() produces.
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xml.toUtf8();
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default | pugi::parse_declaration,
                        pugi::encoding_utf8);
    // Thrown before the target is touched, so bad XML leaves an existing file alone.
    if (!parsed)
        throw std::runtime_error(std::string("XML is not well-formed: ") + parsed.description());
    // parse_declaration keeps the declaration as a node, so it is the first child here; the
    // prepend covers a document without one.
    pugi::xml_node decl = doc.first_child();
    if (decl.type() != pugi::node_declaration)
        decl = doc.prepend_child(pugi::node_declaration);
    // Cleared first, because append_attribute would otherwise add a second version and encoding.
    decl.remove_attributes();
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    // The whole text is built in memory before the file is replaced.
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    QString error;
    if (!platform::replaceFileContents(fileName, QByteArray::fromStdString(out.str()), &error))
        throw std::runtime_error("cannot write " + fileName.toStdString() + ": " + error.toStdString());
    return 1;
}

bool CopyFileForceDir(const QString& existingFile, const QString& newFile)
{
    const QString dir = QFileInfo(newFile).absolutePath();
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir))
        throw std::runtime_error("cannot make the folder " + dir.toStdString());
    // No error text is requested, so a failed copy shows in the return value alone.
    return platform::replaceFileWithCopy(existingFile, newFile, nullptr, platform::kSourceMode);
}

QString GetMacAddressList()
{
    return MachineIdentity::GetMacAddressList().toLower();
}

QString GetDiskSerialNo()
{
    const QStringList serials = MachineIdentity::GetDiskSerials();
    if (serials.isEmpty())
        return {};
    // Only the first serial counts, even if it is blank and trims to nothing.
    QString s = serials.first();
    // Trimmed of blanks and control characters at both ends.
    while (!s.isEmpty() && s.front().unicode() <= 0x20)
        s.remove(0, 1);
    while (!s.isEmpty() && s.back().unicode() <= 0x20)
        s.chop(1);
    return s;
}

bool ReadCpuIdLeaf1(unsigned words[4])
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid returns 0 when the processor lacks the leaf; words is then left untouched.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    words[0] = a;
    words[1] = b;
    words[2] = c;
    words[3] = d;
    return true;
#else
    (void)words;
    return false;
#endif
}

QString cpuIdText(const unsigned words[4])
{
    QStringList parts;
    // Padded with zeros to eight digits, so 0x306A9 becomes "000306A9" and the text is always 35
    // characters long.
    for (int i = 0; i < 4; ++i)
        parts << QStringLiteral("%1").arg(words[i], 8, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('-'));
}

QString GetCpuIdStr()
{
    unsigned words[4] = {};
    return ReadCpuIdLeaf1(words) ? cpuIdText(words) : QString();
}

// Here 0 means success, the reverse of SaveXmlTextToFile. A nonzero merge result returns 1 without
// a message; an exception also shows one.
int MergePdfList(const QStringList& files, const QString& outFile)
{
    if (files.isEmpty())
        return 1;
    LogInfo(QStringLiteral("Files text:") + files.join(QLatin1Char('\n')));
    try {
        int pages = 0;
        if (docgen::pdf::MergePdfFileList(files, outFile, pages) != 0)
            return 1;
        LogInfo(QStringLiteral("Merge File List:") + outFile);
        return 0;
    } catch (const std::exception&) {
        platform::Prompter::instance().message(QStringLiteral("合并PDF文件列表出错！"), QStringLiteral("错误"),
                                               platform::Prompter::Icon::Error);
        return 1;
    }
}

QString xlsExportName(const QString& chosen)
{
    // "a.XLS" stays as it is, "a" becomes "a.xls" and "a.xlsx" becomes "a.xlsx.xls".
    return chosen.toLower().endsWith(QLatin1String(".xls")) ? chosen : chosen + QStringLiteral(".xls");
}

void ExportGridToXls(const QAbstractItemModel* grid, const QString& proposedName)
{
    const QString chosen = platform::Prompter::instance().chooseSaveFile(
        QString(), proposedName, QStringLiteral("Excel文件 (*.xls)"));
    // Without this return, an empty choice would be turned into a file named ".xls".
    if (chosen.isEmpty())
        return;
    velCommon::exportModelWithPrompts(grid, xlsExportName(chosen));
}

} // namespace kzj
