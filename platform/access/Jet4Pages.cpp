/*
 * Keeps a JET4 database file in memory as numbered pages and reads and writes what lies on them.
 * An image is either a read-only mapping of the file or a list of page blocks that can be changed
 * and can grow. Page numbers are checked in page(), and changes go through writablePage(), which
 * puts aside the old content of a page that existed at the last mark() so that rollback() can
 * bring it back. On top of this, the header check refuses other formats and encrypted files, the
 * data page code places and finds rows, and the usage map code turns sets of pages into bitmaps
 * and back. What is not understood throws Jet4Error.
 */
#include "platform/access/Jet4Pages.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace platform::access {

namespace {

QString pageText(std::uint32_t n)
{
    return QStringLiteral("第 %1 页").arg(n);
}

} // namespace

namespace {

// Passing this check means at least one whole page and at most kMaxPages, so callers can work in
// whole pages and keep the page count in 32 bits.
void checkLength(std::uint64_t size)
{
    if (size == 0 || size % kPageSize != 0)
        throw Jet4Error(QStringLiteral("文件长度 %1 字节不是整页（文件不完整）").arg(size));
    if (size / kPageSize > kMaxPages)
        throw Jet4Error(QStringLiteral("文件超过 2 GB"));
}

} // namespace

QByteArray bytes16(std::uint16_t v)
{
    QByteArray b(2, '\0');
    put16(reinterpret_cast<std::uint8_t*>(b.data()), v);
    return b;
}

QByteArray bytes32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    put32(reinterpret_cast<std::uint8_t*>(b.data()), v);
    return b;
}

QByteArray bytesOfDouble(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    // Low half first: 1.0 has the bits 0x3FF0000000000000, so the first word is 0 and the second
    // 0x3FF00000.
    return bytes32(std::uint32_t(bits)) + bytes32(std::uint32_t(bits >> 32));
}

Jet4Image::Jet4Image(const std::vector<std::uint8_t>& bytes)
{
    checkLength(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += kPageSize)
        std::memcpy(writablePage(appendPage()), bytes.data() + at, kPageSize);
    // Makes the pages just filled the state rollback() returns to; without it they would count as
    // changes.
    mark();
}

Jet4Image Jet4Image::read(QIODevice& file)
{
    const qint64 size = file.size();
    // A negative size becomes 0 and is refused as an empty file.
    checkLength(std::uint64_t(std::max<qint64>(size, 0)));
    Jet4Image image;
    for (qint64 at = 0; at < size; at += kPageSize) {
        std::uint8_t* p = image.writablePage(image.appendPage());
        // A short read is an error too, since the file can shrink after its size was taken.
        if (file.read(reinterpret_cast<char*>(p), kPageSize) != kPageSize)
            throw Jet4Error(QStringLiteral("读取文件出错：%1").arg(file.errorString()));
    }
    image.mark();
    return image;
}

// Owner of the mapped range: it is unmapped when the last reference to it goes, so page pointers
// into it must not outlive that.
struct Jet4Image::Mapping {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    ~Mapping()
    {
        if (data)
            ::munmap(const_cast<std::uint8_t*>(data), size);
    }
};

// Gives an image without blocks whose pages are read from the mapped file itself. Such an image
// cannot be written or grow, and rollback() has nothing to do on it.
Jet4Image Jet4Image::map(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // Taken before close(), which may set errno itself.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        throw Jet4Error(QStringLiteral("读取文件出错：%1").arg(reason));
    }
    const std::uint64_t size = std::uint64_t(std::max<off_t>(st.st_size, 0));
    // The descriptor is a bare number that nothing else closes, so it is closed here before the
    // exception goes on.
    try {
        checkLength(size);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // The mapping stays valid after the descriptor is closed.
    void* data = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    const int code = errno;
    ::close(fd);
    if (data == MAP_FAILED)
        throw Jet4Error(QStringLiteral("读取文件出错：%1").arg(QString::fromLocal8Bit(std::strerror(code))));
    auto mapping = std::make_shared<Mapping>();
    mapping->data = static_cast<const std::uint8_t*>(data);
    mapping->size = std::size_t(size);
    Jet4Image image;
    image.m_mapping = std::move(mapping);
    image.m_pages = std::uint32_t(size / kPageSize);
    image.mark();
    return image;
}

