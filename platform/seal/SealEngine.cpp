/*
 * Adds visible, signed seals to a PDF by appending to it, leaving its existing bytes as they are.
 * Opening parses the file and notes its page sizes, last cross-reference offset and file status;
 * placing a seal only queues it. Saving copies the input to a temporary file, appends one
 * incremental update per queued seal and then commits. A running SHA-256 follows the output as it
 * grows, so each signature covers the input, the earlier seals and its own update except the
 * signature value. Within an update the order is fixed: objects, cross-reference section, byte
 * range, digest, signature.
 */
#include "platform/seal/SealEngine.h"

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include "platform/FileReplace.h"
#include "platform/pdf/InputCheck.h"
#include "platform/seal/SoftwareToken.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Room for the CMS signature: certificate, chain and signature of the
// largest keys fit in it many times over.
constexpr int kContentsBytes = 16384;
// "[0 a b c]" padded with blanks.
constexpr int kByteRangeWidth = 48;
// Limits each side of the picture, not the number of pixels: 1200 x 300 is scaled down to 600 x
// 150, while 500 x 500 stays as it is.
constexpr int kMaxPicturePixels = 600;
constexpr qint64 kChunk = 1024 * 1024;
// What is copied before its writing to the disk starts.
constexpr qint64 kPiece = 8 * 1024 * 1024;

// Callers may pass a null error when they do not want the text.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The offset after the file's last "startxref", or -1.
qint64 lastStartXref(QFile& file)
{
    const qint64 size = file.size();
    // Only the last 4096 bytes are searched, and the last match wins, because each incremental
    // update ends with a startxref of its own.
    const qint64 tail = std::min<qint64>(size, 4096);
    if (!file.seek(size - tail))
        return -1;
    const QByteArray bytes = file.read(tail);
    const qsizetype at = bytes.lastIndexOf("startxref");
    if (at < 0)
        return -1;
    qsizetype i = at + 9;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t'))
        ++i;
    qsizetype j = i;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9')
        ++j;
    bool ok = false;
    const qint64 value = bytes.mid(i, j - i).toLongLong(&ok);
    // With no digits after the keyword the conversion fails, and an offset at or past the end of
    // the file is refused too; both give -1. The value becomes /Prev of the first appended seal.
    return ok && value < size ? value : -1;
}

// Encrypts what is appended to an encrypted file with that file's key.
class Cipher {
public:
    explicit Cipher(QPDF& pdf)
    {
        // P, the permission bits, is filled in by the call and not used further. The stream and
        // string methods are kept apart because crypt filters may set them differently.
        int P = 0;
        QPDF::encryption_method_e file = QPDF::e_none;
        m_on = pdf.isEncrypted(m_R, P, m_V, m_stream, m_string, file);
        if (m_on)
            m_key = pdf.getEncryptionKey();
        // Before crypt filters (V 4) everything is RC4, and qpdf names no method.
        if (m_on && m_V < 4)
            m_stream = m_string = QPDF::e_rc4;
    }
    bool on() const { return m_on; }

    // The og passed here must be the object that will hold the string in the file, since the key
    // is derived from its number.
    std::string string(const std::string& data, QPDFObjGen og) const { return apply(data, og, m_string); }
    std::string stream(const std::string& data, QPDFObjGen og) const { return apply(data, og, m_stream); }

private:
    std::string apply(const std::string& data, QPDFObjGen og, QPDF::encryption_method_e method) const
    {
        // Plain data comes back unchanged, so callers need not ask on() first.
        if (!m_on || method == QPDF::e_none)
            return data;
        const bool aes = method == QPDF::e_aes || method == QPDF::e_aesv3;
        // Below V 5 the key mixes in the object and generation number, so text encrypted for
        // object 58 cannot be read when it is written into object 59. From V 5 on the file key is
        // used as it is.
        const std::string key = QPDF::compute_data_key(m_key, og.getObj(), og.getGen(), aes, m_V, m_R);
        const auto* k = reinterpret_cast<const unsigned char*>(key.data());
        if (!aes) {
            auto rc4 = QPDFCryptoProvider::getImpl();
            std::string out(data.size(), '\0');
            rc4->RC4_init(k, static_cast<int>(key.size()));
            rc4->RC4_process(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                             reinterpret_cast<unsigned char*>(out.data()));
            rc4->RC4_finalize();
            return out;
        }
        // AES-CBC with a random IV in front and PKCS#5 padding, as PDF has it.
        unsigned char iv[16];
        if (RAND_bytes(iv, sizeof iv) != 1)
            throw std::runtime_error("no random bytes");
        // A key of 32 bytes comes from V 5 files; the derived AES keys of V 4 have 16.
        const EVP_CIPHER* cipher = key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
        std::string out(reinterpret_cast<const char*>(iv), sizeof iv);
        // Room for the IV, the data and up to one full block of padding. 5 bytes of data end as 16
        // + 16 = 32 bytes, and 16 bytes as 16 + 32 = 48, since a full last block gets another
        // block of padding; the resize below cuts the rest.
        out.resize(sizeof iv + data.size() + 16);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n1 = 0, n2 = 0;
        const bool ok = EVP_EncryptInit_ex(ctx, cipher, nullptr, k, iv) == 1
            && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()) + sizeof iv, &n1,
                                 reinterpret_cast<const unsigned char*>(data.data()),
                                 static_cast<int>(data.size())) == 1
            && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + sizeof iv + n1, &n2) == 1;
        EVP_CIPHER_CTX_free(ctx);
        if (!ok)
            throw std::runtime_error("AES encryption failed");
        out.resize(sizeof iv + n1 + n2);
        return out;
    }

    bool m_on = false;
    int m_R = 0;
    int m_V = 0;
    QPDF::encryption_method_e m_stream = QPDF::e_none;
    QPDF::encryption_method_e m_string = QPDF::e_none;
    std::string m_key;
};

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string ref(QPDFObjGen og)
{
    return std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R";
}

