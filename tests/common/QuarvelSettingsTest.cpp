#include "common/PackagePassword.h"
#include "common/QuarvelSettings.h"
#include "platform/SettingsStore.h"

#include "tests/support/TestSupport.h"

using common::TQuarvelSettings;

// The packages' password lands under the section and name installations'
// stores already hold; the program's password is the stored one when there
// is one, the built-in one otherwise.
TEST(QuarvelSettings, PackagePasswordUsesTheStoredSectionAndTheBuiltInWithoutOne)
{
    suite::test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("registry.ini"));
    platform::SettingsStore::overrideCurrentUserPath(path);
    const QString builtIn = common::PackagePassword();
    EXPECT_FALSE(builtIn.isEmpty());

    platform::SettingsStore& store = platform::SettingsStore::currentUser();
    TQuarvelSettings settings(store);
    EXPECT_EQ(settings.packagePassword(), QString());
    settings.setPackagePassword(QStringLiteral("changed-password"));
    EXPECT_EQ(store.readString(QStringLiteral("Software/Quarvel/Package"), QStringLiteral("Password")),
              QStringLiteral("changed-password"));
    EXPECT_EQ(TQuarvelSettings().packagePassword(), QStringLiteral("changed-password"));
    EXPECT_EQ(common::PackagePassword(), QStringLiteral("changed-password"));

    settings.setPackagePassword({});
    EXPECT_EQ(common::PackagePassword(), builtIn);
    platform::SettingsStore::overrideCurrentUserPath({});
}