// Gives the memory behind a mapping back to the system while the addresses stay valid: the next
// access reads the page from the file again. An image made of blocks is left alone, because its
// memory is the only copy.
void Jet4Image::release() const
{
    if (m_mapping)
        ::madvise(const_cast<std::uint8_t*>(m_mapping->data), m_mapping->size, MADV_DONTNEED);
}

const std::uint8_t* Jet4Image::mapped(std::uint32_t n) const
{
    return m_mapping->data + std::size_t(n) * kPageSize;
}

// Accepts a page number straight from the file: one past the end throws instead of reading outside
// the image.
const std::uint8_t* Jet4Image::page(std::uint32_t n) const
{
    if (n >= m_pages)
        throw Jet4Error(QStringLiteral("指向%1，文件只有 %2 页（文件不完整或已损坏）").arg(pageText(n)).arg(m_pages));
    if (m_mapping)
        return mapped(n);
    // An empty slot is a block letGo() has taken away; its pages still count but can no longer be
    // read.
    if (!m_blocks[n / kBlockPages])
        throw Jet4Error(QStringLiteral("%1已写入文件，不再保留").arg(pageText(n)));
    return at(n);
}

// The way to change an existing page. The pointer should be fetched again after mark(): writing
// through an older one would skip the copy that rollback() depends on.
std::uint8_t* Jet4Image::writablePage(std::uint32_t n)
{
    if (m_mapping)
        throw Jet4Error(QStringLiteral("文件以只读方式打开，不能写入"));
    const std::uint8_t* p = page(n);
    // Only the first change since mark() is copied, as a later copy would hold changed bytes.
    // Pages appended after the mark need none, since rollback() drops them; the first test also
    // keeps n inside m_isSaved, which has one entry per marked page.
    if (n < m_markedPages && !m_isSaved[n]) {
        m_saved.emplace_back(n, std::array<std::uint8_t, kPageSize>{});
        std::memcpy(m_saved.back().second.data(), p, kPageSize);
        m_isSaved[n] = true;
    }
    return at(n);
}

std::uint32_t Jet4Image::appendPage()
{
    if (m_mapping)
        throw Jet4Error(QStringLiteral("文件以只读方式打开，不能写入"));
    if (m_pages >= kMaxPages)
        throw Jet4Error(QStringLiteral("文件将超过 2 GB，Access 数据库不能再增大"));
    // The count is a multiple of kBlockPages just when the blocks so far are full, or there are
    // none. Slots emptied by letGo() stay in m_blocks, so page n is always found in block n /
    // kBlockPages.
    if (m_pages % kBlockPages == 0) {
        if (m_spare.empty()) {
            m_blocks.push_back(newBlock());
        } else {
            m_blocks.push_back(std::move(m_spare.back()));
            m_spare.pop_back();
        }
    }
    // Zeroed: a rolled-back block keeps what its pages held.
    std::memset(at(m_pages), 0, kPageSize);
    // Counted last, so a failed allocation leaves the number of pages as it was.
    return m_pages++;
}

Jet4Image::Block Jet4Image::newBlock()
{
    // Twice the size mapped, the part from the first 2 MB boundary kept.
    const std::size_t size = 2 * kBlockBytes;
    void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(mapping);
    // The kept part must start on a block boundary to be backed by a huge page. With 2 MB blocks
    // and a start 1 MB past a boundary, lead is 1 MB and the last 1 MB is cut off as well. The
    // outer remainder turns a full block into 0 when the start is already aligned. As lead is less
    // than a block, the tail is never empty, so only the lead needs a test before munmap(), which
    // refuses a length of 0.
    const std::size_t lead = (kBlockBytes - reinterpret_cast<std::uintptr_t>(start) % kBlockBytes) % kBlockBytes;
    if (lead > 0)
        ::munmap(start, lead);
    ::munmap(start + lead + kBlockBytes, size - lead - kBlockBytes);
    ::madvise(start + lead, kBlockBytes, MADV_HUGEPAGE);
    return Block(start + lead);
}

// Exactly one block is left to unmap, as newBlock() has already given back what lay around it.
void Jet4Image::BlockRelease::operator()(std::uint8_t* block) const
{
    ::munmap(block, kBlockBytes);
}

