/*
 * Turns the bytes of an Excel 97-2003 file into a Workbook. XlsReader::load reads the file into
 * memory, Compound follows its sector chains to rebuild the workbook stream, and Biff walks that
 * stream record by record, with RecordReader joining records that were split. The globals come
 * first, because the sheets' cells point into the string table found there. Compound, Biff and
 * RecordReader hold references or bare pointers into byte arrays that load keeps alive until the
 * end. Failures travel as small internal exceptions, and load adds the file and part names to
 * them.
 */
#include "common/workbook/XlsReader.h"

#include "common/zip/LittleEndian.h"
#include "common/workbook/NumberFormat.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

namespace workbook {

namespace {

// Carries only the reason. The code that throws it does not know the file, so load adds the file
// and part when it rethrows.
struct Unreadable {
    QString reason;
};

// A workbook is outside input: its cells are held whole in memory.
constexpr std::size_t kMaxCells = 10000000;
// Kept apart from Unreadable because load turns it into a plain WorkbookLoadError, which a handler
// for XlsUnreadable does not catch.
struct TooLarge {};

// Does not return, so the code after a check may rely on what was checked.
[[noreturn]] void damaged(const char* what)
{
    throw Unreadable{QStringLiteral("文件已损坏（%1）").arg(QLatin1String(what))};
}

using le::f64;
using le::u16;
using le::u32;

// Eight bytes with no terminator, so each use has to give the length itself.
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

// The compound file: sectors chained by the allocation table, small
// streams in the mini stream by the mini table, the directory a chain too.
class Compound {
public:
    // The order matters: the sector size is needed to read the allocation table, the table to
    // follow the directory's chain, and the directory's root entry to find the mini stream. The
    // object keeps a reference to data, which must outlive it.
    explicit Compound(const QByteArray& data) : m_data(data)
    {
        // The 512 bytes cover each fixed header offset read below; the last is the 109th table
        // sector number, which ends at 0x4C + 4 * 109 = 512.
        if (data.size() < 512 || std::memcmp(data.constData(), kSignature, 8) != 0)
            throw Unreadable{QStringLiteral("不是 Excel 97-2003 工作簿")};
        const char* h = data.constData();
        const int shift = u16(h + 0x1E), miniShift = u16(h + 0x20);
        // Sectors are 512 or 4096 bytes and mini sectors 64. The byte-order mark reads as 0xFFFE
        // when the numbers are little-endian, as the le helpers expect.
        if ((shift != 9 && shift != 12) || miniShift != 6 || u16(h + 0x1C) != 0xFFFE)
            damaged("header");
        m_sectorSize = 1u << shift;
        m_miniSize = 1u << miniShift;
        m_cutoff = u32(h + 0x38);
        // Rounded up, less one for the header's place. A file of 2000 bytes with 512-byte sectors
        // gives 4 - 1 = 3, and the last of them holds only 464 bytes.
        m_sectors = std::uint32_t((std::uint64_t(data.size()) + m_sectorSize - 1) / m_sectorSize - 1);
        readFat(h);
        m_directory = chain(u32(h + 0x30), std::nullopt, false);
        if (m_directory.size() < 128)
            damaged("directory");
        const char* root = m_directory.constData();
        // Type 5 marks the root storage, which has to be the first directory entry.
        if (root[0x42] != 5)
            damaged("root");
        // Both are ordinary chains in the main table. They must be loaded before chain is called
        // with mini set, which reads from them.
        m_miniFat = table(chain(u32(h + 0x3C), std::nullopt, false));
        m_miniStream = chain(u32(root + 0x74), u32(root + 0x78), false);
    }

