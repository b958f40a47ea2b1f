#include "tools/envelope/Program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileReplace.h"
#include "tools/envelope/EnvelopedData.h"
#include "tools/envelope/OpenSsl.h"

namespace envelope {

namespace {

[[noreturn]] void throwErrno(const std::string& path, int error)
{
    throw EnvelopeError(path + ": " + std::strerror(error));
}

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

    // What is written may be decrypted text: a new file is the user's alone.
    std::string error;
    if (!platform::replaceFileContents(path, content, &error, 0600))
        throw EnvelopeError(path + ": " + error);
}

} // namespace envelope
