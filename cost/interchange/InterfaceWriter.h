#pragma once
// The writer of the zip interface file (.YDBX) export: the project document
// and every unit-work document of the re-opened interface file overwritten
// in place from the project database. What the writer does not set keeps
// the imported value; bill items, norms and resources are only ever found
// again (by the path codes and content codes the import kept), never added
// or removed. The section, single and unit projects are matched to the
// file's works tree by number, so the tree and the project are compared
// before anything is rewritten.

#include "cost/model/ConstructionProject.h"
#include "cost/model/UnitWork.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>
#include <stdexcept>

namespace platform { class Prompter; }
namespace sqlite { class Connection; class Statement; }

namespace cost::interchange {

inline constexpr const char* kSectionMismatchText = "导入出错，标段信息有误！";

// A writer check that has shown its message: the export ends without a
// further message.
class WriterAbort : public std::runtime_error {
public:
    explicit WriterAbort(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// A database value as attribute text: a real with up to 15 significant
// digits, an integer in decimal, empty for NULL, text as stored.
QString fieldText(const QVariant& value);

class TInterfaceWriter {
public:
    TInterfaceWriter(sqlite::Connection& db, platform::Prompter& prompter);
    ~TInterfaceWriter();

    // The program's version in ID1, the machine text of ID2 (already in
    // Base64), and the clock of MakeDate.
    QString programVersion;
    QString machineIdText;
    std::function<QDateTime()> now;

    // The section row, the tree against the project (shape, single and
    // unit numbers, every unit-work file inside APath), then the document
    // and each unit work. A failed check shows its message (caption "提示")
    // and throws WriterAbort before anything is rewritten.
    int dc_SaveConsProg(const ConstructionProject::IXMLConstructionProject& AItem, const QString& APath);
    // One unit-work file, rewritten and saved under its own name.
    int dc_SaveUnitWork(const ConstructionProject::IXMLUnitWorks& AItem, const QString& APath, int AXmid,
                        int AZyid);

private:
    void checkTree(const ConstructionProject::IXMLProjectfee& fee, const QString& APath);
    [[noreturn]] void refuse(const QString& text);
    void writeCosts(const ConstructionProject::IXMLProjectCosts& costs, const QVariantMap& sums);
    QVariantMap sums(const QString& where, const QVariantList& values);

    // What an element takes from its row: each value as read, written as
    // the attribute's text only when the element is found (a number as its
    // digits, NULL empty, stored text without what XML cannot hold, kept
    // in FTexts).
    struct Value {
        enum class Kind : unsigned char { Null, Integer, Real, Text, ContentText } kind = Kind::Null;
        union {
            double real;
            qint64 integer = 0;   // the offset in FTexts for Text, FContentTexts for ContentText
        };
    };
    struct BillRow {
        qint64 zmid = 0;
        Value attr, quantity, price, total;
        std::array<Value, 13> makeUp;   // in unitwork::kPriceMakeUp's order
    };
    struct ContentRow {
        Value quantity, price;
    };
    static Value valueOf(const sqlite::Statement& st, int i, std::string& texts);
    Value valueOf(const sqlite::Statement& st, int i) { return valueOf(st, i, FTexts); }
    void put(pugi::xml_node element, const char* name, const Value& value) const;
    // Several attributes of one element put at once (at most 16).
    void putAll(pugi::xml_node element, const char* const* names, const Value* const* values, size_t count) const;
    void setValue(pugi::xml_attribute a, const Value& value) const;
    void writeMakeUp(pugi::xml_node owner, const BillRow& row) const;
    void loadBillRows(int AZyid);
    const BillRow* onlyBillRow(const QByteArray& code) const;
    void loadContentRows(sqlite::Connection& db, int AZyid, bool most);
    const ContentRow* onlyContentRow(qint64 zmid, const char* code) const;
    // The bill table walked on the document itself, with the position
    // codes of unitwork::walkBillTable (no node objects for its elements).
    void updateBillTable(const UnitWork::IXMLBillTable& table);
    void walkDivisional(pugi::xml_node divisional, QByteArray& code);
    void walkItem(pugi::xml_node item, QByteArray& code);
    void walkNorm(pugi::xml_node norm, QByteArray& code);
    void updateContent(pugi::xml_node element, qint64 zmid);

    sqlite::Connection& FDb;
    platform::Prompter& FPrompter;
    QString FSegment;
    // The unit's bill rows by path code and its content rows by owner and
    // code: each element asks for exactly one (rows in a vector, the
    // index holds their place).
    // Path codes (with their owner's ZMID for contents) to row indices, -1
    // where a code has several rows: open addressing in one array, the
    // codes in one buffer. The walk asks once per element; a hash map of
    // nodes cost it a cache miss per ask.
    // The walk asks in the order the rows were read, as a rule: the row
    // after the last one found is tried first, in sequence, before the
    // table. The table's slots are small (a tag of the hash and the row),
    // so that the adds, in no order, stay within the cache.
    class CodeIndex {
    public:
        void clear();
        void reserve(size_t codes);
        // Whether the code is new: its row is then the next of the rows
        // (0, 1, ...); one seen before now has several rows.
        bool add(qint64 owner, std::string_view code);
        // The code's only row, -1 when it has none or several.
        int find(qint64 owner, std::string_view code) const;

    private:
        struct Slot {
            std::uint32_t tag = 0;   // the hash's high half
            int row = -1;            // -1: free
        };
        // A row's code, in the order of the rows.
        struct Row {
            qint64 owner = 0;
            std::uint32_t at = 0;   // the code in m_codes
            std::uint32_t length = 0;
            bool several = false;
        };
        static std::uint64_t hashOf(qint64 owner, std::string_view code);
        bool isCode(const Row& r, qint64 owner, std::string_view code) const
        {
            return r.owner == owner && std::string_view(m_codes.data() + r.at, r.length) == code;
        }
        size_t slotOf(std::uint64_t hash, qint64 owner, std::string_view code) const;
        std::vector<Slot> m_slots;
        std::vector<Row> m_rows;
        std::string m_codes;
        mutable size_t m_next = 0;   // the row tried first
    };
    std::vector<BillRow> FBillRows;
    CodeIndex FBillIndex;
    std::vector<ContentRow> FContentRows;
    // The rows' texts one after another, each ended by a 0; a Text value
    // holds its offset.
    std::string FTexts;
    std::string FContentTexts;   // the content rows' (read beside the bill rows)
    CodeIndex FContentIndex;
    std::vector<std::future<void>> FReleases;
};

} // namespace cost::interchange
