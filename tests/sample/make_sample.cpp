// Writes a sample tender package (.egp): the tender project document with
// two lots, directories and contents of several kinds, products and
// suppliers, the manifest, a work log, the per-tender database and the files
// they name, packed as the platform issues packages.
//
//   make_sample <output.egp> [--resources-mb N] [--keep-folder DIR] [--bill-template bid.sdb] [--editor-pages]
//               [--pki DIR]
//
// With --pki the tender carries the public certificates of the agency and
// of the platform's server (DLJG_CERT, SERVER_CERT), so its key-user set
// (JMLX 7) can be served. Their keys, and a bidder's software token for the
// sample's supplier (DIR/token: bidder.p12 under the PIN 1234 and seal.png),
// are made in DIR with openssl when they are not there yet, so a rebuilt
// sample keeps the same certificates.
//
// With --bill-template four more directories carry the bill contents: the
// priced bill made in the cost workbench (its tender bill package as the
// tender edition writes one; the bidder's priced exchange file of the same
// bill beside the output, <output>.TSTB), the bid's bill database (the tender's made
// from the template with rows), the bill workbook (the tender's workbook
// with its sheet description listed in the manifest) and a spreadsheet item
// answered with a filled workbook (kBidSheet). With --editor-pages the first lot's
// catalogue line has sub-sections, the models have pictures and four more
// directories carry the node editor's pages: a row table with preset, rate
// and product columns, a supplier type answered by an agent with brands,
// and two tender HTML forms (kind 23 and kind 2 laid out as a page).

#include "common/PackagePassword.h"
#include "common/sqlite/Connection.h"
#include "common/zip/ZipArchive.h"
#include "cost/model/PackageDocuments.h"
#include "cost/model/PackageManifest.h"
#include "cost/model/StandardImport.h"
#include "model/XmlFile.h"
#include "platform/Prompter.h"
#include "model/sheets/SheetInfo.h"
#include "tests/support/CertificateBody.h"
#include "tests/support/WorkbookBuilder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <tuple>

namespace {

// Used for element text by leaf and for attribute values in the manifest loop of main, which is
// why the double quote is replaced as well. Apostrophes pass unchanged, so the result must not be
// put into an attribute quoted with single quotes.
QString esc(const QString& s)
{
    QString o = s;
    // The ampersand has to go first. Replaced later, it would hit the entities already inserted:
    // "a<b" would turn into "a&lt;b" and then into "a&amp;lt;b".
    o.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    o.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    o.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    o.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return o;
}

// An empty value gives the short form, so leaf("FBH", "") yields <FBH/>. Other values go through
// esc, which means markup handed in as a value arrives as text: the HTML forms stored in NR stay
// one string instead of becoming child elements. The name is inserted as it is and must already be
// a legal element name.
QString leaf(const QString& name, const QString& value)
{
    return value.isEmpty() ? QStringLiteral("<%1/>").arg(name)
                           : QStringLiteral("<%1>%2</%1>").arg(name, esc(value));
}

// The rel path may contain folders; missing ones are created. An existing file is replaced, and a
// short write counts as failure just as a failed open does. An empty array writes an empty file
// and returns true.
bool put(const QString& root, const QString& rel, const QByteArray& bytes)
{
    const QString path = root + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Reads the file as a stream, so large resource chunks are not loaded whole, and returns 32
// uppercase hex digits for the manifest's QMSJ. The file must have its final content by then,
// because a later change would no longer match the recorded digest.
QByteArray md5(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(&f);
    return h.result().toHex().toUpper();
}

// A one-page A4 PDF that viewers and PDF tools read: a framed line of
// text (the base font holds no Chinese; the title goes into the document
// information instead).
QByteArray pseudoPdf(const QString& title)
{
    // Kept to ASCII because the text is drawn with the Helvetica base font; it also contains no
    // parenthesis or backslash, which would need escaping inside a PDF string.
    const QByteArray text = "Sample attachment";
    // The frame starts at x 56 and is 483 wide, ending at 539, which leaves the same 56 points
    // free on the right of the 595 point page. The text baseline at 722 lies inside the frame,
    // which spans 700 to 760.
    const QByteArray content = "q 0.5 w 56 700 483 60 re S Q BT /F1 18 Tf 72 722 Td (" + text + ") Tj ET\n";
    // FEFF is the byte order mark that tells PDF readers the string is UTF-16BE. After it every
    // UTF-16 unit is added as four hex digits, so 招 becomes 62DB; the padding matters for units
    // below 1000 hex.
    QByteArray hexTitle = "FEFF";
    for (const QChar c : title)
        hexTitle += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    // The position in this list fixes the object number: index 0 is object 1. The references such
    // as "2 0 R" and "5 0 R", and the trailer's Root 1 and Info 6, are written by hand, so
    // inserting or moving an entry means renumbering them. Length is taken from the finished
    // content, including its last line break.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Title <" + hexTitle + "> >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // The offset is noted before the object is appended, so it points at the first digit of "1 0
    // obj". Anything inserted into pdf ahead of an object after this loop would make the recorded
    // offsets wrong.
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Taken before the table is appended, since startxref must give the byte position of the word
    // xref itself.
    const qsizetype xref = pdf.size();
    // Six objects plus the free entry 0 make a table of 7 entries. A table entry must be exactly
    // 20 bytes long: ten digits, a space, five digits, a space, the letter, a space and the line
    // break. The space before the line break is part of that length.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Half incompressible, half text-like, as scanned attachments and documents
// mix in real bids.
QByteArray resourceChunk(int size, quint32 seed)
{
    // The array starts uninitialized because both halves are filled below. The size should be a
    // multiple of 8; otherwise up to three bytes just before the middle stay unset, as the
    // generator fills whole 32-bit words. main passes whole megabytes, which meets this.
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    const int half = size / 2;
    // The seed alone decides these bytes, so the same chunk number gives the same content in every
    // run. For an 8 MB chunk half is 4194304 bytes, which is 1048576 words.
    rng.fillRange(reinterpret_cast<quint32*>(b.data()), half / 4);
    static const QByteArray text = QByteArrayLiteral(
        "<w:p><w:r><w:t>投标人资格证明材料 第 章 营业执照 资质证书 业绩证明 </w:t></w:r></w:p>\r\n");
    // Steps through the text seven bytes at a time, and i / 97 moves the position on by one more
    // after every 97 bytes, so the pattern shifts as it goes. Bytes are picked singly, which
    // breaks up the multi-byte characters: the half compresses like text but is not readable text.
    // At 8 MB i * 7 is about 58.7 million, well inside int.
    for (int i = half; i < size; ++i)
        b[i] = text.at((i * 7 + (i / 97)) % text.size());
    return b;
}

// One FILE line of the manifest. wjm is the path below the package root and serves three times: as
// WJM, as the file to digest and as the name in the archive. kind becomes WJLB, and bxh holds a
// lot's ID or stays empty when the file is not tied to a lot.
struct Entry {
    QString wjm, nrmc;
    int kind;
    QString bxh;
};

// A Word document of one paragraph, as a word processor writes its
// smallest form (zipped through the zip layer), so an office suite opens it.
bool writeDocx(const QString& file, const QString& paragraph)
{
    // The parts are laid out in a folder of their own, which is removed when the function returns,
    // so the archive must be finished before that.
    QTemporaryDir parts;
    const QString dir = parts.path();
    // These paths are both the files written below and the entry names in the archive. They are
    // also tied to the XML: the content types name /word/document.xml and the relationship targets
    // word/document.xml, so renaming the document part means changing all three places.
    const QStringList names{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                            QStringLiteral("word/document.xml")};
    bool ok = put(dir, names[0],
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                  "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                  "<Override PartName=\"/word/document.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                  "</Types>");
    ok = ok && put(dir, names[1],
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                   "Target=\"word/document.xml\"/></Relationships>");
    // The paragraph is escaped because it lands in element text, and the whole string is encoded
    // as UTF-8 to agree with the declaration at its start.
    ok = ok && put(dir, names[2],
                   (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                   "<w:body><w:p><w:r><w:t>")
                    + esc(paragraph) + QStringLiteral("</w:t></w:r></w:p></w:body></w:document>"))
                       .toUtf8());
    // put created folders for the parts only; the folder of the finished document, such as
    // resources/mb, may not exist yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // A part that could not be written stops the chain before the archive is made, so an
    // incomplete document is not packed.
    return ok && ziplayer::writeArchive(file, dir, names).ok();
}

// A picture as a camera or scanner gives one: a soft gradient with a framed
// lamp post drawn into it, written as JPEG or PNG (pixels set by hand, so
// no window system is needed).
bool writePhoto(const QString& root, const QString& rel, int width, int height, QRgb tint)
{
    // The 32-bit format lets the loop below write a row directly as QRgb values.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Integer arithmetic throughout, multiplied before it is divided. At a height of 800
            // the shade runs from 150 in the first row to 229 in the last. It scales only the red
            // and green of the tint; blue ignores the tint and runs from 140 at the left edge to
            // 229 at the right.
            const int shade = 150 + 80 * y / height;
            line[x] = qRgb(qRed(tint) * shade / 255, qGreen(tint) * shade / 255, 140 + 90 * x / width);
        }
    }
    // All parts of the drawing are fractions of the size, which keeps them inside the picture. For
    // 600 by 800 the post stands at x 300 and runs from y 160 to 719.
    const int post = width / 2, top = height / 5, bottom = height * 9 / 10;
    for (int y = top; y < bottom; ++y)
        for (int x = post - width / 60; x <= post + width / 60; ++x)
            image.setPixel(x, y, qRgb(70, 70, 80));
    // The arm, reaching right from the post's axis. For 600 by 800 it covers x 300 to 449 and y
    // 134 to 179.
    for (int y = top - height / 30; y < top + height / 40; ++y)
        for (int x = post; x < post + width / 4; ++x)
            image.setPixel(x, y, qRgb(60, 60, 70));
    // The lamp is painted after the arm because the two overlap: for 600 by 800 it covers x 420 to
    // 469 and y 160 to 191, and there it has to win over the arm's dark colour.
    for (int y = top; y < top + height / 25; ++y)
        for (int x = post + width / 5; x < post + width / 4 + width / 30; ++x)
            image.setPixel(x, y, qRgb(255, 244, 180));
    // The border comes last so that nothing drawn before covers it. It is three pixels thick; the
    // comma joins two calls in one loop body, drawing the top and bottom rows together. The next
    // loop does the same for the sides.
    for (int x = 0; x < width; ++x)
        for (int t = 0; t < 3; ++t)
            image.setPixel(x, t, 0xFF202020), image.setPixel(x, height - 1 - t, 0xFF202020);
    for (int y = 0; y < height; ++y)
        for (int t = 0; t < 3; ++t)
            image.setPixel(t, y, 0xFF202020), image.setPixel(width - 1 - t, y, 0xFF202020);
    const QString path = root + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The extension decides the format. Names not ending in .jpg are written as PNG, so another
    // extension, .jpeg included, would get PNG content. JPEG is saved at quality 82, while -1 asks
    // Qt for its default.
    const bool jpeg = rel.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    return image.save(path, jpeg ? "JPG" : "PNG", jpeg ? 82 : -1);
}

// --- the certificates of the tender and the sample bidder's token ----------

const QString kTokenPin = QStringLiteral("1234");

// Runs the openssl found on the search path and waits for it to end. On failure error names the
// subcommand and what the program printed, for example "openssl req: ..."; on success error is
// left untouched.
bool openssl(const QStringList& args, QString* error)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    // Starting, finishing within two minutes, a normal exit and exit code 0 are all required.
    // After a timeout the process is still running; it is killed when p is destroyed on return.
    if (!p.waitForStarted() || !p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2").arg(args.value(0), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

// An RSA key and a self-signed certificate for the subject, kept when there.
bool keyPair(const QString& dir, const QString& name, const QString& subject, QString* error)
{
    const QString key = dir + QLatin1Char('/') + name + QStringLiteral(".key");
    const QString cert = dir + QLatin1Char('/') + name + QStringLiteral(".pem");
    // Both files must be there. If one is missing, both are made anew, since a certificate fits
    // only the key it was made from. To renew the bidder's pair, remove token/bidder.p12 as well,
    // because makePki leaves an existing token as it is.
    if (QFileInfo::exists(key) && QFileInfo::exists(cert))
        return true;
    // The key is made first because the request reads it. -utf8 is needed for the Chinese names in
    // the subject. The empty configuration keeps settings of the host's openssl.cnf out of the
    // certificate, so the extensions it should have are passed with -addext.
    return openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"), key},
                   error)
        && openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-utf8"),
                    QStringLiteral("-key"), key, QStringLiteral("-subj"), subject, QStringLiteral("-days"),
                    QStringLiteral("3650"), QStringLiteral("-config"), QStringLiteral("/dev/null"), QStringLiteral("-addext"),
                    QStringLiteral("subjectKeyIdentifier=hash"), QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-out"), cert},
                   error);
}

