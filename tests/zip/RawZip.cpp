#include "tests/zip/RawZip.h"

#include <QFile>

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace suite::test {

bool writeRawZip(const QString& file, const std::vector<RawEntry>& entries)
{
    QFile::remove(file);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const RawEntry& e : entries) {
        // libzip keeps the buffer until zip_close and frees it then; copy it
        // into malloc'd memory. An empty entry takes none: libzip would not
        // free a buffer of no bytes.
        void* data = nullptr;
        if (!e.content.isEmpty()) {
            data = std::malloc(static_cast<size_t>(e.content.size()));
            std::memcpy(data, e.content.constData(), static_cast<size_t>(e.content.size()));
        }
        zip_source_t* s = zip_source_buffer(z, data, static_cast<zip_uint64_t>(e.content.size()), data ? 1 : 0);
        const zip_int64_t idx = zip_file_add(z, e.name.constData(), s, ZIP_FL_ENC_CP437 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
    }
    return zip_close(z) == 0;
}

} // namespace suite::test
