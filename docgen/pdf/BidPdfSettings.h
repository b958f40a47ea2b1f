#pragma once
// The bid-PDF password and the watermark text, the same for every merge
// member and the splitting step. They live in the settings store (0600),
// key "Software/Orlinde/BidPdf"; the password never goes to a log line.

#include <QString>

namespace platform { class SettingsStore; }

namespace docgen::pdf {

inline const QString kBidPdfSettingsKey = QStringLiteral("Software/Orlinde/BidPdf");

struct BidPdfSettings {
    QString Password;    // "Password"; the built-in value when unset
    QString Watermark;   // "Watermark"; empty: no watermark is drawn
};

BidPdfSettings readBidPdfSettings(const platform::SettingsStore& store);

} // namespace docgen::pdf
