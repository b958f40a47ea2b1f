#pragma once
// The bid-PDF password and the watermark text, the same for every merge
// member and the splitting step. They live in the settings store (0600),
// section common::kOrlindeBidPdfSection; the password never goes to a log line.

#include <QString>

namespace platform { class SettingsStore; }

namespace docgen::pdf {

struct BidPdfSettings {
    QString Password;    // "Password"; the built-in value when unset
    QString Watermark;   // "Watermark"; empty: no watermark is drawn
};

BidPdfSettings readBidPdfSettings(platform::SettingsStore& store);

} // namespace docgen::pdf
