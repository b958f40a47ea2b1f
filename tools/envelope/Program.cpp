#include "tools/envelope/Program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "tools/envelope/EnvelopedData.h"
#include "tools/envelope/OpenSsl.h"

namespace envelope {

namespace {

[[noreturn]] void throwErrno(const std::string& path, int error)
{
    throw EnvelopeError(path + ": " + std::strerror(error));
}

// Removes the temporary file unless it was renamed into place.
struct TempFile {
    std::string path;
    int fd = -1;
    bool committed = false;
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!committed)
            ::unlink(path.c_str());
    }
};

} // namespace

int Program::Main(const std::vector<std::string>& args, const EnvelopeSuite& suite,
                  std::ostream& out)
{
    if (args.size() != 2 && args.size() != 3) {
        out << Usage << std::endl;
        return 0;
    }
    // The text is a key share: the line keeps its label but never the text.
    out << "inputStr:" << std::endl;
    try {
        const std::string message = CmsEncrypt(args[0], args[1], suite);
        out << "encryptedData:" << message << std::endl;
        if (args.size() == 3)
            WriteOutputFile(args[2], message);
    } catch (const std::exception& e) {
        out << "ERROR:" << e.what() << std::endl;
    } catch (...) {
        out << "ERROR:" << "unknown error" << std::endl;
    }
    return 0;
}

void Program::WriteOutputFile(const std::string& path, const std::string& content)
{
    if (path.empty())
        throw EnvelopeError("the output file path is empty");
    const std::filesystem::path target(path);
    if (!target.has_filename())
        throwErrno(path, EISDIR);
    // Only a regular file is replaced: a device node or FIFO there (or a
    // link to one) would be swapped for our file, or written into.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw EnvelopeError(path + ": exists and is not a regular file");

    TempFile temp;
    temp.path = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    temp.fd = ::mkstemp(temp.path.data());
    if (temp.fd < 0) {
        temp.committed = true; // nothing was created
        throwErrno(path, errno);
    }
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(temp.fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(path, errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(temp.fd) != 0)
        throwErrno(path, errno);
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0)
        throwErrno(path, errno);
    if (::rename(temp.path.c_str(), path.c_str()) != 0)
        throwErrno(path, errno);
    temp.committed = true;
}

} // namespace envelope
