// The streaming property-list reader.
//
// XML goes through libxml2's xmlTextReader rather than QXmlStreamReader: on a
// 100 MB album data file the latter takes about 3.5 times as long as
// libxml2 merely to tokenize (and ten times when handed the bytes in memory),
// which leaves no room for building values on top. The rules are ours, not the
// library's: its document type is never loaded, a document type that declares
// entities is refused before any content is read (nothing is expanded:
// references stay references, and those are refused too), and the nesting
// and value checks are the ones below.

#include "Platform/Foundation/PropertyListReader.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyList_p.h"
#include "Platform/Foundation/RegularFile.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <QtCore/QFile>
#include <QtCore/QHash>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace propertylistreaderdetail {

// libxml2's reader node types.
enum NodeType {
    ElementNode = 1,
    TextNode = 3,
    CDataNode = 4,
    EntityReferenceNode = 5,
    DocumentTypeNode = 10,
    WhitespaceNode = 13,
    SignificantWhitespaceNode = 14,
    EndElementNode = 15,
};

// Whether the document type node declares entities. It comes before any
// content, and without XML_PARSE_NOENT the parser only records references:
// nothing has expanded when it is refused here.
bool declaresEntities(xmlTextReaderPtr reader)
{
    const xmlNodePtr node = xmlTextReaderCurrentNode(reader);
    if (!node || node->type != XML_DTD_NODE)
        return false;
    const auto* dtd = reinterpret_cast<const xmlDtd*>(node);
    return dtd->entities || dtd->pentities;
}

// libxml2's errors arrive here; warnings (an undeclared entity where the
// document type is external) are left to the node checks.
void keepParserError(void* argument, xmlErrorPtr error)
{
    auto* problem = static_cast<QString*>(argument);
    if (!error || !problem->isEmpty())
        return;
    if (error->code == XML_ERR_UNDECLARED_ENTITY || error->code == XML_WAR_UNDECLARED_ENTITY) {
        *problem = QStringLiteral("reference to the undeclared entity &%1;")
                       .arg(QString::fromUtf8(error->str1 ? error->str1 : ""));
        return;
    }
    if (error->level < XML_ERR_ERROR)
        return;
    QString message = QString::fromUtf8(error->message ? error->message : "malformed XML").trimmed();
    if (message.endsWith(u'.'))
        message.chop(1);
    *problem = message;
}

void initializeLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

constexpr int ParserOptions = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_HUGE | XML_PARSE_NOCDATA
    | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

bool nameIs(const xmlChar* name, const char* expected)
{
    return name && std::strcmp(reinterpret_cast<const char*>(name), expected) == 0;
}

} // namespace propertylistreaderdetail

using namespace propertylistreaderdetail;
using Kind = PropertyListReader::Kind;

class PropertyListReader::Private
{
public:
    ~Private() { close(); }

