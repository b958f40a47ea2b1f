#pragma once
// The large streams of a merge (scans, photographs: nearly all of a bid's
// bytes) kept out of the library's writer, which reads, encrypts and
// writes every stream one after another on one thread. The writer writes
// the document with those streams empty, in memory: its own bytes for
// everything else (numbering, dictionaries, strings, protection, /ID).
// Their data is then read from the inputs by threads of their own (each
// with its own parse of the file, so no library object is shared between
// threads), encrypted there with each object's key when the document is
// protected, and put in place as the file is written; the offsets after
// each move with it. The file is byte for byte what the writer alone
// would write.
//
// Only streams the writer copies as they are qualify: data not changed
// since it was read, one filter that the writer keeps (Flate, DCT), not
// metadata, and large enough to pay. Where the written document does not
// look as expected, the data goes back and the writer writes it all.

#include "docgen/pdf/QpdfFile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace docgen::pdf {

class LargeStreams {
public:
    // The inputs the pages come from, opened with password (empty: none).
    LargeStreams(const QStringList& inputs, const QString& password);
    ~LargeStreams();
    LargeStreams(const LargeStreams&) = delete;
    LargeStreams& operator=(const LargeStreams&) = delete;

    // A large stream of an input and, where the input is not encrypted,
    // where its data lies in the file (read from there as it is, the data
    // skips the library's reader), with the file as it was then.
    struct Found {
        QPDFObjectHandle stream;
        long long dataAt = -1;   // -1: through the library
        struct FileId {
            unsigned long long device = 0, inode = 0;
            long long size = -1, changed = 0;
            bool operator==(const FileId&) const = default;
        } file;
    };
    // The large streams of input, found from its cross-reference table
    // (only an object with that many bytes before the next one can be one)
    // whether a page reaches them or not; only they are parsed. Touches
    // input alone, so it may run on another thread while out is being
    // filled.
    static std::vector<Found> find(QPDF& input);
    // Once the pages of inputs[index] are copied into out (and before
    // that input is dropped): of found, the streams find gave for it, those
    // the pages reach are noted and emptied in out.
    void take(QPDF& out, const std::vector<Found>& found, int index);
    // After write: how many streams went in beside the writer (0 where it
    // wrote them all).
    int placed() const;

    // Writes out over target as writePdf does (setup adjusts the writer),
    // with the noted streams' data in place. False when writing failed
    // (detail: the reason); target then stays as it was. Nothing here
    // points into out afterwards.
    bool write(QPDF& out, const QString& target, const std::function<void(QPDFWriter&)>& setup,
               QString* detail = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace docgen::pdf
