#pragma once
// Builds project databases for tests: the empty template, made from the
// template SQL, and a small consistent project in it.
//
// The project: section 1 "城南学校改扩建工程"; single projects 1 "教学楼"
// (unit projects 1 "建筑与装饰工程" and 2 "安装工程", 2016 norms) and
// 2 "室外工程" (unit project 3 "室外道路工程", 2008 norms). Each unit project
// has one section heading, two bill items with a norm row each, one
// technical-measure item with its norm row, resource contents and their
// details, the fee summary from the template rows, fee details of kinds 21,
// 31, 321, 322, 331, 332, 333, 34, 41 and 51 (all fixed by the tender, BJBZ 1,
// but one kind-21 row of the bidder's own, BJBZ 0), the resource summary (summary
// rows, a provisional material, an employer-supplied material, a main
// material), the seven other items, one row of other information and two
// item features. Totals of unit projects, single projects and section agree
// with their rows.

#include <QString>

namespace sqlite { class Connection; }

namespace dbfixture {

struct ProjectFixture {
    static constexpr int kSectionId = 1;
    static constexpr int kSingleProjects[] = {1, 2};
    static constexpr int kUnitProjects[] = {1, 2, 3};

    // The template SQL in the source tree.
    static QString templateSqlPath();
    // An empty project database made from the template SQL (overwrites path).
    static void createTemplate(const QString& path);
    // The same in the first template's layout (user_version 1), whose XH
    // columns of the code tables were INTEGER: the databases made before.
    static void createFirstTemplate(const QString& path);
    // The template with the project in it. With a tender snapshot, every
    // M_ table holds a copy of its working table.
    static void create(const QString& path, bool withTenderSnapshot = true);
    // Writes the project into an open template database.
    static void fill(sqlite::Connection& db);
    // The project as the deliverables' golden files know it: every GUID
    // replaced by a fixed text (links and paths following), the edge rows of
    // the generators (a day-work and a measure detail whose code is one
    // blank, content lines under a section heading, a NULL date, two
    // information rows per kind, a single project without units, an other
    // item of a unit that is not there), and passing the control-price and
    // tender checks (codes unique per unit, day work coded, the section's
    // control price its single projects' sum). M_ is a copy of ZT_.
    static void createForDeliverables(const QString& path);
    // The project as a bidder priced it over its tender list, for the
    // interface files' round trips: the fixture with its third unit project
    // directly under the section (in the single project of key 0, without a
    // name) and named like the first; the bill numbered "001", "002" ... in
    // its order within each unit and its numbers at five decimals (what the
    // .YDB keeps); the first item of each unit with features of
    // featureLengths[unit - 1] characters (lines of Chinese and ASCII). Its
    // tender snapshot (M_) is the catalogue without the bidder's work: no
    // norms, contents or details, no fee detail of the bidder's own, the
    // prices and amounts 0.
    static void createPriced(const QString& path, const int (&featureLengths)[3] = {80, 5000, 16000});
    // The features createPriced gives an item: n characters.
    static QString features(int n);
    // Copies every table of one family into another: "ZT_" to "M_" and so on.
    static void copyFamily(sqlite::Connection& db, const QString& from, const QString& to);
};

} // namespace dbfixture