// A round red seal on a transparent ground, as the seal controls stamp it.
bool writeSealPicture(const QString& file)
{
    const int size = 240;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // For 240 pixels the centre is 119.5, between the two middle pixels, which makes the seal
    // symmetrical.
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x - c, y - c);
            // The ring is 12 pixels wide: distances from 107.5 to 119.5 count, so it just touches
            // the edges of the picture and leaves the corners transparent.
            const bool ring = r <= c && r >= c - 12;
            // A disc of radius 39.8 cut by a diamond whose corners lie 47.8 from the centre. The
            // disc limits the shape along the axes and the diamond trims it along the diagonals,
            // giving a rounded diamond.
            const bool star = r <= c / 3 && std::abs(x - c) + std::abs(y - c) <= c / 2.5;
            if (ring || star)
                image.setPixel(x, y, qRgba(205, 20, 20, 235));
        }
    // PNG keeps the alpha channel; a format without one would lose the transparent ground.
    return image.save(file, "PNG");
}

// Both strings stay empty without --pki. A successful makePki has filled both, and main relies on
// that: it tests agencyCert alone before it writes the two certificates into the project document.
struct SamplePki {
    QString agencyCert, serverCert;   // Base64 bodies
};

// Makes the three key pairs first, then the token from the bidder's pair, then the seal, and
// finally reads the two public certificates back. Existing files are kept at each stage, so a run
// that stopped halfway can be repeated. On false, error says which step failed and out must not be
// used.
bool makePki(const QString& dir, SamplePki* out, QString* error)
{
    const QString token = dir + QStringLiteral("/token");
    // Creating the token folder creates dir along with it, which keyPair needs because it makes no
    // folders.
    QDir().mkpath(token);
    if (!keyPair(dir, QStringLiteral("agency"), QStringLiteral("/O=示例招标代理有限公司/CN=示例招标代理有限公司"), error)
        || !keyPair(dir, QStringLiteral("server"), QStringLiteral("/O=公共资源交易中心/CN=交易平台服务器"), error)
        || !keyPair(dir, QStringLiteral("bidder"), QStringLiteral("/O=示例照明科技有限公司/CN=示例照明科技有限公司"), error))
        return false;
    // Certificates unencrypted in the PKCS#12, so the adapters list them
    // before the PIN is asked; the key stays under the PIN.
    const QString p12 = token + QStringLiteral("/bidder.p12");
    // An existing token is kept, so the bidder's certificate stays the same from one sample to the
    // next. The short-circuit means openssl runs only when the file is missing.
    if (!QFileInfo::exists(p12)
        && !openssl({QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-certpbe"), QStringLiteral("NONE"),
                     QStringLiteral("-inkey"), dir + QStringLiteral("/bidder.key"), QStringLiteral("-in"),
                     dir + QStringLiteral("/bidder.pem"), QStringLiteral("-name"), QStringLiteral("示例照明科技有限公司"),
                     QStringLiteral("-out"), p12, QStringLiteral("-passout"), QStringLiteral("pass:") + kTokenPin},
                    error))
        return false;
    if (!QFileInfo::exists(token + QStringLiteral("/seal.png")) && !writeSealPicture(token + QStringLiteral("/seal.png"))) {
        *error = QStringLiteral("the seal picture was not written");
        return false;
    }
    // Only the agency's and the server's certificates are read back, since these go into the
    // project document. The bidder's stays in the token.
    out->agencyCert = suite::test::certificateBody(dir + QStringLiteral("/agency.pem"));
    out->serverCert = suite::test::certificateBody(dir + QStringLiteral("/server.pem"));
    if (out->agencyCert.isEmpty() || out->serverCert.isEmpty()) {
        *error = QStringLiteral("the certificates were not read back");
        return false;
    }
    return true;
}

// A grid column; the display order is the one the columns are written in.
QString column(int xssx, const QString& id, const QString& zdmc, const QString& label, const QString& type, const QString& extra = {})
{
    // label becomes ZDSM. extra is finished markup, usually built with leaf, and is inserted
    // before the closing tag without escaping; plain text must not be passed there.
    return QStringLiteral("<COLUMN>") + leaf("ID", id) + leaf("ZDMC", zdmc) + leaf("ZDSM", label) + leaf("SJLX", type)
           + leaf("XSSX", QString::number(xssx)) + extra + QStringLiteral("</COLUMN>");
}

// id is the ID of the grid column, such as C_SL, not its ZDMC. Without a type the SJLX element is
// left out altogether, whereas leaf with an empty value would have written <SJLX/>.
QString cell(const QString& id, const QString& value, const QString& type = {})
{
    return QStringLiteral("<CELL>") + leaf("ID", id) + leaf("ZDZ", value) + (type.isEmpty() ? QString() : leaf("SJLX", type))
           + QStringLiteral("</CELL>");
}

// Opens the directory down to its single CONTENT and leaves that open: the caller adds the
// content's elements and closes with kDirectoryTail. SXH is the ID without its first letter, so
// D11 gets 11. A lot gives MBTG 1 and one BID; an empty lot gives MBTG 0 and an empty SYBDS,
// meaning the item is not bound to a lot.
QString directoryHead(const QString& id, const QString& name, const QString& lot)
{
    return QStringLiteral("<DIRECTORY>") + leaf("ID", id) + leaf("FBH", "") + leaf("ZLMC", name)
           + leaf("MBTG", lot.isEmpty() ? QStringLiteral("0") : QStringLiteral("1")) + leaf("SXH", id.mid(1))
           + (lot.isEmpty() ? QStringLiteral("<SYBDS/>") : QStringLiteral("<SYBDS><BID>%1</BID></SYBDS>").arg(lot))
           + QStringLiteral("<CONTENTS><CONTENT>");
}

// Closes what directoryHead opened, in reverse order. The two have to be changed together, or the
// project document is no longer well-formed.
const QString kDirectoryTail = QStringLiteral("</CONTENT></CONTENTS></DIRECTORY>");