    // The named stream of the root storage; nullopt when there is none.
    std::optional<QByteArray> rootStream(const QString& name) const
    {
        // Bytes at the end that do not fill a 128-byte entry are not counted.
        const int entries = int(m_directory.size() / 128);
        // Starts at the root's child and follows only the two sibling links. The children of inner
        // storages are not entered, so a stream of the same name inside an embedded object is not
        // found.
        std::vector<std::uint32_t> pending{u32(m_directory.constData() + 0x4C)};
        std::set<std::uint32_t> seen;
        while (!pending.empty()) {
            const std::uint32_t id = pending.back();
            pending.pop_back();
            // The range check also drops the "no entry" marker 0xFFFFFFFF, and the set ends a walk
            // whose links form a loop.
            if (id >= std::uint32_t(entries) || !seen.insert(id).second)
                continue;
            const char* e = m_directory.constData() + qsizetype(id) * 128;
            // Siblings are queued before the entry is judged, so an entry that is skipped does not
            // cut off those behind it.
            pending.push_back(u32(e + 0x44));
            pending.push_back(u32(e + 0x48));
            // The field counts bytes including the closing zero: "Workbook" is stored as 18,
            // giving 18 / 2 - 1 = 8 characters. The cap keeps the read within the 64-byte name
            // field.
            const int length = std::min<int>(u16(e + 0x40), 64) / 2 - 1;
            if (e[0x42] != 2 || length <= 0)
                continue;
            const QString entryName = QString::fromUtf16(reinterpret_cast<const char16_t*>(e), length);
            if (entryName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const std::uint32_t size = u32(e + 0x78);
            // A stream shorter than the cutoff lives in the mini stream. With a cutoff of 4096, a
            // size of 4095 is read there and 4096 from normal sectors.
            return chain(u32(e + 0x74), size, size < m_cutoff);
        }
        return std::nullopt;
    }

private:
    // Gathers the numbers of the sectors that hold the allocation table, then joins those sectors
    // in that order. The position in the joined table is the sector number, so the order must be
    // kept.
    void readFat(const char* h)
    {
        // A table cannot have more sectors than the file. This also bounds the memory reserved
        // further down.
        const std::uint32_t fatSectors = u32(h + 0x2C);
        if (fatSectors > m_sectors)
            damaged("allocation table");
        std::vector<std::uint32_t> where;
        // The header holds the first 109 numbers; larger files list the rest in sectors of their
        // own.
        for (int i = 0; i < 109 && where.size() < fatSectors; ++i)
            where.push_back(u32(h + 0x4C + 4 * i));
        std::uint32_t next = u32(h + 0x44);
        // The last number in a list sector is the link to the next one, so a 512-byte sector holds
        // 127 entries.
        const std::uint32_t perSector = m_sectorSize / 4 - 1;
        // For 300 table sectors, the header gives 109, the first pass 127 and the second the
        // remaining 64.
        for (std::uint32_t hops = 0; where.size() < fatSectors; ++hops) {
            const char* s = fullSector(next);
            if (!s || hops > m_sectors)
                damaged("allocation table");
            for (std::uint32_t i = 0; i < perSector && where.size() < fatSectors; ++i)
                where.push_back(u32(s + 4 * i));
            next = u32(s + 4 * perSector);
        }
        QByteArray fat;
        fat.reserve(qsizetype(fatSectors) * m_sectorSize);
        for (std::uint32_t s : where) {
            const char* p = fullSector(s);
            if (!p)
                damaged("allocation table");
            fat.append(p, m_sectorSize);
        }
        m_fat = table(fat);
    }

    // One to three bytes left over at the end are dropped.
    static std::vector<std::uint32_t> table(const QByteArray& bytes)
    {
        std::vector<std::uint32_t> out(size_t(bytes.size() / 4));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = u32(bytes.constData() + 4 * i);
        return out;
    }

    // Sector 0 starts one whole sector into the file, after the header's place. A number below
    // m_sectors has its start inside the file, but the last sector may be cut short, so the caller
    // must limit how much it reads.
    const char* sector(std::uint32_t s) const
    {
        if (s >= m_sectors)
            return nullptr;
        return m_data.constData() + (qsizetype(s) + 1) * m_sectorSize;
    }

    // For sectors whose full length is read, as those of the allocation table are; null when the
    // file ends inside the sector.
    const char* fullSector(std::uint32_t s) const
    {
        const char* p = sector(s);
        return p && p + m_sectorSize <= m_data.constData() + m_data.size() ? p : nullptr;
    }

    // A chain's bytes: up to size when given, else the whole chain. A
    // chain that loops, leaves the file or ends short is a damaged file.
    QByteArray chain(std::uint32_t start, std::optional<std::uint32_t> size, bool mini) const
    {
        const std::vector<std::uint32_t>& links = mini ? m_miniFat : m_fat;
        const std::uint32_t unit = mini ? m_miniSize : m_sectorSize;
        QByteArray out;
        // The stated size is only a claim, so no more than the file's own length is reserved.
        if (size)
            out.reserve(qsizetype(std::min<std::uint64_t>(*size, std::uint64_t(m_data.size()))));
        // One flag per link: meeting a sector twice means a loop, which would otherwise add bytes
        // without end.
        std::vector<bool> seen(links.size());
        for (std::uint32_t s = start; s != 0xFFFFFFFE;) {
            // Checked before the link is used, so once enough bytes are there a bad link after the
            // last needed sector does no harm.
            if (size && std::uint64_t(out.size()) >= *size)
                break;
            if (s >= links.size() || seen[s])
                damaged("sector chain");
            seen[s] = true;
            if (mini) {
                const qsizetype at = qsizetype(s) * unit;
                if (at + unit > m_miniStream.size())
                    damaged("mini stream");
                out.append(m_miniStream.constData() + at, unit);
            } else {
                const char* p = sector(s);
                if (!p)
                    damaged("sector chain");
                // The file's last sector may be shorter than a full one. What is there is taken,
                // and the size check after the loop decides whether it was enough.
                const qsizetype have = std::min<qsizetype>(unit, m_data.size() - (p - m_data.constData()));
                out.append(p, have);
            }
            s = links[s];
        }
        if (size) {
            if (std::uint64_t(out.size()) < *size)
                damaged("stream ends short");
            // Sectors are added whole: a stream of 5000 bytes in 512-byte sectors collects 10 *
            // 512 = 5120, and the last 120 are cut off.
            out.truncate(qsizetype(*size));
        }
        return out;
    }

    // A reference and no copy: the array given to the constructor has to live as long as this
    // object.
    const QByteArray& m_data;
    std::uint32_t m_sectorSize = 512, m_miniSize = 64, m_cutoff = 4096, m_sectors = 0;
    std::vector<std::uint32_t> m_fat, m_miniFat;
    QByteArray m_directory, m_miniStream;
};

// One record and the CONTINUE records after it, read as one run of bytes
// that knows where each piece starts: a string's characters carry a new
// option byte where a piece begins.
class RecordReader {
public:
    // The pieces point into the stream and own nothing. Starting over drops whatever was left
    // unread of the record before.
    void reset(std::vector<std::pair<const char*, std::uint32_t>> pieces)
    {
        m_pieces = std::move(pieces);
        m_piece = 0;
        m_at = 0;
    }

