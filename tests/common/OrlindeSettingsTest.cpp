/*
 * Checks typed settings against a store kept in a scratch folder. Values set through the typed
 * object are read back twice, once raw from the store by section and name and once through the
 * typed getter, so a renamed key fails even if setter and getter still agree. The second test
 * writes some texts straight into the store to see when a getter takes its caller's fallback. Each
 * test has its own store file, so no value passes from one to the other.
 */
#include "common/OrlindeSettings.h"
#include "platform/SettingsStore.h"

#include "tests/support/TestSupport.h"

#include <functional>

using common::TOrlindeSettings;

// Each typed value lands under the section and name other installations'
// stores already hold, and reads back trimmed where callers trim.
TEST(OrlindeSettings, TypedValuesUseTheStoredSectionsAndNames)
{
    suite::test::ScratchDir dir;
    platform::SettingsStore store(dir.file(QStringLiteral("registry.ini")));
    TOrlindeSettings settings(store);

    struct Case {
        const char* section;
        const char* name;
        // std::function takes a member function pointer as it is and calls it on the first
        // argument. A lambda is needed where the member has a further parameter or the result must
        // be trimmed first.
        std::function<void(TOrlindeSettings&, const QString&)> set;
        std::function<QString(const TOrlindeSettings&)> get;
    };
    // The getters that take a fallback are given "x", which differs from the expected text, so a
    // value missed in the store can't pass unnoticed.
    const Case cases[] = {
        {"Software/Orlinde/Platform", "PlatformUrl", &TOrlindeSettings::setPlatformUrl, &TOrlindeSettings::platformUrl},
        {"Software/Orlinde/Platform", "UpdateServiceUrl", &TOrlindeSettings::setUpdateServiceUrl,
         &TOrlindeSettings::updateServiceUrl},
        {"Software/Orlinde/Platform", "UpdateDescriptorId", &TOrlindeSettings::setUpdateDescriptorId,
         &TOrlindeSettings::updateDescriptorId},
        {"Software/Orlinde/Platform", "CreditAttachmentUrl", &TOrlindeSettings::setCreditAttachmentUrl,
         &TOrlindeSettings::creditAttachmentUrl},
        {"Software/Orlinde/Platform", "CreditLibraryHosts", &TOrlindeSettings::setCreditLibraryHosts,
         &TOrlindeSettings::creditLibraryHosts},
        {"Software/Orlinde/Platform", "MobileAppName", &TOrlindeSettings::setMobileAppName,
         &TOrlindeSettings::mobileAppName},
        {"Software/Orlinde/Platform", "ServiceTelephone", &TOrlindeSettings::setServiceTelephone,
         &TOrlindeSettings::serviceTelephone},
        {"Software/Orlinde/PZ", "ca_zzhl_clientSecret",
         [](TOrlindeSettings& s, const QString& v) { s.setZzhlSecret(QStringLiteral("ca_zzhl_clientSecret"), v); },
         [](const TOrlindeSettings& s) { return s.zzhlSecret(QStringLiteral("ca_zzhl_clientSecret")).trimmed(); }},
        {"Software/Orlinde/CloudSeal", "ComponentUrl", &TOrlindeSettings::setCloudSealComponentUrl,
         [](const TOrlindeSettings& s) { return s.cloudSealComponentUrl(QStringLiteral("x")).trimmed(); }},
        {"Software/Orlinde/BidPdf", "Watermark", &TOrlindeSettings::setBidPdfWatermark,
         [](const TOrlindeSettings& s) { return s.bidPdfWatermark().trimmed(); }},
        {"Software/Orlinde/BidPdf", "Password", &TOrlindeSettings::setBidPdfPassword,
         [](const TOrlindeSettings& s) { return s.bidPdfPassword(QStringLiteral("x")).trimmed(); }},
    };
    for (const Case& c : cases) {
        // The value carries blanks on both sides and the key's own name, for example "  value of
        // Watermark ", so a mix-up between two keys shows.
        c.set(settings, QStringLiteral("  value of %1 ").arg(QLatin1String(c.name)));
        // Setters store the text with its blanks; trimming happens only on reading.
        EXPECT_EQ(store.readString(QString::fromLatin1(c.section), QString::fromLatin1(c.name)),
                  QStringLiteral("  value of %1 ").arg(QLatin1String(c.name)))
            << c.name;
        EXPECT_EQ(c.get(settings), QStringLiteral("value of %1").arg(QLatin1String(c.name))) << c.name;
    }

    settings.setPublisher({QStringLiteral("0755"), QStringLiteral("https://p.example"), QStringLiteral("网站"),
                           QStringLiteral("版权")});
    EXPECT_EQ(store.readString(QStringLiteral("Software/Orlinde/Publisher"), QStringLiteral("WebName")),
              QStringLiteral("网站"));
    // A second settings object on the same store finds the publisher, so the value lives in the
    // store and not in the object that set it.
    EXPECT_EQ(TOrlindeSettings(store).publisher().Right, QStringLiteral("版权"));
}

TEST(OrlindeSettings, FallbacksWhereNothingUsableIsStored)
{
    suite::test::ScratchDir dir;
    platform::SettingsStore store(dir.file(QStringLiteral("registry.ini")));
    TOrlindeSettings settings(store);

    // The store is still empty here, so both getters return what the caller passed in.
    EXPECT_EQ(settings.cloudSealComponentUrl(QStringLiteral("ws://127.0.0.1:1")), QStringLiteral("ws://127.0.0.1:1"));
    EXPECT_EQ(settings.bidPdfPassword(QStringLiteral("built-in")), QStringLiteral("built-in"));
    EXPECT_FALSE(settings.caShareInstalled());
    // A stored empty value is the value, not a missing one.
    settings.setBidPdfPassword({});
    EXPECT_EQ(settings.bidPdfPassword(QStringLiteral("built-in")), QString());

    struct Wait { const char* stored; int expected; };
    // Text that isn't a number, zero and negatives give the caller's 900; "30" is used as 30.
    // Unlike the password above, a stored empty text counts as unusable here.
    for (const Wait& w : {Wait{"", 900}, Wait{"abc", 900}, Wait{"0", 900}, Wait{"-5", 900}, Wait{"30", 30}}) {
        store.writeString(QStringLiteral("Software/Orlinde/CloudSeal"), QStringLiteral("WaitSeconds"),
                          QString::fromLatin1(w.stored));
        EXPECT_EQ(settings.cloudSealWaitSeconds(900), w.expected) << w.stored;
    }
    settings.setCloudSealWaitSeconds(45);
    EXPECT_EQ(settings.cloudSealWaitSeconds(900), 45);

    // The same query was false before this write, so a stored command is what makes the tool count
    // as installed. Its quotes, backslash and %1 come back unchanged.
    store.writeString(QStringLiteral("Software/Classes/CAShareDetectInstallTool/shell/open/command"),
                      QStringLiteral("Default"), QStringLiteral("\"C:\\tool.exe\" %1"));
    EXPECT_TRUE(settings.caShareInstalled());
    EXPECT_EQ(settings.caShareInstallCommand(), QStringLiteral("\"C:\\tool.exe\" %1"));
}
