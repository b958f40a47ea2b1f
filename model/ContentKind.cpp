/*
 * Converts between the enum and its stored text by scanning one table in both directions, so an
 * entry added there is both read and written.
 */
#include "model/ContentKind.h"

#include <array>
#include <cstring>
#include <utility>

namespace model {

namespace {

// The size must equal the number of entries: a larger one would add pairs of Text with a null
// pointer, which strcmp must not be given.
constexpr std::array<std::pair<ContentKind, const char*>, 14> kKinds{{
    {ContentKind::Text, "0"},           {ContentKind::Pictures, "1"},
    {ContentKind::Table, "2"},          {ContentKind::Attachment, "3"},
    {ContentKind::WordDocument, "6"},   {ContentKind::BillWorkbook, "7"},
    {ContentKind::ExcelDocument, "8"},  {ContentKind::TenderFile, "10"},
    {ContentKind::SupplierType, "11"},  {ContentKind::BillDatabase, "17"},
    {ContentKind::PricedBill, "18"},    {ContentKind::CreditMaterials, "19"},
    {ContentKind::AttachmentList, "20"}, {ContentKind::HtmlForm, "23"},
}};

} // namespace

ContentKind parseContentKind(const QString& text)
{
    // The whole text must match, so "1" is never taken for "10" or "17", whatever the table's
    // order.
    for (const auto& [kind, stored] : kKinds)
        if (text == QLatin1String(stored))
            return kind;
    return ContentKind::Unknown;
}

ContentKind parseContentKind(const char* utf8)
{
    // Needs a non-null pointer; childUtf8 meets this by returning "" for a missing child.
    for (const auto& [kind, stored] : kKinds)
        if (std::strcmp(utf8, stored) == 0)
            return kind;
    return ContentKind::Unknown;
}

QString contentKindText(ContentKind kind)
{
    for (const auto& [k, stored] : kKinds)
        if (k == kind)
            return QString::fromLatin1(stored);
    // Also reached by a number cast to the enum that has no entry, such as 5.
    return {};
}

} // namespace model