std::string number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Writes an object as PDF syntax; strings are encrypted for the object that
// holds them when a cipher is given.
void serialize(std::string& out, QPDFObjectHandle h, const Cipher* cipher, QPDFObjGen owner, bool top = true)
{
    // Only the object asked for is written out in full. An indirect object inside it becomes a
    // reference such as "12 0 R", which also ends the recursion where objects point back at each
    // other, as a page and its /Parent do.
    if (!top && h.isIndirect()) {
        out += ref(h.getObjGen());
        return;
    }
    if (h.isString()) {
        // The library hands out strings already decrypted, so they have to be encrypted again for
        // the object they are written into. Hex form avoids any escaping of the bytes.
        const std::string s = h.getStringValue();
        out += '<' + hex(cipher ? cipher->string(s, owner) : s) + '>';
    } else if (h.isArray()) {
        out += '[';
        bool first = true;
        for (auto& item : h.aitems()) {
            if (!first)
                out += ' ';
            first = false;
            serialize(out, item, cipher, owner, false);
        }
        out += ']';
    } else if (h.isDictionary()) {
        out += "<<";
        for (auto& [key, value] : h.ditems()) {
            // In PDF a null value means the same as a missing entry, so it is left out.
            if (value.isNull())
                continue;
            // The key is held in decoded form; unparse() puts back the #xx escapes that special
            // characters in a name need.
            out += QPDFObjectHandle::newName(key).unparse();
            out += ' ';
            serialize(out, value, cipher, owner, false);
        }
        out += ">>";
    } else if (h.isStream()) {
        // Reached when the object to rewrite is itself a stream; the exception makes the save fail
        // rather than write a damaged object.
        throw std::runtime_error("a stream cannot be rewritten here");
    } else {
        out += h.unparse();
    }
}

// Signature fields with a value, through the field tree.
int countSignedFields(QPDFObjectHandle field, bool inheritedSig, std::set<QPDFObjGen>& seen)
{
    if (!field.isDictionary())
        return 0;
    // An indirect field counts once even if the tree lists it twice, and a loop in /Kids ends
    // here.
    if (field.isIndirect() && !seen.insert(field.getObjGen()).second)
        return 0;
    QPDFObjectHandle ft = field.getKey("/FT");
    // The field type is inherited: a child without /FT takes its parent's. /V is looked up on each
    // node alone, so a signed field whose widgets are children counts as one and not once per
    // widget.
    const bool isSig = ft.isName() ? ft.getName() == "/Sig" : inheritedSig;
    int n = 0;
    if (isSig && field.hasKey("/V") && !field.getKey("/V").isNull())
        ++n;
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (kids.isArray())
        for (auto& kid : kids.aitems())
            n += countSignedFields(kid, isSig, seen);
    return n;
}

// Falls back from the crop box to the media box and then to 612 x 792. The corners are sorted,
// because a PDF rectangle may name any two opposite corners.
QRectF cropBox(QPDFObjectHandle page)
{
    QPDFPageObjectHelper helper(page);
    QPDFObjectHandle box = helper.getCropBox();
    if (!box.isRectangle())
        box = helper.getMediaBox();
    if (!box.isRectangle())
        return QRectF(0, 0, 612, 792);
    const auto r = box.getArrayAsRectangle();
    return QRectF(QPointF(std::min(r.llx, r.urx), std::min(r.lly, r.ury)),
                  QPointF(std::max(r.llx, r.urx), std::max(r.lly, r.ury)));
}

// A page as it shows: its crop box and its turn (0, 90, 180, 270
// degrees clockwise).
struct PageFrame {
    QRectF crop;
    int rotate = 0;

    // A quarter turn swaps the sides: a 612 x 792 page with a turn of 90 shows as 792 x 612.
    QSizeF shown() const { return rotate % 180 ? crop.size().transposed() : crop.size(); }

    // A point shown at p from the page's top left, in user space. (QRectF's
    // top() is the lowest y here, bottom() the highest.)
    QPointF toUserSpace(QPointF p) const
    {
        // With the crop box 0 0 612 792, the shown point (100, 50) is (100, 742) in user space
        // without a turn and (50, 100) with a turn of 90, where the page's lower left corner shows
        // at the top left.
        switch (rotate) {
        case 90: return {crop.left() + p.y(), crop.top() + p.x()};
        case 180: return {crop.right() - p.x(), crop.top() + p.y()};
        case 270: return {crop.right() - p.y(), crop.bottom() - p.x()};
        default: return {crop.left() + p.x(), crop.bottom() - p.y()};
        }
    }
};

PageFrame pageFrame(QPDFObjectHandle page)
{
    PageFrame f;
    f.crop = cropBox(page);
    QPDFObjectHandle rotate = QPDFPageObjectHelper(page).getAttribute("/Rotate", false);
    if (rotate.isInteger())
        f.rotate = static_cast<int>(((rotate.getIntValue() % 360) + 360) % 360 / 90 * 90);
    return f;
}

// The seal picture split into colour and opacity, since a PDF image keeps its transparency in a
// separate grey image. Both parts have the same width and height.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;     // zlib streams
    std::string alpha;
};

std::string deflate(const QByteArray& raw)
{
    // qCompress puts the length in front of a zlib stream; it gives
    // nothing at all when it fails.
    const QByteArray z = qCompress(raw, 6);
    if (z.size() <= 4)
        throw std::runtime_error("the seal picture cannot be compressed");
    return z.mid(4).toStdString();
}

Picture preparePicture(const QImage& source)
{
    // ARGB32 holds colours that are not multiplied by alpha, so the colour bytes can be stored
    // apart from the mask and each row read as QRgb values.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.width() > kMaxPicturePixels || image.height() > kMaxPicturePixels)
        image = image.scaled(kMaxPicturePixels, kMaxPicturePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Picture p;
    p.width = image.width();
    p.height = image.height();
    QByteArray rgb, alpha;
    // With each side at most 600 the larger buffer is at most 600 * 600 * 3 = 1,080,000 bytes,
    // well within an int.
    rgb.reserve(p.width * p.height * 3);
    alpha.reserve(p.width * p.height);
    for (int y = 0; y < p.height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < p.width; ++x) {
            rgb.append(char(qRed(line[x])));
            rgb.append(char(qGreen(line[x])));
            rgb.append(char(qBlue(line[x])));
            alpha.append(char(qAlpha(line[x])));
        }
    }
    p.rgb = deflate(rgb);
    p.alpha = deflate(alpha);
    return p;
}

