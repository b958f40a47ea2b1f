#pragma once
// The page layer of Access 2000 (JET4) database files: the file as an image
// of 4,096-byte pages, the data pages that hold rows, and the usage maps that
// list the pages of a table or a long-value column.
//
// Every field read from a file is checked before it is followed: page
// numbers against the file's length, row offsets against their page, map
// kinds and reference pages against what they must be. A file that breaks
// one of these raises Jet4Error, so a caller refuses it before writing.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace platform::access {

constexpr std::uint32_t kPageSize = 4096;
// JET4 files stop at 2 GB.
constexpr std::uint32_t kMaxPages = 0x80000000u / kPageSize;

enum PageType : std::uint8_t {
    kPageHeader = 0x00,
    kPageData = 0x01,
    kPageTableDef = 0x02,
    kPageIndexNode = 0x03,
    kPageIndexLeaf = 0x04,
    kPageUsageBitmap = 0x05,
};

// A file that cannot be understood, or a write the format cannot hold.
class Jet4Error : public std::runtime_error {
public:
    explicit Jet4Error(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

inline std::uint16_t get16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}
inline std::uint32_t get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// Field values as stored, little-endian.
QByteArray bytes16(std::uint16_t v);
QByteArray bytes32(std::uint32_t v);
QByteArray bytesOfDouble(double v);

// A page/row pointer: the page number times 256 plus the row on the page.
constexpr std::uint32_t pageRow(std::uint32_t page, std::uint32_t row)
{
    return page << 8 | row;
}
constexpr std::uint32_t pointerPage(std::uint32_t pointer)
{
    return pointer >> 8;
}
constexpr std::uint32_t pointerRow(std::uint32_t pointer)
{
    return pointer & 0xFF;
}

// The whole file in memory, in blocks of pages (a growing file is never
// copied). Pages that existed when mark() was last called are saved before
// their first change, so rollback() returns the image to that state; pages
// appended since are dropped.
class Jet4Image {
public:
    Jet4Image() = default;
    // Takes the bytes of a file; its length must be a whole number of pages.
    explicit Jet4Image(const std::vector<std::uint8_t>& bytes);
    // Reads a whole file page by page; raises when it cannot be read or its
    // length is not a whole number of pages.
    static Jet4Image read(QIODevice& file);
    // The file mapped into memory instead, read only (no page can be
    // written or appended), for a private copy that nothing changes while
    // it is open: a file cut short under the mapping would end the program.
    // Raises as read() does.
    static Jet4Image map(const QString& path);
    // A mapped image lets the pages read so far go from memory (they are
    // read again from the file when touched, so pointers stay good): its
    // share of the process stays small however large the file.
    void release() const;

    std::uint32_t pageCount() const { return m_pages; }
    // A page for reading; raises when n lies beyond the file.
    const std::uint8_t* page(std::uint32_t n) const;
    // A page for writing (saved first when it belongs to the marked state).
    std::uint8_t* writablePage(std::uint32_t n);
    // A new zeroed page at the end of the file; its number.
    std::uint32_t appendPage();
    // Pages [markedPageCount(), to) but those in keep (ascending) are on
    // disk elsewhere and never read or changed again: the memory of each
    // block of pages wholly among them is used again by appendPage, and
    // page() of them raises. A rollback drops them with the other pages
    // appended.
    void letGo(std::uint32_t to, const std::vector<std::uint32_t>& keep);
    // Whether page n is held (not let go).
    bool holds(std::uint32_t n) const { return n < m_pages && (m_mapping || m_blocks[n / kBlockPages]); }

    // The current bytes become the state rollback() returns to.
    void mark();
    void rollback();
    std::uint32_t markedPageCount() const { return m_markedPages; }

    // The whole file.
    std::vector<std::uint8_t> bytes() const;

    // Pages from a multiple of kRunPages up to the next lie one after
    // another in memory: one write can take them.
    static constexpr std::uint32_t kRunPages = 256;

private:
    // A block is 2 MB of memory of its own at a 2 MB boundary, which the
    // system may back with one large page: a growing file takes one fault
    // per block instead of one per page.
    static constexpr std::uint32_t kBlockPages = 2 * kRunPages;
    static constexpr std::size_t kBlockBytes = std::size_t(kBlockPages) * kPageSize;
    struct BlockRelease {
        void operator()(std::uint8_t* block) const;
    };
    using Block = std::unique_ptr<std::uint8_t[], BlockRelease>;
    static Block newBlock();
    std::uint8_t* at(std::uint32_t n) const { return m_blocks[n / kBlockPages].get() + std::size_t(n % kBlockPages) * kPageSize; }
    const std::uint8_t* mapped(std::uint32_t n) const;

    struct Mapping;