// The directories of the node editor's pages (see --editor-pages).
QString editorPageDirectories(const QString& lot1)
{
    // The answers of the first two directories point at data that main writes under the same
    // option. In D11 the rate cell holds the model M01 instead of a number; the rates are in
    // DISCOUNTS, 5 for sub-section FD01 and 8 for FD02, both under M01. D12 names agent DL001 and
    // lists PMXH and PPXH in turn, so their order forms the pairs PT01 with TM01 and PT01 with
    // TM02.
    QString p;
    // A row table of the first lot: two preset columns, a required number,
    // a rate per sub-section and the offered model; the first row answered.
    p += directoryHead(QStringLiteral("D11"), QStringLiteral("分项报价明细"), lot1) + leaf("ID", "N11") + leaf("NRLB", "2")
         + leaf("NRMC", "分项报价明细表") + leaf("SXH", "1") + leaf("LX", "1") + leaf("BGFS", "0") + QStringLiteral("<GRID>")
         + column(1, "C_XH", "XH", "序号", "C", leaf("CD", "10") + leaf("SFYT", "1") + QStringLiteral("<YTSJ><YTZ>1</YTZ><YTZ>2</YTZ></YTSJ>"))
         + column(2, "C_MC", "MC", "货物名称", "C",
                  leaf("CD", "40") + leaf("SFYT", "1") + QStringLiteral("<YTSJ><YTZ>LED路灯</YTZ><YTZ>灯杆</YTZ></YTSJ>"))
         + column(3, "C_SL", "SL", "数量", "N", leaf("CD", "10") + leaf("XSW", "0") + leaf("SFWK", "false"))
         + column(4, "C_YHL", "YHL", "优惠率(%)", "R", leaf("CD", "6") + leaf("XSW", "2"))
         + column(5, "C_CP", "CP", "投标型号", "P", leaf("CD", "36")) + QStringLiteral("</GRID><POSTDATA><POST>") + leaf("ID", "N11")
         + leaf("BBH", lot1) + QStringLiteral("<XXNRS><XXNR>") + leaf("NRLB", "2") + QStringLiteral("<ROWDATA><ROW>")
         + cell("C_XH", "1") + cell("C_MC", "LED路灯") + cell("C_SL", "120") + cell("C_YHL", "M01", "R") + cell("C_CP", "M01")
         + QStringLiteral("</ROW></ROWDATA><DISCOUNTS><DISCOUNT>") + leaf("ID", "FD01") + leaf("YHL", "5") + leaf("SPXH", "M01")
         + QStringLiteral("</DISCOUNT><DISCOUNT>") + leaf("ID", "FD02") + leaf("YHL", "8") + leaf("SPXH", "M01")
         + QStringLiteral("</DISCOUNT></DISCOUNTS></XXNR></XXNRS></POST></POSTDATA>") + kDirectoryTail;
    // A supplier type of the first lot: a maker's agent with two brands.
    p += directoryHead(QStringLiteral("D12"), QStringLiteral("供应商类型"), lot1) + leaf("ID", "N12") + leaf("NRLB", "11")
         + leaf("NRMC", "供应商类型") + leaf("SXH", "1") + leaf("LX", "1") + QStringLiteral("<POSTDATA><POST>") + leaf("ID", "N12")
         + leaf("BBH", lot1) + QStringLiteral("<XXNRS><XXNR>") + leaf("NRLB", "11") + leaf("NRZ", "0") + leaf("NRMC", "供应商类型")
         + QStringLiteral("<DLSMD><DLSXX>") + leaf("ID", "DL001") + QStringLiteral("<GHXXS>") + leaf("PMXH", "PT01")
         + leaf("PPXH", "TM01") + leaf("PMXH", "PT01") + leaf("PPXH", "TM02")
         + QStringLiteral("</GHXXS></DLSXX></DLSMD></XXNR></XXNRS></POST></POSTDATA>") + kDirectoryTail;
    // A tender HTML form of the first lot with one field of each kind.
    const QString form23 = QStringLiteral(
        "<table width=\"100%\" border=\"1\">"
        "<tr><td>投标人名称</td><td><input type=\"text\" name=\"C01\" id=\"C01\"></td></tr>"
        "<tr><td>服务承诺</td><td><textarea name=\"C02\" id=\"C02\" rows=\"3\"></textarea></td></tr>"
        "<tr><td>质保期</td><td><select name=\"C03\" id=\"C03\"><option value=\"1年\">1年</option>"
        "<option value=\"3年\">3年</option><option value=\"5年\">5年</option></select></td></tr>"
        "<tr><td>是否响应</td><td><input type=\"radio\" name=\"C04\" id=\"C04_1\" value=\"是\">是"
        "<input type=\"radio\" name=\"C04\" id=\"C04_2\" value=\"否\">否</td></tr>"
        "<tr><td>资质等级</td><td><input type=\"text\" name=\"C05\" id=\"C05\" list=\"C05_list\">"
        "<datalist id=\"C05_list\"><option value=\"甲级\"><option value=\"乙级\"><option value=\"丙级\"></datalist></td></tr>"
        "<tr><td>投标报价(元)</td><td><input type=\"text\" name=\"C06\" id=\"C06\"></td></tr>"
        "<tr><td>法定代表人身份证号</td><td><input type=\"text\" name=\"C07\" id=\"C07\"></td></tr></table>");
    // The names of the form's inputs, C01 to C07, are the ZDMC of the columns below, which ties a
    // field to its column; rename both or neither. The choices of C05 stand twice, in the datalist
    // and in SJXX. No POSTDATA is written, so this form starts unanswered.
    p += directoryHead(QStringLiteral("D13"), QStringLiteral("投标函（表单）"), lot1) + leaf("ID", "N13") + leaf("NRLB", "23")
         + leaf("NRMC", "投标函") + leaf("SXH", "1") + leaf("LX", "1") + leaf("BGFS", "2") + leaf("NR", form23)
         + QStringLiteral("<GRID>") + column(1, "F1", "C01", "投标人名称", "C", leaf("CD", "100"))
         + column(2, "F2", "C02", "服务承诺", "C", leaf("CD", "400")) + column(3, "F3", "C03", "质保期", "C", leaf("CD", "10"))
         + column(4, "F4", "C04", "是否响应", "R1") + column(5, "F5", "C05", "资质等级", "R", leaf("SJXX", "甲级|乙级|丙级"))
         + column(6, "F6", "C06", "投标报价", "N", leaf("CD", "14") + leaf("XSW", "2"))
         + column(7, "F7", "C07", "法定代表人身份证号", "SFZ", leaf("CD", "18")) + QStringLiteral("</GRID>") + kDirectoryTail;
    // A template laid out as a tender page, answered once for all lots.
    const QString form2 = QStringLiteral(
        "<p>致：示例招标代理有限公司</p><table width=\"100%\" border=\"1\">"
        "<tr><td>投标人名称</td><td><input type=\"text\" name=\"C11\" id=\"C11\"></td></tr>"
        "<tr><td>投标总价(元)</td><td><input type=\"text\" name=\"C12\" id=\"C12\"></td></tr></table>");
    // The empty lot leaves the directory unbound, and the answer's BBH is empty to match. Only the
    // bidder's name, column G1, has a cell; the total in G2 is still to be filled in.
    p += directoryHead(QStringLiteral("D14"), QStringLiteral("投标声明"), {}) + leaf("ID", "N14") + leaf("NRLB", "2")
         + leaf("NRMC", "投标声明") + leaf("SXH", "1") + leaf("LX", "1") + leaf("BGFS", "2") + leaf("NR", form2)
         + QStringLiteral("<GRID>") + column(1, "G1", "C11", "投标人名称", "C", leaf("CD", "100"))
         + column(2, "G2", "C12", "投标总价", "N", leaf("CD", "14") + leaf("XSW", "2")) + QStringLiteral("</GRID><POSTDATA><POST>")
         + leaf("ID", "N14") + leaf("BBH", "") + QStringLiteral("<XXNRS><XXNR>") + leaf("NRLB", "2") + QStringLiteral("<ROWDATA><ROW>")
         + cell("G1", "示例照明科技有限公司", "C") + QStringLiteral("</ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA>")
         + kDirectoryTail;
    return p;
}

} // namespace