// A SHA-256 under way, from construction on. One instance runs along the whole output, while
// short-lived copies of its state are finished to get each seal's digest.
struct DigestCtx {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    DigestCtx() { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
    ~DigestCtx() { EVP_MD_CTX_free(ctx); }
    void add(const char* p, size_t n) { EVP_DigestUpdate(ctx, p, n); }
};

// The objects a save adds, numbered after the highest object the file's
// cross-reference sections list. (The library's own numbering first reads
// every object of the file, the large streams' dictionaries too.)
class NewObjects {
public:
    explicit NewObjects(QPDF& pdf)
        : m_pdf(pdf)
    {
        // Objects added later count on from here: with 57 as the highest listed number the next is
        // 58.
        for (const auto& entry : pdf.getXRefTable())
            m_next = std::max(m_next, entry.first.getObj() + 1);
    }

    QPDFObjectHandle make(QPDFObjectHandle direct)
    {
        if (m_next == std::numeric_limits<int>::max())
            throw std::range_error("no object number left");
        // The number is used up before the object is stored, so no two calls return the same one.
        // The object is fetched again to get a handle that is indirect and can be referred to.
        const QPDFObjGen og(m_next++, 0);
        m_pdf.replaceObject(og, direct);
        return m_pdf.getObject(og);
    }

private:
    QPDF& m_pdf;
    int m_next = 1;
};

// One incremental update: the objects of one seal, a cross-reference
// section and the trailer.
class Update {
public:
    Update(NewObjects& objects, const Cipher& cipher, qint64 base, qint64 prev, long long& size)
        : m_objects(objects), m_cipher(cipher), m_base(base), m_prev(prev), m_size(size)
    {
        // The input may end without a line break; the newline keeps the first object header off
        // its last line.
        m_text = "\n";
    }

    QPDFObjGen allocate()
    {
        // The empty dictionary only reserves the number in the parsed document. The real content
        // exists just as text in this update.
        QPDFObjGen og = m_objects.make(QPDFObjectHandle::newDictionary()).getObjGen();
        // /Size in the trailer must be one more than the highest object number in the file.
        m_size = std::max<long long>(m_size, og.getObj() + 1);
        return og;
    }

    void begin(QPDFObjGen og)
    {
        // Noted before the header is added, since a cross-reference entry points at the object
        // number itself.
        m_offsets[og] = m_base + static_cast<qint64>(m_text.size());
        m_text += std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n";
    }
    void end() { m_text += "\nendobj\n"; }
    void append(const std::string& text) { m_text += text; }

    void rewrite(QPDFObjectHandle object)
    {
        // The object keeps its number and generation; readers take this version because the newest
        // cross-reference section is consulted first.
        begin(object.getObjGen());
        serialize(m_text, object, m_cipher.on() ? &m_cipher : nullptr, object.getObjGen());
        end();
    }

    void stream(QPDFObjGen og, const std::string& dict, const std::string& data)
    {
        // Encryption comes first because /Length counts the stored bytes: 100 bytes under AES
        // become 16 for the IV plus 112 with padding, so 128. The newline before endstream is not
        // counted.
        const std::string body = m_cipher.stream(data, og);
        begin(og);
        m_text += "<<" + dict + "/Length " + std::to_string(body.size()) + ">>\nstream\n";
        m_text += body;
        m_text += "\nendstream";
        end();
    }

    std::string string(const std::string& s, QPDFObjGen og) const { return '<' + hex(m_cipher.string(s, og)) + '>'; }

    // The signature dictionary with its two placeholders.
    void signature(QPDFObjGen og, const std::string& when)
    {
        begin(og);
        // The date is encrypted like other strings, but /Contents is written as plain hex, as PDF
        // exempts a signature's value from encryption.
        m_text += "<</Type/Sig/Filter/Adobe.PPKLite/SubFilter/adbe.pkcs7.detached/M " + string(when, og);
        m_text += "/ByteRange ";
        m_byteRangeAt = m_text.size();
        m_text += std::string(kByteRangeWidth, ' ');
        m_text += "/Contents ";
        m_contentsAt = m_text.size();
        // The brackets and 32768 zeros take 32770 characters. m_contentsAt is the position of the
        // opening bracket and m_contentsEnd the one after the closing bracket, so both brackets
        // lie outside the signed ranges.
        m_text += '<' + std::string(kContentsBytes * 2, '0') + '>';
        m_contentsEnd = m_text.size();
        m_text += ">>";
        end();
    }

    void finish(QPDFObjectHandle trailer)
    {
        const qint64 xrefAt = m_base + static_cast<qint64>(m_text.size());
        m_text += "xref\n";
        for (auto it = m_offsets.begin(); it != m_offsets.end();) {
            auto run = it;
            int count = 0;
            // Consecutive object numbers share one subsection: rewritten object 3 and new objects
            // 58 to 60 give the headings "3 1" and "58 3". This relies on the map being sorted by
            // object number.
            while (run != m_offsets.end() && run->first.getObj() == it->first.getObj() + count) {
                ++run;
                ++count;
            }
            m_text += std::to_string(it->first.getObj()) + " " + std::to_string(count) + "\n";
            for (; it != run; ++it) {
                char entry[32];
                // An entry must be exactly 20 bytes, which is why a blank precedes the newline: 10
                // digits, blank, 5 digits, blank, n, blank, newline.
                std::snprintf(entry, sizeof entry, "%010lld %05d n \n", static_cast<long long>(it->second),
                              it->first.getGen());
                m_text += entry;
            }
        }
        m_text += "trailer\n<</Size " + std::to_string(m_size);
        // The new trailer repeats these entries because readers take them from the newest one. No
        // cipher is passed, since strings in the trailer, such as /ID, and in the encryption
        // dictionary are stored unencrypted.
        for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"}) {
            QPDFObjectHandle value = trailer.getKey(key);
            if (value.isNull())
                continue;
            m_text += key;
            m_text += ' ';
            serialize(m_text, value, nullptr, QPDFObjGen(), false);
        }
        // /Prev leads back to the section before this one, either the input's last or the previous
        // seal's, so older objects stay reachable.
        m_text += "/Prev " + std::to_string(m_prev) + ">>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
        m_xrefAt = xrefAt;
    }

