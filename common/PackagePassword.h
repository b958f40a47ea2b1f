#pragma once
// The password of the cost workbench's packages, which the bid composer
// reads as well. It lives in the settings store so it can be changed
// without a new build; it is never logged, shown or packed.

#include "common/QuarvelSettings.h"

#include <QString>

namespace common {

// Settings key and value that hold the password (Quarvel's settings).
inline constexpr const char* kPackagePasswordKey = kQuarvelPackageSection;
inline constexpr const char* kPackagePasswordValue = kQuarvelPackagePasswordValue;

// The stored password, or the built-in one when none is stored.
QString PackagePassword();

} // namespace common
