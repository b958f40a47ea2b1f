#pragma once
// What every reader of an outside PDF looks at once the file is open and
// before anything walks its pages: that the file is whole, and that its
// page tree is one the library can walk. libqpdf's page walk (and the
// viewer's) recurses once per level, so a hostile tree nested thousands
// deep overflows the stack or spins for minutes; a tree that reaches a
// node twice makes the walk repeat without end. A file cut short opens
// through the library's repair with its missing streams read as empty,
// which would put blank pages into a bid. Qt-free: the PDF kit and the
// seal engine share it.

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>

namespace platform::pdf {

// Far more levels than any writer makes: ten kids a node fill 10^64
// pages in that many.
inline constexpr int kMaxPageTreeLevels = 64;

// Raises QPDFExc naming the file (its message says what is wrong) when the
// file does not end with its cross-reference pointer, when its page tree has
// more than kMaxPageTreeLevels levels of nodes, or when the tree reaches a
// node twice. pdf must have been opened from a file.
void checkOpenedPdf(QPDF& pdf);

} // namespace platform::pdf