    std::vector<Block> m_blocks;   // a block let go: null
    std::vector<Block> m_spare;    // let go, for appendPage
    std::shared_ptr<const Mapping> m_mapping;
    std::uint32_t m_pages = 0;
    std::uint32_t m_markedPages = 0;
    std::vector<std::pair<std::uint32_t, std::array<std::uint8_t, kPageSize>>> m_saved;
    std::vector<bool> m_isSaved;
};

// The header page (page 0).
namespace header {

constexpr std::uint32_t kMaskedStart = 0x18;
constexpr std::uint32_t kMaskedSize = 128;
constexpr std::uint32_t kVersionOffset = 0x14;
constexpr std::uint8_t kVersionJet4 = 0x01;
constexpr char kMagic[] = "Standard Jet DB";   // at 4, with its terminating zero

// The block at 0x18 is stored XORed with this key stream (RC4 under a
// fixed key, so the same bytes in every file).
const std::array<std::uint8_t, kMaskedSize>& mask();

// Raises unless page 0 is the header of an unencrypted JET4 file.
void check(const Jet4Image& image);

} // namespace header

// Data pages (rows, usage-map rows, long values).
namespace datapage {

constexpr std::uint32_t kHeaderSize = 14;        // type, free space, owner, 4 unknown, row count
constexpr std::uint32_t kMaxRowSize = kPageSize - kHeaderSize - 2;
constexpr int kMaxRows = 255;                      // a row number is one byte of a pointer
constexpr std::uint16_t kDeletedRow = 0x8000;
constexpr std::uint16_t kOverflowRow = 0x4000;
constexpr std::uint16_t kOffsetMask = 0x1FFF;
// The owner field of long-value pages.
constexpr std::uint32_t kLongValueOwner = 0x4C41564C;   // "LVAL"

void init(std::uint8_t* page, std::uint32_t owner);
inline std::uint32_t owner(const std::uint8_t* page) { return get32(page + 4); }
inline int rowCount(const std::uint8_t* page) { return get16(page + 12); }
inline int freeSpace(const std::uint8_t* page) { return get16(page + 2); }
// Whether a row of size bytes still fits.
bool fits(const std::uint8_t* page, std::size_t size);
// Appends a row that fits; its row number.
int addRow(std::uint8_t* page, const std::uint8_t* row, std::size_t size);
// Appends a row to page current of owner, or, when it does not fit (or
// current is 0), to a new page at the end of the image, which becomes
// current and is listed in added. The row's page/row pointer.
std::uint32_t place(Jet4Image& image, std::uint32_t owner, std::uint32_t& current, const QByteArray& row,
                    std::vector<std::uint32_t>& added);
std::uint32_t place(Jet4Image& image, std::uint32_t owner, std::uint32_t& current, const std::uint8_t* row,
                    std::size_t size, std::vector<std::uint32_t>& added);
// The same, making room for size bytes that the caller writes at *at
// (before the page is touched again).
std::uint32_t reserve(Jet4Image& image, std::uint32_t owner, std::uint32_t& current, std::size_t size,
                      std::vector<std::uint32_t>& added, std::uint8_t** at);

struct Row {
    std::uint32_t start = 0, end = 0;   // offsets within the page
    bool deleted = false, overflow = false;
};
// Row i of a data page, checked against the page; where raises with pageNumber.
Row row(const std::uint8_t* page, std::uint32_t pageNumber, int i);

} // namespace datapage

// Usage maps: one 69-byte row on a data page, either an inline bitmap of
// 512 pages from a start page (type 0) or 17 references to bitmap pages
// (type 1) of 32,736 pages each.
namespace usagemap {

constexpr std::uint32_t kRowSize = 69;
constexpr std::uint32_t kInlinePages = (kRowSize - 5) * 8;
constexpr std::uint32_t kReferences = (kRowSize - 1) / 4;
constexpr std::uint32_t kPagesPerReference = (kPageSize - 4) * 8;

// The map row a page/row pointer names; raises unless it is a 69-byte row
// of a data page inside the file.
const std::uint8_t* row(const Jet4Image& image, std::uint32_t pointer);
std::uint8_t* writableRow(Jet4Image& image, std::uint32_t pointer);

// The pages a map row lists, ascending.
std::vector<std::uint32_t> read(const Jet4Image& image, const std::uint8_t* mapRow);

// The 69 bytes listing pages (ascending): inline from page 0 when the pages
// lie below 512, inline from the lowest page when they span less than 512,
// else by reference to new bitmap pages appended to the image.
std::array<std::uint8_t, kRowSize> encode(Jet4Image& image, const std::vector<std::uint32_t>& pages);

// Rewrites the map row at pointer to list pages.
void write(Jet4Image& image, std::uint32_t pointer, const std::vector<std::uint32_t>& pages);

// Sets (or clears) the bit of each page in a map row where the map covers
// it, on its own page or on its bitmap pages; pages it does not cover are
// left out.
void setBits(Jet4Image& image, std::uint32_t pointer, const std::vector<std::uint32_t>& pages, bool value);

} // namespace usagemap

} // namespace platform::access
