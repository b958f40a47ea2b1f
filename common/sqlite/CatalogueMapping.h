#pragma once
// The catalogue mapping of an interface-file import (table MLDY): one row per
// node of the project's own tree (section, single projects, unit projects)
// and the node of the imported file it is paired with. Both programs'
// imports fill it, pair what the names allow, let the user finish the pairs
// in the mapping dialog (whose rules live here, so the dialog only shows
// them) and check it before they merge. Every value is bound.

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace common { class ProgressState; }

namespace sqlite {

class Connection;

namespace catalogue {

// MLDY.LB, and the pick list's LB (0 is its empty entry).
enum Level : int { lbEmpty = 0, lbSection = 1, lbSingle = 2, lbUnit = 3 };

inline constexpr const char* kEmptyMappingText = "没有对应目录，不能导入！";
inline constexpr const char* kUnmappedText = "必须选择对应所有目录！";
inline constexpr const char* kChooseAllText = "必须选择对应所有目录";
inline constexpr const char* kNameMismatchText = "所选择目录名称与招标文件目录不一致，不能导入！";

// "BD", "XM" or "ZY": the prefix of NID and DYBZ at a level.
QString levelPrefix(Level level);

// Empties MLDY and writes one row per node of the project: the section (no
// parent), each single project under the first section row, each unit
// project under its single project.
void fillMapping(Connection& db);

// Pairs each row of a statement that selects (m_id, y_id): the project's
// node of that level with the file's. The pairing rules of the imports are
// such statements; another rule (trimmed names, a pass per single project)
// brings its own.
void pairRows(Connection& db, Level level, const QString& pairsSql, const QVariantList& values = {});
// One pair: DYID and DYBZ of the project's node (level, own key).
void setPair(Connection& db, Level level, qint64 projectKey, qint64 fileKey);

// The pairing by names as stored: the section only when exactly one pair of
// project and file sections shares its name; single projects, and unit
// projects across the whole project, whose name occurs exactly once on each
// side. Then the single projects that hold the units directly under the
// section (key 0 on both sides), and the units still unpaired whose name
// occurs once in their single project and once in its pair.
void pairByStoredNames(Connection& db);

// The bid composer's pairing by trimmed names: the section only when one
// pair of trimmed names agrees; single projects whose exact name occurs once
// on its side, paired by trimmed name, and within each such pair the unit
// projects unique in their single project; last, overwriting, the unit
// projects whose trimmed name occurs once in the whole side; then the
// single projects of the units directly under the section and the units
// left, as pairByStoredNames does.
void pairByTrimmedNames(Connection& db);

// One MLDY row.
struct MappingRow {
    int level = 0;
    qint64 id = 0;
    QString pid;       // empty for the section
    QString nid;
    QString name;      // NName
    QString choice;    // DYBZ, empty when none
};
// A row as "select * from MLDY" gives it.
MappingRow mappingRowOf(const QVariantMap& row);
QList<MappingRow> mappingRows(Connection& db);

// One entry of the pick list (the file's nodes and the empty entry).
struct PickEntry {
    int level = 0;
    qint64 key = -1;   // DYID
    QString name;      // MC
    QString code;      // DYBZ
};
// The whole list: the empty entry (level 0, key -1), then every section,
// single project and unit project of the staging tables.
// (lists::mldyPickListSql, the statement of qry_mldy_2.)
QList<PickEntry> pickList(Connection& db);
PickEntry pickEntryOf(const QVariantMap& row);

// What the drop-down offers on a row: on the section the file's sections;
// on a single project the file's single projects no other single-project
// row has chosen, and the empty entry; on a unit project the file's units
// no other unit row has chosen, only those of the parent's chosen single
// project when it has one, and the empty entry.
QList<PickEntry> offeredFor(Connection& db, const QList<PickEntry>& all, const MappingRow& row);

// Posts a row's choice (an entry's code; empty text for the empty entry).
void choose(Connection& db, const QString& nid, const QString& code);

// 确定: every row with a parent must have a choice, and every chosen
// entry's name (trimmed) must be its row's name (trimmed), but for the
// single projects of key 0 on both sides (the units directly under the
// section); then each row's DYID becomes its choice's key.
enum class Confirmation { Accepted, Incomplete, NameMismatch };
Confirmation confirm(Connection& db);
QString confirmationText(Confirmation c);

// 取消: MLDY emptied in one transaction.
void cancelMapping(Connection& db);

// After the dialog: an empty MLDY, or a single or unit project without a
// pair, refuses the import (the key 0 is a pair only of the single
// projects of the units directly under the section).
enum class MappingCheck { Complete, Empty, Unmapped };
MappingCheck checkMapping(Connection& db);
QString checkText(MappingCheck c);

// An import's mapping step, inside the import's transaction: fillMapping,
// the pairs (pair, else pairByStoredNames), the progress window hidden and
// the window let through (pump), the dialog (showMapping), then the check of
// what it left.
MappingCheck mapCatalogue(Connection& db, common::ProgressState& progress, const std::function<void()>& pump,
                          const std::function<void()>& showMapping,
                          const std::function<void(Connection&)>& pair = {});

} // namespace catalogue
} // namespace sqlite
