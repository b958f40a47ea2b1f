#include "docgen/pdf/PdfFinish.h"

#include "docgen/pdf/LargeStreams.h"
#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/PdfDraw.h"
#include "docgen/pdf/QpdfFile.h"

#include "platform/FreedMemory.h"
#include "platform/pdf/InputCheck.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace docgen::pdf {

namespace {

constexpr double kCm = 28.34645669291339;
constexpr double kNumberSize = 18;
constexpr double kFooterSize = 10.5;
// Above this many inputs each file is opened only while it is read, as
// qpdf's own page merge does, so a few hundred inputs stay within the
// file-handle limit.
constexpr int kKeepOpenLimit = 200;

// Advance widths of Helvetica-Bold (per 1000) for what the numbers use.
double helveticaBoldWidth(const std::string& text, double size)
{
    double w = 0;
    for (char c : text)
        w += c >= '0' && c <= '9' ? 556 : c == '-' ? 333 : c == ' ' ? 278 : 556;
    return w * size / 1000;
}

// How a page is shown: its visible box turned by /Rotate. The matrix maps
// shown coordinates (origin bottom-left of the page as seen) to the
// page's own user space.
struct Shown {
    double width = 0, height = 0;
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    double top = 0;   // user-space y of the top edge, for outline targets
    std::string cm() const
    {
        return contentNumber(a) + " " + contentNumber(b) + " " + contentNumber(c) + " " + contentNumber(d) + " " +
               contentNumber(e) + " " + contentNumber(f) + " cm\n";
    }
};

Shown shownOf(QPDFPageObjectHelper& page)
{
    QPDFObjectHandle box = page.getCropBox(false, false);
    double x0 = 0, y0 = 0, x1 = 612, y1 = 792;
    if (box.isRectangle()) {
        const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
        x0 = std::min(r.llx, r.urx);
        x1 = std::max(r.llx, r.urx);
        y0 = std::min(r.lly, r.ury);
        y1 = std::max(r.lly, r.ury);
    }
    QPDFObjectHandle rot = page.getAttribute("/Rotate", false);
    int r = rot.isInteger() ? int(rot.getIntValue() % 360) : 0;
    if (r < 0)
        r += 360;
    r = (r / 90) * 90;
    Shown s;
    const double w = x1 - x0, h = y1 - y0;
    s.top = y1;
    switch (r) {
    case 90:
        s = {h, w, 0, 1, -1, 0, x1, y0, y1};
        break;
    case 180:
        s = {w, h, -1, 0, 0, -1, x1, y1, y1};
        break;
    case 270:
        s = {h, w, 0, -1, 1, 0, x0, y1, y1};
        break;
    default:
        s = {w, h, 1, 0, 0, 1, x0, y0, y1};
    }
    return s;
}

// A drawn piece placed as a form: the form and where, in its own space,
// its anchor lies (the watermark's centre, a text piece's baseline start).
struct Piece {
    QPDFObjectHandle form;
    double anchorX = 0, anchorY = 0;
    double advance = 0;
};

// The forms of one drawing, copied into out. The drawing document stays
// alive with them until the write.
struct Drawing {
    QByteArray bytes;
    std::shared_ptr<QPDF> pdf;   // parsed already where the painting thread did it
    std::vector<QPDFObjectHandle> forms;   // one per page, in out
    void load(QPDF& out)
    {
        if (!pdf)
            pdf = loadDrawn(bytes, "drawn pieces");
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
            QPDFObjectHandle form = page.getFormXObjectForPage();
            form.getDict().replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(-20000, -20000, 20000, 20000)));
            forms.push_back(out.copyForeignObject(form));
        }
    }
};

// What the pieces look like, painted with Qt alone (so on any thread): the
// drawing's bytes (and their parse, made on the painting thread too) and
// where its anchors lie.
struct Painted {
    QByteArray bytes;
    std::shared_ptr<QPDF> parsed;
    double anchorX = 0, anchorY = 0;   // the watermark's centre in form space
    double pageH = 0;                  // the footer drawing's page height
    std::vector<double> advances;      // per footer text
};

