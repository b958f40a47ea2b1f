#pragma once
// The optional outside merge library vel_makepdf.so. A generation run that
// offers it loads it from the program folder at its start and frees it when
// the run ends (the object's life); when it is missing, declines or fails,
// the kit merges. Only the program folder is tried, by absolute path: a
// library in the current folder or on the loader's search path is never
// taken.
//
// Exports, looked up at every call, each with three zero-terminated GBK
// paths and an int*:
//   int MergePdfFile(const char* FileA, const char* FileB, const char* OutFile, int* PageCount);
//   int MergePdfFiles(const char* FirstFile, const char* OtherFiles, const char* OutFile, int* PageCount);
// 0 merged, > 0 not merged (the kit merges), < 0 failure passed on.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace docgen::pdf {

inline const QString kMakePdfLibraryName = QStringLiteral("vel_makepdf.so");

class MakePdfLibrary {
public:
    // Loads programDir + "vel_makepdf.so"; gMakePdfMissing tells whether it
    // failed.
    explicit MakePdfLibrary(const QString& programDir);
    // A run that merges with the kit only (loads nothing, flag set).
    static MakePdfLibrary kitOnly();
    ~MakePdfLibrary();
    MakePdfLibrary(MakePdfLibrary&& other) noexcept;
    MakePdfLibrary& operator=(MakePdfLibrary&&) = delete;
    MakePdfLibrary(const MakePdfLibrary&) = delete;
    MakePdfLibrary& operator=(const MakePdfLibrary&) = delete;

    void* gMakePdfLib = nullptr;    // module handle; null when not loaded
    bool gMakePdfMissing = false;   // true: the kit merges, the library is not called

    // The library's answer, or nothing when it could not be called (not
    // loaded, export missing, a path without a GBK form, the call raised);
    // then gMakePdfMissing is set, except for the path case, which concerns
    // one call only.
    std::optional<int> callMergePdfFile(const QString& FileA, const QString& FileB, const QString& OutFile,
                                        int& PageCount);
    std::optional<int> callMergePdfFiles(const QString& FirstFile, const QStringList& OtherFiles,
                                         const QString& OutFile, int& PageCount);

private:
    MakePdfLibrary() = default;
    void* symbol(const char* name);
};

// The GBK form of a path, or nothing when a character has none.
std::optional<QByteArray> gbkForm(const QString& path);

} // namespace docgen::pdf
