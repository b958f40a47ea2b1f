#pragma once
// The workbench's forms of the suite's small routines: text cuts and
// half-width forms, XML text to a file, a copy that makes its folder, the
// machine values of the producer record, the PDF list merge and the grid
// export. Where the suite has the same logic, these are thin variants of it.

#include <QString>
#include <QStringList>

class QAbstractItemModel;

namespace kzj {

// Cuts the text until its GBK form has at most maxBytes bytes; no suffix.
QString TruncateAnsiBytes(const QString& text, int maxBytes);
// Full-width ASCII forms (U+FF01..U+FF5E) and the ideographic space to their
// ordinary forms; everything else unchanged.
QString ToHalfWidth(const QString& text);
// 1 written (UTF-8, declared, indented by two spaces), 0 for an empty text;
// raises std::runtime_error on XML that is not well-formed or a failed
// write (an existing file then stays as it was).
int SaveXmlTextToFile(const QString& xml, const QString& fileName);
// Makes the target's folder with its parents (raises std::runtime_error
// when it cannot be made), then copies over the target.
bool CopyFileForceDir(const QString& existingFile, const QString& newFile);

// For each local IPv4 address the hardware address of the interface holding
// it, lower case ("00:00:00:00:00:00" when it has none), joined with ";".
QString GetMacAddressList();
// The serial of the first disk, trimmed; empty when it tells none.
QString GetDiskSerialNo();
// CPUID leaf 1 as "EAX-EBX-ECX-EDX" (8 upper-case hex digits each); empty
// on processors without the instruction.
QString GetCpuIdStr();
// The four words of CPUID leaf 1; false where there is no such instruction.
bool ReadCpuIdLeaf1(unsigned words[4]);
QString cpuIdText(const unsigned words[4]);

// 0 merged into outFile, 1 nothing merged (an existing outFile stays).
int MergePdfList(const QStringList& files, const QString& outFile);

// The save dialog's name rule: ".xls" appended unless the name ends in it
// (any case).
QString xlsExportName(const QString& chosen);
// Asks for the file (preset to proposedName, filter "Excel文件|*.xls") and
// exports every row of the grid; messages through the prompter.
void ExportGridToXls(const QAbstractItemModel* grid, const QString& proposedName);

} // namespace kzj
