#include "docgen/pdf/QpdfFile.h"

#include "platform/FileReplace.h"
#include "platform/pdf/FileSource.h"
#include "platform/pdf/InputCheck.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace docgen::pdf {

std::unique_ptr<QPDF> openPdf(const QString& file, const QString& password)
{
    // libqpdf would read a folder or a device as well; only files are PDFs.
    if (!QFileInfo(file).isFile())
        throw std::runtime_error("not a file: " + file.toStdString());
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    const QByteArray pwd = password.toUtf8();
    pdf->processInputSource(platform::pdf::openFileSource(QFile::encodeName(file).toStdString()), pwd.constData());
    platform::pdf::checkOpenedPdf(*pdf);
    return pdf;
}

int pageCountOf(const QString& file, const QString& password)
{
    try {
        return int(openPdf(file, password)->getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

namespace {

// The writer's output: the temporary file through a stdio stream of our
// own, so each piece of the file is sent on to the disk as soon as it is
// written (the flush before the rename then waits for the last pieces
// only) and a failed write is seen, however late (the library lets a
// failing final flush pass).
class OutputFile {
public:
    explicit OutputFile(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (m_fd < 0)
            return;
        const cookie_io_functions_t io{nullptr, &OutputFile::write, nullptr, nullptr};
        m_file = ::fopencookie(this, "wb", io);
        if (m_file)
            std::setvbuf(m_file, nullptr, _IOFBF, kBuffer);
    }
    ~OutputFile()
    {
        close();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    FILE* file() const { return m_file; }
    int fd() const { return m_fd; }
    // Flushes the stream; false when any write failed.
    bool close()
    {
        if (m_file && std::fclose(m_file) != 0)
            m_failed = true;
        m_file = nullptr;
        return !m_failed;
    }

private:
    static constexpr size_t kBuffer = 256 * 1024;
    static constexpr off_t kPiece = 8 * 1024 * 1024;

    static ssize_t write(void* cookie, const char* data, size_t size)
    {
        auto* self = static_cast<OutputFile*>(cookie);
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::write(self->m_fd, data + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                self->m_failed = true;
                return -1;
            }
            done += size_t(n);
            self->m_written += n;
        }
        // Only a start: the flush at the commit is what makes it durable.
        if (self->m_written - self->m_sent >= kPiece) {
            ::sync_file_range(self->m_fd, self->m_sent, self->m_written - self->m_sent, SYNC_FILE_RANGE_WRITE);
            self->m_sent = self->m_written;
        }
        return ssize_t(size);
    }

    int m_fd = -1;
    FILE* m_file = nullptr;
    off_t m_written = 0;
    off_t m_sent = 0;
    bool m_failed = false;
};

} // namespace

void writePdfTo(QPDF& pdf, const OutputTarget& out, const std::function<void(QPDFWriter&)>& setup)
{
    QPDFWriter w(pdf);
    // The temporary file's name, as when the writer opens it itself: the
    // document's /ID is made from it and the time.
    w.setOutputFile(out.tempPath.c_str(), out.file, false);
    if (setup)
        setup(w);
    w.write();
}

bool writeFileOver(const QString& target, const std::function<bool(const OutputTarget&)>& body)
{
    platform::ReplaceGuard guard(target);
    if (!guard.isOpen())
        return false;
    try {
        OutputFile out(guard.tempPath());
        if (!out.file() || !body({guard.tempPath(), out.file(), out.fd()}) || !out.close()) {
            guard.cancel();
            return false;
        }
    } catch (const std::exception&) {
        guard.cancel();
        return false;
    }
    return guard.commit();
}

bool writePdf(QPDF& pdf, const QString& target, const std::function<void(QPDFWriter&)>& setup)
{
    return writeFileOver(target, [&](const OutputTarget& out) {
        writePdfTo(pdf, out, setup);
        return true;
    });
}

void protectBidPdf(QPDFWriter& writer, const QString& ownerPassword)
{
    const QByteArray owner = ownerPassword.toUtf8();
    writer.setR2EncryptionParametersInsecure("", owner.constData(), /*print*/ true, /*modify*/ false,
                                             /*extract*/ false, /*annotate*/ false);
}

} // namespace docgen::pdf