    // Not const, since it first steps over used-up and empty pieces; otherwise a trailing empty
    // CONTINUE would look like more data.
    bool atEnd()
    {
        settle();
        return m_piece >= m_pieces.size();
    }
    // The single step that word and dword build on, so a number split between two records is still
    // read whole.
    std::uint8_t byte()
    {
        settle();
        if (m_piece >= m_pieces.size())
            damaged("record ends short");
        return std::uint8_t(m_pieces[m_piece].first[m_at++]);
    }
    std::uint16_t word()
    {
        // Read in a statement of its own so that the low byte surely comes first: bytes 34 12 give
        // 0x1234.
        const std::uint16_t lo = byte();
        return std::uint16_t(lo | byte() << 8);
    }
    std::uint32_t dword()
    {
        const std::uint32_t lo = word();
        return lo | std::uint32_t(word()) << 16;
    }
    // Crosses pieces without reading an option byte, so it suits data other than a string's
    // characters. The count has 64 bits because runs and phonetic data together can exceed 32.
    void skip(std::uint64_t n)
    {
        while (n > 0) {
            settle();
            if (m_piece >= m_pieces.size())
                damaged("record ends short");
            const std::uint32_t step = std::uint32_t(std::min<std::uint64_t>(n, m_pieces[m_piece].second - m_at));
            m_at += step;
            n -= step;
        }
    }

