#include "common/xml/XmlWellFormed.h"

#include "common/xml/QuickWellFormed.h"
#include "common/xml/XmlEncoding.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace xmlbind {

namespace {

struct CheckState {
    int depth = 0;
    int deepLine = 0;          // line of the first element past the limit
    bool tooDeep = false;
    QString error;             // the first fatal error the parser raised,
    int errorLine = 0;         // else its first error
    bool fatal = false;
};

CheckState* stateOf(void* ctx)
{
    return static_cast<CheckState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void onStart(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
             const xmlChar**)
{
    CheckState* s = stateOf(ctx);
    if (++s->depth > kMaxXmlDepth && !s->tooDeep) {
        s->tooDeep = true;
        s->deepLine = xmlSAX2GetLineNumber(ctx);
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    }
}

void onEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    --stateOf(ctx)->depth;
}

void onError(void* ctx, xmlErrorPtr e)
{
    CheckState* s = stateOf(ctx);
    if (!e || e->level < XML_ERR_ERROR || s->fatal) return;
    const bool fatal = e->level == XML_ERR_FATAL;
    if (!fatal && !s->error.isEmpty()) return;
    s->fatal = fatal;
    s->error = QString::fromUtf8(e->message ? e->message : "XML parser error").trimmed();
    s->errorLine = e->line;
}

// The bytes handed to the parser in pieces, as a file is: a parser over one
// memory block cannot drop what it has read and stops past 10 MB ("Huge
// input lookup"), where xmllint reading the same file goes on.
struct ByteReader {
    const QByteArray* bytes;
    qsizetype pos = 0;
};

int readPiece(void* context, char* buffer, int length)
{
    auto* r = static_cast<ByteReader*>(context);
    const int n = int(std::min<qsizetype>(length, r->bytes->size() - r->pos));
    std::memcpy(buffer, r->bytes->constData() + r->pos, size_t(n));
    r->pos += n;
    return n;
}

} // namespace

void initWellFormedCheck()
{
    xmlInitParser();
}

QString tooDeepReason()
{
    return QStringLiteral("Elements are nested more than %1 levels deep.").arg(kMaxXmlDepth);
}

namespace {

// The check over bytes handed over in pieces by read(context, ...).
bool checkPieces(xmlInputReadCallback read, void* context, bool gbkLabel, QString* error, int* errorLine)
{
    xmlInitParser();
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(nullptr, nullptr, read, nullptr, context,
                                                  XML_CHAR_ENCODING_NONE);
    if (!ctxt) {
        *error = QStringLiteral("Out of memory");
        return false;
    }
    // The SAX2 defaults keep what entity checks need (the internal subset
    // and its declarations); elements only count depth, and no text, comment
    // or instruction is kept.
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = nullptr;
    sax.ignorableWhitespace = nullptr;
    sax.cdataBlock = nullptr;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.reference = nullptr;
    sax.serror = onError;
    xmlSAXHandlerPtr ownSax = ctxt->sax;
    ctxt->sax = &sax;
    CheckState state;
    ctxt->_private = &state;
    int options = XML_PARSE_NONET;
    // Files labelled GB2312 (and its other names) routinely hold GBK
    // characters: read them as GBK, as the decoder does.
    if (gbkLabel) {
        if (xmlCharEncodingHandlerPtr gbk = xmlFindCharEncodingHandler("GBK")) {
            xmlSwitchToEncoding(ctxt, gbk);
            options |= XML_PARSE_IGNORE_ENC;
        }
    }
    xmlCtxtUseOptions(ctxt, options);
    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed != 0;
    if (ctxt->myDoc) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    ctxt->sax = ownSax;
    xmlFreeParserCtxt(ctxt);

    if (state.tooDeep) {
        *error = tooDeepReason();
        *errorLine = state.deepLine;
        return false;
    }
    // Errors that leave the document well-formed (a namespace prefix never
    // bound, an entity of an external subset that is not read) pass, as
    // they do for xmllint.
    if (wellFormed) return true;
    *error = state.error.isEmpty() ? QStringLiteral("The document is not well-formed XML.") : state.error;
    *errorLine = state.errorLine;
    return false;
}

int readFilePiece(void* context, char* buffer, int length)
{
    const qint64 n = static_cast<QFile*>(context)->read(buffer, length);
    return n < 0 ? -1 : int(n);
}

} // namespace

namespace {

bool checkBytes(const QByteArray& bytes, bool quick, QString* error, int* errorLine)
{
    *errorLine = 0;
    if (bytes.size() > INT_MAX) {
        *error = QStringLiteral("File too large");
        return false;
    }
    if (bytes.isEmpty()) {   // libxml2 makes no context for no bytes
        *error = QStringLiteral("Document is empty");
        *errorLine = 1;
        return false;
    }
    const bool gbkLabel = xmlEncodingOf(bytes) == QLatin1String("GBK");
    if (quick && !gbkLabel && QuickWellFormed().whole(bytes.constData(), size_t(bytes.size())))
        return true;
    ByteReader reader{&bytes};
    return checkPieces(readPiece, &reader, gbkLabel, error, errorLine);
}

} // namespace

bool checkWellFormed(const QByteArray& bytes, QString* error, int* errorLine)
{
    return checkBytes(bytes, true, error, errorLine);
}

bool parserWellFormed(const QByteArray& bytes, QString* error, int* errorLine)
{
    return checkBytes(bytes, false, error, errorLine);
}

bool checkWellFormedFile(const QString& fileName, bool gbkLabel, QString* error, int* errorLine)
{
    *errorLine = 0;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, f.errorString());
        return false;
    }
    if (f.size() == 0) {
        *error = QStringLiteral("Document is empty");
        *errorLine = 1;
        return false;
    }
    if (!gbkLabel) {
        QuickWellFormed quick;
        std::vector<char> block(size_t(64) << 10);
        bool going = true;
        qint64 n;
        while (going && (n = f.read(block.data(), qint64(block.size()))) > 0)
            going = quick.feed(block.data(), size_t(n));
        if (going && n == 0 && quick.finish())
            return true;
        if (!f.seek(0)) {
            *error = QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, f.errorString());
            return false;
        }
    }
    return checkPieces(readFilePiece, &f, gbkLabel, error, errorLine);
}

} // namespace xmlbind