// Watermark and stamp drawn once, centred on a page of the first page's size.
Painted paintWatermark(const QString& watermark, const QString& stamp, double W, double H)
{
    if (watermark.isEmpty() && stamp.isEmpty())
        return {};
    const QSizeF size(std::max(1.0, std::ceil(W)), std::max(1.0, std::ceil(H)));
    DrawnPdf d(size);
    QPainter& p = d.painter();
    const int n = watermarkFontSize(watermark, d.device());
    const double h = QFontMetricsF(songti(n), d.device()).height();
    p.setPen(QColor::fromRgbF(0.75, 0.75, 0.75));
    p.setOpacity(0.3);   // transparency 70
    const QPointF centre(size.width() / 2, size.height() / 2);
    auto drawAt = [&](const QPointF& at, const QString& text, double points) {
        if (text.isEmpty())
            return;
        p.save();
        p.setFont(songti(points));
        p.translate(at);
        p.rotate(-30);
        p.drawText(QRectF(-10000, -1000, 20000, 2000), Qt::AlignCenter, text);
        p.restore();
    };
    drawAt(centre, watermark, n);
    drawAt(centre + QPointF(20, h), stamp, 28);
    // Form space is the drawing page's own: y up from its bottom edge.
    return {d.finish(), {}, centre.x(), size.height() - centre.y(), 0, {}};
}

std::optional<Piece> placeWatermark(QPDF& out, Drawing& drawing, const Painted& painted)
{
    if (painted.bytes.isEmpty())
        return std::nullopt;
    drawing.bytes = painted.bytes;
    drawing.pdf = painted.parsed;
    drawing.load(out);
    return Piece{drawing.forms.at(0), painted.anchorX, painted.anchorY, 0};
}

// The footer's literal parts, drawn once each; numbers are typed.
struct FooterParts {
    struct Part {
        bool isNumber = false;
        bool total = false;
        Piece piece;
    };
    std::vector<Part> parts;
};

FooterParts footerParts(const QString& templ, QStringList* texts)
{
    static const QRegularExpression field(QStringLiteral("\\$\\{(pageNo|TotalPage)\\}"));
    FooterParts fp;
    qsizetype pos = 0;
    auto it = field.globalMatch(templ);
    auto literal = [&](const QString& t) {
        if (t.isEmpty())
            return;
        FooterParts::Part part;
        fp.parts.push_back(part);
        *texts << t;
    };
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        literal(templ.mid(pos, m.capturedStart() - pos));
        FooterParts::Part part;
        part.isNumber = true;
        part.total = m.captured(1) == QLatin1String("TotalPage");
        fp.parts.push_back(part);
        pos = m.capturedEnd();
    }
    literal(templ.mid(pos));
    return fp;
}

Painted paintFooter(const QString& templ)
{
    QStringList texts;
    footerParts(templ, &texts);
    if (texts.isEmpty())
        return {};
    Painted painted;
    painted.pageH = 3 * kFooterSize;
    DrawnPdf d(QSizeF(40 * kFooterSize, painted.pageH));
    QPainter& p = d.painter();
    p.setFont(songti(kFooterSize));
    p.setPen(Qt::black);
    const QFontMetricsF fm(songti(kFooterSize), d.device());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            d.newPage();
        p.drawText(QPointF(0, 2 * kFooterSize), texts[i]);
        painted.advances.push_back(fm.horizontalAdvance(texts[i]));
    }
    painted.bytes = d.finish();
    return painted;
}