    // A string of count characters after its option byte (bit 0: two
    // bytes a character, bit 2: phonetic data, bit 3: rich-text runs).
    QString string(std::uint32_t count)
    {
        const std::uint8_t options = byte();
        // Both lengths stand before the characters while their data comes after them, so they are
        // kept for the skip at the end.
        const std::uint32_t runs = options & 0x08 ? word() : 0;
        const std::uint32_t phonetic = options & 0x04 ? dword() : 0;
        QString out;
        out.reserve(qsizetype(std::min<std::uint32_t>(count, 1u << 16)));
        bool wide = options & 0x01;
        // If the string's header ended exactly with its piece, settle moves on and the difference
        // shows, so the next piece's option byte is still read.
        std::size_t piece = m_piece;
        while (count > 0) {
            settle();
            if (m_piece >= m_pieces.size())
                damaged("string ends short");
            if (m_piece != piece) {
                // The width may change in mid-string: one part can hold one byte a character and
                // the next two.
                wide = byte() & 0x01;   // each piece says again how wide
                piece = m_piece;
                continue;
            }
            const char* p = m_pieces[m_piece].first + m_at;
            const std::uint32_t left = m_pieces[m_piece].second - m_at;
            // With 10 wide characters to read and 8 bytes left, 4 are taken here and 6 from the
            // next piece. A lone byte left of a wide character gives 0, which is refused because
            // the loop could not move on.
            const std::uint32_t take = std::min(count, wide ? left / 2 : left);
            if (take == 0)
                damaged("string splits a character");
            if (wide) {
                const qsizetype from = out.size();
                out.resize(from + take);
                char16_t* to = reinterpret_cast<char16_t*>(out.data()) + from;
                for (std::uint32_t i = 0; i < take; ++i)
                    to[i] = u16(p + 2 * i);
            } else {
                // A one-byte character is a UTF-16 unit whose high byte is zero, which is what
                // Latin-1 gives.
                out.append(QLatin1StringView(p, take));
            }
            m_at += wide ? take * 2 : take;
            count -= take;
        }
        // Each formatting run takes four bytes. They must be passed over here, or the next string
        // in the shared table would start in the wrong place.
        skip(std::uint64_t(runs) * 4 + phonetic);
        return out;
    }

private:
    // Moves to the next piece with unread bytes, in a loop because a piece may be empty. At the
    // end m_piece equals the number of pieces, which callers test before they read.
    void settle()
    {
        while (m_piece < m_pieces.size() && m_at >= m_pieces[m_piece].second) {
            ++m_piece;
            m_at = 0;
        }
    }

    std::vector<std::pair<const char*, std::uint32_t>> m_pieces;
    std::size_t m_piece = 0;
    std::uint32_t m_at = 0;
};

// The record types Biff acts on. Others fall to the default branches and are passed over, as is a
// CONTINUE that follows a record read without continued.
enum Record : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kLabelSst = 0x00FD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kMergedCells = 0x00E5,
    kSst = 0x00FC,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// Unpacks a number squeezed into 32 bits. Bit 1 says the upper 30 bits are an integer, otherwise
// they are the top of a double; bit 0 says to divide by 100. So 0x1EF is 123 with both bits set,
// which gives 1.23.
double rkValue(std::uint32_t rk)
{
    double v;
    if (rk & 0x02) {
        // The signed shift keeps negative numbers: 0xFFFFFFFE is -2, and -2 >> 2 is -1.
        v = double(std::int32_t(rk) >> 2);
    } else {
        // The 34 low bits of the double are zero: 0x3FF00000 becomes 1.0.
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 0x01 ? v / 100 : v;
}

QString errorCode(std::uint8_t code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    // An unknown code still has to show as an error, so it takes the general one.
    default: return QStringLiteral("#VALUE!");
    }
}

// A Boolean or an error code as a cell holds it.
void booleanOrError(Cell& c, bool error, std::uint8_t value)
{
    if (error) {
        c.kind = CellKind::Error;
        c.text = errorCode(value);
    } else {
        c.kind = CellKind::Boolean;
        c.number = value ? 1 : 0;
    }
}

// Reads one workbook stream into the model. It serves for one read, because read moves the
// finished book out.
class Biff {
public:
    explicit Biff(const QByteArray& stream) : m_s(stream) {}