    // Fills in the byte range; returns the two signed parts' positions.
    void patchByteRange()
    {
        // Needs the finished text, because the second range runs to its end, and must come before
        // the digest, because the range itself is signed. With m_base 100000, the contents from
        // 500 to 33270 and a text of 35000, it gives [0 100500 133270 1730].
        const qint64 a = m_base + static_cast<qint64>(m_contentsAt);
        const qint64 b = m_base + static_cast<qint64>(m_contentsEnd);
        const qint64 end = m_base + static_cast<qint64>(m_text.size());
        std::string range = "[0 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(end - b) + "]";
        // Padding to the reserved width keeps the offsets already written into the cross-reference
        // section valid.
        range.resize(kByteRangeWidth, ' ');
        m_text.replace(m_byteRangeAt, kByteRangeWidth, range);
    }

    bool putSignature(const QByteArray& der)
    {
        const std::string h = hex(der.toStdString());
        // Up to 16384 bytes of DER fit, the full size included; anything longer is refused and the
        // text stays untouched.
        if (h.size() > static_cast<size_t>(kContentsBytes) * 2)
            return false;
        // The + 1 steps over the opening bracket. Unused places keep their zeros: 3000 bytes of
        // DER fill 6000 digits and leave 26768 zeros behind them.
        m_text.replace(m_contentsAt + 1, h.size(), h);
        return true;
    }

    const std::string& text() const { return m_text; }
    size_t contentsAt() const { return m_contentsAt; }
    size_t contentsEnd() const { return m_contentsEnd; }
    qint64 xrefAt() const { return m_xrefAt; }

private:
    NewObjects& m_objects;
    const Cipher& m_cipher;
    qint64 m_base;
    qint64 m_prev;
    // A reference to the count kept by the caller, so that numbers taken in one update still count
    // in the next one's trailer.
    long long& m_size;
    std::string m_text;
    std::map<QPDFObjGen, qint64> m_offsets;
    size_t m_byteRangeAt = 0;
    size_t m_contentsAt = 0;
    size_t m_contentsEnd = 0;
    qint64 m_xrefAt = 0;
};

// Adds a reference to an array held under key by holder; returns the
// object that has to be written again.
QPDFObjectHandle appendTo(QPDFObjectHandle holder, const char* key, QPDFObjectHandle item)
{
    // With no array, a new one is placed directly in the holder, so the holder changes. An array
    // held directly also changes the holder. For an indirect array only the array itself has to be
    // written, and the holder's reference to it stays valid.
    QPDFObjectHandle array = holder.getKey(key);
    if (!array.isArray()) {
        holder.replaceKey(key, QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{item}));
        return holder;
    }
    array.appendItem(item);
    return array.isIndirect() ? array : holder;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    // A file replaced by renaming another over it differs in its inode even when size and time
    // agree; one edited in place normally differs in its modification time, compared to the
    // nanosecond.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Copies size bytes from the start of one file to the start of another,
// piece by piece (copy_file_range where the file systems allow it, else
// read and write), and sends each piece on its way to the disk as soon as
// it is copied: the flush before the rename then finds little left to wait
// for, and the disk works while the bytes are hashed.
template <typename Sent>
bool copyBytes(int from, int to, qint64 size, qint64* copied, Sent sent)
{
    // Both system call variants take explicit offsets, so the descriptors' own positions do not
    // move. That lets another thread read the same input meanwhile, and it means the caller must
    // seek before appending.
    off_t in = 0, out = 0;
    bool kernel = true;
    std::vector<char> buffer;
    while (in < size) {
        const off_t pieceAt = out;
        const size_t want = static_cast<size_t>(std::min<qint64>(kPiece, size - in));
        if (kernel) {
            const ssize_t n = ::copy_file_range(from, &in, to, &out, want, 0);
            // The input ended before size bytes. This still returns true with a smaller *copied,
            // so the caller has to compare the count.
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Switching to read and write is allowed only while nothing has been copied and
                // only for errors that say the call does not work for these files. Any other
                // error, or one after the first piece, is a real failure.
                if (in != 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
                    return false;
                kernel = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(static_cast<size_t>(kPiece));
            const ssize_t r = ::pread(from, buffer.data(), want, in);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return false;
            if (r == 0)
                break;
            // pwrite may take less than it was given; the loop goes on from where it stopped until
            // the whole piece is written.
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<size_t>(r - done), out);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return false;
                done += w;
                out += w;
            }
            in += r;
        }
        // Only a start: the flush at the commit is what makes it durable.
        ::sync_file_range(to, pieceAt, out - pieceAt, SYNC_FILE_RANGE_WRITE);
        // Reported only once the piece is written, so that a flush started by it includes these
        // bytes.
        sent(static_cast<qint64>(out));
    }
    *copied = out;
    return true;
}

// Flushes what the copy has sent to the disk while the copy goes on (one
// flush at a time, again as soon as another piece has been sent), so the
// flush at the commit waits for the last pieces only: the disk empties its
// cache while the bytes are hashed. A failure is kept for the save to
// report: a flush that saw a write fail takes the error, and the commit's
// flush would not see it again.
class EarlyFlush {
public:
    explicit EarlyFlush(int fd)
        : m_thread([this, fd] { run(fd); })
    {
    }
    // Joins the worker on early returns as well; destroying a std::thread that is still joinable
    // would end the program.
    ~EarlyFlush() { finish(); }
    EarlyFlush(const EarlyFlush&) = delete;
    EarlyFlush& operator=(const EarlyFlush&) = delete;

    void sentUpTo(qint64 bytes)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Only the latest count matters: several pieces reported during one flush are covered
            // together by the next.
            m_sent = bytes;
        }
        m_wake.notify_one();
    }

    // Waits for the flush under way; false when one failed.
    bool finish()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        // Makes a second call harmless: the save calls finish() itself and the destructor calls it
        // again. After the join nothing else writes m_failed, so it is read without the lock.
        if (m_thread.joinable())
            m_thread.join();
        return !m_failed;
    }