// The tender's bill database of the bill-database page (the template with
// rows in the three families).
bool writeBillDatabase(const QString& root, const QString& templ, const QString& db)
{
    // The same rows go into the three table families, so they start out alike. It returns false
    // when the copy or a statement fails, and main then ends the run.
    const QString dbFile = root + QLatin1Char('/') + db;
    QDir().mkpath(QFileInfo(dbFile).path());
    // QFile::copy does not overwrite, so the target must not exist yet. main clears the package
    // folder at its start, which sees to that.
    if (!QFile::copy(templ, dbFile))
        return false;
    // The copy takes over the template's permissions; from a read-only template the inserts below
    // would fail without this.
    QFile::setPermissions(dbFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    try {
        sqlite::Connection c(dbFile);
        // %1 stands several times in the script and one arg call fills them all, giving M_BDXX,
        // M_XMXX and so on. The keys link the rows: project 1, unit 1 within it, and two bill rows
        // and one further row of unit 1.
        for (const char* f : {"M_", "K_", "ZT_"})
            c.executeScript(QStringLiteral("INSERT INTO %1BDXX(ID,BDMC,BJBZ,WJLX) VALUES(1,'第一标段 路灯',1,1);"
                                           "INSERT INTO %1XMXX(XMID,XMMC) VALUES(1,'市政道路照明');"
                                           "INSERT INTO %1ZYXX(ZYID,XMID) VALUES(1,1);"
                                           "INSERT INTO %1FBFXQD(ZMID,ZYID) VALUES(1,1),(2,1);"
                                           "INSERT INTO %1QTXX(ID,ZYID) VALUES(1,1);")
                                .arg(QLatin1String(f)));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The first lot's bill in the province's exchange standard: the tender's
// list (文件类型 1, quantities and rates, no prices) and the bidder's priced
// bill of the same items (文件类型 2), whose amounts add up as the bid
// checks ask. %1 is the root's kind, %2 its information block.
QByteArray exchangeBill(bool bid)
{
    // %5 takes the price attributes with their own leading space, or nothing, so the element is
    // well-formed either way. The quantity is fixed at 40, and the totals passed in below depend
    // on it.
    const QString item = QStringLiteral(
        R"(<清单 清单编码="%1" 名称="%2" 项目特征="%3" 单位="%4" 数量="40"%5/>)");
    // For the tender this returns an empty string, so its items have no price attributes at all
    // rather than empty ones.
    const auto priced = [bid](const char* all, const char* total, const char* parts) {
        return bid ? QStringLiteral(R"( 单价="%1" 合价="%2" %3)").arg(QLatin1String(all), QLatin1String(total),
                                                                       QString::fromUtf8(parts))
                   : QString();
    };
    // The figures must agree at two levels. The parts add up to the unit price: 200 + 500 + 50 +
    // 60 + 40 + 0 = 850 and 300 + 2600 + 150 + 90 + 60 + 0 = 3200. Times the quantity 40 that
    // gives 34000 and 128000, together the 162000 of the first fee row.
    const QString items =
        item.arg(QStringLiteral("040801001001"), QStringLiteral("路灯基础"), QStringLiteral("C25混凝土"),
                 QStringLiteral("座"),
                 priced("850", "34000", R"(人工费单价="200" 材料费单价="500" 机械费单价="50" 管理费单价="60" 利润单价="40" 风险费单价="0")"))
        + item.arg(QStringLiteral("040807001001"), QStringLiteral("路灯安装"), QStringLiteral("双臂12m"),
                   QStringLiteral("套"),
                   priced("3200", "128000", R"(人工费单价="300" 材料费单价="2600" 机械费单价="150" 管理费单价="90" 利润单价="60" 风险费单价="0")"));
    // 序号, 代码, 名称, 计算基数金额, 费率, 金额, 费用类别
    const char* const fees[][7] = {
        {"1", "FBFXF", "分部分项工程费", "162000", "100", "162000", "1"},
        {"2", "CSXMF", "措施项目费", "8100", "100", "8100", "2"},
        {"3", "QTXMF", "其他项目费", "0", "100", "0", "3"},
        {"4", "GF", "规费", "5100", "100", "5100", "4"},
        {"5", "SJ", "税金", "175200", "9", "15768", "6"},
        {"6", "GCZJ", "工程造价", "190968", "100", "190968", "7"},
    };
    // In each fee row the amount is the base times the rate in percent. The tax base is the sum of
    // the rows before it, 162000 + 8100 + 0 + 5100 = 175200; 9 percent of it is 15768, and both
    // together make the total 190968. The tender's rows keep the rate but have an empty base and
    // amount.
    QString summary;
    for (const auto& f : fees)
        summary += QStringLiteral(R"(<费用项 序号="%1" 费用代码="%2" 名称="%3" 计算基数金额="%4" 费率="%5" 金额="%6" 费用类别="%7"/>)")
                       .arg(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]),
                            bid ? QString::fromUtf8(f[3]) : QString(), QString::fromUtf8(f[4]),
                            bid ? QString::fromUtf8(f[5]) : QString(), QString::fromUtf8(f[6]));
    // The bid's block repeats the totals of the fee rows as literals, and so does the single
    // project's attribute list below. A changed price has to be carried through all three.
    const QString info = bid ? QStringLiteral(R"(<投标信息 招标人="示例市城市管理局" 编制人="李工" 编制日期="2026-12-20" 投标人="示例照明科技有限公司" 投标总价="190968" 工期="60" 担保类型="4" 分部分项合计="162000" 措施项目合计="8100" 其他项目合计="0" 规费="5100" 税金="15768"/>)")
                             : QStringLiteral(R"(<招标信息 招标人="示例市城市管理局" 编制人="王工" 编制日期="2026-12-01"/>)");
    const QString single = bid ? QStringLiteral(R"( 金额="190968" 分部分项合计="162000" 措施项目合计="8100" 其他项目合计="0" 规费="5100" 税金="15768")")
                               : QString();
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
            + QStringLiteral(R"(<标段 标准版本号="2.2" 标准名称="Tarnesse省建设工程造价数据交换标准" 项目编号="DUN-ZB-2026-0042" 项目名称="第一标段 路灯" 建设单位="示例市城市管理局" 文件类型="%1" 计税模式="2">)")
                  .arg(bid ? 2 : 1)
            + info + QStringLiteral(R"(<单项工程 单项工程名称="市政道路照明"%1>)").arg(single)
            + QStringLiteral(R"(<单位工程 单位工程编号="01" 单位工程名称="路灯工程" 专业="4"><费用汇总表>)") + summary
            + QStringLiteral("</费用汇总表><分部分项>") + items
            + QStringLiteral("</分部分项></单位工程></单项工程></标段>\n"))
        .toUtf8();
}

// The tender bill package the cost workbench opens, as Zentrow writes one:
// the tender's exchange file imported into a project of the template, the
// tender snapshot taken, the section and unit documents, the database and
// the kept exchange file under their manifest. The bidder's priced exchange
// file goes to bidExchange.
bool writeTenderList(const QString& root, const QString& templ, const QString& package, const QString& bidExchange)
{
    // The exchange file, the project database and the package folder live in a temporary folder
    // that goes away on return; just the finished package and the bidder's exchange file are
    // written outside it.
    QTemporaryDir work;
    const QString tender = work.filePath(QStringLiteral("第一标段.TSZB"));
    const QString db = work.filePath(QStringLiteral("project.db"));
    const QString pack = work.filePath(QStringLiteral("pack"));
    // Removed before anything can fail, so a failed run does not leave an older priced bill beside
    // the output that belongs to another tender package.
    QFile::remove(bidExchange);
    if (!put(work.path(), QStringLiteral("第一标段.TSZB"), exchangeBill(false)) || !QFile::copy(templ, db)
        || !QDir().mkpath(pack))
        return false;
    // The copied template may be read-only, and the import writes to it.
    QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    try {
        sqlite::Connection c(db);
        platform::ConsolePrompter prompter;
        cost::exchange::ImportProgress progress;
        cost::exchange::StandardImport import(c, prompter, progress);
        // Import mode Tender goes with exchangeBill(false). The work folder is passed along, and
        // the name the outcome returns in keptName is looked up in that folder further down.
        const cost::exchange::ImportOutcome imported =
            import.run(tender, cost::exchange::ImportMode::Tender, work.path(), QString());
        if (!imported.imported)
            return false;
        // The tender as issued: the bidder's project is checked against it.
        for (const char* t : {"BDXX", "BDXX_BCB", "XMXX", "ZYXX", "ZYFYB", "ZYFYMXB", "FBFXQD", "HLB", "MXB", "CJHZB",
                              "QTXMQD", "QTXX", "XMTZB"})
            c.executeScript(QStringLiteral("DELETE FROM M_%1; INSERT INTO M_%1 SELECT * FROM ZT_%1;").arg(QLatin1String(t)));
        // The manifest is filled in steps: writePackageDocuments gets it together with the folder,
        // addKeptFiles follows, and write comes last. The archive list is then read from it, so a
        // file added to the folder but not to the manifest would not be packed.
        cost::PackageManifest manifest(cost::PackageWriterKind::TenderList);
        if (!cost::writePackageDocuments(c, cost::PackageWriterKind::TenderList, pack, manifest).ok)
            return false;
        // The connection is closed before the database is taken over as a kept file, so that its
        // content is complete on disk and no connection holds it open.
        c.close();
        cost::KeptFiles kept;
        kept.sourceFile = work.filePath(imported.keptName);
        kept.databaseFile = db;
        if (!manifest.addKeptFiles(kept, pack) || !manifest.write(pack))
            return false;
        // The manifest is named on its own and placed first, because the list that follows comes
        // from its entries.
        QStringList names{cost::manifestFileName(cost::PackageWriterKind::TenderList)};
        const auto annex = manifest.root();
        for (int i = 0; i < annex->Count(); ++i)
            names << annex->Item(i)->WJM();
        // The inner package is written with the package password, unlike the outer .egp, which
        // main writes without one.
        if (!ziplayer::writeArchive(root + QLatin1Char('/') + package, pack, names, {}, common::PackagePassword()).ok())
            return false;
    } catch (const std::exception& e) {
        // The reason is printed here because the caller receives just false and adds its own
        // general message.
        std::fprintf(stderr, "make_sample: tender list: %s\n", e.what());
        return false;
    }
    // The bidder's file comes last, so it exists only once the tender package it belongs to has
    // been written.
    QFile out(bidExchange);
    return out.open(QIODevice::WriteOnly) && out.write(exchangeBill(true)) > 0;
}

using suite::test::Cv;

// The tender's bill workbook: one bill sheet, its header, two items and
// their total; the sheet description tells each row's and column's part.
const std::vector<std::vector<Cv>> kTenderBill = {
    {"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量", "综合单价", "合价"},
    {1, "040801001001", "路灯基础", "C25混凝土", "座", 40, Cv(), Cv()},
    {2, "040807001001", "路灯安装", "双臂12m", "套", 40, Cv(), Cv()},
    {Cv(), Cv(), "合计", Cv(), Cv(), Cv(), Cv(), Cv()},
};

