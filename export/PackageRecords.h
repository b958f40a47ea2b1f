#pragma once
// The package records of the encrypted bid file: the encryption manifest
// (BIDINFO, file "bidinfo"), the digest record (MDIGEST) and the scan-code
// record (SMJMINFOS). One record text serves all three: the XML declaration
// directly followed by the root's markup, as UTF-8 bytes in Base64 with a
// CR LF after every full line of 76 characters. The digest and scan-code
// records travel encrypted under the fixed record key, a setting shared with
// the platform. Every file is written into the folder the caller names, and
// through the replace unit, so a failed write leaves the earlier file.
//
// None of this logs, and no error message carries a value of a record or
// the key: they name the file and the element only.

#include "common/OrlindeSettings.h"
#include "model/BIDINFO.h"
#include "model/MDIGEST.h"
#include "model/SMJMINFOS.h"
#include "model/XmlBinding.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <stdexcept>

namespace PackageRecords {

// File names in the packing folder and in the verifier's folder.
inline constexpr QLatin1String kManifestFile{"bidinfo"};
inline constexpr QLatin1String kManifestEncrypted{"bidinfo.enc"};
inline constexpr QLatin1String kManifestCopy{"bidinfo.xml"};
inline constexpr QLatin1String kDigestFile{"BinMDigest.xml"};
inline constexpr QLatin1String kDigestEncrypted{"BinMDigest.xml.enc"};
inline constexpr QLatin1String kDigestDecrypted{"BinMDigest.xml.tmp"};
inline constexpr QLatin1String kScanRecordFile{"YDZSJMINFO.XML"};
inline constexpr QLatin1String kScanRecordEncrypted{"YDZSJMINFO.enc"};

enum class RecordForm {
    Standard,         // compact markup; the file has no byte-order mark
    CustomPassword,   // markup one element a line, tab-indented; file with a byte-order mark
};

// A record that cannot be read (or whose parsed copy cannot be written).
class RecordError : public std::runtime_error {
public:
    enum class Kind { Unreadable, Base64, Utf8, Xml, TooDeep, WrongRoot, NotWritten };
    RecordError(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// The record text of a root element (without the custom-password form's
// byte-order mark, which belongs to the file).
QByteArray recordText(const xmlbind::IXMLNode& root, RecordForm form = RecordForm::Standard);

// Writes the record text as folder/bidinfo. False (and *error) when it
// could not be written; an earlier file stays.
bool writeManifest(const model::BIDINFO::IXMLBIDINFO& manifest, const QString& folder,
                   RecordForm form = RecordForm::Standard, QString* error = nullptr);

// Reads folder/bidinfo (a byte-order mark and line breaks allowed), saves
// the parsed document as folder/bidinfo.xml and loads that. Throws
// RecordError for a damaged record, before anything is written.
model::BIDINFO::IXMLBIDINFO readManifest(const QString& folder);
// Reads folder/BinMDigest.xml.tmp (the decrypted record), saves it indented
// as folder/BinMDigest.xml and loads that. Throws RecordError.
model::MDIGEST::IXMLMDIGEST readDigestRecord(const QString& folder);
// The document of a record file folder/name whose root must be rootName
// (the decrypted scan-code record has no binding to load it). Throws
// RecordError; writes nothing.
xmlbind::DocumentPtr readRecordDocument(const QString& folder, const QString& name, const char* rootName);

// The fixed record key (32 hexadecimal digits): the value set here for
// tests, else "DigestRecordKey" under kRecordKeySettingsPath in the user's
// settings store, else empty. The source holds no value.
inline constexpr const char* kRecordKeySettingsPath = common::kOrlindeBidFileSection;
inline constexpr const char* kRecordKeyValueName = "DigestRecordKey";
QString digestRecordKey();
// An empty value hands the key back to the settings store.
void setDigestRecordKey(const QString& key);
// Whether the key is there as 32 hexadecimal digits; the routes ask before
// they start, and no record is encrypted without it.
bool isUsableRecordKey();

enum class RecordWrite { Written, NoUsableKey, Failed };
// Writes the record text as folder/BinMDigest.xml and encrypts it under the
// record key into folder/BinMDigest.xml.enc. The plain file is gone when
// this returns, whatever the outcome; nothing is written without a usable key.
RecordWrite writeDigestRecord(const model::MDIGEST::IXMLMDIGEST& record, const QString& folder);
// The same for folder/YDZSJMINFO.XML into folder/YDZSJMINFO.enc.
RecordWrite writeScanCodeRecord(const model::SMJMINFOS::IXMLSMJMINFOS& record, const QString& folder);
// Decrypts folder/encryptedName into folder/plainName under the record key
// (BinMDigest.xml.enc into BinMDigest.xml.tmp, bidinfo.enc into bidinfo).
// False when the key is unusable or the decryption failed; no partial file.
bool decryptWithRecordKey(const QString& folder, const QString& encryptedName, const QString& plainName);

} // namespace PackageRecords