    Workbook read()
    {
        // What the globals say of a sheet, held until they are read to the end: a sheet's cells
        // need the string table, which may stand after the sheet list.
        struct Bound {
            std::uint32_t at;
            std::uint8_t state, type;
            QString name;
        };
        std::vector<Bound> bounds;
        std::uint32_t at = 0;
        // 0x0005 is the kind of the globals substream.
        expectBof(at, 0x0005);
        for (;;) {
            // at now stands behind this record, which is where continued expects it when it looks
            // for CONTINUE records.
            const auto [type, body, size] = next(at);
            if (type == kEof)
                break;
            switch (type) {
            case kFilePass:
                throw Unreadable{QStringLiteral("工作簿已加密")};
            case kDateMode:
                if (size >= 2)
                    m_book.date1904 = u16(body) == 1;
                break;
            // Cells name their format by its position in this list, so the entries stay in file
            // order.
            case kXf:
                if (size >= 4)
                    m_book.cellFormats.push_back(u16(body + 2));
                break;
            case kFormat: {
                continued(at, body, size);
                const int id = m_r.word();
                m_book.numberFormats[id] = m_r.string(m_r.word());
                break;
            }
            case kBoundSheet: {
                // The least a sheet entry takes: four bytes of offset, then one each for state,
                // type, name length and the name's option byte.
                if (size < 8)
                    damaged("sheet list");
                continued(at, body, size);
                Bound b;
                b.at = m_r.dword();
                b.state = m_r.byte();
                b.type = m_r.byte();
                // A sheet name's length is a single byte, unlike the two-byte lengths of the other
                // strings.
                b.name = m_r.string(m_r.byte());
                bounds.push_back(std::move(b));
                break;
            }
            case kSst:
                continued(at, body, size);
                readStrings();
                break;
            default:
                break;
            }
        }
        // Gives style 0 an entry even when the workbook defines no formats.
        if (m_book.cellFormats.empty())
            m_book.cellFormats.push_back(0);
        // Sheets follow the order of the list, wherever their substreams stand in the stream.
        for (const Bound& b : bounds) {
            Sheet& sheet = m_book.sheets.emplace_back();
            sheet.name = b.name;
            // Only the low two bits hold the state; 2 and 3 both become VeryHidden.
            const int state = b.state & 0x03;
            sheet.state = state == 0 ? SheetState::Visible : state == 1 ? SheetState::Hidden : SheetState::VeryHidden;
            sheet.type = b.type == 0x00 ? SheetType::Worksheet : b.type == 0x02 ? SheetType::Chartsheet : SheetType::Other;
            // Other sheet types stay in the list with name and state, so positions hold, but get
            // no cells.
            if (sheet.type == SheetType::Worksheet)
                readSheet(b.at, sheet);
        }
        return std::move(m_book);
    }

private:
    struct Raw {
        std::uint16_t type;
        const char* body;
        std::uint32_t size;
    };

    // Returns the record at the offset and moves the offset behind it. Both checks use 64 bits so
    // that a large offset cannot wrap round, and the body is known to lie inside the stream before
    // it is handed out.
    Raw next(std::uint32_t& at) const
    {
        if (std::uint64_t(at) + 4 > std::uint64_t(m_s.size()))
            damaged("records end short");
        const char* p = m_s.constData() + at;
        const std::uint16_t type = u16(p), size = u16(p + 2);
        if (std::uint64_t(at) + 4 + size > std::uint64_t(m_s.size()))
            damaged("record ends short");
        at += 4 + size;
        return {type, p + 4, size};
    }

    // The record at body with the CONTINUE records that follow it, at
    // moved past them.
    void continued(std::uint32_t& at, const char* body, std::uint32_t size)
    {
        std::vector<std::pair<const char*, std::uint32_t>> pieces{{body, size}};
        // Running out of stream here only ends the pieces; the next call of next reports the
        // missing end record.
        while (std::uint64_t(at) + 4 <= std::uint64_t(m_s.size()) && u16(m_s.constData() + at) == kContinue) {
            const Raw more = next(at);
            pieces.emplace_back(more.body, more.size);
        }
        m_r.reset(std::move(pieces));
    }

    // Leaves the offset on the first record after the BOF. The version is tested before the kind,
    // so an older workbook is reported as old and not as damaged.
    void expectBof(std::uint32_t& at, std::uint16_t kind)
    {
        const Raw bof = next(at);
        if (bof.type != kBof || bof.size < 4)
            damaged("no BOF");
        if (u16(bof.body) != 0x0600)
            throw Unreadable{QStringLiteral("早于 Excel 97 的工作簿")};
        if (u16(bof.body + 2) != kind)
            damaged("substream kind");
    }

    void readStrings()
    {
        // The first number counts the uses of strings in cells, which is not needed; the second
        // counts the strings themselves.
        m_r.dword();
        const std::uint32_t unique = m_r.dword();
        // A string takes at least three bytes, two for its length and one for its options, so the
        // stream's size limits what is worth reserving.
        m_strings.reserve(std::min<std::uint32_t>(unique, std::uint32_t(m_s.size() / 3)));
        // A table that ends early at a string's start is accepted. A cell that points past the
        // strings read is refused in readSheet.
        for (std::uint32_t i = 0; i < unique && !m_r.atEnd(); ++i)
            m_strings.push_back(m_r.string(m_r.word()));
    }