// The spreadsheet item's filled workbook, as the bidder uploads it: the
// header names the item's columns (名称 1, 报价 2, 数量 3).
const std::vector<std::vector<Cv>> kBidSheet = {
    {"名称", "报价", "数量"},
    {"LED路灯 120W", 1850.00, 40},
    {"灯杆 12m", 3200.50, 40},
    {"配电箱", 12800, 2},
};

// Writes the tender's workbook, the bidder's filled one and the XML description of the tender's
// sheet. The description repeats the sheet's name, row count and header, so a change to
// kTenderBill has to be followed here.
bool writeWorkbookFiles(const QString& root, const QString& tenderBook, const QString& description,
                        const QString& bidBook)
{
    // The folders are made up front for all three paths, as they lie in different places below the
    // root.
    for (const QString& f : {tenderBook, description, bidBook})
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + f).path());
    suite::test::WorkbookBuilder tender;
    tender.sheet(QStringLiteral("分部分项")).rows(kTenderBill);
    suite::test::WorkbookBuilder bid;
    bid.sheet(QStringLiteral("报价表")).rows(kBidSheet);
    if (!tender.write(root + QLatin1Char('/') + tenderBook) || !bid.write(root + QLatin1Char('/') + bidBook))
        return false;
    // The record describes one sheet. Its name must be the one given to the workbook above, 分部分项,
    // or the description would refer to a sheet that is not there.
    auto info = model::SheetInfo::NewSheetInfo();
    auto record = info->File()->Add()->Add();
    record->setSheetXH(QStringLiteral("1"));
    record->setSheetName(QStringLiteral("分部分项"));
    record->setQDType(QStringLiteral("0"));
    // Counts every row of the sheet, header and total included: 4 for the present table.
    record->setRowsCount(QString::number(kTenderBill.size()));
    // One entry for each column, in the order of the first row of kTenderBill and with the same
    // texts.
    for (const char* c : {"序号", "项目编码", "项目名称", "项目特征", "计量单位", "工程量", "综合单价", "合价"})
        record->FirstRowInfo()->Add(QString::fromUtf8(c));
    // One mark for each row, in sheet order: the header is 无效, the two items are 有效数据, the last
    // row is the 合计. Another item in kTenderBill needs another mark here.
    for (const char* r : {"无效", "有效数据", "有效数据", "合计"})
        record->FirstColumnInfo()->Add(QString::fromUtf8(r));
    return xmlbind::saveXmlText(info->xml(), root + QLatin1Char('/') + description, xmlbind::FileForm::readable());
}

