#include "platform/pdf/FileSource.h"

#include <qpdf/QPDFSystemError.hh>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::pdf {

namespace {

// The library reads its tokens 128 bytes at a time and objects lie close
// together, so one window serves many reads; a stream's data is read in
// pieces larger than the direct limit and skips it.
constexpr size_t kWindow = 16 * 1024;
constexpr size_t kDirect = 4 * 1024;

} // namespace

FileSource::FileSource(const std::string& path) : m_name(path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw QPDFSystemError("open " + path, errno);
}

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

size_t FileSource::readAt(qpdf_offset_t at, char* buffer, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, buffer + done, length - done, off_t(at) + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw QPDFSystemError(std::string("read ") + m_name, errno);
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

bool FileSource::fill(qpdf_offset_t at)
{
    if (m_window.empty())
        m_window.resize(kWindow);
    m_windowStart = at;
    m_windowLength = readAt(at, m_window.data(), m_window.size());
    return m_windowLength > 0;
}

void FileSource::seek(qpdf_offset_t offset, int whence)
{
    qpdf_offset_t to = offset;
    if (whence == SEEK_CUR) {
        to = m_pos + offset;
    } else if (whence == SEEK_END) {
        const off_t end = ::lseek(m_fd, 0, SEEK_END);
        if (end < 0)
            throw QPDFSystemError("seek to " + m_name, errno);
        to = qpdf_offset_t(end) + offset;
    }
    if (to < 0)
        throw QPDFSystemError("seek to " + m_name + ", offset " + std::to_string(offset), EINVAL);
    m_pos = to;
}

size_t FileSource::read(char* buffer, size_t length)
{
    last_offset = m_pos;
    if (length == 0)
        return 0;
    size_t n = 0;
    if (m_pos >= m_windowStart && m_pos + qpdf_offset_t(length) <= m_windowStart + qpdf_offset_t(m_windowLength)) {
        std::memcpy(buffer, m_window.data() + (m_pos - m_windowStart), length);
        n = length;
    } else if (length >= kDirect) {
        n = readAt(m_pos, buffer, length);
    } else if (fill(m_pos)) {
        n = std::min(length, m_windowLength);
        std::memcpy(buffer, m_window.data(), n);
    }
    m_pos += qpdf_offset_t(n);
    return n;
}

void FileSource::unreadCh(char)
{
    if (m_pos > 0)
        --m_pos;
}

qpdf_offset_t FileSource::findAndSkipNextEOL()
{
    // As the library's file source: the offset of the first CR or LF from
    // here, the position after the run of CRs and LFs it starts; at the
    // end of the file, the end.
    for (;;) {
        const bool inWindow = m_pos >= m_windowStart && m_pos < m_windowStart + qpdf_offset_t(m_windowLength);
        if (!inWindow && !fill(m_pos)) {
            last_offset = m_pos;
            return m_pos;
        }
        const char* begin = m_window.data() + (m_pos - m_windowStart);
        const char* end = m_window.data() + m_windowLength;
        const char* p = begin;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        if (p == end) {
            m_pos = m_windowStart + qpdf_offset_t(m_windowLength);
            continue;
        }
        const qpdf_offset_t result = m_windowStart + (p - m_window.data());
        m_pos = result + 1;
        for (;;) {
            char ch = 0;
            if (read(&ch, 1) == 0)
                break;
            if (ch != '\r' && ch != '\n') {
                --m_pos;
                break;
            }
        }
        return result;
    }
}

std::shared_ptr<InputSource> openFileSource(const std::string& path)
{
    return std::make_shared<FileSource>(path);
}

} // namespace platform::pdf