    static Cell valueCell(int style, double number)
    {
        Cell c;
        c.kind = CellKind::Number;
        c.number = storedNumber(number);
        c.style = style;
        return c;
    }

    // Each cell enters a sheet through here. One outside the grid is dropped before it is counted;
    // when appendCell returns false, putCell places the cell instead.
    void place(Sheet& sheet, int row, int column, Cell cell)
    {
        if (column >= kMaxColumns || row >= kMaxRows)
            return;
        if (++m_cells > kMaxCells)
            throw TooLarge{};
        if (!sheet.appendCell(row, column, cell))
            sheet.putCell(row, column, std::move(cell));
    }

    // formula marks a text that came from a STRING record. If that text is empty, the cell placed
    // earlier by its FORMULA record stands as it is, with its formula mark.
    void placeText(Sheet& sheet, int row, int column, int style, QString text, bool formula = false)
    {
        if (text.isEmpty())
            return;   // an empty text holds nothing
        Cell c;
        c.kind = CellKind::Text;
        c.text = std::move(text);
        c.style = style;
        c.hasFormula = formula;
        place(sheet, row, column, std::move(c));
    }

    // Works on its own copy of the offset, starting at the sheet's BOF and stopping at its EOF.
    // Needs m_strings to be filled.
    void readSheet(std::uint32_t at, Sheet& sheet)
    {
        expectBof(at, 0x0010);
        // The cell whose formula gives a text: its STRING record follows.
        int pendingRow = -1, pendingColumn = 0, pendingStyle = 0;
        for (;;) {
            const auto [type, body, size] = next(at);
            if (type == kEof)
                break;
            if (type == kBof) {
                // A substream inside (a chart on the sheet) runs to its own end.
                for (int depth = 1; depth > 0;) {
                    // Each BOF goes one level deeper and each EOF one back. Without the count, the
                    // chart's EOF would be taken for the end of the sheet.
                    const Raw inner = next(at);
                    depth += inner.type == kBof ? 1 : inner.type == kEof ? -1 : 0;
                }
                continue;
            }
            const bool cellRecord = type == kNumber || type == kRk || type == kLabelSst || type == kLabel
                                    || type == kRString || type == kBoolErr || type == kFormula || type == kMulRk;
            // These records all open with at least six bytes, read just below as row, column and
            // style.
            if (cellRecord && size < 6)
                damaged("cell record");
            const int row = cellRecord ? u16(body) : 0, column = cellRecord ? u16(body + 2) : 0;
            const int style = cellRecord ? u16(body + 4) : 0;
            switch (type) {
            case kNumber:
                if (size < 14)
                    damaged("number");
                place(sheet, row, column, valueCell(style, f64(body + 6)));
                break;
            case kRk:
                if (size < 10)
                    damaged("number");
                place(sheet, row, column, valueCell(style, rkValue(u32(body + 6))));
                break;
            case kMulRk: {
                // Row and first column take four bytes, the last column two, and each cell six for
                // style and number. Three cells make 24 bytes, and (24 - 6) / 6 = 3.
                const std::uint32_t n = (size - 6) / 6;
                for (std::uint32_t i = 0; i < n; ++i) {
                    const char* p = body + 4 + 6 * i;
                    place(sheet, row, column + int(i), valueCell(u16(p), rkValue(u32(p + 2))));
                }
                break;
            }
            case kLabelSst: {
                if (size < 10)
                    damaged("text");
                const std::uint32_t index = u32(body + 6);
                if (index >= m_strings.size())
                    damaged("shared string index");
                placeText(sheet, row, column, style, m_strings[index]);
                break;
            }
            case kLabel:
            case kRString:
                // The record is read again from its start, so the six bytes of row, column and
                // style are skipped to reach the text.
                continued(at, body, size);
                m_r.skip(6);
                placeText(sheet, row, column, style, m_r.string(m_r.word()));
                break;
            case kBoolErr: {
                if (size < 8)
                    damaged("Boolean");
                Cell c;
                c.style = style;
                // The second byte tells an error code from a Boolean, the first is the value.
                booleanOrError(c, body[7], std::uint8_t(body[6]));
                place(sheet, row, column, std::move(c));
                break;
            }
            case kFormula: {
                if (size < 20)
                    damaged("formula");
                Cell c;
                c.style = style;
                c.hasFormula = true;
                const char* result = body + 6;
                // A top word of 0xFFFF would make the double a NaN, so it is free to mark a result
                // that is not a number. The first byte then gives the type: 0 text, 1 Boolean, 2
                // error. Another type leaves the cell with only its formula mark.
                if (u16(result + 6) != 0xFFFF) {
                    c.kind = CellKind::Number;
                    c.number = storedNumber(f64(result));
                } else if (result[0] == 0x00) {
                    // Remembered across records, since others may stand between the formula and
                    // its STRING.
                    pendingRow = row;
                    pendingColumn = column;
                    pendingStyle = style;
                } else if (result[0] == 0x01 || result[0] == 0x02) {
                    booleanOrError(c, result[0] == 0x02, std::uint8_t(result[2]));
                }
                // Placed even while its text is still to come, so the formula mark is there if the
                // text turns out empty or missing.
                place(sheet, row, column, std::move(c));
                break;
            }
            case kString:
                // A STRING that no formula is waiting for is passed over; clearing pendingRow
                // afterwards keeps a second one from replacing the text.
                if (pendingRow < 0)
                    break;
                continued(at, body, size);
                placeText(sheet, pendingRow, pendingColumn, pendingStyle, m_r.string(m_r.word()), true);
                pendingRow = -1;
                break;
            case kMergedCells: {
                // The smaller of the stated count and what fits: a record of 18 bytes that claims
                // 5 areas yields (18 - 2) / 8 = 2.
                const std::uint32_t n = size >= 2 ? std::min<std::uint32_t>(u16(body), (size - 2) / 8) : 0;
                for (std::uint32_t i = 0; i < n; ++i) {
                    const char* p = body + 2 + 8 * i;
                    // The record stores both rows before both columns, which is why p + 4 is read
                    // ahead of p + 2.
                    const CellRange r{u16(p), u16(p + 4), u16(p + 2), u16(p + 6)};
                    if (r.lastRow < r.firstRow || r.lastColumn < r.firstColumn || r.lastColumn >= kMaxColumns)
                        continue;
                    sheet.mergedAreas.push_back(r);
                }
                break;
            }
            default:
                break;
            }
        }
        // The area's covered cells belong to the used area.
        for (const CellRange& r : sheet.mergedAreas)
            if (!sheet.cell(r.lastRow, r.lastColumn))
                sheet.putCell(r.lastRow, r.lastColumn, Cell());
    }