// Moves blocks lying wholly before page to into m_spare, where appendPage() takes them again.
// Their content is lost, so the pages must be stored elsewhere first. keep lists pages still in
// use and must be in ascending order, because it is searched by halves and only forwards.
void Jet4Image::letGo(std::uint32_t to, const std::vector<std::uint32_t>& keep)
{
    to = std::min(to, m_pages);
    auto kept = keep.begin();
    // Rounding up spares a block that holds even one marked page, which rollback() needs. With 512
    // pages a block, 600 marked pages and to = 2000, the loop starts at block 2 (pages 1024 to
    // 1535) and stops before block 3, which would end at 2048.
    for (std::uint32_t b = (m_markedPages + kBlockPages - 1) / kBlockPages; (b + 1) * kBlockPages <= to; ++b) {
        // The first kept page at or after the block's start decides: if it lies before the block's
        // end, the whole block stays.
        kept = std::lower_bound(kept, keep.end(), b * kBlockPages);
        if (m_blocks[b] && (kept == keep.end() || *kept >= (b + 1) * kBlockPages))
            m_spare.push_back(std::move(m_blocks[b]));
    }
}

void Jet4Image::mark()
{
    m_markedPages = m_pages;
    m_saved.clear();
    // A mapping is never written, so it needs no flags.
    m_isSaved.assign(m_mapping ? 0 : m_markedPages, false);
}

void Jet4Image::rollback()
{
    if (m_mapping)
        return;
    // The count goes back first, so that the blocks are cut to the marked pages. The block shared
    // by marked and later pages stays.
    m_pages = m_markedPages;
    m_blocks.resize((m_pages + kBlockPages - 1) / kBlockPages);
    // Copied with at(), since writablePage() would save the pages once more. Their blocks are
    // still there because letGo() spares those with marked pages.
    for (const auto& [n, bytes] : m_saved)
        std::memcpy(at(n), bytes.data(), kPageSize);
    mark();
}

// Needs every page: after letGo() has taken a block this throws.
std::vector<std::uint8_t> Jet4Image::bytes() const
{
    std::vector<std::uint8_t> out(std::size_t(m_pages) * kPageSize);
    for (std::uint32_t n = 0; n < m_pages; ++n)
        std::memcpy(out.data() + std::size_t(n) * kPageSize, page(n), kPageSize);
    return out;
}

namespace header {

// The RC4 key stream of a fixed key, made once: the key first shuffles the 256-entry table, then
// each output byte comes from a further swap. XOR with it uncovers the masked part of the header.
const std::array<std::uint8_t, kMaskedSize>& mask()
{
    static const std::array<std::uint8_t, kMaskedSize> stream = [] {
        const std::uint8_t key[] = {0xC7, 0xDA, 0x39, 0x6B};
        std::array<std::uint8_t, 256> s;
        for (int i = 0; i < 256; ++i)
            s[std::size_t(i)] = std::uint8_t(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[std::size_t(i)] + key[i % 4]) & 0xFF;
            std::swap(s[std::size_t(i)], s[std::size_t(j)]);
        }
        std::array<std::uint8_t, kMaskedSize> out;
        for (std::size_t n = 0, i = 0, j = 0; n < kMaskedSize; ++n) {
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            std::swap(s[i], s[j]);
            out[n] = s[(s[i] + s[j]) & 0xFF];
        }
        return out;
    }();
    return stream;
}

void check(const Jet4Image& image)
{
    const std::uint8_t* p = image.page(0);
    // Compares 16 bytes, the closing zero included. It comes before the general test so that a
    // newer Access file gets its own message.
    if (std::memcmp(p + 4, "Standard ACE DB", 16) == 0)
        throw Jet4Error(QStringLiteral("文件是 Access 2007 或更新版本的数据库，不是 Access 2000 (JET4) 格式"));
    if (p[0] != 0x00 || p[1] != 0x01 || p[2] != 0 || p[3] != 0 || std::memcmp(p + 4, kMagic, sizeof kMagic) != 0)
        throw Jet4Error(QStringLiteral("文件不是 Access 数据库"));
    if (p[kVersionOffset] != kVersionJet4)
        throw Jet4Error(QStringLiteral("文件不是 Access 2000 (JET4) 格式（版本字节 %1）").arg(p[kVersionOffset]));
    // The database key at 0x3E: non-zero when the pages are encrypted.
    const std::uint32_t keyAt = 0x3E - kMaskedStart;
    std::uint32_t key = 0;
    // The stored bytes are masked, so a key of zero shows in the file as the mask itself; only
    // after the XOR does zero mean not encrypted.
    for (std::uint32_t i = 0; i < 4; ++i)
        key |= std::uint32_t(p[0x3E + i] ^ mask()[keyAt + i]) << (8 * i);
    if (key != 0)
        throw Jet4Error(QStringLiteral("数据库已加密，不能写入"));
}

} // namespace header