FooterParts placeFooter(QPDF& out, Drawing& drawing, const QString& templ, const Painted& painted)
{
    QStringList texts;
    FooterParts fp = footerParts(templ, &texts);
    if (texts.isEmpty())
        return fp;
    drawing.bytes = painted.bytes;
    drawing.pdf = painted.parsed;
    drawing.load(out);
    size_t k = 0;
    for (FooterParts::Part& part : fp.parts) {
        if (part.isNumber)
            continue;
        part.piece = Piece{drawing.forms.at(k), 0, painted.pageH - 2 * kFooterSize, painted.advances.at(k)};
        ++k;
    }
    return fp;
}

// A name not yet used in the resource dictionary.
std::string freeName(QPDFObjectHandle dict, const std::string& base)
{
    std::string name = base;
    for (int i = 1; dict.isDictionary() && dict.hasKey(name); ++i)
        name = base + std::to_string(i);
    return name;
}

// How many pages name each indirect resource dictionary as their own.
std::map<QPDFObjGen, int> resourceUsers(std::vector<QPDFPageObjectHelper>& pages)
{
    std::map<QPDFObjGen, int> users;
    for (QPDFPageObjectHelper& page : pages) {
        QPDFObjectHandle res = page.getObjectHandle().getKey("/Resources");
        if (res.isIndirect())
            ++users[res.getObjGen()];
    }
    return users;
}

// A page's resources made its own, so adding a name never changes another
// page. A dictionary that only this page names (as every merged page from
// our drawing and most others has) is its own already and is extended in
// place; an inherited or shared one is copied once, and so is a shared
// sub-dictionary.
class PageResources {
public:
    PageResources(QPDFPageObjectHelper& page, const std::map<QPDFObjGen, int>& users) : m_page(page)
    {
        QPDFObjectHandle res = page.getObjectHandle().getKey("/Resources");
        if (res.isDictionary() && res.isIndirect()) {
            const auto it = users.find(res.getObjGen());
            if (it != users.end() && it->second == 1)
                m_own = res;
        }
    }

    QPDFObjectHandle sub(const std::string& kind)
    {
        if (!m_own.isInitialized()) {
            QPDFObjectHandle res = m_page.getAttribute("/Resources", false);
            m_own = res.isDictionary() ? res.shallowCopy() : QPDFObjectHandle::newDictionary();
            m_page.getObjectHandle().replaceKey("/Resources", m_own);
            m_copied = true;
        }
        QPDFObjectHandle sub = m_own.getKey(kind);
        // A direct sub-dictionary of a dictionary only this page names is
        // this page's; in a fresh copy it is still the original's.
        if (sub.isDictionary() && !sub.isIndirect() && (!m_copied || m_ownSubs.count(kind)))
            return sub;
        sub = sub.isDictionary() ? sub.shallowCopy() : QPDFObjectHandle::newDictionary();
        m_own.replaceKey(kind, sub);
        m_ownSubs.insert(kind);
        return sub;
    }

private:
    QPDFPageObjectHelper& m_page;
    QPDFObjectHandle m_own;
    bool m_copied = false;
    std::set<std::string> m_ownSubs;
};

void buildOutline(QPDF& out, const std::vector<QPDFObjectHandle>& pages, const std::vector<double>& tops,
                  const std::vector<OutlineNode>& nodes)
{
    // Returns the count of items below (all open).
    std::function<int(QPDFObjectHandle, const std::vector<OutlineNode>&)> fill =
        [&](QPDFObjectHandle parent, const std::vector<OutlineNode>& list) -> int {
        QPDFObjectHandle prev;
        int count = 0;
        for (const OutlineNode& node : list) {
            QPDFObjectHandle item = out.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(node.title.toStdString()));
            item.replaceKey("/Parent", parent);
            const size_t index = size_t(std::clamp(node.page, 1, int(pages.size())) - 1);
            QPDFObjectHandle dest = QPDFObjectHandle::newArray();
            dest.appendItem(pages[index]);
            dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
            dest.appendItem(QPDFObjectHandle::newNull());
            dest.appendItem(QPDFObjectHandle::newReal(tops[index], 3));
            dest.appendItem(QPDFObjectHandle::newNull());
            item.replaceKey("/Dest", dest);
            if (node.red)
                item.replaceKey("/C", QPDFObjectHandle::parse("[0.75294 0 0]"));
            if (prev.isInitialized()) {
                prev.replaceKey("/Next", item);
                item.replaceKey("/Prev", prev);
            } else {
                parent.replaceKey("/First", item);
            }
            parent.replaceKey("/Last", item);
            prev = item;
            const int below = node.children.empty() ? 0 : fill(item, node.children);
            if (below > 0)
                item.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
            count += 1 + below;
        }
        return count;
    };
    QPDFObjectHandle root = out.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    const int count = fill(root, nodes);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    out.getRoot().replaceKey("/Outlines", root);
    out.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

