#include "docgen/pdf/MakePdfLibrary.h"


#include <QFile>
#include <QStringEncoder>

#include <dlfcn.h>

namespace docgen::pdf {

namespace {
using MergeFn = int (*)(const char*, const char*, const char*, int*);
}

std::optional<QByteArray> gbkForm(const QString& path)
{
    QStringEncoder enc("GBK", QStringConverter::Flag::Stateless);
    QByteArray bytes = enc.encode(path);
    if (enc.hasError() || bytes.contains('\0'))
        return std::nullopt;
    return bytes;
}

MakePdfLibrary::MakePdfLibrary(const QString& programDir)
{
    QString dir = programDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // An absolute path keeps the loader from searching anywhere else.
    const QString path = dir + kMakePdfLibraryName;
    if (dir.startsWith(QLatin1Char('/')) && QFile::exists(path))
        gMakePdfLib = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    gMakePdfMissing = gMakePdfLib == nullptr;
}

MakePdfLibrary MakePdfLibrary::kitOnly()
{
    MakePdfLibrary lib;
    lib.gMakePdfMissing = true;
    return lib;
}

MakePdfLibrary::MakePdfLibrary(MakePdfLibrary&& other) noexcept
    : gMakePdfLib(other.gMakePdfLib), gMakePdfMissing(other.gMakePdfMissing)
{
    other.gMakePdfLib = nullptr;
    other.gMakePdfMissing = true;
}

MakePdfLibrary::~MakePdfLibrary()
{
    if (gMakePdfLib)
        dlclose(gMakePdfLib);
}

void* MakePdfLibrary::symbol(const char* name)
{
    if (!gMakePdfLib)
        return nullptr;
    return dlsym(gMakePdfLib, name);
}

static std::optional<int> callExport(MakePdfLibrary& lib, void* fn, const std::optional<QByteArray>& a,
                                     const std::optional<QByteArray>& b, const std::optional<QByteArray>& out,
                                     int& pageCount)
{
    if (!fn) {
        lib.gMakePdfMissing = true;
        return std::nullopt;
    }
    if (!a || !b || !out)
        return std::nullopt;   // the kit merges this one; the library stays in use
    try {
        int count = pageCount;
        const int r = reinterpret_cast<MergeFn>(fn)(a->constData(), b->constData(), out->constData(), &count);
        if (r == 0)
            pageCount = count;
        return r;
    } catch (...) {
        lib.gMakePdfMissing = true;
        return std::nullopt;
    }
}

std::optional<int> MakePdfLibrary::callMergePdfFile(const QString& FileA, const QString& FileB,
                                                    const QString& OutFile, int& PageCount)
{
    if (gMakePdfMissing)
        return std::nullopt;
    return callExport(*this, symbol("MergePdfFile"), gbkForm(FileA), gbkForm(FileB), gbkForm(OutFile),
                      PageCount);
}

std::optional<int> MakePdfLibrary::callMergePdfFiles(const QString& FirstFile, const QStringList& OtherFiles,
                                                     const QString& OutFile, int& PageCount)
{
    if (gMakePdfMissing)
        return std::nullopt;
    return callExport(*this, symbol("MergePdfFiles"), gbkForm(FirstFile),
                      gbkForm(OtherFiles.join(QLatin1Char('|'))), gbkForm(OutFile), PageCount);
}

} // namespace docgen::pdf
