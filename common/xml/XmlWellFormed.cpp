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
#include <string>
#include <vector>

namespace xmlbind {

namespace {

struct CheckState {
    XmlEvents* events = nullptr;
    std::vector<XmlEvents::Attribute> attributes;
    std::vector<std::string> decoded;   // attribute values whose ampersands the parser kept escaped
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

std::string_view view(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

void onStart(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar*, int, const xmlChar**, int attributes,
             int, const xmlChar** values)
{
    CheckState* s = stateOf(ctx);
    if (++s->depth > kMaxXmlDepth && !s->tooDeep) {
        s->tooDeep = true;
        s->deepLine = xmlSAX2GetLineNumber(ctx);
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    }
    if (!s->events || s->tooDeep)
        return;
    s->attributes.clear();
    s->decoded.clear();
    s->decoded.reserve(size_t(attributes));
    for (int i = 0; i < attributes; ++i) {
        const xmlChar* const* a = values + 5 * i;
        std::string_view value(reinterpret_cast<const char*>(a[3]), size_t(a[4] - a[3]));
        // Without entity substitution the parser hands an ampersand on as
        // "&#38;"; no other reference is left in a value.
        if (value.find('&') != std::string_view::npos) {
            std::string plain;
            for (size_t k = 0; k < value.size(); ++k) {
                if (value.compare(k, 5, "&#38;") == 0) {
                    plain += '&';
                    k += 4;
                } else {
                    plain += value[k];
                }
            }
            s->decoded.push_back(std::move(plain));
            value = s->decoded.back();
        }
        s->attributes.push_back({view(a[1]), view(a[0]), value});
    }
    s->events->start(view(local), s->attributes);
}

void onEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    CheckState* s = stateOf(ctx);
    --s->depth;
    if (s->events && !s->tooDeep)
        s->events->end();
}

void onText(void* ctx, const xmlChar* text, int length)
{
    CheckState* s = stateOf(ctx);
    if (!s->tooDeep)
        s->events->text(std::string_view(reinterpret_cast<const char*>(text), size_t(length)), false);
}

void onCdata(void* ctx, const xmlChar* text, int length)
{
    CheckState* s = stateOf(ctx);
    if (!s->tooDeep)
        s->events->text(std::string_view(reinterpret_cast<const char*>(text), size_t(length)), true);
}

void onComment(void* ctx, const xmlChar*)
{
    stateOf(ctx)->events->other();
}

void onInstruction(void* ctx, const xmlChar*, const xmlChar*)
{
    stateOf(ctx)->events->other();
}

void onDoctype(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId)
{
    xmlSAX2InternalSubset(ctx, name, externalId, systemId);
    stateOf(ctx)->events->hadDoctype = true;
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

// The check over bytes handed over in pieces by read(context, ...), its
// events to events when given.
bool checkPieces(xmlInputReadCallback read, void* context, bool gbkLabel, QString* error, int* errorLine,
                 XmlEvents* events = nullptr)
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
    if (events) {
        sax.characters = onText;
        sax.ignorableWhitespace = onText;
        sax.cdataBlock = onCdata;
        sax.comment = onComment;
        sax.processingInstruction = onInstruction;
        sax.internalSubset = onDoctype;
    }
    xmlSAXHandlerPtr ownSax = ctxt->sax;
    ctxt->sax = &sax;
    CheckState state;
    state.events = events;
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

bool checkBytes(const QByteArray& bytes, bool quick, QString* error, int* errorLine, XmlEvents* events)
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
    return checkPieces(readPiece, &reader, gbkLabel, error, errorLine, events);
}

} // namespace

bool checkWellFormed(const QByteArray& bytes, QString* error, int* errorLine)
{
    return checkBytes(bytes, true, error, errorLine, nullptr);
}

bool readWellFormed(const QByteArray& bytes, XmlEvents& events, QString* error, int* errorLine)
{
    return checkBytes(bytes, false, error, errorLine, &events);
}

namespace {

// A reader's pieces, its first bytes read ahead for the encoding label.
struct PieceSource {
    const PieceReader* read;
    QByteArray first;
    qsizetype firstPos = 0;
};

int readSourcePiece(void* context, char* buffer, int length)
{
    auto* s = static_cast<PieceSource*>(context);
    if (s->firstPos < s->first.size()) {
        const int n = int(std::min<qsizetype>(length, s->first.size() - s->firstPos));
        std::memcpy(buffer, s->first.constData() + s->firstPos, size_t(n));
        s->firstPos += n;
        return n;
    }
    const qint64 n = (*s->read)(buffer, length);
    return n < 0 ? -1 : int(n);
}

} // namespace

bool readWellFormed(const PieceReader& read, XmlEvents& events, QString* error, int* errorLine)
{
    *errorLine = 0;
    // The label stands in the first kilobyte (xmlEncodingOf reads no more).
    PieceSource source{&read, QByteArray(64 << 10, Qt::Uninitialized)};
    qsizetype got = 0;
    while (got < source.first.size()) {
        const qint64 n = read(source.first.data() + got, source.first.size() - got);
        if (n < 0) {
            *error = QStringLiteral("The document cannot be read.");
            return false;
        }
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    source.first.truncate(got);
    if (source.first.isEmpty()) {
        *error = QStringLiteral("Document is empty");
        *errorLine = 1;
        return false;
    }
    return checkPieces(readSourcePiece, &source, xmlEncodingOf(source.first) == QLatin1String("GBK"), error,
                       errorLine, &events);
}

bool parserWellFormed(const QByteArray& bytes, QString* error, int* errorLine)
{
    return checkBytes(bytes, false, error, errorLine, nullptr);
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