void setInformation(QPDF& pdf, const QString& producer)
{
    setKitInformation(pdf);
    if (!producer.isEmpty())
        pdf.getTrailer().getKey("/Info").replaceKey("/Producer",
                                                     QPDFObjectHandle::newUnicodeString(producer.toStdString()));
}

// The library's reason, without the file name the outcome gives.
QString reasonOf(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const QPDFExc*>(&e))
        return QString::fromStdString(q->getObject().empty() ? q->getMessageDetail()
                                                             : q->getObject() + ": " + q->getMessageDetail());
    return QString::fromLocal8Bit(e.what());
}

// A page's /Contents is a stream, an array of streams or nothing (a blank
// page). Anything else would only fail once the page is drawn on, and then
// read as a fault of the output: it is the input's, told with its page.
void checkPageContents(QPDFObjectHandle page, size_t pageNo)
{
    QPDFObjectHandle contents = page.getKey("/Contents");
    bool sound = contents.isNull() || contents.isStream() || contents.isArray();
    for (int i = 0; sound && contents.isArray() && i < contents.getArrayNItems(); ++i) {
        QPDFObjectHandle part = contents.getArrayItem(i);
        sound = part.isStream() || part.isNull();
    }
    if (!sound)
        throw std::runtime_error("page " + std::to_string(pageNo) +
                                 ": its content is neither a stream nor an array of streams");
}

// Opens an input; whileOpen runs on it before a file opened only while it
// is read is let go.
std::unique_ptr<QPDF> openInput(const QString& file, const QString& password, bool keepOpen,
                                const std::function<void(QPDF&)>& whileOpen)
{
    if (keepOpen) {
        std::unique_ptr<QPDF> pdf = openPdf(file, password);
        whileOpen(*pdf);
        return pdf;
    }
    if (!QFileInfo(file).isFile())
        throw std::runtime_error("not a file: " + file.toStdString());
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    auto source = std::make_shared<ClosedFileInputSource>(QFile::encodeName(file).constData());
    source->stayOpen(true);
    const QByteArray pwd = password.toUtf8();
    pdf->processInputSource(source, pwd.constData());
    platform::pdf::checkOpenedPdf(*pdf);
    pdf->getAllPages();
    whileOpen(*pdf);
    source->stayOpen(false);
    return pdf;
}

// Everything the pages of pdf reach, parsed (down from each page, no
// /Parent: that leads back up the tree), so that copying them finds them
// parsed.
void parseReachable(QPDF& pdf)
{
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> todo(pdf.getAllPages());
    while (!todo.empty()) {
        QPDFObjectHandle h = std::move(todo.back());
        todo.pop_back();
        if (h.isIndirect() && !seen.insert(h.getObjGen()).second)
            continue;
        if (h.isStream())
            h = h.getDict();
        if (h.isDictionary()) {
            for (const auto& [key, value] : h.getDictAsMap())
                if (key != "/Parent")
                    todo.push_back(value);
        } else if (h.isArray()) {
            for (const QPDFObjectHandle& item : h.getArrayAsVector())
                todo.push_back(item);
        }
    }
}