private:
    void run(int fd)
    {
        qint64 flushed = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_done || m_sent > flushed; });
            // Stopping comes before flushing: pieces sent but not yet flushed are left to the
            // flush at the commit.
            if (m_done)
                return;
            // Taken before the flush, so that pieces arriving during it are not taken for flushed.
            // If 8 MiB were sent at the start and 24 MiB by the end, flushed becomes 8 MiB and the
            // loop runs again.
            const qint64 upTo = m_sent;
            // The lock is released during the flush, or the copying thread would stall in
            // sentUpTo() until the disk is done.
            lock.unlock();
            const bool ok = ::fdatasync(fd) == 0;
            lock.lock();
            if (!ok)
                m_failed = true;
            flushed = upTo;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    qint64 m_sent = 0;
    bool m_done = false;
    bool m_failed = false;
    // Declared last so that the mutex, the condition and the flags exist before the thread that
    // uses them starts.
    std::thread m_thread;
};

std::string pdfDate()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'")).toStdString();
}

} // namespace

// What open() learned about the file. It describes the input only as long as the file status in
// seen still matches, which save() checks before using it.
struct SealEngine::Doc {
    QString path;
    qint64 size = 0;
    qint64 startXref = 0;
    int savedSeals = 0;
    // Sizes as shown, with sides already swapped for pages turned by 90 or 270 degrees.
    std::vector<QSizeF> pages;
    // The parse made at open, kept for the first save so the file is
    // parsed once; the file as open saw it.
    std::unique_ptr<QPDF> parsed;
    struct stat seen {};
};

SealEngine::SealEngine() = default;
// Defined after Doc, since deleting a Doc through a smart pointer needs its full definition.
SealEngine::~SealEngine() = default;

namespace {

// The file as the library reads it: through pread on the descriptor open
// saw, a few blocks kept. The library's own file source seeks and reads
// again for every 128 bytes its tokenizer takes, tens of thousands of
// system calls for the page tree of a large file.
class QPDF_DLL_CLASS BlockFileSource : public InputSource {
public:
    // Takes over the descriptor and closes it on destruction. The size is fixed here, so bytes
    // appended to the file later are not seen.
    BlockFileSource(int fd, std::string name, qpdf_offset_t size)
        : m_fd(fd), m_name(std::move(name)), m_size(size)
    {
    }
    ~BlockFileSource() override { ::close(m_fd); }
    BlockFileSource(const BlockFileSource&) = delete;
    BlockFileSource& operator=(const BlockFileSource&) = delete;

    const std::string& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_pos; }
    void rewind() override { m_pos = 0; }
    void seek(qpdf_offset_t offset, int whence) override
    {
        qpdf_offset_t to = offset;
        if (whence == SEEK_CUR)
            to = m_pos + offset;
        else if (whence == SEEK_END)
            to = m_size + offset;
        // A position past the end is allowed, and reading there gives 0 bytes; only one before the
        // start is an error.
        if (to < 0)
            throw std::runtime_error(m_name + ": seek before the start of the file");
        m_pos = to;
    }
    void unreadCh(char) override
    {
        if (m_pos > 0)
            --m_pos;
    }

    size_t read(char* buffer, size_t length) override
    {
        // The base class reports this as the offset at which the last read began, so it must be
        // set before the position moves.
        last_offset = m_pos;
        size_t done = 0;
        while (done < length && m_pos < m_size) {
            // The reference is good only until the next call of block(), which may reuse the slot,
            // so the bytes are copied at once. A read of 128 bytes at 4000 takes 96 from the first
            // block and 32 from the one at 4096.
            const Block& b = block(m_pos);
            const size_t at = static_cast<size_t>(m_pos - b.at);
            const size_t n = std::min(length - done, b.bytes.size() - at);
            if (n == 0)
                break;
            std::memcpy(buffer + done, b.bytes.data() + at, n);
            done += n;
            m_pos += static_cast<qpdf_offset_t>(n);
        }
        return done;
    }

    // The offset of the next CR or LF, the position then after the run of
    // them (the end of the file when there is none).
    qpdf_offset_t findAndSkipNextEOL() override
    {
        qpdf_offset_t eol = -1;
        while (m_pos < m_size) {
            const Block& b = block(m_pos);
            const size_t at = static_cast<size_t>(m_pos - b.at);
            const char* p = b.bytes.data() + at;
            const char* const end = b.bytes.data() + b.bytes.size();
            if (p >= end)
                break;
            if (eol < 0) {
                while (p < end && *p != '\r' && *p != '\n')
                    ++p;
                if (p < end) {
                    eol = b.at + (p - b.bytes.data());
                    ++p;
                }
            }
            if (eol >= 0)
                while (p < end && (*p == '\r' || *p == '\n'))
                    ++p;
            m_pos = b.at + (p - b.bytes.data());
            // Returning needs a character after the run within this block; otherwise the run may
            // go on in the next. With CR at 4095 and LF at 4096, the first pass notes 4095, the
            // second skips the LF, and the result is 4095 with the position at 4097.
            if (eol >= 0 && p < end)
                return eol;
        }
        m_pos = m_size;
        return eol >= 0 ? eol : m_size;
    }

private:
    static constexpr qpdf_offset_t kBlock = 4096;
    struct Block {
        qpdf_offset_t at = -1;
        std::string bytes;
    };

