#pragma once
// Room in the temp folder, where an open tender's work folder and the
// product tables' file live. It is asked at start and before an open
// extracts anything, so a full disk is said as such, with the folder, and
// no tender is half opened; a failure that still comes for want of room
// (the disk filled meanwhile) is said the same way.

#include <QString>

namespace opensave {

// What an open of the package takes there: its entries inflated, the
// project document written once more, and a margin for the product tables'
// file and the work log.
qint64 openRoomNeeded(const QString& package);
// What any open takes at least (the margin alone): asked at start.
qint64 openRoomMargin();

// "" when the temp folder of workRoot (and SQLite's, when that is another
// disk) has neededBytes free; else the message naming the folder.
QString tempFolderShortage(const QString& workRoot, qint64 neededBytes);

// The message of a temp folder without room; the figures when known (>= 0).
QString tempFolderFullText(const QString& folder, qint64 neededBytes = -1, qint64 availableBytes = -1);

// A step failed for want of room: its text (the system's or SQLite's) says
// so, or the temp folder of workRoot is left with less than the margin.
bool failedForWantOfRoom(const QString& systemText, const QString& workRoot);

} // namespace opensave
