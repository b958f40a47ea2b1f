#pragma once
// A PDF file as libqpdf reads it, through positioned reads on one
// descriptor: the library seeks before nearly every token and every
// object, and its stdio-based source turns each seek into a system call
// and a lost buffer. Here a seek only moves the position; small reads are
// served from a window of the file, large ones go straight into the
// caller's buffer. What the library sees (offsets, bytes, the file's name
// in its messages) is what its own file source gives.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/InputSource.hh>

#include <memory>
#include <string>
#include <vector>

namespace platform::pdf {

class FileSource : public InputSource {
public:
    // Opens path for reading; raises QPDFSystemError as the library's own
    // source does when it cannot.
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_pos; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { m_pos = 0; }
    size_t read(char* buffer, size_t length) override;
    void unreadCh(char ch) override;

private:
    // Fills the window from `at`; false at the end of the file.
    bool fill(qpdf_offset_t at);
    size_t readAt(qpdf_offset_t at, char* buffer, size_t length);

    std::string m_name;
    int m_fd = -1;
    qpdf_offset_t m_pos = 0;
    std::vector<char> m_window;
    qpdf_offset_t m_windowStart = 0;
    size_t m_windowLength = 0;
};

// The file source for path, shared as the library takes it.
std::shared_ptr<InputSource> openFileSource(const std::string& path);

} // namespace platform::pdf
