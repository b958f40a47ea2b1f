/*
 * Reads the bid-PDF password and watermark from the settings store, passing a built-in default for
 * the password only.
 */
#include "docgen/pdf/BidPdfSettings.h"

#include "common/OrlindeSettings.h"


namespace docgen::pdf {

BidPdfSettings readBidPdfSettings(platform::SettingsStore& store)
{
    const common::TOrlindeSettings settings(store);
    BidPdfSettings s;
    s.Password = settings.bidPdfPassword(QStringLiteral("pqvh7358@kmrt"));
    s.Watermark = settings.bidPdfWatermark();
    return s;
}

} // namespace docgen::pdf
