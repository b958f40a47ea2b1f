#pragma once
// A small ini file in the manner of the Windows profile-string functions:
// [section] headers, key=value lines, ";" comment lines; section and key
// names compared without regard to case; blanks around names and values
// dropped, and one pair of matching quotes around a value removed; the
// first occurrence of a key wins.
//
// Text encoding: a UTF-8 or UTF-16 byte-order mark decides; without one a
// file that is valid UTF-8 is read as UTF-8, anything else as GBK (the
// legacy ANSI code page). Saving keeps the file's encoding; a GBK file that
// would lose characters is saved as UTF-8 with a byte-order mark instead.
//
// Used for the option files beside the programs (ZAVSet.ini, log4me.ini);
// QSettings is not used for them because it reinterprets values with
// commas, quotes and backslashes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace common {

class IniFile {
public:
    enum class Encoding { Gbk, Utf8, Utf8Bom, Utf16LE, Utf16BE };

    IniFile() = default;

    // Settings files are small; anything larger is no settings file.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // Reads a regular file of at most kMaxFileSize bytes; false when it is
    // missing or cannot be read (the object is then empty). Anything else
    // in its place (a FIFO, a device, a folder, a larger file) is refused
    // without waiting on it, and why goes to errorString() and to the
    // logger's error log; a missing file is not logged.
    bool load(const QString& path);
    // Why the last load failed; empty after a load that succeeded or found
    // no file.
    QString errorString() const { return m_error; }
    // Replaces the content with the given file bytes.
    void setBytes(const QByteArray& bytes);

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;

    // Sets a value in place (first occurrence), or adds it at the end of
    // its section, or adds the section at the end of the file.
    void writeString(const QString& section, const QString& key, const QString& value);

    // The file bytes: lines joined with CR LF in the file's encoding.
    QByteArray toBytes() const;
    // Writes a temporary file beside the target and renames it over, so a
    // failed save leaves the old file intact; false on failure.
    bool save(const QString& path) const;

    Encoding encoding() const { return m_encoding; }
    void setEncoding(Encoding e) { m_encoding = e; }

    // Decodes file bytes by the rule above; the encoding found goes to *found.
    static QString decode(const QByteArray& bytes, Encoding* found = nullptr);

private:
    struct Line {
        QString text;
        // Parsed view; kind Other for blank, comment and unparsable lines.
        enum Kind { Other, Section, Key } kind = Other;
        QString name;      // section name or key, trimmed
        QString value;     // key value, trimmed and unquoted
    };
    static Line parseLine(const QString& text);
    void refuse(const QString& path, const QString& reason);
    // Indexes of the lines that belong to a section (after its header).
    std::vector<std::pair<int, int>> sectionRanges(const QString& section) const;

    std::vector<Line> m_lines;
    Encoding m_encoding = Encoding::Gbk;
    QString m_error;
};

} // namespace common
