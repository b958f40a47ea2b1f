/*
 * Turns XML records into Base64 files in a package folder and back. Writing renders the root,
 * encodes it and replaces the file; encrypted records pass through a plain file that is removed
 * afterwards. Reading undoes the Base64, then checks UTF-8, declared encoding, well-formedness and
 * root name before a document is handed out. The typed readers also save the parsed XML as a copy
 * and load their result from it. Reading reports bad records by throwing RecordError, while
 * writing and decrypting return a result. One shared key setting serves encryption and decryption.
 */
#include "export/PackageRecords.h"

#include "common/BidEncDec.h"
#include "common/SecretSetting.h"
#include "common/ServiceToken.h"
#include "model/XmlFile.h"
#include "common/xml/XmlWellFormed.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace PackageRecords {

using Kind = RecordError::Kind;

RecordError::RecordError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
{
}

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

QString fileIn(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

xmlbind::FileForm markupForm(RecordForm form)
{
    // The declaration stands directly in front of the root in both forms; the
    // byte-order mark is the file's, outside the Base64.
    xmlbind::FileForm f = form == RecordForm::Standard ? xmlbind::FileForm::compact(false)
                                                       : xmlbind::FileForm::packageIndented();
    f.byteOrderMark = false;
    return f;
}

bool writeRecordFile(const xmlbind::IXMLNode& root, const QString& file, RecordForm form, QString* error)
{
    QByteArray bytes = recordText(root, form);
    // Only this form starts with the mark; decodeRecordFile accepts files with or without it.
    if (form == RecordForm::CustomPassword)
        bytes.prepend(kByteOrderMark);
    return platform::replaceFileContents(file, bytes, error);
}

// The XML bytes a record file holds. Damage of any kind is a RecordError
// naming the file; the record's own text never enters a message.
QByteArray decodeRecordFile(const QString& folder, const QString& name)
{
    QFile f(fileIn(folder, name));
    if (!f.open(QIODevice::ReadOnly))
        throw RecordError(Kind::Unreadable, QStringLiteral("%1: the record cannot be read").arg(name));
    QByteArray text = f.readAll();
    // The mark must go before decoding, because the strict Base64 option below would reject its
    // bytes.
    if (text.startsWith(kByteOrderMark))
        text.remove(0, kByteOrderMark.size());
    // Line breaks are removed for the same reason, and so that the length test counts Base64
    // characters only. Spaces stay and make the record fail.
    text.replace('\r', QByteArray()).replace('\n', QByteArray());
    // Qt accepts unpadded input; a record is always written padded.
    auto decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // For example, "QUI" would decode to "AB" but has 3 characters, and 3 % 4 is not 0, so it is
    // refused; "QUI=" passes. Empty text passes this test too.
    if (text.size() % 4 != 0 || !decoded)
        throw RecordError(Kind::Base64, QStringLiteral("%1: the record is no Base64 text").arg(name));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decodedText = utf8.decode(*decoded);   // decoding is what finds a bad byte
    if (utf8.hasError())
        throw RecordError(Kind::Utf8, QStringLiteral("%1: the record is no UTF-8 text").arg(name));
    // The raw bytes are returned, not the decoded string, since the parser works on bytes and
    // reads the encoding declaration itself.
    return *decoded;
}

// Parses the bytes strictly, as a loaded file would be, and checks the root.
xmlbind::DocumentPtr parseRecord(const QByteArray& xml, const QString& name, const char* rootName)
{
    const QString encoding = xmlbind::xmlEncodingOf(xml);
    // The bytes were already checked as UTF-8, so a declaration of another encoding would make the
    // parser read them differently.
    if (encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
        throw RecordError(Kind::Utf8, QStringLiteral("%1: the record declares another encoding").arg(name));
    QString reason;
    int line = 0;
    if (!xmlbind::checkWellFormed(xml, &reason, &line)) {
        // Excessive nesting is told apart by comparing the reason with the fixed text; for other
        // faults the message carries just the line number.
        if (reason == xmlbind::tooDeepReason())
            throw RecordError(Kind::TooDeep, QStringLiteral("%1: %2").arg(name, reason));
        throw RecordError(Kind::Xml, QStringLiteral("%1: the record is not well-formed XML (line %2)").arg(name).arg(line));
    }
    xmlbind::DocumentPtr doc;
    try {
        doc = xmlbind::XmlDocument::loadBytes(xml);
    } catch (const xmlbind::XmlError&) {
        throw RecordError(Kind::Xml, QStringLiteral("%1: the record is not well-formed XML").arg(name));
    }
    const QString root = QString::fromUtf8(doc->dom().document_element().name());
    if (root != QLatin1String(rootName))
        throw RecordError(Kind::WrongRoot, QStringLiteral("%1: root element %2 where %3 is expected")
                                               .arg(name, root.left(64), QLatin1String(rootName)));
    return doc;
}

// Decodes folder/source, saves the parsed copy as folder/copy in the given
// form and loads it with load.
template <class Load>
auto readRecord(const QString& folder, const QString& source, const QString& copy, const char* rootName,
                const xmlbind::FileForm& copyForm, Load load)
{
    // Decoding and parsing finish before anything is saved, so a damaged source leaves an earlier
    // copy untouched.
    const auto doc = parseRecord(decodeRecordFile(folder, source), source, rootName);
    const QString copyPath = fileIn(folder, copy);
    QString error;
    if (!xmlbind::saveXmlNode(doc->dom().document_element(), copyPath, copyForm, &error))
        throw RecordError(Kind::NotWritten, QStringLiteral("%1: %2").arg(copy, error));
    try {
        // The result comes from the copy on disk, not from doc. The copy stays there even when
        // loading it fails.
        return load(copyPath);
    } catch (const xmlbind::XmlError&) {
        throw RecordError(Kind::Xml, QStringLiteral("%1: the saved copy cannot be loaded").arg(copy));
    }
}

common::SecretSetting& recordKey()
{
    // Created on first use and shared by the getter and the setter, so both work on the same
    // setting object.
    static common::SecretSetting key(kRecordKeySettingsPath, kRecordKeyValueName);
    return key;
}

bool usableKey(const QString& key)
{
    // 32 hex digits stand for 16 key bytes. The explicit ranges take either letter case but refuse
    // digits of other scripts, which a general Unicode digit test would let through.
    if (key.size() != 32)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

RecordWrite writeEncrypted(const xmlbind::IXMLNode& root, const QString& folder, const QString& plainName,
                           const QString& encryptedName)
{
    // The key is tested before any file is touched, so NoUsableKey leaves the folder as it was.
    const QString key = digestRecordKey();
    if (!usableKey(key))
        return RecordWrite::NoUsableKey;
    const QString plain = fileIn(folder, plainName);
    // The plain record never outlives this call, written or not.
    struct RemovePlain {
        QString path;
        ~RemovePlain() { QFile::remove(path); }
    } removePlain{plain};
    // The guard above already exists at this point, so a partly failed write is cleaned up as
    // well.
    if (!writeRecordFile(root, plain, RecordForm::Standard, nullptr))
        return RecordWrite::Failed;
    try {
        BidEncDec::EncryptFileHexKey(plain, fileIn(folder, encryptedName), key);
    } catch (...) {
        return RecordWrite::Failed;
    }
    return RecordWrite::Written;
}

} // namespace

QByteArray recordText(const xmlbind::IXMLNode& root, RecordForm form)
{
    QByteArray xml;
    xmlbind::renderXmlNode(root->dom(), markupForm(form), &xml);
    // The encoder breaks the text into lines; decodeRecordFile takes these breaks out again.
    return ServiceToken::EncodeBase64Bytes(xml, ServiceToken::Base64LineEnds::AfterFullLines);
}

bool writeManifest(const model::BIDINFO::IXMLBIDINFO& manifest, const QString& folder, RecordForm form,
                   QString* error)
{
    return writeRecordFile(manifest, fileIn(folder, kManifestFile), form, error);
}

model::BIDINFO::IXMLBIDINFO readManifest(const QString& folder)
{
    // The copy is compact XML whichever form the manifest was written in.
    return readRecord(folder, kManifestFile, kManifestCopy, "BIDINFO", xmlbind::FileForm::compact(false),
                      [](const QString& f) { return model::BIDINFO::LoadBIDINFO(f); });
}

model::MDIGEST::IXMLMDIGEST readDigestRecord(const QString& folder)
{
    xmlbind::FileForm indented = xmlbind::FileForm::readable();
    indented.rawFallback = false;
    // Does no decryption itself: the plain record must already be in the folder under
    // kDigestDecrypted.
    return readRecord(folder, kDigestDecrypted, kDigestFile, "MDIGEST", indented,
                      [](const QString& f) { return model::MDIGEST::LoadMDIGEST(f); });
}

xmlbind::DocumentPtr readRecordDocument(const QString& folder, const QString& name, const char* rootName)
{
    // Gives the same checks as the typed readers but writes no copy to the folder.
    return parseRecord(decodeRecordFile(folder, name), name, rootName);
}

QString digestRecordKey() { return recordKey().value(); }

// Stores the text as given; its form is tested each time the key is used.
void setDigestRecordKey(const QString& key) { recordKey().set(key); }

bool isUsableRecordKey() { return usableKey(digestRecordKey()); }

RecordWrite writeDigestRecord(const model::MDIGEST::IXMLMDIGEST& record, const QString& folder)
{
    // The plain name is also the one readDigestRecord saves its copy under, so with a usable key
    // this call removes that copy.
    return writeEncrypted(record, folder, kDigestFile, kDigestEncrypted);
}

RecordWrite writeScanCodeRecord(const model::SMJMINFOS::IXMLSMJMINFOS& record, const QString& folder)
{
    return writeEncrypted(record, folder, kScanRecordFile, kScanRecordEncrypted);
}

bool decryptWithRecordKey(const QString& folder, const QString& encryptedName, const QString& plainName)
{
    const QString key = digestRecordKey();
    // False covers both an unusable key and a failed decryption; isUsableRecordKey tells the two
    // apart. Unlike in writeEncrypted, the plain file stays for the caller to read and remove.
    if (!usableKey(key))
        return false;
    try {
        BidEncDec::DecryptFileHexKey(fileIn(folder, encryptedName), fileIn(folder, plainName), key);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace PackageRecords