namespace datapage {

void init(std::uint8_t* page, std::uint32_t owner)
{
    std::memset(page, 0, kPageSize);
    page[0] = kPageData;
    page[1] = 0x01;
    put16(page + 2, kPageSize - kHeaderSize);
    put32(page + 4, owner);
}

bool fits(const std::uint8_t* page, std::size_t size)
{
    // The 2 extra bytes are the row's entry in the offset table: with 100 bytes free, a row of 98
    // still fits and one of 99 does not.
    return rowCount(page) < kMaxRows && std::size_t(freeSpace(page)) >= size + 2;
}

namespace {

// Room for a row that fits at the end of the page's rows: its number, and
// where its bytes go.
int reserveRow(std::uint8_t* page, std::size_t size, std::uint8_t** at)
{
    const int n = rowCount(page);
    // Rows grow down from the page's end while their offsets grow up behind the header, so a new
    // row ends where the last one starts. On a 4096-byte page a first row of 100 bytes starts at
    // 3996 and a next one of 50 at 3946. The mask strips the flag bits, so a deleted last row
    // still marks the boundary. Callers must have checked fits(), or start could run into the
    // offsets.
    const std::uint32_t end = n == 0 ? kPageSize : get16(page + kHeaderSize + 2 * (n - 1)) & kOffsetMask;
    const std::uint32_t start = end - std::uint32_t(size);
    put16(page + kHeaderSize + 2 * n, std::uint16_t(start));
    put16(page + 12, std::uint16_t(n + 1));
    put16(page + 2, std::uint16_t(freeSpace(page) - size - 2));
    *at = page + start;
    return n;
}

} // namespace

int addRow(std::uint8_t* page, const std::uint8_t* row, std::size_t size)
{
    std::uint8_t* at = nullptr;
    const int n = reserveRow(page, size, &at);
    std::memcpy(at, row, size);
    return n;
}

std::uint32_t place(Jet4Image& image, std::uint32_t owner, std::uint32_t& current, const QByteArray& row,
                    std::vector<std::uint32_t>& added)
{
    return place(image, owner, current, reinterpret_cast<const std::uint8_t*>(row.constData()),
                 std::size_t(row.size()), added);
}

std::uint32_t place(Jet4Image& image, std::uint32_t owner, std::uint32_t& current, const std::uint8_t* row,
                    std::size_t size, std::vector<std::uint32_t>& added)
{
    std::uint8_t* at = nullptr;
    const std::uint32_t pointer = reserve(image, owner, current, size, added, &at);
    std::memcpy(at, row, size);
    return pointer;
}

// Makes room for a row in the current page, or in a new one when it does not fit, and leaves the
// bytes at *at for the caller to fill. size must fit an empty page, since a new page is not tested
// again. New pages are added to the list so that the caller knows which ones the owner gained.
std::uint32_t reserve(Jet4Image& image, std::uint32_t owner, std::uint32_t& current, std::size_t size,
                      std::vector<std::uint32_t>& added, std::uint8_t** at)
{
    // 0 can stand for no page yet because page 0 is the file header and never holds rows.
    if (current == 0 || !fits(image.page(current), size)) {
        current = image.appendPage();
        init(image.writablePage(current), owner);
        added.push_back(current);
    }
    const int n = reserveRow(image.writablePage(current), size, at);
    return pageRow(current, std::uint32_t(n));
}

Row row(const std::uint8_t* page, std::uint32_t pageNumber, int i)
{
    const int n = rowCount(page);
    const std::uint32_t tableEnd = kHeaderSize + 2 * std::uint32_t(n);
    // The offset table itself must lie within the page before an entry is read, since the row
    // count comes from the file.
    if (i < 0 || i >= n || tableEnd > kPageSize)
        throw Jet4Error(QStringLiteral("%1没有第 %2 行").arg(pageText(pageNumber)).arg(i));
    const std::uint16_t raw = get16(page + kHeaderSize + 2 * i);
    Row r;
    r.deleted = raw & kDeletedRow;
    r.overflow = raw & kOverflowRow;
    r.start = raw & kOffsetMask;
    // A row ends where the one before it starts, and the first ends at the page's end.
    r.end = i == 0 ? kPageSize : get16(page + kHeaderSize + 2 * (i - 1)) & kOffsetMask;
    // A deleted row is returned without this check, so its start and end must not be followed.
    if (!r.deleted && (r.start < tableEnd || r.end > kPageSize || r.start > r.end))
        throw Jet4Error(QStringLiteral("%1第 %2 行的位置越界（文件已损坏）").arg(pageText(pageNumber)).arg(i));
    return r;
}

} // namespace datapage