// One input read ahead of the merge: opened, its page tree checked and its
// large streams found (on a thread of its own, what its pages reach parsed
// too); or why it could not be read.
struct ReadInput {
    std::unique_ptr<QPDF> pdf;
    std::vector<LargeStreams::Found> large;
    std::exception_ptr failure;
};

// Reads the inputs a few ahead of the merge on threads of their own (each
// parse is its own document, touched by one thread at a time), and drops
// each merged input's parse there too; where one core is all there is,
// each is read when its turn comes.
class InputsAhead {
public:
    InputsAhead(const QStringList& inputs, const QString& password, bool keepOpen)
        : m_inputs(inputs), m_password(password), m_keepOpen(keepOpen), m_reads(size_t(inputs.size())),
          m_policy(QThread::idealThreadCount() > 1 ? std::launch::async : std::launch::deferred)
    {
        for (int i = 0; i < std::min<int>(kAhead, int(inputs.size())); ++i)
            start(i, {});
    }

    // The input at index (taken in order); done, the one merged before it,
    // goes meanwhile.
    ReadInput take(int index, std::unique_ptr<QPDF> done)
    {
        ReadInput read = m_reads[size_t(index)].get();
        start(index + kAhead, std::move(done));
        return read;
    }

private:
    static constexpr int kAhead = 4;

    void start(int index, std::unique_ptr<QPDF> done)
    {
        if (m_policy == std::launch::deferred)
            done.reset();
        if (index >= int(m_inputs.size()))
            return;
        m_reads[size_t(index)] = std::async(m_policy, [this, index, done = std::move(done)]() mutable {
            done.reset();
            ReadInput read;
            try {
                read.pdf = openInput(m_inputs[index], m_password, m_keepOpen,
                                     [&](QPDF& pdf) {
                                         // The merge's copying parses what it
                                         // needs anyway: ahead of it only
                                         // where that is on another core.
                                         if (m_policy == std::launch::async)
                                             parseReachable(pdf);
                                         read.large = LargeStreams::find(pdf);
                                     });
            } catch (...) {
                read.failure = std::current_exception();
            }
            return read;
        });
    }

    const QStringList& m_inputs;
    const QString m_password;
    const bool m_keepOpen;
    std::vector<std::future<ReadInput>> m_reads;
    const std::launch m_policy;
};

using Paintings = std::pair<Painted, Painted>;

// The pieces painted to the size of out's first page, on a thread of their
// own where there is more than one core.
std::future<Paintings> startPainting(const FinishOptions& o, QPDF& out)
{
    QPDFPageObjectHelper first = QPDFPageDocumentHelper(out).getAllPages().front();
    const Shown s = shownOf(first);
    return std::async(QThread::idealThreadCount() > 1 ? std::launch::async : std::launch::deferred, [&o, s] {
        Paintings painted(paintWatermark(o.watermark, o.stamp, s.width, s.height),
                          o.footer == FinishOptions::Footer::Template ? paintFooter(o.footerTemplate) : Painted{});
        for (Painted* p : {&painted.first, &painted.second})
            if (!p->bytes.isEmpty())
                p->parsed = loadDrawn(p->bytes, "drawn pieces");
        return painted;
    });
}

