// The outside merge library as tests need it. VEL_MAKEPDF_RESULT gives the
// answer (0 merges for real); VEL_MAKEPDF_LOG, when set, receives one line
// per call with the export's name and its three path arguments. Built with
// STANDIN_NO_EXPORTS it has no merge export at all.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifndef STANDIN_NO_EXPORTS
namespace {

// Opened for appending and closed on each call, so lines add up and each is in the file before the
// call returns. A log that cannot be opened is passed over.
void logCall(const char* fn, const char* a, const char* b, const char* out)
{
    const char* log = std::getenv("VEL_MAKEPDF_LOG");
    if (!log)
        return;
    if (FILE* f = std::fopen(log, "ab")) {
        std::fprintf(f, "%s|%s|%s|%s\n", fn, a, b, out);
        std::fclose(f);
    }
}

// Unset means 0, and so does text that is no number, since atoi gives 0 for it.
int answer()
{
    const char* r = std::getenv("VEL_MAKEPDF_RESULT");
    return r ? std::atoi(r) : 0;
}

// Appends the pages of all files in the order given. The page count is set only here, so a call
// answered with another result leaves the caller's variable as it was.
int merge(const std::vector<std::string>& files, const char* out, int* pageCount)
{
    // The inputs must live until the write is done: pages taken from another QPDF may still read
    // their stream data from it.
    std::vector<std::unique_ptr<QPDF>> inputs;
    QPDF result;
    result.emptyPDF();
    for (const std::string& f : files) {
        inputs.push_back(std::make_unique<QPDF>());
        inputs.back()->processFile(f.c_str());
        for (const QPDFObjectHandle& page : inputs.back()->getAllPages())
            result.addPage(page, false);
    }
    QPDFWriter w(result, out);
    w.write();
    *pageCount = int(result.getAllPages().size());
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int MergePdfFile(const char* FileA, const char* FileB,
                                                                   const char* OutFile, int* PageCount)
{
    // Logged before the answer is looked up, so calls that are told to fail leave a line too.
    logCall("MergePdfFile", FileA, FileB, OutFile);
    const int r = answer();
    return r == 0 ? merge({FileA, FileB}, OutFile, PageCount) : r;
}

extern "C" __attribute__((visibility("default"))) int MergePdfFiles(const char* FirstFile, const char* OtherFiles,
                                                                    const char* OutFile, int* PageCount)
{
    // The list goes into the log as it is, bars included: first file a with "b|c" gives
    // "MergePdfFiles|a|b|c|out", more fields than the four of a single pair.
    logCall("MergePdfFiles", FirstFile, OtherFiles, OutFile);
    const int r = answer();
    if (r != 0)
        return r;
    std::vector<std::string> files{FirstFile};
    std::stringstream rest(OtherFiles);
    // "b.pdf|c.pdf" adds two files after the first; an empty list adds none, and the result is a
    // copy of the first file's pages.
    for (std::string f; std::getline(rest, f, '|');)
        files.push_back(f);
    return merge(files, OutFile, PageCount);
}
#else
// Gives the library one export, so it can be loaded while a lookup of either merge function fails.
extern "C" __attribute__((visibility("default"))) int vel_makepdf_version()
{
    return 1;
}
#endif
