/*
 * Reads the store anew on each call; an empty stored value falls back to the built-in text.
 */
#include "common/PackagePassword.h"

namespace common {

QString PackagePassword()
{
    static const QString builtIn = QStringLiteral(
        "a0f62c5b-2cf9-3c3c-5c98-7f1e5b9c31d6_f0c7b1d2-88e0-0c98-2d7f-16f8f5d8d082");
    const QString stored = TQuarvelSettings().packagePassword();
    return stored.isEmpty() ? builtIn : stored;
}

} // namespace common
