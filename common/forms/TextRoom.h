#pragma once
// Room for the texts of the windows: no caption, choice or button text is cut
// at an edge under the fonts the program runs with.

class QFontMetrics;
class QSize;
class QString;
class QWidget;

namespace textroom {

// One glyph beyond what Qt measures: a CJK text drawn in a fallback face can
// ink a little past its measured advance.
int glyphRoom(const QFontMetrics& metrics);

// How wide a window must be for its title bar to show the caption with the
// program's name after it: narrower, both are cut to a few dots.
int titleBarWidth(const QWidget& window, const QString& caption);

// A window of a designed size that grows to what its layout asks for (at
// most the screen) and is fixed there. Called again whenever its texts
// change, it grows or goes back to the design.
void fixAtLeast(QWidget& window, const QSize& designed);

} // namespace textroom
