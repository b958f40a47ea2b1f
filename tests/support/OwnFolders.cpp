// Every test program runs in folders of its own. Before main, a new folder
// is made under the temp folder the program was given, and TMPDIR and the
// XDG config, data, cache and runtime folders (and the documents folder)
// point into it; it goes when the program ends. So no test reaches the
// user's real temp folder (where Orlinde keeps the work folders of open
// bids), documents or settings, and no two test programs share a folder,
// whether CTest runs them or a developer does.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class OwnFolders {
public:
    OwnFolders()
    {
        const char* given = std::getenv("TMPDIR");
        const std::string outer = given && *given ? given : "/tmp";
        std::string root = outer + "/suite-run-XXXXXX";
        if (!::mkdtemp(root.data())) {
            std::perror("cannot make the test's own folder");
            std::abort();
        }
        m_root = root;
        m_owner = ::getpid();
        // Tests that check the isolation compare against the outer folder.
        ::setenv("SUITE_OUTER_TMPDIR", outer.c_str(), 1);
        const struct { const char* variable; const char* folder; } folders[] = {
            {"TMPDIR", "tmp"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
            {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "run"},
        };
        for (const auto& f : folders) {
            const std::string path = root + "/" + f.folder;
            if (::mkdir(path.c_str(), 0700) != 0) {
                std::perror("cannot make the test's own folder");
                std::abort();
            }
            ::setenv(f.variable, path.c_str(), 1);
        }
        // The user's documents folder (where unsaved work is kept) too: the
        // XDG user folders are read from the config folder.
        const std::string documents = root + "/documents";
        if (::mkdir(documents.c_str(), 0700) != 0) {
            std::perror("cannot make the test's own folder");
            std::abort();
        }
        if (std::FILE* dirs = std::fopen((root + "/config/user-dirs.dirs").c_str(), "w")) {
            std::fprintf(dirs, "XDG_DOCUMENTS_DIR=\"%s\"\n", documents.c_str());
            std::fclose(dirs);
        }
    }
    ~OwnFolders()
    {
        // A forked child that exits leaves the folder to its parent.
        if (::getpid() != m_owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

private:
    std::string m_root;
    pid_t m_owner = 0;
};

const OwnFolders ownFolders;

} // namespace
