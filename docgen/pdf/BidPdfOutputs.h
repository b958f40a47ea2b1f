#pragma once
// The outputs of one generation run that the export reads: the last bid
// PDF written, each output's part text and digest, and the output names in
// the order produced. The main window holds one and lends it to the run.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace docgen::pdf {

// A dictionary that keeps the order of insertion and refuses a second entry
// with a key already present.
class NamedTexts {
public:
    // False (and nothing changed) when the key is already there.
    bool add(const QString& key, const QString& value);
    bool contains(const QString& key) const;
    QString value(const QString& key) const;   // empty when absent
    QStringList keys() const;
    // The entry of key takes the key to; false (nothing changed) when key
    // is absent or to is taken.
    bool rename(const QString& key, const QString& to);
    int count() const { return int(m_items.size()); }
    void clear() { m_items.clear(); }
    bool operator==(const NamedTexts& other) const { return m_items == other.m_items; }

private:
    std::vector<std::pair<QString, QString>> m_items;
};

// The part code of the anonymous part ("13|暗标部分").
inline constexpr const char* kAnonymousPartCode = "13";

struct BidPdfOutputs {
    QString gBidPdfFile;         // path of the last bid PDF written
    NamedTexts gBidPdfParts;     // output name -> part text ("12|报价部分")
    NamedTexts gBidPdfDigests;   // output name -> upper-case MD5 hex
    QStringList tbwjStrList;     // output names, in the order produced

    // Forgets every output (the files stay where they are).
    void reset();
    // True when a listed output's part text has the code ("13" in "13|暗标部分").
    bool listsPart(const QString& code) const;
    // The output listed under name takes the name to (its place, part text
    // and digest); false when name is not listed or to is taken.
    bool rename(const QString& name, const QString& to);
};

// Publishes one output: copies merged over outputFile (replacing it), removes
// merged, and records the name (outputFile's base name without ".pdf") with
// its part text, its digest and its place in the list. Raises
// std::runtime_error when the copy fails or the name is already recorded;
// the lists are then unchanged.
void publishBidPdf(BidPdfOutputs& outputs, const QString& merged, const QString& outputFile,
                   const QString& partText);
// The same under an output name of its own (the part PDFs: the lot ID);
// an empty name is outputFile's base name.
void publishBidPdf(BidPdfOutputs& outputs, const QString& merged, const QString& outputFile,
                   const QString& partText, const QString& outputName);

} // namespace docgen::pdf