    const Block& block(qpdf_offset_t pos)
    {
        // Blocks start at multiples of 4096: position 5000 belongs to the block at 4096.
        const qpdf_offset_t at = pos - pos % kBlock;
        for (Block& b : m_blocks)
            if (b.at == at)
                return b;
        Block& b = m_blocks[m_next];
        // Slots are reused in turn, whichever was used last, so at most 8 blocks, or 32 KiB, are
        // held.
        m_next = (m_next + 1) % m_blocks.size();
        // The slot counts as empty until it is filled. If the read throws, a later lookup cannot
        // take its half-read bytes for the block.
        b.at = -1;
        // The last block is shorter: in a file of 10000 bytes the one at 8192 has 1808.
        b.bytes.resize(static_cast<size_t>(std::min(kBlock, m_size - at)));
        size_t got = 0;
        while (got < b.bytes.size()) {
            const ssize_t n = ::pread(m_fd, b.bytes.data() + got, b.bytes.size() - got, at + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::runtime_error(m_name + ": " + std::strerror(errno));
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        b.bytes.resize(got);
        b.at = at;
        return b;
    }

    int m_fd;
    std::string m_name;
    qpdf_offset_t m_size;
    qpdf_offset_t m_pos = 0;
    std::array<Block, 8> m_blocks;
    size_t m_next = 0;
};

// Opens a PDF for reading with an empty user password; no repair, since a
// file that needs one cannot take an incremental update.
std::unique_ptr<QPDF> load(const QString& path)
{
    const std::string name = nativePath(path);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // Saved first, because close() may change errno.
        const int code = errno;
        if (fd >= 0)
            ::close(fd);
        throw QPDFExc(qpdf_e_system, name, "", 0, std::strerror(code));
    }
    // From here on the source owns the descriptor, and the QPDF keeps the source alive while
    // objects are read on demand.
    auto source = std::make_shared<BlockFileSource>(fd, name, static_cast<qpdf_offset_t>(st.st_size));
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(false);
    pdf->processInputSource(source, "");
    platform::pdf::checkOpenedPdf(*pdf);
    return pdf;
}

} // namespace

bool SealEngine::open(const QString& path, QString* error)
{
    // Comes first, so a failed open leaves no document open and no seals queued from the one
    // before.
    close();
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法打开文件：%1").arg(path));
        return false;
    }
    // The header need not be at offset 0; it is accepted anywhere in the first 1024 bytes.
    const QByteArray head = file.read(1024);
    const qint64 startXref = lastStartXref(file);
    if (!head.contains("%PDF-") || startXref < 0) {
        setError(error, QStringLiteral("不是有效的PDF文件：%1").arg(path));
        return false;
    }
    // Filled in locally and handed to m_doc only at the end, so that isOpen() never reports a
    // half-read document.
    auto doc = std::make_unique<Doc>();
    doc->path = QFileInfo(path).absoluteFilePath();
    doc->size = file.size();
    doc->startXref = startXref;
    if (::fstat(file.handle(), &doc->seen) != 0) {
        setError(error, QStringLiteral("无法打开文件：%1").arg(path));
        return false;
    }
    try {
        doc->parsed = load(path);
        QPDF* const pdf = doc->parsed.get();
        const std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
        if (pages.empty())
            throw std::runtime_error("no pages");
        for (const QPDFObjectHandle& page : pages)
            doc->pages.push_back(pageFrame(page).shown());
        QPDFObjectHandle form = pdf->getRoot().getKey("/AcroForm");
        // Shared by all top-level fields, so a field reachable from two of them counts once.
        std::set<QPDFObjGen> seen;
        if (form.isDictionary() && form.getKey("/Fields").isArray())
            for (auto& field : form.getKey("/Fields").aitems())
                doc->savedSeals += countSignedFields(field, false, seen);
    } catch (const QPDFExc& e) {
        // The file was tried with an empty password, so files restricted only by an owner password
        // open normally and this error means that a user password is needed.
        if (e.getErrorCode() == qpdf_e_password)
            setError(error, QStringLiteral("PDF文件设置了打开密码，不能签章：%1").arg(path));
        else
            setError(error, QStringLiteral("PDF文件已损坏，无法打开：%1").arg(path));
        return false;
    } catch (const std::exception&) {
        setError(error, QStringLiteral("PDF文件已损坏，无法打开：%1").arg(path));
        return false;
    }
    m_doc = std::move(doc);
    return true;
}

bool SealEngine::isOpen() const
{
    return m_doc != nullptr;
}

void SealEngine::close()
{
    m_doc.reset();
    m_pending.clear();
}

QString SealEngine::path() const
{
    return m_doc ? m_doc->path : QString();
}

int SealEngine::pageCount() const
{
    return m_doc ? static_cast<int>(m_doc->pages.size()) : 0;
}

QSizeF SealEngine::pageSize(int page) const
{
    // An unknown page gives a default QSizeF, which is invalid with both sides -1, not an empty
    // size of 0 x 0.
    if (!m_doc || page < 0 || page >= pageCount())
        return {};
    return m_doc->pages[static_cast<size_t>(page)];
}

int SealEngine::savedSealCount() const
{
    // Counted when the file was opened; seals queued since then are not included.
    return m_doc ? m_doc->savedSeals : 0;
}

bool SealEngine::placeSeal(int page, const QRectF& rect)
{
    // Pages count from 0. The rectangle is measured from the top left of the page as shown, and it
    // may reach past the page's edge, since only its sides are checked. Nothing is written until
    // save().
    if (!m_doc || page < 0 || page >= pageCount() || rect.width() <= 0 || rect.height() <= 0)
        return false;
    m_pending.push_back({page, rect});
    return true;
}

namespace {

// The input's bytes, unchanged: the kernel copies them piece by piece and
// the pieces go to the disk while this thread hashes them, as cp and a
// digest would side by side. False when the copy failed.
bool copyAndHash(QFile& input, QFile& temp, qint64 size, EarlyFlush& early, DigestCtx& running, qint64& copied,
                 qint64& hashed)
{
    bool copyOk = false;
    // Copying by offset and reading through QFile can share one descriptor, because the copy
    // leaves its file position alone. copied and copyOk belong to the copying thread until the
    // join.
    std::thread copier([&] {
        copyOk = copyBytes(input.handle(), temp.handle(), size, &copied, [&](qint64 sent) { early.sentUpTo(sent); });
    });
    QByteArray chunk(static_cast<qsizetype>(kChunk), Qt::Uninitialized);
    hashed = 0;
    // A read error ends the loop just as the end of the file does; the caller notices it because
    // hashed then falls short of the size.
    for (qint64 n; (n = input.read(chunk.data(), kChunk)) > 0; hashed += n)
        running.add(chunk.constData(), static_cast<size_t>(n));
    copier.join();
    return copyOk;
}

// Appends each pending seal as an incremental update of its own, each
// signed over everything before its signature's value and after it.
class SealAppender {
public:
    // startXref and copied describe the output as it stands before the first seal: where its
    // newest cross-reference section is and where it ends. running must already have hashed
    // exactly those copied bytes.
    SealAppender(QPDF& pdf, const QImage& sealPicture, DigestCtx& running, qint64 startXref, qint64 copied)
        : pdf(pdf), running(running), cipher(pdf), pages(pdf.getAllPages()), root(pdf.getRoot()),
          picture(preparePicture(sealPicture)), objects(pdf),
          size(pdf.getTrailer().getKey("/Size").isInteger() ? pdf.getTrailer().getKey("/Size").getIntValue() : 0),
          prev(startXref), base(copied)
    {
    }

