#pragma once
// Orlinde's settings in the settings store: one typed object, each section
// and value name written here once. Made over the current user's store by
// default, over a given store in tests and tools; values are read when asked,
// so a test's own store or a changed value is seen at once.

#include <QString>

namespace platform { class SettingsStore; }

namespace common {

// The sections Orlinde's program reads.
inline constexpr const char* kOrlindePlatformSection = "Software/Orlinde/Platform";
inline constexpr const char* kOrlindePublisherSection = "Software/Orlinde/Publisher";
inline constexpr const char* kOrlindeZzhlSecretsSection = "Software/Orlinde/PZ";
inline constexpr const char* kOrlindeCloudSealSection = "Software/Orlinde/CloudSeal";
inline constexpr const char* kOrlindeBidPdfSection = "Software/Orlinde/BidPdf";
inline constexpr const char* kOrlindeBidFileSection = "Software\\Orlinde\\BidFile";
// The cloud seal component's install entry (the registry's
// HKEY_CLASSES_ROOT\CAShareDetectInstallTool\shell\open\command, its default value).
inline constexpr const char* kCAShareInstallSection = "Software/Classes/CAShareDetectInstallTool/shell/open/command";

// Value names of the platform section.
inline constexpr const char* kPlatformUrlValue = "PlatformUrl";
inline constexpr const char* kUpdateServiceUrlValue = "UpdateServiceUrl";
inline constexpr const char* kUpdateDescriptorIdValue = "UpdateDescriptorId";
inline constexpr const char* kCreditAttachmentUrlValue = "CreditAttachmentUrl";
inline constexpr const char* kCreditLibraryHostsValue = "CreditLibraryHosts";
inline constexpr const char* kMobileAppNameValue = "MobileAppName";
inline constexpr const char* kServiceTelephoneValue = "ServiceTelephone";
inline constexpr const char* kCAShareInstallValue = "Default";

// The publisher's contact texts of the about box.
struct TPublisherTexts {
    QString Tel;
    QString Url;
    QString WebName;
    QString Right;
};

class TOrlindeSettings {
public:
    TOrlindeSettings();   // the current user's store
    explicit TOrlindeSettings(platform::SettingsStore& store);

    platform::SettingsStore& store() const { return *m_store; }

    // Platform section; every value trimmed.
    QString platformUrl() const;
    void setPlatformUrl(const QString& value);
    QString updateServiceUrl() const;
    void setUpdateServiceUrl(const QString& value);
    QString updateDescriptorId() const;
    void setUpdateDescriptorId(const QString& value);
    QString creditAttachmentUrl() const;
    void setCreditAttachmentUrl(const QString& value);
    QString creditLibraryHosts() const;   // commas, semicolons or blanks between hosts
    void setCreditLibraryHosts(const QString& value);
    QString mobileAppName() const;
    void setMobileAppName(const QString& value);
    QString serviceTelephone() const;
    void setServiceTelephone(const QString& value);

    TPublisherTexts publisher() const;
    void setPublisher(const TPublisherTexts& texts);

    // The user's own values of the cloud certificate's two secrets, under
    // their ZAVSet.ini names ("ca_zzhl_clientSecret", "ca_zzhl_signatureSecret").
    QString zzhlSecret(const QString& name) const;
    void setZzhlSecret(const QString& name, const QString& value);

    // The cloud seal: the component's address as stored (`fallback` when the
    // value is missing) and the callback wait in seconds (`fallback` unless
    // a positive number is stored).
    QString cloudSealComponentUrl(const QString& fallback) const;
    void setCloudSealComponentUrl(const QString& value);
    int cloudSealWaitSeconds(int fallback) const;
    void setCloudSealWaitSeconds(int seconds);
    bool caShareInstalled() const;
    QString caShareInstallCommand() const;

    // The bid PDF's password (`fallback` when missing) and watermark text.
    QString bidPdfPassword(const QString& fallback) const;
    void setBidPdfPassword(const QString& value);
    QString bidPdfWatermark() const;
    void setBidPdfWatermark(const QString& value);

private:
    QString read(const char* section, const char* name) const;
    void write(const char* section, const char* name, const QString& value);

    platform::SettingsStore* m_store;
};

} // namespace common
