/*
 * Splits a lot's rate column into the sub-sections of its first catalogue line, and picks from the
 * flat discount list the stretch that belongs to one table row.
 */
#include "model/RowTableRates.h"

namespace model {

std::optional<std::vector<RateSubsection>> rateSubsections(const xmlbind::ElementView& lotPackage, const QString& lotId)
{
    const std::vector<xmlbind::ElementView> catalogue = lotPackage.items("CATALOGS", "CATALOG");
    if (lotId.isEmpty() || catalogue.empty())
        return std::nullopt;
    std::vector<RateSubsection> out;
    for (const xmlbind::ElementView& s : catalogue.front().items("SUBSECTIONS", "SUBSECTION"))
        out.push_back({s.childText("ID"), s.childText("MC")});
    return out;
}

std::vector<std::pair<QString, QString>> postedRowRates(const std::vector<xmlbind::ElementView>& discounts, int row,
                                                        int count)
{
    std::vector<std::pair<QString, QString>> out;
    if (row < 0 || count <= 0)
        return out;
    // With count 3, row 2 starts at entry 6 and takes 6, 7 and 8; a list of 8 entries gives it
    // only two.
    const qsizetype first = qsizetype(row) * count;
    for (qsizetype k = first; k < first + count && k < qsizetype(discounts.size()); ++k)
        out.emplace_back(discounts[size_t(k)].childText("ID"), discounts[size_t(k)].childText("YHL"));
    return out;
}

} // namespace model
