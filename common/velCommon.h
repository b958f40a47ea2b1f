#pragma once
// Free routines that Orlinde and Quarvel share: text and GUID routines, the
// lock on the opened tender file, folder deletion, amounts in Chinese
// capital figures, starting a child program and waiting for it, the named
// shared memory of the two programs, and grid export to a spreadsheet.

#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QIODevice;
class QWidget;

namespace platform { class SharedMemoryBlock; }

namespace velCommon {

// Asks for a file name and writes every row of the grid's model as an Excel
// workbook (XML spreadsheet) with the extension "xls"; messages go through
// the prompter.
void ExportGridToXls(const QAbstractItemModel* grid);
// Our own: the export without the dialogs; false when writing failed.
bool writeModelAsXls(const QAbstractItemModel* model, const QString& fileName);
// The export after the file was chosen: an existing file only when the user
// says so, then "导出文件完成！" or "导出文件失败！".
void exportModelWithPrompts(const QAbstractItemModel* model, const QString& fileName);

QString BoolToDigitStr(bool value);
// Cuts the text until its GBK form has at most maxBytes bytes and appends the
// suffix; a text that fits (or maxBytes <= 0) comes back unchanged. Never
// splits a character.
QString TruncateAnsiBytes(const QString& text, int maxBytes, const QString& suffix);
// Number of bytes of the text in the ANSI code page (GBK).
int ansiByteCount(const QString& text);
// Full-width ASCII forms (U+FF01..U+FF5E) and the ideographic space to their
// ordinary forms; everything else unchanged.
QString ToHalfWidth(const QString& text);
// A new GUID as 32 upper-case hexadecimal digits.
QString NewGuidStr();
// The same form for the keys of rows written by the hundred thousand: drawn
// from a generator of the calling thread, seeded once from the system, since
// a system draw (or the shared generator's lock) per row costs more than
// writing the row. The keys only need to differ, they guard nothing.
QString NewRowGuidStr();
// The same 32 digits as ASCII into out (no terminator).
void NewRowGuid(char out[32]);

// Takes an exclusive lock on an existing file, kept until UnlockProjectFile.
// True when the file could NOT be locked (missing, or held by another
// opener), false when the lock is held.
bool LockProjectFile(const QString& fileName);
bool UnlockProjectFile();

// Deletes the folder with everything in it (read-only and hidden entries
// too); true when every file of the folder and the folder itself went.
// Symbolic links are removed, never followed.
bool DeleteDirTree(const QString& dir);
// Deletes a file or a folder tree silently; true on success.
bool ShellDeletePath(const QString& path);

// "#.00" amount in Chinese capital figures, "负" before a negative one;
// raises std::invalid_argument for an amount that is not a number.
QString MoneyToChineseUpper(double amount);

// Starts `file` with the parameters (split like a command line, no shell)
// and waits, pumping the event loop; 0 when it ran to its end, 1 when it
// could not be started (the reason is shown). A file that is not a program is
// handed to the desktop's opener and not waited for. showMode is kept for
// the callers' sake; programs here show themselves as they choose.
int ShellExecuteAndWait(const QString& file, const QString& params, int showMode);
// Starts exe with the parameters and waits for its end, pumping the event
// loop; false when it could not be started.
bool RunProgramAndWait(const QString& exe, const QString& params, QWidget* panel = nullptr);

// Clears the list and fills it with the pieces; returns their number.
int SplitText(const QString& text, const QString& delimiter, QStringList& list);

// Named shared memory (same name and bytes in every process of the user).
using ShareMemHandle = platform::SharedMemoryBlock*;
// Creates or attaches the block; nullptr (0) on failure. Free with
// FreeShareMem.
ShareMemHandle CreateShareMem(const QString& name, int size);
void FreeShareMem(ShareMemHandle handle);
// False when no block of that name exists or the range does not fit; the
// buffer is then untouched.
bool ReadShareMem(const QString& name, void* buffer, int count);
bool WriteShareMem(const QString& name, const void* buffer, int count);

// The whole content of the stream from its start, decoded as GBK; empty for
// a null stream.
QString StreamToString(QIODevice* stream);

} // namespace velCommon
