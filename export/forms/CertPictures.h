#pragma once
// Pictures of the certificate dialogs, drawn rather than shipped: the USB
// key, the phone of the regional trading app, the mutual-recognition app,
// and the title bar glyphs at a given opacity.

#include <QPixmap>
#include <QSize>

namespace certpictures {

enum class Kind { UsbKey, MobileApp, MutualApp };
enum class Glyph { Close, Minimize, Maximize, Restore };

QPixmap picture(Kind kind, QSize size);
// A 12 × 12 glyph in dark grey at the alpha (0 to 255).
QPixmap titleGlyph(Glyph glyph, int alpha);

} // namespace certpictures