    void close()
    {
        if (xml) {
            xmlFreeTextReader(xml);
            xml = nullptr;
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // ---- failing

    bool fail(const QString& message)
    {
        if (!failed) {
            failed = true;
            // The parser reads ahead: the line is the node's where there is one.
            if (xml && message != parserProblem) {
                if (const xmlNodePtr node = xmlTextReaderCurrentNode(xml))
                    line = xmlGetLineNo(node);
            }
            if (problem.isEmpty())
                problem = message;
        }
        return false;
    }

    ErrorPtr makeError() const
    {
        if (!failed)
            return nullptr;
        QString what = problem.isEmpty() ? QStringLiteral("no value") : problem;
        if (!binary && xml)
            what = QStringLiteral("%1 at line %2").arg(what).arg(line > 0 ? line : xmlTextReaderGetParserLineNumber(xml));
        ErrorPtr error = plistdetail::corruptPropertyListError(what);
        return path.isNull() ? error : plistdetail::unreadablePropertyListFileError(error, path);
    }

    // ---- XML tokens

    bool startXml()
    {
        if (!xml)
            return fail(QStringLiteral("no data"));
        xmlTextReaderSetStructuredErrorHandler(xml, keepParserError, &parserProblem);
        return true;
    }

    // Reads the next node, refusing what no property list holds.
    bool readNode()
    {
        if (failed)
            return false;
        const int result = xmlTextReaderRead(xml);
        if (result < 0)
            return fail(parserProblem.isEmpty() ? QStringLiteral("malformed XML") : parserProblem);
        if (result == 0)
            return fail(QStringLiteral("unexpected end of data"));
        nodeType = xmlTextReaderNodeType(xml);
        if (nodeType == DocumentTypeNode && declaresEntities(xml))
            return fail(QStringLiteral("entity declarations in the document type"));
        if (nodeType == EntityReferenceNode)
            return fail(QStringLiteral("reference to the undeclared entity &%1;")
                            .arg(QString::fromUtf8(reinterpret_cast<const char*>(xmlTextReaderConstName(xml)))));
        return true;
    }

    // Moves to the next start or end element; text other than white space is an error.
    bool nextTag()
    {
        while (readNode()) {
            switch (nodeType) {
            case ElementNode:
                return true;
            case EndElementNode:
                return true;
            case TextNode:
            case CDataNode:
                if (!isBlank(xmlTextReaderConstValue(xml)))
                    return fail(QStringLiteral("unexpected text"));
                break;
            default:
                break;
            }
        }
        return false;
    }

    static bool isBlank(const xmlChar* text)
    {
        for (; text && *text; ++text) {
            if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
                return false;
        }
        return true;
    }

    bool atStart() const { return nodeType == ElementNode; }
    const xmlChar* name() const { return xmlTextReaderConstLocalName(xml); }
    QString nameString() const { return QString::fromUtf8(reinterpret_cast<const char*>(name())); }
    bool isEmptyElement() const { return xmlTextReaderIsEmptyElement(xml) == 1; }

    // The text of the current element, up to its end element; comments and
    // processing instructions inside are skipped.
    // The buffer keeps its room from one item to the next.
    bool readText(QByteArray* text)
    {
        text->truncate(0);
        if (isEmptyElement())
            return true;
        while (readNode()) {
            switch (nodeType) {
            case TextNode:
            case CDataNode:
            case WhitespaceNode:
            case SignificantWhitespaceNode:
                text->append(reinterpret_cast<const char*>(xmlTextReaderConstValue(xml)));
                break;
            case EndElementNode:
                return true;
            case ElementNode:
                return fail(QStringLiteral("unexpected element <%1> inside text").arg(nameString()));
            default:
                break;
            }
        }
        return false;
    }

    // At a start element: reads a scalar into `current`, or notes a container
    // for the caller to enter or skip.
    bool readItem()
    {
        const xmlChar* element = name();
        pendingEmpty = false;
        pendingString = false;
        if (nameIs(element, "dict") || nameIs(element, "array")) {
            if (stack.size() + 1 > plistdetail::MaximumDepth)
                return fail(QStringLiteral("containers nested deeper than %1 levels").arg(plistdetail::MaximumDepth));
            kind = nameIs(element, "dict") ? Kind::Dictionary : Kind::Array;
            pendingContainer = true;
            pendingEmpty = isEmptyElement();
            return true;
        }
        QByteArray& text = textBuffer;
        if (nameIs(element, "true") || nameIs(element, "false")) {
            const bool truth = nameIs(element, "true");
            if (!readText(&text))
                return false;
            if (!text.trimmed().isEmpty())
                return fail(QStringLiteral("text inside <%1>").arg(truth ? u"true" : u"false"));
            kind = Kind::Boolean;
            current = Value(truth);
            return true;
        }
        if (nameIs(element, "string")) {
            if (!readText(&text))
                return false;
            // Made only when asked for: a reader passing over items never needs it.
            // What is left once value() took it: an empty string value.
            kind = Kind::String;
            current = Value(QString());
            pendingString = true;
            return true;
        }
        if (nameIs(element, "integer")) {
            if (!readText(&text))
                return false;
            kind = Kind::Integer;
            if (!plistdetail::parseXmlInteger(text, &current))
                return fail(QStringLiteral("invalid integer \"%1\"").arg(QString::fromUtf8(text).left(40)));
            return true;
        }
        if (nameIs(element, "real")) {
            if (!readText(&text))
                return false;
            double real = 0;
            kind = Kind::Real;
            if (!plistdetail::parseXmlReal(text, &real))
                return fail(QStringLiteral("invalid real \"%1\"").arg(QString::fromUtf8(text).left(40)));
            current = Value(real);
            return true;
        }
        if (nameIs(element, "date")) {
            if (!readText(&text))
                return false;
            Date date;
            kind = Kind::Date;
            if (!plistdetail::parseXmlDate(text, &date))
                return fail(QStringLiteral("invalid date \"%1\"").arg(QString::fromUtf8(text).left(40)));
            current = Value(date);
            return true;
        }
        if (nameIs(element, "data")) {
            if (!readText(&text))
                return false;
            text.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(QStringLiteral("invalid base64 data"));
            kind = Kind::Data;
            current = Value(std::move(decoded.decoded));
            return true;
        }
        return fail(QStringLiteral("unexpected element <%1>").arg(nameString()));
    }

    // After the root item: the plist element, when there is one, must end.
    bool endRoot()
    {
        rootDone = true;
        if (!inPlist)
            return true;
        if (!nextTag())
            return false;
        if (nodeType != EndElementNode)
            return fail(QStringLiteral("more than one value in the property list"));
        return true;
    }

    Kind nextXml()
    {
        if (pendingContainer) {
            pendingContainer = false;
            if (pendingEmpty)
                return containerEnded();
            stack.push_back(kind == Kind::Dictionary);
        }
        key.clear();
        if (stack.empty()) {
            if (rootDone)
                return Kind::End;
            if (!nextTag() || !atStart())
                return failEnd(QStringLiteral("no property list"));
            if (nameIs(name(), "plist")) {
                inPlist = true;
                if (isEmptyElement())
                    return failEnd(QStringLiteral("empty property list"));
                if (!nextTag())
                    return Kind::End;
                if (!atStart())
                    return failEnd(QStringLiteral("empty property list"));
            }
            if (!readItem())
                return Kind::End;
            if (!pendingContainer && !endRoot())
                return Kind::End;
            return kind;
        }
        if (!nextTag())
            return Kind::End;
        if (!atStart()) {
            stack.pop_back();
            return containerEnded();
        }
        if (stack.back()) {
            if (!nameIs(name(), "key"))
                return failEnd(QStringLiteral("<%1> where a dictionary key was expected").arg(nameString()));
            if (!readText(&textBuffer) || !nextTag())
                return Kind::End;
            key = keyString(textBuffer);
            if (!atStart())
                return failEnd(QStringLiteral("dictionary key \"%1\" without a value").arg(key.left(40)));
        }
        if (!readItem())
            return Kind::End;
        return kind;
    }

    // Keys repeat (every photo has the same ones): the first few thousand
    // distinct ones are made once and shared.
    QString keyString(const QByteArray& text)
    {
        const auto found = keyStrings.constFind(text);
        if (found != keyStrings.constEnd())
            return found.value();
        QString made = QString::fromUtf8(text);
        if (keyStrings.size() < MaximumSharedKeys)
            keyStrings.insert(text, made);
        return made;
    }

    Kind containerEnded()
    {
        key.clear();
        kind = Kind::End;
        if (stack.empty() && !rootDone)
            endRoot();
        return Kind::End;
    }

    Kind failEnd(const QString& message)
    {
        fail(message);
        return Kind::End;
    }

    void skipXml()
    {
        if (!pendingContainer)
            return;
        pendingContainer = false;
        if (!pendingEmpty) {
            // Only the nesting is followed; entities are still refused.
            std::size_t open = 1;
            while (open > 0 && readNode()) {
                if (nodeType == ElementNode && !isEmptyElement())
                    ++open;
                else if (nodeType == EndElementNode)
                    --open;
            }
            if (failed)
                return;
        }
        containerEnded();
    }

    bool finishXml()
    {
        if (failed)
            return false;
        if (!rootDone)
            return fail(QStringLiteral("the property list was not read to its end"));
        // The rest of the document must be well formed too: no partial success.
        for (;;) {
            const int result = xmlTextReaderRead(xml);
            if (result == 0)
                return true;
            if (result < 0)
                return fail(parserProblem.isEmpty() ? QStringLiteral("malformed XML") : parserProblem);
            if (xmlTextReaderNodeType(xml) == ElementNode)
                return fail(QStringLiteral("content after the property list"));
        }
    }

    // ---- binary: read whole, then walked

    struct Frame {
        const Value* container;
        std::size_t index;
        ValueDictionary::const_iterator entry;
    };

    static Kind kindOfValue(const Value& value)
    {
        switch (value.kind()) {
        case Value::Kind::Dictionary: return Kind::Dictionary;
        case Value::Kind::Array: return Kind::Array;
        case Value::Kind::String: return Kind::String;
        case Value::Kind::Integer: return Kind::Integer;
        case Value::Kind::Float:
        case Value::Kind::Double: return Kind::Real;
        case Value::Kind::Boolean: return Kind::Boolean;
        case Value::Kind::Date: return Kind::Date;
        default: return Kind::Data;
        }
    }

    Kind nextBinary()
    {
        if (failed)
            return Kind::End;
        if (pendingContainer) {
            pendingContainer = false;
            frames.push_back(Frame{currentNode, 0, currentNode->isDictionary() ? currentNode->dictionary().begin()
                                                                                 : ValueDictionary::const_iterator()});
        }
        key.clear();
        const Value* item = nullptr;
        if (frames.empty()) {
            if (rootDone)
                return Kind::End;
            rootDone = true;
            item = &tree;
        } else {
            Frame& frame = frames.back();
            if (frame.container->isDictionary()) {
                if (frame.entry == frame.container->dictionary().end()) {
                    frames.pop_back();
                    return Kind::End;
                }
                key = frame.entry->first;
                item = &frame.entry->second;
                ++frame.entry;
            } else {
                if (frame.index == frame.container->array().size()) {
                    frames.pop_back();
                    return Kind::End;
                }
                item = &frame.container->array()[frame.index++];
            }
        }
        currentNode = item;
        kind = kindOfValue(*item);
        pendingContainer = kind == Kind::Dictionary || kind == Kind::Array;
        return kind;
    }

    // ---- state

    xmlTextReaderPtr xml = nullptr;
    int fd = -1;
    Source source;  // what openSource() reads from
    QByteArray data;  // kept alive while libxml2 reads it
    QString path;     // null unless reading a file
    bool binary = false;
    Value tree;       // a binary property list, read whole
    std::vector<Frame> frames;
    const Value* currentNode = nullptr;

    int nodeType = 0;
    QString parserProblem;
    QString problem;
    long line = 0;
    bool failed = false;

    std::vector<bool> stack;  // entered containers: true for a dictionary
    bool inPlist = false;
    bool rootDone = false;
    bool pendingContainer = false;
    bool pendingEmpty = false;
    Kind kind = Kind::End;
    QString key;
    Value current;
    // The current item is a string whose text is still in textBuffer.
    bool pendingString = false;
    QByteArray textBuffer;
    static constexpr qsizetype MaximumSharedKeys = 4096;
    QHash<QByteArray, QString> keyStrings;
};

PropertyListReader::PropertyListReader() : d(std::make_unique<Private>()) {}

PropertyListReader::~PropertyListReader() = default;

bool PropertyListReader::openFile(const QString& path, ErrorPtr* error)
{
    d = std::make_unique<Private>();
    d->path = path;
    // A pipe or a device in a library's place of a property list would block
    // the read or never end it: only regular files are read.
    const int fd = openRegularFileForReading(path);
    if (fd < 0) {
        const int code = errno;
        d->failed = true;
        setError(error, plistdetail::fileReadError(code, path));
        return false;
    }
    d->fd = fd;
    char head[8] = {};
    ssize_t got = 0;
    while (got < 8) {
        const ssize_t n = ::pread(fd, head + got, 8 - static_cast<std::size_t>(got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    if (got == 8 && std::memcmp(head, "bplist00", 8) == 0) {
        QByteArray bytes;
        if (!plistdetail::readWholeFile(fd, &bytes)) {
            const int code = errno;
            d->close();
            d->failed = true;
            setError(error, plistdetail::fileReadError(code, path));
            return false;
        }
        d->close();
        openData(bytes);
        d->path = path;
        return true;
    }
    initializeLibxml();
    if (got == 0) {
        d->fail(QStringLiteral("no data"));
        return true;
    }
    d->xml = xmlReaderForFd(fd, nullptr, nullptr, ParserOptions);
    d->startXml();
    return true;
}

void PropertyListReader::openData(const QByteArray& data)
{
    d = std::make_unique<Private>();
    if (data.isEmpty()) {
        d->fail(QStringLiteral("no data"));
        return;
    }
    if (data.startsWith("bplist00")) {
        d->binary = true;
        QString problem;
        d->tree = plistdetail::readBinaryPropertyList(data, &problem);
        if (d->tree.isNone())
            d->fail(problem);
        return;
    }
    initializeLibxml();
    d->data = data;
    d->xml = xmlReaderForMemory(d->data.constData(), static_cast<int>(std::min<qsizetype>(d->data.size(), INT_MAX)),
                                nullptr, nullptr, ParserOptions);
    if (d->data.size() > INT_MAX)
        d->fail(QStringLiteral("more than 2 GB of XML"));
    d->startXml();
}

void PropertyListReader::openSource(Source read, const QString& path)
{
    d = std::make_unique<Private>();
    d->path = path;
    d->source = std::move(read);
    initializeLibxml();
    const auto readSource = [](void* context, char* buffer, int size) -> int {
        auto* self = static_cast<Private*>(context);
        const qint64 got = self->source(buffer, size);
        return got < 0 ? -1 : static_cast<int>(got);
    };
    d->xml = xmlReaderForIO(readSource, nullptr, d.get(), nullptr, nullptr, ParserOptions);
    d->startXml();
}

PropertyListReader::Kind PropertyListReader::next()
{
    if (d->failed)
        return Kind::End;
    return d->binary ? d->nextBinary() : d->nextXml();
}

const QString& PropertyListReader::key() const
{
    return d->key;
}

Value PropertyListReader::value()
{
    if (d->failed)
        return Value();
    if (d->binary) {
        d->pendingContainer = false;
        return d->currentNode ? *d->currentNode : Value();
    }
    if (!d->pendingContainer) {
        if (d->pendingString) {
            d->pendingString = false;
            return Value(QString::fromUtf8(d->textBuffer));
        }
        return std::move(d->current);
    }
    if (d->kind == Kind::Dictionary) {
        ValueDictionary dictionary;
        while (next() != Kind::End) {
            QString key = d->key;
            Value element = value();
            if (d->failed)
                return Value();
            dictionary.insert_or_assign(std::move(key), std::move(element));
        }
        return d->failed ? Value() : Value(std::move(dictionary));
    }
    ValueArray array;
    while (next() != Kind::End) {
        Value element = value();
        if (d->failed)
            return Value();
        array.push_back(std::move(element));
    }
    return d->failed ? Value() : Value(std::move(array));
}

void PropertyListReader::skip()
{
    if (d->failed)
        return;
    if (d->binary)
        d->pendingContainer = false;
    else
        d->skipXml();
}

bool PropertyListReader::finish()
{
    if (d->binary)
        return !d->failed && d->rootDone && d->frames.empty()
            ? true
            : d->fail(QStringLiteral("the property list was not read to its end"));
    return d->finishXml();
}

bool PropertyListReader::acceptsScalarText(Kind kind, QByteArrayView text)
{
    Value integer;
    double real = 0;
    Date date;
    switch (kind) {
    case Kind::Integer: return plistdetail::parseXmlInteger(text, &integer);
    case Kind::Real: return plistdetail::parseXmlReal(text, &real);
    case Kind::Date: return plistdetail::parseXmlDate(text, &date);
    default: return false;
    }
}

int PropertyListReader::depth() const
{
    return static_cast<int>(d->binary ? d->frames.size() : d->stack.size());
}

bool PropertyListReader::hasFailed() const
{
    return d->failed;
}

ErrorPtr PropertyListReader::error() const
{
    return d->makeError();
}

bool PropertyListReader::isBinary() const
{
    return d->binary;
}

} // namespace platform
