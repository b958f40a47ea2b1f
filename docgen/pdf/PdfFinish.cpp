#include "docgen/pdf/PdfFinish.h"

#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/PdfDraw.h"
#include "docgen/pdf/QpdfFile.h"

#include "platform/pdf/InputCheck.h"

#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QUtil.hh>

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>
#include <cmath>
#include <memory>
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

std::string num(double v)
{
    if (std::abs(v) < 0.0005)
        return "0";
    return QUtil::double_to_string(v, 3);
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
        return num(a) + " " + num(b) + " " + num(c) + " " + num(d) + " " + num(e) + " " + num(f) + " cm\n";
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
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFObjectHandle> forms;   // one per page, in out
    void load(QPDF& out)
    {
        pdf = loadDrawn(bytes, "drawn pieces");
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
            QPDFObjectHandle form = page.getFormXObjectForPage();
            form.getDict().replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(-20000, -20000, 20000, 20000)));
            forms.push_back(out.copyForeignObject(form));
        }
    }
};

// Watermark and stamp drawn once, centred on a page of the first page's size.
std::optional<Piece> drawWatermark(QPDF& out, Drawing& drawing, const QString& watermark, const QString& stamp,
                                   double W, double H)
{
    if (watermark.isEmpty() && stamp.isEmpty())
        return std::nullopt;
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
    drawing.bytes = d.finish();
    drawing.load(out);
    // Form space is the drawing page's own: y up from its bottom edge.
    return Piece{drawing.forms.at(0), centre.x(), size.height() - centre.y(), 0};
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

FooterParts drawFooter(QPDF& out, Drawing& drawing, const QString& templ)
{
    static const QRegularExpression field(QStringLiteral("\\$\\{(pageNo|TotalPage)\\}"));
    FooterParts fp;
    QStringList texts;
    qsizetype pos = 0;
    auto it = field.globalMatch(templ);
    auto literal = [&](const QString& t) {
        if (t.isEmpty())
            return;
        FooterParts::Part part;
        fp.parts.push_back(part);
        texts << t;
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
    if (texts.isEmpty())
        return fp;
    const double pageH = 3 * kFooterSize;
    DrawnPdf d(QSizeF(40 * kFooterSize, pageH));
    QPainter& p = d.painter();
    p.setFont(songti(kFooterSize));
    p.setPen(Qt::black);
    const QFontMetricsF fm(songti(kFooterSize), d.device());
    std::vector<double> advances;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            d.newPage();
        p.drawText(QPointF(0, 2 * kFooterSize), texts[i]);
        advances.push_back(fm.horizontalAdvance(texts[i]));
    }
    drawing.bytes = d.finish();
    drawing.load(out);
    size_t k = 0;
    for (FooterParts::Part& part : fp.parts) {
        if (part.isNumber)
            continue;
        part.piece = Piece{drawing.forms.at(k), 0, pageH - 2 * kFooterSize, advances.at(k)};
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

std::unique_ptr<QPDF> openInput(const QString& file, const QString& password, bool keepOpen)
{
    if (keepOpen)
        return openPdf(file, password);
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
    source->stayOpen(false);
    return pdf;
}

} // namespace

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
    const bool keepOpen = o.inputs.size() <= kKeepOpenLimit;
    QPDF out;
    out.emptyPDF();
    for (const QString& file : o.inputs) {
        try {
            // The copies keep what they need to read the streams at the
            // write (the source, its decryption), so the input's parsed
            // objects go as soon as its pages are copied.
            const std::unique_ptr<QPDF> input = openInput(file, o.inputPassword, keepOpen);
            const std::vector<QPDFObjectHandle>& inputPages = input->getAllPages();
            // A document without pages is a fault of that input, not a part
            // to leave out of the bid.
            if (inputPages.empty()) {
                result.status = FinishStatus::Empty;
                result.failedInput = file;
                return result;
            }
            for (size_t n = 0; n < inputPages.size(); ++n)
                checkPageContents(inputPages[n], n + 1);
            for (const QPDFObjectHandle& page : inputPages)
                out.addPage(page, false);
        } catch (const std::exception& e) {
            result.status = FinishStatus::OpenFailed;
            result.failedInput = file;
            result.detail = reasonOf(e);
            return result;
        }
    }
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(out).getAllPages();
    const int N = int(pages.size());
    result.pages = N;
    if (N < 1) {
        result.status = FinishStatus::Empty;
        return result;
    }
    try {
        std::vector<Shown> shown;
        shown.reserve(pages.size());
        for (QPDFPageObjectHelper& p : pages)
            shown.push_back(shownOf(p));

        Drawing wmDrawing, footerDrawing;
        const std::optional<Piece> wm =
            drawWatermark(out, wmDrawing, o.watermark, o.stamp, shown[0].width, shown[0].height);
        FooterParts footer;
        if (o.footer == FinishOptions::Footer::Template)
            footer = drawFooter(out, footerDrawing, o.footerTemplate);
        const bool numbered = o.footer != FinishOptions::Footer::None;
        QPDFObjectHandle font = out.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"));
        // One opening "q" shared by every page.
        QPDFObjectHandle open = QPDFObjectHandle::newStream(&out, "q\n");
        const double W = shown[0].width, H = shown[0].height;
        const int total = std::max(0, N - o.skipPages);
        const std::map<QPDFObjGen, int> users = resourceUsers(pages);

        for (int i = 1; i <= N; ++i) {
            QPDFPageObjectHelper& page = pages[size_t(i - 1)];
            const Shown& s = shown[size_t(i - 1)];
            const bool foot = numbered && i > o.skipPages;
            if (!wm && !foot) {
                if (o.progress)
                    o.progress(i, N);
                continue;
            }
            std::string tail = "Q\nq\n" + s.cm();
            PageResources resources(page, users);
            if (wm) {
                QPDFObjectHandle xo = resources.sub("/XObject");
                const std::string name = freeName(xo, "/VelWm");
                xo.replaceKey(name, wm->form);
                // The centre at (W / 2, H / 2) from the top-left of the page as seen.
                tail += "q 1 0 0 1 " + num(W / 2 - wm->anchorX) + " " + num(s.height - H / 2 - wm->anchorY) +
                        " cm " + name + " Do Q\n";
            }
            if (foot) {
                QPDFObjectHandle fonts = resources.sub("/Font");
                const std::string fname = freeName(fonts, "/VelNum");
                fonts.replaceKey(fname, font);
                const int n = i + o.numberBase - o.skipPages;
                if (o.footer == FinishOptions::Footer::Dashes) {
                    const std::string text = "- " + std::to_string(n) + " -";
                    const double x = (s.width - kCm) * 0.85 - helveticaBoldWidth(text, kNumberSize) / 2;
                    tail += "BT " + fname + " " + num(kNumberSize) + " Tf 0 g " + num(x) + " " + num(kCm) + " Td (" +
                            text + ") Tj ET\n";
                } else {
                    // Centred at the bottom: the literal pieces as forms, the numbers typed.
                    double width = 0;
                    for (const FooterParts::Part& part : footer.parts)
                        width += part.isNumber
                                     ? helveticaBoldWidth(std::to_string(part.total ? total : n), kFooterSize)
                                     : part.piece.advance;
                    double x = s.width / 2 - width / 2;
                    QPDFObjectHandle xo;
                    for (size_t k = 0; k < footer.parts.size(); ++k) {
                        const FooterParts::Part& part = footer.parts[k];
                        if (part.isNumber) {
                            const std::string digits = std::to_string(part.total ? total : n);
                            tail += "BT " + fname + " " + num(kFooterSize) + " Tf 0 g " + num(x) + " " + num(kCm) +
                                    " Td (" + digits + ") Tj ET\n";
                            x += helveticaBoldWidth(digits, kFooterSize);
                        } else {
                            if (!xo.isInitialized())
                                xo = resources.sub("/XObject");
                            const std::string name = freeName(xo, "/VelFt" + std::to_string(k));
                            xo.replaceKey(name, part.piece.form);
                            tail += "q 1 0 0 1 " + num(x - part.piece.anchorX) + " " + num(kCm - part.piece.anchorY) +
                                    " cm " + name + " Do Q\n";
                            x += part.piece.advance;
                        }
                    }
                }
            }
            tail += "Q\n";
            page.addPageContents(open, true);
            page.addPageContents(QPDFObjectHandle::newStream(&out, tail), false);
            if (o.progress)
                o.progress(i, N);
        }

        if (o.outline) {
            std::vector<QPDFObjectHandle> handles;
            std::vector<double> tops;
            for (size_t k = 0; k < pages.size(); ++k) {
                handles.push_back(pages[k].getObjectHandle());
                tops.push_back(shown[k].top);
            }
            buildOutline(out, handles, tops, *o.outline);
        }
        setInformation(out, o.producer);
        const bool written = writePdf(out, o.outFile, [&](QPDFWriter& w) {
            if (!o.ownerPassword.isEmpty())
                protectBidPdf(w, o.ownerPassword);
        });
        if (!written)
            result.status = FinishStatus::WriteFailed;
    } catch (const std::exception& e) {
        result.status = FinishStatus::WriteFailed;
        result.detail = QString::fromLocal8Bit(e.what());
    }
    return result;
}

} // namespace docgen::pdf