    // False with the error set when a signature or the write failed;
    // throws on a fault of the document.
    bool append(const SealEngine::PendingSeal& seal, const SoftwareToken& token, QFile& temp,
                const QString& writeFailed, QString* error);

private:
    QPDFObjGen writeSealObjects(Update& u, QPDFObjectHandle page, const QRectF& rect);
    void listField(Update& u, QPDFObjectHandle page, QPDFObjGen widget);
    QByteArray signedRangesDigest(const Update& u) const;

    QPDF& pdf;
    DigestCtx& running;
    const Cipher cipher;
    const std::vector<QPDFObjectHandle> pages;
    QPDFObjectHandle root;
    const Picture picture;
    NewObjects objects;
    // One more than the highest object number so far, raised through each Update: a /Size of 58
    // followed by new objects 58 to 62 becomes 63.
    long long size;
    // Offset of the newest cross-reference section, which the next update names in its /Prev.
    qint64 prev;
    // Length of the output so far, which is where the next update begins.
    qint64 base;
};

bool SealAppender::append(const SealEngine::PendingSeal& seal, const SoftwareToken& token, QFile& temp,
                          const QString& writeFailed, QString* error)
{
    if (seal.page < 0 || seal.page >= static_cast<int>(pages.size()))
        throw std::runtime_error("page out of range");
    QPDFObjectHandle page = pages[static_cast<size_t>(seal.page)];
    Update u(objects, cipher, base, prev, size);
    // Changes go into the parsed document as well as the text, so a second seal on the same page
    // rewrites an /Annots array that already lists the first.
    const QPDFObjGen widget = writeSealObjects(u, page, seal.rect);
    listField(u, page, widget);
    u.finish(pdf.getTrailer());
    u.patchByteRange();
    QString signError;
    // An empty result means that signing failed, with the reason in signError. Nothing of this
    // seal has been written at that point.
    const QByteArray cms = token.signDigest(signedRangesDigest(u), &signError);
    if (cms.isEmpty()) {
        setError(error, signError);
        return false;
    }
    if (!u.putSignature(cms))
        throw std::runtime_error("signature too long");
    const std::string& text = u.text();
    // The text goes in with its signature value filled in, because the next seal signs this one in
    // full. The state is not finished here, so it can go on growing.
    running.add(text.data(), text.size());
    if (temp.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        setError(error, writeFailed);
        return false;
    }
    // Moved on only after the whole text was written; the next update takes its offsets from these
    // two values.
    base += static_cast<qint64>(text.size());
    prev = u.xrefAt();
    return true;
}

// The picture with its mask, the appearance, the signature and the widget.
// The picture stands upright on the page as shown: the appearance turns
// back by the page's turn.
QPDFObjGen SealAppender::writeSealObjects(Update& u, QPDFObjectHandle page, const QRectF& rect)
{
    // The numbers are taken before anything is written because the objects refer to each other:
    // the image names the mask, and the widget names the appearance and the signature.
    const QPDFObjGen mask = u.allocate(), image = u.allocate(), look = u.allocate(), sig = u.allocate(),
                     widget = u.allocate();
    const PageFrame frame = pageFrame(page);
    // Two opposite corners are converted and then sorted, as the flip or turn can swap them. On an
    // unturned 612 x 792 page a rectangle at (100, 50) of 120 x 120 gives (100, 742) and (220,
    // 622), hence /Rect[100 622 220 742].
    const QRectF placed =
        QRectF(frame.toUserSpace(rect.topLeft()), frame.toUserSpace(rect.bottomRight())).normalized();
    const double llx = placed.left(), lly = placed.top();
    const double w = rect.width(), h = rect.height();
    // Indexed by the turn in quarters. For 90 the matrix turns the picture a quarter
    // counterclockwise, which the clockwise turn of the page undoes. It needs no offset, since
    // viewers fit the transformed box into /Rect: a seal shown 120 x 40 has a /Rect 40 wide and
    // 120 high.
    static const char* const turns[] = {"1 0 0 1", "0 1 -1 0", "-1 0 0 -1", "0 -1 1 0"};
    const std::string matrix = std::string("/Matrix[") + turns[frame.rotate / 90] + " 0 0]";

    const std::string pictureDict = "/Type/XObject/Subtype/Image/Width " + std::to_string(picture.width)
        + "/Height " + std::to_string(picture.height) + "/BitsPerComponent 8/Filter/FlateDecode";
    u.stream(mask, pictureDict + "/ColorSpace/DeviceGray", picture.alpha);
    u.stream(image, pictureDict + "/ColorSpace/DeviceRGB/SMask " + ref(mask), picture.rgb);
    // An image fills a square of one unit, so the cm operator scales it to the seal's width and
    // height.
    u.stream(look,
             "/Type/XObject/Subtype/Form/BBox[0 0 " + number(w) + " " + number(h) + "]" + matrix
                 + "/Resources<</XObject<</Im0 " + ref(image) + ">>>>",
             "q " + number(w) + " 0 0 " + number(h) + " 0 0 cm /Im0 Do Q");
    u.signature(sig, pdfDate());
    u.begin(widget);
    // Field and widget are merged into one dictionary. The object number makes the field name
    // unique among the seals added here, as in Seal62, and /F 4 is the flag that lets the
    // annotation be printed.
    u.append("<</Type/Annot/Subtype/Widget/FT/Sig/F 4/T " + u.string("Seal" + std::to_string(widget.getObj()), widget)
             + "/V " + ref(sig) + "/P " + ref(page.getObjGen()) + "/Rect[" + number(llx) + " " + number(lly) + " "
             + number(placed.right()) + " " + number(placed.bottom()) + "]/AP<</N " + ref(look) + ">>>>");
    u.end();
    return widget;
}

// The page lists the widget; the form lists the field.
void SealAppender::listField(Update& u, QPDFObjectHandle page, QPDFObjGen widget)
{
    const QPDFObjectHandle widgetRef = pdf.getObject(widget);
    std::vector<QPDFObjectHandle> changed;
    changed.push_back(appendTo(page, "/Annots", widgetRef));
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (!form.isDictionary()) {
        form = objects.make(QPDFObjectHandle::newDictionary());
        // This number was taken without allocate(), so the count behind /Size has to be raised
        // here.
        size = std::max<long long>(size, form.getObjGen().getObj() + 1);
        root.replaceKey("/AcroForm", form);
        changed.push_back(root);
    }
    // The flags add up from 1, signatures exist, and 2, the file may only be appended to; saving
    // it in full would break the signatures.
    form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
    changed.push_back(form.isIndirect() ? form : root);
    changed.push_back(appendTo(form, "/Fields", widgetRef));
    // The same object can be listed more than once, as a form that got both new flags and a new
    // field is, but it is written once with all its changes.
    std::set<QPDFObjGen> written;
    for (QPDFObjectHandle& o : changed)
        if (written.insert(o.getObjGen()).second)
            u.rewrite(o);
}

// Everything before the signature's value and after it.
QByteArray SealAppender::signedRangesDigest(const Update& u) const
{
    DigestCtx ranges;
    // Works on a copy of the state, because finishing a digest ends it and running must go on to
    // the next seal. The copy already covers everything in front of this update.
    EVP_MD_CTX_copy_ex(ranges.ctx, running.ctx);
    ranges.add(u.text().data(), u.contentsAt());
    // Leaves out exactly the bytes that the byte range leaves out, so the two have to use the same
    // positions.
    ranges.add(u.text().data() + u.contentsEnd(), u.text().size() - u.contentsEnd());
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLen = 0;
    EVP_DigestFinal_ex(ranges.ctx, md, &mdLen);
    return QByteArray(reinterpret_cast<const char*>(md), static_cast<qsizetype>(mdLen));
}

} // namespace