    const QByteArray& m_s;
    // Runs on over all sheets, so the limit holds for the workbook and not for each sheet.
    std::size_t m_cells = 0;
    Workbook m_book;
    std::vector<QString> m_strings;
    // One reader serves each split record in turn; continued must be called before anything is
    // read from it.
    RecordReader m_r;
};

} // namespace

// Needs the first eight bytes; a shorter head gives false.
bool XlsReader::isCompoundFile(const QByteArray& head)
{
    return head.startsWith(QByteArrayView(kSignature, 8));
}

Workbook XlsReader::load(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw XlsUnreadable(file, name, f.errorString());
    // Tested before readAll, so a file over the limit is not loaded at all.
    if (f.size() > qint64(kMaxInflatedBytes))
        throw XlsUnreadable(file, name, QStringLiteral("工作簿过大"));
    const QByteArray data = f.readAll();
    // The part named in an error: the file itself until the stream is found, then the stream.
    QString part = name;
    try {
        const Compound compound(data);
        std::optional<QByteArray> stream = compound.rootStream(QStringLiteral("Workbook"));
        if (!stream) {
            // An older workbook keeps its data in a stream of this name, so the message can say
            // that it is old and not that it is no workbook.
            if (compound.rootStream(QStringLiteral("Book")))
                throw Unreadable{QStringLiteral("早于 Excel 97 的工作簿")};
            throw Unreadable{QStringLiteral("不是 Excel 97-2003 工作簿")};
        }
        part = QStringLiteral("Workbook");
        return Biff(*stream).read();
    } catch (const Unreadable& e) {
        throw XlsUnreadable(file, part, e.reason);
    } catch (const TooLarge&) {
        // The base class on purpose: a handler for XlsUnreadable does not catch a workbook with
        // too many cells.
        throw WorkbookLoadError(file, part, QStringLiteral("单元格超过 %1 个").arg(kMaxCells));
    }
}

} // namespace workbook
