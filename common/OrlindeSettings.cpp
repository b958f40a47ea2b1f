/*
 * Gives typed access to the program's settings, each kept as a text under a section and a value
 * name in a platform::SettingsStore. Most getters and setters go through read() and write(), which
 * turn the constant names into QString; those that need a fallback or a name known only at run
 * time call the store directly. Nothing is cached in the methods here, so each getter asks the
 * store again. Platform texts are trimmed when read, while the setters write what they are given.
 */
#include "common/OrlindeSettings.h"

#include "platform/SettingsStore.h"

namespace common {

namespace {
// Value names as they stand in the store. Renaming one cuts the program off from what is already
// saved under it.
constexpr const char* kTelValue = "Tel";
constexpr const char* kUrlValue = "Url";
constexpr const char* kWebNameValue = "WebName";
constexpr const char* kRightValue = "Right";
constexpr const char* kComponentUrlValue = "ComponentUrl";
constexpr const char* kWaitSecondsValue = "WaitSeconds";
constexpr const char* kPasswordValue = "Password";
constexpr const char* kWatermarkValue = "Watermark";
} // namespace

TOrlindeSettings::TOrlindeSettings() : m_store(&platform::SettingsStore::currentUser()) {}

// Only the address is kept, so the store must outlive this object. Passing one in lets a caller
// work on something other than the current user's settings.
TOrlindeSettings::TOrlindeSettings(platform::SettingsStore& store) : m_store(&store) {}

// The names must stay within Latin-1; the value itself is not converted here.
QString TOrlindeSettings::read(const char* section, const char* name) const
{
    return m_store->readString(QString::fromLatin1(section), QString::fromLatin1(name));
}

void TOrlindeSettings::write(const char* section, const char* name, const QString& value)
{
    m_store->writeString(QString::fromLatin1(section), QString::fromLatin1(name), value);
}

// Trimming on reading also covers values that were put into the store by other means, with a stray
// space or line end.
QString TOrlindeSettings::platformUrl() const { return read(kOrlindePlatformSection, kPlatformUrlValue).trimmed(); }
void TOrlindeSettings::setPlatformUrl(const QString& value) { write(kOrlindePlatformSection, kPlatformUrlValue, value); }

QString TOrlindeSettings::updateServiceUrl() const
{
    return read(kOrlindePlatformSection, kUpdateServiceUrlValue).trimmed();
}
void TOrlindeSettings::setUpdateServiceUrl(const QString& value)
{
    write(kOrlindePlatformSection, kUpdateServiceUrlValue, value);
}

QString TOrlindeSettings::updateDescriptorId() const
{
    return read(kOrlindePlatformSection, kUpdateDescriptorIdValue).trimmed();
}
void TOrlindeSettings::setUpdateDescriptorId(const QString& value)
{
    write(kOrlindePlatformSection, kUpdateDescriptorIdValue, value);
}

QString TOrlindeSettings::creditAttachmentUrl() const
{
    return read(kOrlindePlatformSection, kCreditAttachmentUrlValue).trimmed();
}
void TOrlindeSettings::setCreditAttachmentUrl(const QString& value)
{
    write(kOrlindePlatformSection, kCreditAttachmentUrlValue, value);
}

// Returned as one text; splitting it into hosts is left to the caller.
QString TOrlindeSettings::creditLibraryHosts() const
{
    return read(kOrlindePlatformSection, kCreditLibraryHostsValue).trimmed();
}
void TOrlindeSettings::setCreditLibraryHosts(const QString& value)
{
    write(kOrlindePlatformSection, kCreditLibraryHostsValue, value);
}

QString TOrlindeSettings::mobileAppName() const { return read(kOrlindePlatformSection, kMobileAppNameValue).trimmed(); }
void TOrlindeSettings::setMobileAppName(const QString& value)
{
    write(kOrlindePlatformSection, kMobileAppNameValue, value);
}

QString TOrlindeSettings::serviceTelephone() const
{
    return read(kOrlindePlatformSection, kServiceTelephoneValue).trimmed();
}
void TOrlindeSettings::setServiceTelephone(const QString& value)
{
    write(kOrlindePlatformSection, kServiceTelephoneValue, value);
}

TPublisherTexts TOrlindeSettings::publisher() const
{
    // Filled by position, so this order must match the fields of TPublisherTexts. These texts are
    // not trimmed.
    return {read(kOrlindePublisherSection, kTelValue), read(kOrlindePublisherSection, kUrlValue),
            read(kOrlindePublisherSection, kWebNameValue), read(kOrlindePublisherSection, kRightValue)};
}

// Writes all four texts, empty ones included. To change just one, start from publisher() and pass
// the others back.
void TOrlindeSettings::setPublisher(const TPublisherTexts& texts)
{
    write(kOrlindePublisherSection, kTelValue, texts.Tel);
    write(kOrlindePublisherSection, kUrlValue, texts.Url);
    write(kOrlindePublisherSection, kWebNameValue, texts.WebName);
    write(kOrlindePublisherSection, kRightValue, texts.Right);
}

// The name comes from the caller as a QString, so this goes past read(), which takes only constant
// names.
QString TOrlindeSettings::zzhlSecret(const QString& name) const
{
    return m_store->readString(QString::fromLatin1(kOrlindeZzhlSecretsSection), name);
}

void TOrlindeSettings::setZzhlSecret(const QString& name, const QString& value)
{
    m_store->writeString(QString::fromLatin1(kOrlindeZzhlSecretsSection), name, value);
}

// Calls the store directly because read() has no way to hand over a fallback.
QString TOrlindeSettings::cloudSealComponentUrl(const QString& fallback) const
{
    return m_store->readString(QString::fromLatin1(kOrlindeCloudSealSection), QString::fromLatin1(kComponentUrlValue),
                               fallback);
}

void TOrlindeSettings::setCloudSealComponentUrl(const QString& value)
{
    write(kOrlindeCloudSealSection, kComponentUrlValue, value);
}

int TOrlindeSettings::cloudSealWaitSeconds(int fallback) const
{
    bool ok = false;
    const int s = read(kOrlindeCloudSealSection, kWaitSecondsValue).toInt(&ok);
    // Text that is not a number, zero and negative numbers all give the fallback: "45" gives 45,
    // "0" and "abc" do not count.
    return ok && s > 0 ? s : fallback;
}

// Stores the number unchecked; a value of 0 or less is written but reads back as the fallback.
void TOrlindeSettings::setCloudSealWaitSeconds(int seconds)
{
    write(kOrlindeCloudSealSection, kWaitSecondsValue, QString::number(seconds));
}

// Asks about the section itself and not about the command in it, so check caShareInstallCommand()
// for an empty text separately.
bool TOrlindeSettings::caShareInstalled() const
{
    return m_store->keyExists(QString::fromLatin1(kCAShareInstallSection));
}

QString TOrlindeSettings::caShareInstallCommand() const { return read(kCAShareInstallSection, kCAShareInstallValue); }

// Returned exactly as the store gives it, since a space at either end may belong to the password.
QString TOrlindeSettings::bidPdfPassword(const QString& fallback) const
{
    return m_store->readString(QString::fromLatin1(kOrlindeBidPdfSection), QString::fromLatin1(kPasswordValue),
                               fallback);
}

void TOrlindeSettings::setBidPdfPassword(const QString& value) { write(kOrlindeBidPdfSection, kPasswordValue, value); }

// Not trimmed either, so spaces around the watermark text are kept.
QString TOrlindeSettings::bidPdfWatermark() const { return read(kOrlindeBidPdfSection, kWatermarkValue); }

void TOrlindeSettings::setBidPdfWatermark(const QString& value)
{
    write(kOrlindeBidPdfSection, kWatermarkValue, value);
}

} // namespace common
