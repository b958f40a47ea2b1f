#pragma once
// The password of the cost workbench's packages, which the bid composer
// reads as well. It lives in the settings store so it can be changed
// without a new build; it is never logged, shown or packed.

#include <QString>

namespace common {

// Settings key and value that hold the password.
inline constexpr const char* kPackagePasswordKey = "Software/Quarvel/Package";
inline constexpr const char* kPackagePasswordValue = "Password";

// The stored password, or the built-in one when none is stored.
QString PackagePassword();

} // namespace common