// Works in a fixed order: options, certificates, the files the documents name, the project
// document, the log and database, then the manifest with its digests and at last the archive. The
// manifest reads the listed files back, so they must be written before it. Returns 2 for missing
// arguments and 1 when a step fails.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: make_sample <output.egp> [--resources-mb N] [--keep-folder DIR]"
                             " [--bill-template bid.sdb] [--editor-pages] [--pki DIR]\n");
        return 2;
    }
    // Made absolute here, as it is also the base for the place and name of the bidder's exchange
    // file.
    const QString output = QFileInfo(args.at(1)).absoluteFilePath();
    int resourcesMb = 0;
    QString keep;
    QString billTemplate;
    QString pkiDir;
    // The one option without a value, so it is looked up anywhere in the arguments instead of in
    // the loop below, which deals in pairs.
    const bool editorPages = args.contains(QStringLiteral("--editor-pages"));
    // The bound leaves out the last argument, so an option standing there without a value is
    // ignored rather than read past the end. A size that is not a number becomes 0 and adds no
    // resources.
    for (int i = 2; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--resources-mb"))
            resourcesMb = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--keep-folder"))
            keep = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--bill-template"))
            billTemplate = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--pki"))
            pkiDir = QFileInfo(args.at(i + 1)).absoluteFilePath();
    }
    SamplePki pki;
    if (!pkiDir.isEmpty()) {
        QString error;
        if (!makePki(pkiDir, &pki, &error)) {
            std::fprintf(stderr, "make_sample: %s\n", qPrintable(error));
            return 1;
        }
    }

    QTemporaryDir tmp;
    // The temporary folder disappears when main ends; a folder given with --keep-folder is the
    // package root itself and stays for inspection.
    const QString root = keep.isEmpty() ? tmp.path() + QStringLiteral("/pkg") : keep;
    // Clears what an earlier run left, including everything else in a folder given with
    // --keep-folder, so that must not be one with other content. Starting empty also lets the
    // template copy succeed, which refuses an existing target.
    QDir(root).removeRecursively();
    QDir().mkpath(root);

    // The lots' IDs are what the other parts use to name a lot: BID in the directories, BBH in the
    // answers, BXH in the manifest and the row in the credit table.
    const QString lot1 = QStringLiteral("B0000000000000000000000000000001");
    const QString lot2 = QStringLiteral("B0000000000000000000000000000002");
    // Paths below the package root. The same constants go to the writing calls, the project
    // document and the archive list, which keeps the three in step.
    const QString picture = QStringLiteral("resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A71.jpg");
    const QString wordAnswer = QStringLiteral("resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A72.docx");
    const QString attachLot1 = QStringLiteral("resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A73.pdf");
    const QString converted = QStringLiteral("resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A74.pdf");
    const QString cellFile = QStringLiteral("resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A75.png");
    const QString wordTemplate = QStringLiteral("resources/mb/投标函模板.docx");
    const QString modelPicture2 = QStringLiteral("resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A76.png");
    const QString modelPicture3 = QStringLiteral("resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A77.png");
    // Without --editor-pages neither picture is written, and further down neither is named in the
    // document or the manifest.
    if (editorPages && !(writePhoto(root, modelPicture2, 400, 300, 0xFF3A7BD5) && writePhoto(root, modelPicture3, 400, 300, 0xFFF2C14E))) {
        std::fprintf(stderr, "make_sample: the model pictures were not written\n");
        return 1;
    }

    // --- files named by the documents ---------------------------------------
    put(root, QStringLiteral("zbwj/招标文件.pdf"), pseudoPdf(QStringLiteral("招标文件")));
    // This file and the next do not hold a real document or workbook. The run digests and packs
    // them without looking inside, so their content matters only for the checksum in the manifest.
    put(root, QStringLiteral("zbwj/附件一 技术要求.docx"), QByteArrayLiteral("PK\x03\x04 sample docx"));
    put(root, QStringLiteral("resources/qd/工程量清单.xls"), QByteArray(2048, '\x11'));
    // writeDocx takes the full path, while put and writePhoto take the root and the relative path
    // separately.
    if (!writeDocx(root + QLatin1Char('/') + wordTemplate, QStringLiteral("投标函（模板）：致招标人……"))) {
        std::fprintf(stderr, "make_sample: the Word template was not written\n");
        return 1;
    }
    if (!writePhoto(root, picture, 600, 800, 0xFFE8D8B0)) {
        std::fprintf(stderr, "make_sample: the model's photo was not written\n");
        return 1;
    }
    // A real document, so that the sample's bid converts and generates.
    if (!writeDocx(root + QLatin1Char('/') + wordAnswer, QStringLiteral("投标函：致招标人，我方愿按招标文件的要求参加投标。"))) {
        std::fprintf(stderr, "make_sample: the Word answer was not written\n");
        return 1;
    }
    put(root, attachLot1, pseudoPdf(QStringLiteral("营业执照")));
    put(root, converted, pseudoPdf(QStringLiteral("营业执照-转换")));
    if (!writePhoto(root, cellFile, 320, 240, 0xFFB0C8E8)) {
        std::fprintf(stderr, "make_sample: the cell's picture was not written\n");
        return 1;
    }
    put(root, QStringLiteral("resources/pfbz.xml"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<xmpfbzs><xmpfbz><pfbzfb fbxh=\"%1\"/></xmpfbz></xmpfbzs>\r\n")
            .arg(lot1).toUtf8());

    // --- the project document -------------------------------------------------
    QString p;
    // The document is put together as text, and its parts refer to each other by ID: a catalogue
    // line's PMBH to a product, an answer's ID to its content and BBH to its lot, a cell's ID to
    // its column. Nothing here checks these links, so a changed ID must be followed by hand.
    p += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROJECT>");
    // GYSMC is the same name as in the bidder's certificate made by makePki. ID and GYSBH return
    // as XMBH and GYSBH in the work log. The two certificates are added together or not at all,
    // while JMLX stays 7 in both cases.
    p += leaf("ID", "P20261217000001") + leaf("ZBBH", "DUN-ZB-2026-0042") + leaf("XMMC", "市政道路照明设备采购项目")
         + leaf("GGRQ", "2026-12-01") + leaf("KBSJ", "2026-12-30 09:30") + leaf("KBDD", "公共资源交易中心开标室")
         + leaf("DLJGMC", "示例招标代理有限公司") + leaf("LXDH", "0371-00000000") + leaf("XMFZR", "王工")
         + leaf("BMGYSXH", "BM0001") + leaf("GYSBH", "GYS0001") + leaf("GYSMC", "示例照明科技有限公司")
         + leaf("HASKEY", "1") + leaf("CXBZ", "DUNMERE") + leaf("PSLB", "1") + leaf("FBKB", "0")
         + leaf("JMLX", "7") + leaf("DBDCLX", "1") + leaf("SFQZ", "1") + leaf("SfdcXdoc", "1")
         + leaf("GysKeybz", "HNCA-1") + leaf("DljgKeybz", "bjca") + leaf("ServerKeybz", "tshlht")
         + leaf("GysKeyid", "KEY-0001")
         + (pki.agencyCert.isEmpty() ? QString() : leaf("DLJG_CERT", pki.agencyCert) + leaf("SERVER_CERT", pki.serverCert));
    p += QStringLiteral("<PACKAGES>");
    // Within a PACKAGE, BBH is the short number 01; in the answers further down, the element of
    // the same name holds the lot's ID. The sub-sections FD01 and FD02 exist only with the editor
    // pages, whose rates refer to them.
    p += QStringLiteral("<PACKAGE>") + leaf("ID", lot1) + leaf("BBH", "01") + leaf("BMC", "第一标段 路灯")
         + leaf("BMS", "LED路灯及灯杆") + leaf("SFXY", "")
         + QStringLiteral("<CATALOGS><CATALOG>") + leaf("ID", "C1") + leaf("PMBH", "PT01") + leaf("PMMC", "LED路灯")
         + (editorPages ? QStringLiteral("<SUBSECTIONS><SUBSECTION>") + leaf("ID", "FD01") + leaf("MC", "东区路段")
                              + QStringLiteral("</SUBSECTION><SUBSECTION>") + leaf("ID", "FD02") + leaf("MC", "西区路段")
                              + QStringLiteral("</SUBSECTION></SUBSECTIONS>")
                        : QString())
         + QStringLiteral("</CATALOG></CATALOGS></PACKAGE>");
    // Two catalogue lines without a name of their own. One refers to PT01, so that product is
    // shared by both lots.
    p += QStringLiteral("<PACKAGE>") + leaf("ID", lot2) + leaf("BBH", "02") + leaf("BMC", "第二标段 控制系统")
         + leaf("BMS", "智能控制柜") + leaf("SFXY", "")
         + QStringLiteral("<CATALOGS><CATALOG>") + leaf("ID", "C2") + leaf("PMBH", "PT02")
         + QStringLiteral("</CATALOG><CATALOG>") + leaf("ID", "C3") + leaf("PMBH", "PT01")
         + QStringLiteral("</CATALOG></CATALOGS></PACKAGE>");
    p += QStringLiteral("</PACKAGES>");
    p += QStringLiteral("<PRODUCTS>");
    // Readers of this product meet uneven values: XSW is "x" in one parameter and 0 in the other,
    // and SFBL is empty in the second. M02 has no picture in the plain sample, which gives an
    // empty CPTP. TM02 and M03 come with the editor pages, where the agent's answer names TM02.
    p += QStringLiteral("<PTIME>") + leaf("ID", "PT01") + leaf("PMMC", "LED路灯")
         + QStringLiteral("<PM_PARAMETERS><PM_PARAMETER>") + leaf("ID", "CS01") + leaf("CSSM", "功率(W)")
         + leaf("SFBL", "1") + leaf("SJLX", "N") + leaf("CD", "10") + leaf("XSW", "x") + leaf("SXH", "1")
         + QStringLiteral("</PM_PARAMETER><PM_PARAMETER>") + leaf("ID", "CS02") + leaf("CSSM", "色温")
         + leaf("SFBL", "") + leaf("SJLX", "C") + leaf("CD", "20") + leaf("XSW", "0") + leaf("SXH", "2")
         + QStringLiteral("</PM_PARAMETER></PM_PARAMETERS><TRADEMARKS><TRADEMARK>") + leaf("ID", "TM01")
         + leaf("PPBH", "PP01") + leaf("PPMC", "明亮牌") + QStringLiteral("<MODELS><MODEL>") + leaf("ID", "M01")
         + leaf("CPMC", "MX-120") + leaf("CPWZ", "https://example.invalid/mx120") + leaf("CPTP", picture)
         + leaf("CPMS", "120W LED") + leaf("BZ", "0") + QStringLiteral("</MODEL><MODEL>") + leaf("ID", "M02")
         + leaf("CPMC", "MX-150") + leaf("CPTP", editorPages ? modelPicture2 : QString()) + leaf("BZ", "1")
         + QStringLiteral("</MODEL></MODELS></TRADEMARK>")
         + (editorPages ? QStringLiteral("<TRADEMARK>") + leaf("ID", "TM02") + leaf("PPBH", "PP02") + leaf("PPMC", "恒光牌")
                              + QStringLiteral("<MODELS><MODEL>") + leaf("ID", "M03") + leaf("CPMC", "HG-100")
                              + leaf("CPTP", modelPicture3) + leaf("CPMS", "100W LED") + leaf("BZ", "0")
                              + QStringLiteral("</MODEL></MODELS></TRADEMARK>")
                        : QString())
         + QStringLiteral("</TRADEMARKS></PTIME>");
    // Here the list of brands is present but empty; the next product, PT03, has neither parameters
    // nor brands as elements. The sample thus covers both the empty and the absent case.
    p += QStringLiteral("<PTIME>") + leaf("ID", "PT02") + leaf("PMMC", "智能控制柜")
         + QStringLiteral("<PM_PARAMETERS><PM_PARAMETER>") + leaf("ID", "CS03") + leaf("CSSM", "回路数")
         + leaf("SFBL", "1") + leaf("SJLX", "N") + leaf("CD", "4") + leaf("XSW", "0") + leaf("SXH", "1")
         + QStringLiteral("</PM_PARAMETER></PM_PARAMETERS><TRADEMARKS/></PTIME>");
    p += QStringLiteral("<PTIME>") + leaf("ID", "PT03") + leaf("PMMC", "备品备件") + QStringLiteral("</PTIME>");
    p += QStringLiteral("</PRODUCTS>");
    // DL001 is the agent that the supplier type page of the editor pages refers to. The second
    // entry leaves out LXRHDDH and GYSWZ, so a reader meets suppliers with and without them.
    p += QStringLiteral("<XYZBGHS><XYZBGH>") + leaf("GYSBH", "DL001") + leaf("GYSMC", "光&amp;电代理有限公司")
         + leaf("DWDZ", "示例市文化路1号") + leaf("FRDBXM", "李四") + leaf("LXR", "张三") + leaf("LXDH", "13800000000")
         + leaf("LXRHDDH", "0371-11111111") + leaf("GYSWZ", "https://example.invalid")
         + QStringLiteral("</XYZBGH><XYZBGH>") + leaf("GYSBH", "DL002") + leaf("GYSMC", "示例市城市照明设备代理销售有限责任公司")
         + leaf("DWDZ", "示例市建设路8号") + leaf("FRDBXM", "赵六") + leaf("LXR", "钱七") + leaf("LXDH", "13900000000")
         + QStringLiteral("</XYZBGH></XYZBGHS>");
    // Directories are written as a flat list; FBH builds the tree and SXH gives the order. An
    // empty SYBDS goes with answers whose BBH is empty, while a directory that lists lots is
    // answered under a lot's ID.
    p += QStringLiteral("<DIRECTORIES>");
    // A Word-document item answered once for all lots.
    p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D01") + leaf("FBH", "") + leaf("ZLMC", "投标函")
         + leaf("MLLB", "1") + leaf("SXH", "1") + QStringLiteral("<SYBDS/>") + leaf("SFAB", "0")
         + QStringLiteral("<CONTENTS><CONTENT>") + leaf("ID", "N01") + leaf("NRLB", "6") + leaf("NRMC", "投标函")
         + leaf("LX", "1") + leaf("NR", wordTemplate) + leaf("SXH", "1")
         + QStringLiteral("<POSTDATA><POST>") + leaf("ID", "N01") + leaf("BBH", "")
         + QStringLiteral("<XXNRS><XXNR>") + leaf("NRLB", "6") + leaf("NRZ", wordAnswer) + leaf("NRMC", "投标函")
         + QStringLiteral("</XXNR></XXNRS></POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>");
    // An attached-file item answered per lot, with its converted PDF.
    p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D02") + leaf("FBH", "") + leaf("ZLMC", "资格证明文件")
         + leaf("SXH", "2") + QStringLiteral("<SYBDS><BID>%1</BID><BID>%2</BID></SYBDS>").arg(lot1, lot2)
         + QStringLiteral("<CONTENTS><CONTENT>") + leaf("ID", "N02") + leaf("NRLB", "3") + leaf("NRMC", "营业执照")
         + leaf("LX", "1") + leaf("FJLX", "pdf|jpg") + leaf("WJDX", "10")
         + QStringLiteral("<POSTDATA><POST>") + leaf("ID", "N02") + leaf("BBH", lot1)
         + QStringLiteral("<XXNRS><XXNR>") + leaf("NRLB", "3") + leaf("NRZ", attachLot1) + leaf("NRMC", "营业执照副本")
         + leaf("ZHWJ", converted) + QStringLiteral("</XXNR></XXNRS></POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>");
    // A grid item of the first lot with columns out of display order and a
    // file attached to a cell.
    p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D03") + leaf("FBH", "") + leaf("ZLMC", "开标一览表")
         + leaf("MLLB", "2") + leaf("SXH", "3") + QStringLiteral("<SYBDS><BID>%1</BID></SYBDS>").arg(lot1)
         + QStringLiteral("<CONTENTS><CONTENT>") + leaf("ID", "N03") + leaf("NRLB", "2") + leaf("NRMC", "报价表")
         + leaf("LX", "1") + leaf("BGFS", "0") + QStringLiteral("<GRID>")
         + QStringLiteral("<COLUMN>") + leaf("SFWK", "false") + leaf("CD", "40") + leaf("ID", "C_JE") + leaf("ZDMC", "C03")
         + leaf("ZDSM", "投标报价") + leaf("SJLX", "B") + leaf("XSW", "2") + leaf("XSSX", "3") + leaf("SFXS", "1")
         + QStringLiteral("<BZS><BZ>") + leaf("BZMC", "人民币") + leaf("BZDM", "CNY") + QStringLiteral("</BZ></BZS></COLUMN>")
         + QStringLiteral("<COLUMN>") + leaf("SFWK", "false") + leaf("CD", "100") + leaf("ID", "C_MC") + leaf("ZDMC", "C01")
         + leaf("ZDSM", "项目名称") + leaf("SJLX", "C") + leaf("XSSX", "1") + QStringLiteral("</COLUMN>")
         + QStringLiteral("<COLUMN>") + leaf("SFWK", "true") + leaf("CD", "20") + leaf("ID", "C_GQ") + leaf("ZDMC", "C02")
         + leaf("ZDSM", "工期") + leaf("SJXX", "30天|60天") + leaf("XSSX", "2") + leaf("SFXS", "0")
         + QStringLiteral("<YTSJ><YTZ>30天</YTZ></YTSJ></COLUMN>")
         + QStringLiteral("</GRID><POSTDATA><POST>") + leaf("ID", "N03") + leaf("BBH", lot1)
         + QStringLiteral("<XXNRS><XXNR>") + leaf("NRLB", "2")
         + QStringLiteral("<ROWDATA><ROW><CELL>") + leaf("ID", "C_MC") + leaf("ZDZ", "路灯采购")
         + QStringLiteral("</CELL><CELL>") + leaf("ID", "C_JE") + leaf("ZDZ", "1280000.00")
         + QStringLiteral("<MZDZS><MZDZ>%1</MZDZ></MZDZS></CELL></ROW></ROWDATA>").arg(cellFile)
         + QStringLiteral("</XXNR></XXNRS></POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>");
    // A chapter that only groups its sub-directory: the tree opens items at
    // its leaves only, so a chapter with items of its own could never be
    // answered.
    p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D04") + leaf("FBH", "") + leaf("ZLMC", "技术方案")
         + leaf("SXH", "4") + QStringLiteral("<SYBDS/><CONTENTS/></DIRECTORY>");
    // FBH names D04, which makes this the child of the chapter above. It applies to both lots and
    // has no POSTDATA, so it starts unanswered.
    p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D05") + leaf("FBH", "D04") + leaf("ZLMC", "售后服务")
         + leaf("SXH", "5") + QStringLiteral("<SYBDS><BID>%1</BID><BID>%2</BID></SYBDS><CONTENTS><CONTENT>").arg(lot1, lot2)
         + leaf("ID", "N05") + leaf("NRLB", "1") + leaf("NRMC", "售后服务承诺") + leaf("LX", "0")
         + QStringLiteral("</CONTENT></CONTENTS></DIRECTORY>");
    // An anonymous part answered once: a fill-in text with answers.
    p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D06") + leaf("FBH", "") + leaf("ZLMC", "技术偏离说明")
         + leaf("SXH", "6") + QStringLiteral("<SYBDS/>") + leaf("SFAB", "1")
         + QStringLiteral("<CONTENTS><CONTENT>") + leaf("ID", "N06") + leaf("NRLB", "2") + leaf("NRMC", "偏离说明")
         + leaf("LX", "1") + leaf("BGFS", "1") + leaf("NR", "本公司承诺质保期为{C01}，偏离项：{C02}。")
         + QStringLiteral("<GRID><COLUMN>") + leaf("ID", "C_ZBQ") + leaf("ZDMC", "C01") + leaf("ZDSM", "质保期")
         + leaf("SJLX", "C") + leaf("CD", "20")
         + QStringLiteral("</COLUMN><COLUMN>") + leaf("ID", "C_PLX") + leaf("ZDMC", "C02") + leaf("ZDSM", "偏离项")
         + leaf("SJLX", "C") + leaf("CD", "60")
         + QStringLiteral("</COLUMN></GRID><POSTDATA><POST>") + leaf("ID", "N06") + leaf("BBH", "")
         + QStringLiteral("<XXNRS><XXNR>") + leaf("NRLB", "2") + QStringLiteral("<ROWDATA><ROW><CELL>")
         + leaf("ID", "C_ZBQ") + leaf("ZDZ", "5年") + QStringLiteral("</CELL><CELL>") + leaf("ID", "C_PLX")
         + leaf("ZDZ", "无&lt;正偏离&gt;")
         + QStringLiteral("</CELL></ROW></ROWDATA></XXNR></XXNRS></POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>");
    // An attachment list answered per lot with the bidder's own files (no
    // credit-library address: the credit library has 信用记录 below).
    p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D07") + leaf("FBH", "") + leaf("ZLMC", "证明材料附件")
         + leaf("SXH", "7") + QStringLiteral("<SYBDS><BID>%1</BID><BID>%2</BID></SYBDS>").arg(lot1, lot2)
         + QStringLiteral("<CONTENTS><CONTENT>") + leaf("ID", "N07") + leaf("NRLB", "20") + leaf("NRMC", "业绩证明")
         + leaf("LX", "1") + leaf("NR", "") + leaf("FJLX", "pdf|jpg|png")
         + leaf("ZJNRS", "5") + leaf("WJDX", "10") + QStringLiteral("</CONTENT></CONTENTS></DIRECTORY>");
    // A credit-library item of the first lot.
    p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D08") + leaf("FBH", "") + leaf("ZLMC", "信用记录")
         + leaf("SXH", "8") + QStringLiteral("<SYBDS><BID>%1</BID></SYBDS>").arg(lot1)
         + QStringLiteral("<CONTENTS><CONTENT>") + leaf("ID", "N08") + leaf("NRLB", "19") + leaf("NRMC", "企业资质")
         + leaf("LX", "0") + leaf("NR", "https://example.invalid/cxk/zz") + leaf("NRXZ", "0")
         + QStringLiteral("</CONTENT></CONTENTS></DIRECTORY>");
    // Declared outside the condition because the manifest entries and the archive list further
    // down need the same paths.
    const QString billPackage = QStringLiteral("resources/qd/招标清单.zbqdwj");
    const QString billDb = QStringLiteral("resources/qd/招标清单.sdb");
    const QString tenderBook = QStringLiteral("resources/qd/投标报价表.xlsx");
    const QString tenderSheets = QStringLiteral("resources/qd/投标报价表.xml");
    const QString bidSheet = QStringLiteral("resources/tb/6F1C0A2E9B7D4E5F8A1B2C3D4E5F6A78.xlsx");
    if (!billTemplate.isEmpty()) {
        // The last suffix is dropped, so road.v1.egp gets road.v1.TSTB beside it. The file stays
        // outside the package.
        const QString bidExchange = QFileInfo(output).path() + QLatin1Char('/') + QFileInfo(output).completeBaseName()
                                    + QStringLiteral(".TSTB");
        if (!writeBillDatabase(root, billTemplate, billDb)
            || !writeTenderList(root, billTemplate, billPackage, bidExchange)) {
            std::fprintf(stderr, "make_sample: the bill files were not written\n");
            return 1;
        }
        // D09 and D10 differ in kind, file and name alone. Each gets two contents, a text to fill
        // in and the bill file: D09 yields N09a and N09b. SXH keeps the leading zero and reads 09.
        for (const auto& [dir, kind, nr, name] : {std::tuple{"D09", "18", billPackage, "投标报价清单"},
                                                  std::tuple{"D10", "17", billDb, "工程量清单数据"}}) {
            const QString d = QString::fromLatin1(dir);
            p += QStringLiteral("<DIRECTORY>") + leaf("ID", d) + leaf("FBH", "") + leaf("ZLMC", QString::fromUtf8(name))
                 + leaf("MBTG", "1") + leaf("SXH", d.mid(1)) + QStringLiteral("<SYBDS><BID>%1</BID></SYBDS><CONTENTS>").arg(lot1)
                 + QStringLiteral("<CONTENT>") + leaf("ID", QStringLiteral("N%1a").arg(d.mid(1))) + leaf("NRLB", "0")
                 + leaf("NRMC", "编制说明") + leaf("SXH", "1") + leaf("LX", "1") + leaf("NR", "请填写编制说明。")
                 + QStringLiteral("</CONTENT><CONTENT>") + leaf("ID", QStringLiteral("N%1b").arg(d.mid(1)))
                 + leaf("NRLB", QString::fromLatin1(kind)) + leaf("NRMC", QString::fromUtf8(name)) + leaf("SXH", "2")
                 + leaf("LX", "1") + leaf("NR", nr) + QStringLiteral("</CONTENT></CONTENTS></DIRECTORY>");
        }
        // The headers of the filled workbook, 名称, 报价 and 数量, are the ZDMC values of D12's columns
        // below. Those columns are written out of display order, so they are to be matched by name
        // and XSSX, not by position.
        if (!writeWorkbookFiles(root, tenderBook, tenderSheets, bidSheet)) {
            std::fprintf(stderr, "make_sample: the workbooks were not written\n");
            return 1;
        }
        // The bill workbook: the tender's workbook in NR, its sheet
        // description found through the manifest (kind 21, by its name).
        p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D11") + leaf("FBH", "") + leaf("ZLMC", "工程量清单报价表")
             + leaf("MBTG", "1") + leaf("SXH", "11") + QStringLiteral("<SYBDS><BID>%1</BID></SYBDS><CONTENTS>").arg(lot1)
             + QStringLiteral("<CONTENT>") + leaf("ID", "N11") + leaf("NRLB", "7") + leaf("NRMC", "工程量清单")
             + leaf("SXH", "1") + leaf("LX", "1") + leaf("NR", tenderBook)
             + QStringLiteral("<DATA><GCLQD>") + leaf("GFLX", "2") + QStringLiteral("</GCLQD></DATA>")
             + QStringLiteral("</CONTENT></CONTENTS></DIRECTORY>");
        // A spreadsheet item answered with its filled workbook.
        p += QStringLiteral("<DIRECTORY>") + leaf("ID", "D12") + leaf("FBH", "") + leaf("ZLMC", "设备报价表")
             + leaf("SXH", "12") + QStringLiteral("<SYBDS/><CONTENTS><CONTENT>") + leaf("ID", "N12") + leaf("NRLB", "8")
             + leaf("NRMC", "设备报价") + leaf("SXH", "1") + leaf("LX", "1")
             + QStringLiteral("<GRID><COLUMN>") + leaf("ID", "S_BJ") + leaf("ZDMC", "报价") + leaf("ZDSM", "投标报价")
             + leaf("SFWK", "false") + leaf("SJLX", "Q") + leaf("XSSX", "2") + leaf("CD", "12") + leaf("XSW", "2")
             + QStringLiteral("</COLUMN><COLUMN>") + leaf("ID", "S_MC") + leaf("ZDMC", "名称") + leaf("ZDSM", "名称")
             + leaf("SFWK", "false") + leaf("SJLX", "X") + leaf("XSSX", "1") + leaf("CD", "40")
             + QStringLiteral("</COLUMN><COLUMN>") + leaf("ID", "S_SL") + leaf("ZDMC", "数量") + leaf("ZDSM", "数量")
             + leaf("SFWK", "false") + leaf("SJLX", "N") + leaf("XSSX", "3") + leaf("CD", "8") + leaf("XSW", "0")
             + QStringLiteral("</COLUMN></GRID><POSTDATA><POST>") + leaf("ID", "N12") + leaf("BBH", "")
             + QStringLiteral("<XXNRS><XXNR>") + leaf("NRLB", "8") + leaf("NRZ", bidSheet) + leaf("NRMC", "设备报价表.xlsx")
             + QStringLiteral("</XXNR></XXNRS></POST></POSTDATA></CONTENT></CONTENTS></DIRECTORY>");
    }
    // Has to come before the closing tag of the directories. The pages use sub-sections, brands
    // and models that were added above under the same option.
    if (editorPages)
        p += editorPageDirectories(lot1);
    p += QStringLiteral("</DIRECTORIES>");
    p += QStringLiteral("<VERSION>") + leaf("EXE_VERSION", "1.0.0") + leaf("FILE_VERSION", "3")
         + QStringLiteral("</VERSION><glpszls/></PROJECT>\r\n");
    // This file is the first entry of the manifest, so its text must be final here: the digest is
    // taken from the file on disk.
    put(root, QStringLiteral("zbxm.xml"), p.toUtf8());

    // --- work log -------------------------------------------------------------
    put(root, QStringLiteral("TBWorkList.xml"),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TBWORK><WORKITEM><SXH>1</SXH><WORKTYPE>0</WORKTYPE>"
                       "<TIME>20261215093000</TIME><PARAMETERS><CPUID/><HDSerialNumber/><MAC/><IP/><SN>1.0.0.0</SN>"
                       "<OS/><PCMachineGuid/></PARAMETERS></WORKITEM><XMBH>P20261217000001</XMBH>"
                       "<GYSBH>GYS0001</GYSBH><HASERR/><PCMachineGuid/></TBWORK>\r\n").toUtf8());

    // --- per-tender database ---------------------------------------------------
    {
        // The extra block ends the connection's life before the archive is written, so the
        // database is closed when it is packed.
        sqlite::Connection db(root + QStringLiteral("/khddb.s3db"), sqlite::Connection::OpenMode::ReadWriteCreate);
        db.executeScript(QStringLiteral(
            "CREATE TABLE CXK_JBXX(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID string(64), MLID string(64), GURL string(500), UGUID string(64), NR text);"
            "CREATE TABLE CXK_ZZXX(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID string(64), MLID string(64),  UGUID string(64), XZBZ BOOLEAN DEFAULT false, SXH integer,  JID string(64), ZTBH string(100), ZZLB string(10), ZZLBMC string(500), ZZLX string(10), ZZLXMC string(500),  ZZMC string(500), ZSBH string(100), FZRQ string(30), SXRQ string(30), BFDW string(200), FJ string(64),  CJSJ string(30), MSXX string(500), FJURL string(1000), FJMC string(200));"
            "CREATE TABLE CXK_FJ(ID integer PRIMARY KEY AUTOINCREMENT NOT NULL, LB string(32), BID string(64), MLID string(64),  UGUID string(64), XZBZ BOOLEAN DEFAULT false, SXH integer,  JID string(64), FJID string(64), FJMC string(500), XZDZ string(2000), SFXZ integer, FJ string(64), XZTP blob);"));
        // The values are bound by position to the named columns. The row belongs to the first lot
        // and to directory D02; columns not named stay null or take their default, such as XZBZ.
        db.execute(QStringLiteral("INSERT INTO CXK_ZZXX (LB, BID, MLID, UGUID, SXH, JID, ZZMC) VALUES (?,?,?,?,?,?,?)"),
                   {QStringLiteral("0"), lot1, QStringLiteral("D02"), QStringLiteral("U1"), 1, QStringLiteral("J1"),
                    QStringLiteral("建筑业企业资质证书")});
    }

    // --- large resources for timing runs ----------------------------------------
    QList<Entry> entries = {
        {QStringLiteral("zbxm.xml"), QStringLiteral("招标数据"), 1, {}},
        {QStringLiteral("zbwj/招标文件.pdf"), QStringLiteral("招标文件"), 0, {}},
        {QStringLiteral("zbwj/附件一 技术要求.docx"), QStringLiteral("附件一 技术要求"), 20, lot1},
        {QStringLiteral("resources/qd/工程量清单.xls"), QStringLiteral("QD_工程量清单"), 21, lot1},
        {wordTemplate, QStringLiteral("投标函模板"), 3, {}},
        {QStringLiteral("resources/pfbz.xml"), QStringLiteral("评分标准"), 60, {}},
        {picture, QStringLiteral("MX-120"), 2, {}},
    };
    // The tender's four bill files are listed. The bidder's filled workbook is left out here and
    // added to the archive list alone, like the other answers.
    if (!billTemplate.isEmpty())
        entries << Entry{billPackage, QStringLiteral("招标清单"), 0, lot1} << Entry{billDb, QStringLiteral("招标清单数据"), 0, lot1}
                << Entry{tenderBook, QStringLiteral("投标报价表"), 0, lot1}
                << Entry{tenderSheets, QStringLiteral("QD_投标报价表"), 21, lot1};
    // Listing the pictures here also puts them into the archive, since its names are taken from
    // these entries.
    if (editorPages)
        entries << Entry{modelPicture2, QStringLiteral("MX-150"), 2, {}} << Entry{modelPicture3, QStringLiteral("HG-100"), 2, {}};
    const int chunkMb = 8;
    // Cuts the requested size into chunks of 8 MB with a smaller last one: 20 MB gives 8, 8 and 4.
    // A size of 0 skips the loop.
    for (int mb = 0, n = 1; mb < resourcesMb; mb += chunkMb, ++n) {
        const int size = std::min(chunkMb, resourcesMb - mb) << 20;
        // Numbers are padded to three digits, giving 资料001.dat; from 1000 on the name simply grows
        // longer.
        const QString rel = QStringLiteral("resources/zbwj/资料%1.dat").arg(n, 3, 10, QLatin1Char('0'));
        // The running number is the seed, so the chunks differ from one another yet come out the
        // same in each run.
        put(root, rel, resourceChunk(size, static_cast<quint32>(n)));
        entries.append({rel, QStringLiteral("资料%1").arg(n), 0, {}});
    }

    QString manifest = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ANNEX>\r\n");
    // The five values are filled in by a single arg call, so a percent sign in a file name is not
    // taken for a placeholder. Names are escaped for the attributes, but the digest uses the raw
    // path, because that is the file's name on disk.
    for (const Entry& e : entries)
        manifest += QStringLiteral("\t<FILE WJM=\"%1\" NRMC=\"%2\" WJLB=\"%3\" BXH=\"%4\" QMSJ=\"%5\" XZDZ=\"\"/>\r\n")
                        .arg(esc(e.wjm), esc(e.nrmc), QString::number(e.kind), esc(e.bxh),
                             QString::fromLatin1(md5(root + QLatin1Char('/') + e.wjm)));
    manifest += QStringLiteral("</ANNEX>\r\n");
    // Unlike the project document, this file starts with the UTF-8 byte order mark. It does not
    // list itself, as it would have to contain its own digest.
    put(root, QStringLiteral("filelist.xml"), QByteArray("\xEF\xBB\xBF") + manifest.toUtf8());

    // The archive holds exactly the files in this list, the manifest first and then its entries in
    // order. A file merely written below the root is not packed.
    QStringList names{QStringLiteral("filelist.xml")};
    for (const Entry& e : entries)
        names << e.wjm;
    // Bidder files already in the package from an earlier save.
    names << wordAnswer << attachLot1 << converted << cellFile << QStringLiteral("TBWorkList.xml")
          << QStringLiteral("khddb.s3db");
    if (!billTemplate.isEmpty())
        names << bidSheet;
    QDir().mkpath(QFileInfo(output).absolutePath());
    const ziplayer::ZipResult r = ziplayer::writeArchive(output, root, names);
    // The count is checked besides the result, so an archive that lacks one of the named files is
    // reported as a failure too.
    if (!r.ok() || r.fileCount != names.size()) {
        std::fprintf(stderr, "make_sample: %s\n", qPrintable(r.message));
        return 1;
    }
    // The path goes to standard output and messages go to standard error, so a calling script can
    // read the path on its own.
    std::printf("%s\n", qPrintable(output));
    return 0;
}
