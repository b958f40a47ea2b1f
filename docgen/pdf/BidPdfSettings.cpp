#include "docgen/pdf/BidPdfSettings.h"

#include "platform/SettingsStore.h"

namespace docgen::pdf {

BidPdfSettings readBidPdfSettings(const platform::SettingsStore& store)
{
    BidPdfSettings s;
    s.Password = store.readString(kBidPdfSettingsKey, QStringLiteral("Password"),
                                  QStringLiteral("pqvh7358@kmrt"));
    s.Watermark = store.readString(kBidPdfSettingsKey, QStringLiteral("Watermark"));
    return s;
}

} // namespace docgen::pdf