// Merges the inputs into out in order, their large streams taken aside,
// and starts painting the pieces once the first page's size is known.
// False, with the outcome saying why, when an input cannot be read or has
// no pages.
bool mergeInputs(const FinishOptions& o, QPDF& out, LargeStreams& large, std::future<Paintings>& painting,
                 FinishOutcome& result)
{
    InputsAhead ahead(o.inputs, o.inputPassword, o.inputs.size() <= kKeepOpenLimit);
    std::unique_ptr<QPDF> done;
    for (int index = 0; index < o.inputs.size(); ++index) {
        const QString& file = o.inputs[index];
        ReadInput input = ahead.take(index, std::move(done));
        try {
            if (input.failure)
                std::rethrow_exception(input.failure);
            // The copies keep what they need to read the streams at the
            // write (the source, its decryption), so the input's parsed
            // objects go as soon as its pages are copied.
            const std::vector<QPDFObjectHandle>& inputPages = input.pdf->getAllPages();
            // A document without pages is a fault of that input, not a part
            // to leave out of the bid.
            if (inputPages.empty()) {
                result.status = FinishStatus::Empty;
                result.failedInput = file;
                return false;
            }
            for (size_t n = 0; n < inputPages.size(); ++n)
                checkPageContents(inputPages[n], n + 1);
            for (const QPDFObjectHandle& page : inputPages)
                out.addPage(page, false);
            if (!o.writerAlone)
                large.take(out, input.large, index);
            if (index == 0)
                painting = startPainting(o, out);
        } catch (const std::exception& e) {
            result.status = FinishStatus::OpenFailed;
            result.failedInput = file;
            result.detail = reasonOf(e);
            return false;
        }
        input.large.clear();
        done = std::move(input.pdf);
    }
    return true;
}

// What the pages are given: the watermark's form, the footer's literal
// parts, the numbers' font and the one opening "q" shared by every page.
// The drawings stay with them until the write.
struct Pieces {
    Drawing wmDrawing, footerDrawing;
    std::optional<Piece> wm;
    FooterParts footer;
    QPDFObjectHandle font, open;
};

// The finished document and what still points into it, let go in that
// order once the document is written.
struct Held {
    std::vector<QPDFPageObjectHelper> pages;
    Pieces pieces;
    std::unique_ptr<QPDF> out;
    ~Held() { release(); }
    void release()
    {
        pages.clear();
        pieces = {};
        out.reset();
    }
};

// Content of ours added to the pages, written as it is: a page's few
// operators come out no smaller compressed (the filter's name outweighs
// the gain) and each would cost the writer a compressor of its own.
QPDFObjectHandle addedContent(QPDF& out, const std::string& operators)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&out, operators);
    stream.setFilterOnWrite(false);
    return stream;
}

void placePieces(QPDF& out, const FinishOptions& o, const Paintings& painted, Pieces& pieces)
{
    pieces.wm = placeWatermark(out, pieces.wmDrawing, painted.first);
    if (o.footer == FinishOptions::Footer::Template)
        pieces.footer = placeFooter(out, pieces.footerDrawing, o.footerTemplate, painted.second);
    pieces.font = out.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"));
    pieces.open = addedContent(out, "q\n");
}

// The footer of one page in shown space: number n, total the footed pages.
std::string footerTail(const FinishOptions& o, const Pieces& pieces, const Shown& s, int n, int total,
                       PageResources& resources)
{
    QPDFObjectHandle fonts = resources.sub("/Font");
    const std::string fname = freeName(fonts, "/VelNum");
    fonts.replaceKey(fname, pieces.font);
    if (o.footer == FinishOptions::Footer::Dashes) {
        const std::string text = "- " + std::to_string(n) + " -";
        const double x = (s.width - kCm) * 0.85 - helveticaBoldWidth(text, kNumberSize) / 2;
        return "BT " + fname + " " + contentNumber(kNumberSize) + " Tf 0 g " + contentNumber(x) + " " +
               contentNumber(kCm) + " Td (" + text + ") Tj ET\n";
    }
    // Centred at the bottom: the literal pieces as forms, the numbers typed.
    const std::vector<FooterParts::Part>& parts = pieces.footer.parts;
    double width = 0;
    for (const FooterParts::Part& part : parts)
        width += part.isNumber ? helveticaBoldWidth(std::to_string(part.total ? total : n), kFooterSize)
                               : part.piece.advance;
    double x = s.width / 2 - width / 2;
    std::string tail;
    QPDFObjectHandle xo;
    for (size_t k = 0; k < parts.size(); ++k) {
        const FooterParts::Part& part = parts[k];
        if (part.isNumber) {
            const std::string digits = std::to_string(part.total ? total : n);
            tail += "BT " + fname + " " + contentNumber(kFooterSize) + " Tf 0 g " + contentNumber(x) + " " +
                    contentNumber(kCm) + " Td (" + digits + ") Tj ET\n";
            x += helveticaBoldWidth(digits, kFooterSize);
        } else {
            if (!xo.isInitialized())
                xo = resources.sub("/XObject");
            const std::string name = freeName(xo, "/VelFt" + std::to_string(k));
            xo.replaceKey(name, part.piece.form);
            tail += "q 1 0 0 1 " + contentNumber(x - part.piece.anchorX) + " " +
                    contentNumber(kCm - part.piece.anchorY) + " cm " + name + " Do Q\n";
            x += part.piece.advance;
        }
    }
    return tail;
}