namespace usagemap {

namespace {

// Finds a map row and makes sure it is exactly kRowSize long, which lets the code below read and
// write at fixed offsets in it.
std::uint32_t locate(const Jet4Image& image, std::uint32_t pointer)
{
    const std::uint32_t n = pointerPage(pointer);
    const std::uint8_t* p = image.page(n);
    if (p[0] != kPageData)
        throw Jet4Error(QStringLiteral("页使用表指向的%1不是数据页（文件已损坏）").arg(pageText(n)));
    const datapage::Row r = datapage::row(p, n, int(pointerRow(pointer)));
    if (r.deleted || r.overflow || r.end - r.start != kRowSize)
        throw Jet4Error(QStringLiteral("%1第 %2 行不是页使用表（文件已损坏）").arg(pageText(n)).arg(pointerRow(pointer)));
    return r.start;
}

// Calls f(page) for every set bit of a bitmap whose bit 0 is page first.
template <typename F>
void eachBit(const std::uint8_t* bits, std::uint32_t bytes, std::uint32_t first, F f)
{
    for (std::uint32_t i = 0; i < bytes; ++i) {
        // Bit 0 of byte 0 is page first: with first = 100, the value 0x05 in byte 1 gives pages
        // 108 and 110, in ascending order.
        if (!bits[i])
            continue;
        for (int b = 0; b < 8; ++b)
            if (bits[i] >> b & 1)
                f(first + i * 8 + std::uint32_t(b));
    }
}

const std::uint8_t* bitmapPage(const Jet4Image& image, std::uint32_t n)
{
    const std::uint8_t* p = image.page(n);
    if (p[0] != kPageUsageBitmap)
        throw Jet4Error(QStringLiteral("页使用表引用的%1不是位图页（文件已损坏）").arg(pageText(n)));
    return p;
}

} // namespace

const std::uint8_t* row(const Jet4Image& image, std::uint32_t pointer)
{
    return image.page(pointerPage(pointer)) + locate(image, pointer);
}

std::uint8_t* writableRow(Jet4Image& image, std::uint32_t pointer)
{
    // Checked before the page is made writable, so a bad pointer changes nothing.
    const std::uint32_t start = locate(image, pointer);
    return image.writablePage(pointerPage(pointer)) + start;
}

// Lists the pages of a map in ascending order. Type 0 holds a start page and the bits in the row
// itself; type 1 holds the numbers of bitmap pages, the k-th covering kPagesPerReference pages
// from k * kPagesPerReference. The pages found are not compared with the file's length here;
// page() does that when they are used.
std::vector<std::uint32_t> read(const Jet4Image& image, const std::uint8_t* mapRow)
{
    std::vector<std::uint32_t> pages;
    if (mapRow[0] == 0) {
        // Bounds the start so that adding a bit's position to it cannot wrap around.
        if (get32(mapRow + 1) > kMaxPages)
            throw Jet4Error(QStringLiteral("页使用表的起始页 %1 超出文件（文件已损坏）").arg(get32(mapRow + 1)));
        eachBit(mapRow + 5, kRowSize - 5, get32(mapRow + 1), [&](std::uint32_t p) { pages.push_back(p); });
    } else if (mapRow[0] == 1) {
        for (std::uint32_t k = 0; k < kReferences; ++k) {
            const std::uint32_t ref = get32(mapRow + 1 + 4 * k);
            // 0 means that no page in this range is set.
            if (ref)
                eachBit(bitmapPage(image, ref) + 4, kPageSize - 4, k * kPagesPerReference,
                        [&](std::uint32_t p) { pages.push_back(p); });
        }
    } else {
        throw Jet4Error(QStringLiteral("未知的页使用表类型 %1（文件已损坏）").arg(mapRow[0]));
    }
    return pages;
}

// Builds the row for a set of pages, which must be in ascending order: front() and back() are
// taken as its limits. The longer form appends bitmap pages to the image.
std::array<std::uint8_t, kRowSize> encode(Jet4Image& image, const std::vector<std::uint32_t>& pages)
{
    std::array<std::uint8_t, kRowSize> out{};
    // With room for 512 pages in the row, 3 and 500 are counted from 0, and 1000 and 1400 from
    // 1000, where 1400 is bit 400 in byte 55. 3 and 600 lie too far apart and need bitmap pages.
    if (pages.empty() || pages.back() < kInlinePages || pages.back() - pages.front() < kInlinePages) {
        const std::uint32_t start = pages.empty() || pages.back() < kInlinePages ? 0 : pages.front();
        put32(out.data() + 1, start);
        for (std::uint32_t p : pages)
            out[5 + (p - start) / 8] |= std::uint8_t(1u << ((p - start) % 8));
        return out;
    }
    out[0] = 1;
    std::size_t i = 0;
    while (i < pages.size()) {
        const std::uint32_t k = pages[i] / kPagesPerReference;
        const std::uint32_t n = image.appendPage();
        std::uint8_t* bitmap = image.writablePage(n);
        bitmap[0] = kPageUsageBitmap;
        bitmap[1] = 0x01;
        // Takes the whole run of pages in one range. Out of order, a range could come up twice and
        // its second bitmap page would replace the first in the row. The appended page is zeroed,
        // so only the set bits are written.
        for (; i < pages.size() && pages[i] / kPagesPerReference == k; ++i) {
            const std::uint32_t bit = pages[i] - k * kPagesPerReference;
            bitmap[4 + bit / 8] |= std::uint8_t(1u << (bit % 8));
        }
        put32(out.data() + 1 + 4 * k, n);
    }
    return out;
}

void write(Jet4Image& image, std::uint32_t pointer, const std::vector<std::uint32_t>& pages)
{
    // A bad pointer has to throw before encode() appends pages to the image.
    locate(image, pointer);
    const auto bytes = encode(image, pages);
    std::memcpy(writableRow(image, pointer), bytes.data(), kRowSize);
}

// Sets or clears bits in the map as it stands, without changing its type or adding bitmap pages. A
// page the map has no bit for is passed over.
void setBits(Jet4Image& image, std::uint32_t pointer, const std::vector<std::uint32_t>& pages, bool value)
{
    auto apply = [value](std::uint8_t* bits, std::uint32_t bit) {
        const std::uint8_t m = std::uint8_t(1u << (bit % 8));
        bits[bit / 8] = value ? bits[bit / 8] | m : bits[bit / 8] & ~m;
    };
    std::uint8_t* mapRow = writableRow(image, pointer);
    if (mapRow[0] == 0) {
        const std::uint32_t start = get32(mapRow + 1);
        for (std::uint32_t p : pages)
            if (p >= start && p - start < kInlinePages)
                apply(mapRow + 5, p - start);
    } else if (mapRow[0] == 1) {
        std::array<std::uint32_t, kReferences> refs{};
        for (std::uint32_t k = 0; k < kReferences; ++k)
            refs[k] = get32(mapRow + 1 + 4 * k);
        for (std::uint32_t p : pages) {
            const std::uint32_t k = p / kPagesPerReference;
            if (k < kReferences && refs[k]) {
                // Called for its check alone: a reference to another kind of page throws before a
                // byte of it is changed.
                bitmapPage(image, refs[k]);
                apply(image.writablePage(refs[k]) + 4, p - k * kPagesPerReference);
            }
        }
    } else {
        throw Jet4Error(QStringLiteral("未知的页使用表类型 %1（文件已损坏）").arg(mapRow[0]));
    }
}

} // namespace usagemap

} // namespace platform::access