bool SealEngine::save(const QString& outPath, const SoftwareToken& token, QString* error)
{
    if (!m_doc) {
        setError(error, QStringLiteral("没有打开PDF文件。"));
        return false;
    }
    const QFileInfo out(outPath);
    // Canonical paths see through symbolic links and relative names. A path that does not exist
    // has an empty one, so existence is checked first.
    if (out.exists() && out.canonicalFilePath() == QFileInfo(m_doc->path).canonicalFilePath()) {
        setError(error, QStringLiteral("不能把签章后的文件保存到原文件：%1").arg(outPath));
        return false;
    }
    // A certificate is needed only for queued seals; without them the save is a plain copy of the
    // input.
    if (!m_pending.empty() && (!token.isOpen() || token.sealPicture().isNull())) {
        setError(error, QStringLiteral("证书没有打开，不能签章。"));
        return false;
    }
    QFile input(m_doc->path);
    if (!input.open(QIODevice::ReadOnly) || input.size() != m_doc->size) {
        setError(error, QStringLiteral("PDF文件在打开后被改动或已不存在：%1").arg(m_doc->path));
        return false;
    }

    // The output is written to the guard's temporary file; the returns before commit() leave
    // outPath without the unfinished result.
    ReplaceGuard guard(outPath);
    if (!guard.isOpen()) {
        setError(error, QStringLiteral("无法写入文件：%1（%2）").arg(outPath, guard.errorString()));
        return false;
    }
    QFile temp(guard.tempFile());
    // Unbuffered, so that what QFile writes goes straight to the descriptor that the copying and
    // flushing threads use as well.
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        setError(error, QStringLiteral("无法写入文件：%1").arg(outPath));
        return false;
    }
    const QString writeFailed = QStringLiteral("写入签章后的文件出错：%1").arg(outPath);

    // What open read (its pages, its cross-reference pointer) stands for
    // the input only while the path still names the same unchanged file.
    struct stat now {};
    if (::fstat(input.handle(), &now) != 0 || !sameFile(now, m_doc->seen)) {
        setError(error, QStringLiteral("PDF文件在打开后被改动：%1").arg(m_doc->path));
        return false;
    }
    // Taken out for good, because appending seals changes the parsed objects. A later save finds
    // nothing here and loads the file afresh, without the seals of this one.
    std::unique_ptr<QPDF> parsed = std::move(m_doc->parsed);

    qint64 copied = 0;
    qint64 hashed = 0;
    // Declared after temp, so on an early return the flushing thread is joined before the file is
    // closed.
    EarlyFlush early(temp.handle());
    DigestCtx running;
    // The copy wrote by offset and left the file position where it was, so it is moved to the end
    // of the copied bytes before seals are appended.
    if (!copyAndHash(input, temp, m_doc->size, early, running, copied, hashed) || !temp.seek(copied)) {
        setError(error, writeFailed);
        return false;
    }
    // Copy and hash read the input independently; both must have reached the full size, or the
    // signatures would cover bytes other than those in the output.
    if (hashed != m_doc->size || copied != m_doc->size) {
        setError(error, QStringLiteral("PDF文件在打开后被改动：%1").arg(m_doc->path));
        return false;
    }
    if (!m_pending.empty()) {
        try {
            std::unique_ptr<QPDF> pdf = parsed ? std::move(parsed) : load(m_doc->path);
            SealAppender appender(*pdf, token.sealPicture(), running, m_doc->startXref, copied);
            for (const PendingSeal& seal : m_pending)
                if (!appender.append(seal, token, temp, writeFailed, error))
                    return false;
        } catch (const std::exception& e) {
            setError(error, QStringLiteral("签章失败：%1").arg(QString::fromLocal8Bit(e.what())));
            return false;
        }
    }
    // A write error seen by the early flush is reported only here, so the result has to be checked
    // before the commit.
    const bool flushedOk = early.finish();
    if (!flushedOk || !temp.flush()) {
        setError(error, writeFailed);
        return false;
    }
    temp.close();
    if (!guard.commit()) {
        setError(error, QStringLiteral("%1（%2）").arg(writeFailed, guard.errorString()));
        return false;
    }
    // The queued seals are kept, so another save places and signs them again; close() or a new
    // open() drops them.
    return true;
}

} // namespace platform