// Gives each page its watermark and footer after its own content, which
// is wrapped in q/Q.
void decoratePages(QPDF& out, std::vector<QPDFPageObjectHelper>& pages, const std::vector<Shown>& shown,
                   const FinishOptions& o, const Pieces& pieces)
{
    const int N = int(pages.size());
    const bool numbered = o.footer != FinishOptions::Footer::None;
    const double W = shown[0].width, H = shown[0].height;
    const int total = std::max(0, N - o.skipPages);
    const std::map<QPDFObjGen, int> users = resourceUsers(pages);
    for (int i = 1; i <= N; ++i) {
        QPDFPageObjectHelper& page = pages[size_t(i - 1)];
        const Shown& s = shown[size_t(i - 1)];
        const bool foot = numbered && i > o.skipPages;
        if (pieces.wm || foot) {
            std::string tail = "Q\nq\n" + s.cm();
            PageResources resources(page, users);
            if (pieces.wm) {
                QPDFObjectHandle xo = resources.sub("/XObject");
                const std::string name = freeName(xo, "/VelWm");
                xo.replaceKey(name, pieces.wm->form);
                // The centre at (W / 2, H / 2) from the top-left of the page as seen.
                tail += "q 1 0 0 1 " + contentNumber(W / 2 - pieces.wm->anchorX) + " " +
                        contentNumber(s.height - H / 2 - pieces.wm->anchorY) + " cm " + name + " Do Q\n";
            }
            if (foot)
                tail += footerTail(o, pieces, s, i + o.numberBase - o.skipPages, total, resources);
            tail += "Q\n";
            page.addPageContents(pieces.open, true);
            page.addPageContents(addedContent(out, tail), false);
        }
        if (o.progress)
            o.progress(i, N);
    }
}

void addOutline(QPDF& out, std::vector<QPDFPageObjectHelper>& pages, const std::vector<Shown>& shown,
                const std::vector<OutlineNode>& outline)
{
    std::vector<QPDFObjectHandle> handles;
    std::vector<double> tops;
    for (size_t k = 0; k < pages.size(); ++k) {
        handles.push_back(pages[k].getObjectHandle());
        tops.push_back(shown[k].top);
    }
    buildOutline(out, handles, tops, outline);
}

} // namespace

std::string contentNumber(double v)
{
    if (std::abs(v) < 0.0005)
        return "0";
    // As the library's double_to_string(v, 3) (three decimals, trailing
    // zeros and point dropped), without its stream and locale for each of
    // the few numbers every page gets.
    char digits[64];
    const int n = std::snprintf(digits, sizeof digits, "%.3f", v);
    if (n <= 0 || n >= int(sizeof digits))
        return QUtil::double_to_string(v, 3);
    std::string s(digits, size_t(n));
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    if (s.size() > 1 && s.back() == '.')
        s.pop_back();
    return s;
}

QString fillFooter(const QString& templ, int pageNo, int totalPages)
{
    QString s = templ;
    s.replace(QStringLiteral("${pageNo}"), QString::number(pageNo));
    s.replace(QStringLiteral("${TotalPage}"), QString::number(totalPages));
    return s;
}

std::vector<OutlineNode> bidOutline(const TDirTree& tree, int skipPages)
{
    std::vector<OutlineNode> top;
    top.push_back({QStringLiteral("封面"), 1, true, {}});
    top.push_back({QStringLiteral("目录"), 2, true, {}});
    const std::vector<model::sheets::OutlineEntry> entries = tree.outline();
    const std::vector<int> parents = model::sheets::outlineParents(entries);
    // Where each placed entry went: its path of indices from the top list.
    std::vector<std::vector<size_t>> paths(entries.size());
    auto nodeAt = [&](const std::vector<size_t>& path) -> OutlineNode& {
        OutlineNode* n = &top[path[0]];
        for (size_t i = 1; i < path.size(); ++i)
            n = &n->children[path[i]];
        return *n;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const model::sheets::OutlineEntry& e = entries[i];
        if (e.level > 2)
            continue;
        OutlineNode node{model::sheets::bookmarkName(e), e.firstPage + 1 + skipPages, false, {}};
        std::vector<size_t> path;
        if (parents[i] >= 0) {
            path = paths[size_t(parents[i])];
        } else if (e.level == 1) {
            path = {1};   // under "目录"
        }
        if (path.empty()) {
            top.push_back(std::move(node));
            paths[i] = {top.size() - 1};
        } else {
            OutlineNode& parent = nodeAt(path);
            parent.children.push_back(std::move(node));
            path.push_back(parent.children.size() - 1);
            paths[i] = std::move(path);
        }
    }
    // A bid without front pages has no cover or contents to point at: what
    // hangs under "目录" leads the outline instead.
    if (skipPages <= 0) {
        std::vector<OutlineNode> body = std::move(top[1].children);
        body.insert(body.end(), std::make_move_iterator(top.begin() + 2), std::make_move_iterator(top.end()));
        return body;
    }
    return top;
}

FinishOutcome finishPdf(const FinishOptions& o)
{
    FinishOutcome result;
    if (o.inputs.isEmpty()) {
        result.status = FinishStatus::NoInput;
        return result;
    }
    // What the finished document holds goes once the program is idle:
    // freeing its many small objects is no part of anyone's wait for it.
    auto held = std::make_shared<Held>();
    held->out = std::make_unique<QPDF>();
    QPDF& out = *held->out;
    out.emptyPDF();
    LargeStreams large(o.inputs, o.inputPassword);
    std::future<Paintings> painting;
    if (!mergeInputs(o, out, large, painting, result))
        return result;
    std::vector<QPDFPageObjectHelper>& pages = held->pages;
    pages = QPDFPageDocumentHelper(out).getAllPages();
    result.pages = int(pages.size());
    if (pages.empty()) {
        result.status = FinishStatus::Empty;
        return result;
    }
    try {
        std::vector<Shown> shown;
        shown.reserve(pages.size());
        for (QPDFPageObjectHelper& p : pages)
            shown.push_back(shownOf(p));
        Pieces& pieces = held->pieces;
        placePieces(out, o, painting.get(), pieces);
        decoratePages(out, pages, shown, o, pieces);
        if (o.outline)
            addOutline(out, pages, shown, *o.outline);
        setInformation(out, o.producer);
        const bool written = large.write(out, o.outFile, [&](QPDFWriter& w) {
            if (o.fixedId)
                w.setStaticID(true);
            if (!o.ownerPassword.isEmpty())
                protectBidPdf(w, o.ownerPassword);
        }, &result.detail);
        result.placedStreams = large.placed();
        if (!written)
            result.status = FinishStatus::WriteFailed;
    } catch (const std::exception& e) {
        result.status = FinishStatus::WriteFailed;
        result.detail = QString::fromLocal8Bit(e.what());
    }
    platform::releaseWhenIdle([held] { held->release(); });
    return result;
}

} // namespace docgen::pdf
