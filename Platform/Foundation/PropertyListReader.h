#pragma once

// A pull reader over a property list: it hands out the items of dictionaries
// and arrays one at a time, so that a reader of a large file (an album data
// file of 100 MB) takes what it needs as it goes and skips the rest unparsed,
// without the file's value tree ever existing.
//
//     PropertyListReader reader;
//     if (!reader.openFile(path, &error)) ...
//     if (reader.next() != PropertyListReader::Kind::Dictionary) ...
//     while (reader.next() != PropertyListReader::Kind::End) {
//         if (reader.key() == u"Photos") { while (reader.next() != Kind::End) use(reader.value()); }
//         else reader.skip();
//     }
//     if (!reader.finish()) ... reader.error()
//
// next() moves to the next item: the root first, then the items of the
// container last moved to (unless it was read whole with value() or passed
// with skip()), answering Kind::End when that container ends. Scalars are read
// and checked as next() reaches them; value() answers the current item, a
// container read whole. finish() checks the rest of the document.
//
// XML is read with libxml2's streaming reader under the same rules as
// propertyListFromData(): entities declared in the document type and
// references to undeclared ones are refused, containers nest at most 512
// deep, integers and dates must be exact, and anything malformed fails the
// read. A binary property list is read whole and then handed out the same
// way. Once a read fails, next() answers Kind::End and error() says why (Cocoa
// error 3840; for a file, with its path and description as
// readPropertyListFile() gives them).

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace platform {

class PropertyListReader
{
public:
    enum class Kind { End, Dictionary, Array, String, Integer, Real, Boolean, Date, Data };

    PropertyListReader();
    ~PropertyListReader();
    PropertyListReader(const PropertyListReader&) = delete;
    PropertyListReader& operator=(const PropertyListReader&) = delete;

    // Reads the file as it goes; false with the read error (Cocoa 260 with the
    // path for a missing file, as readPropertyListFile()) when it cannot be opened.
    bool openFile(const QString& path, ErrorPtr* error);
    // Reads data (XML or binary, told apart by their first bytes).
    void openData(const QByteArray& data);
    // Reads XML as `read` hands it out: up to `size` bytes into `buffer`,
    // answering how many (0 at the end, negative for a read error). `path`
    // names the file in errors, as openFile() does.
    using Source = std::function<qint64(char* buffer, qint64 size)>;
    void openSource(Source read, const QString& path);

    Kind next();
    // The current item's key inside a dictionary; empty elsewhere.
    const QString& key() const;
    // The current item: a scalar, or a container read whole. None after a failure.
    Value value();
    // Passes over the current container's items without reading them as values.
    void skip();
    // After the root's end: the rest of the document must be well formed too.
    bool finish();

    // Containers entered and not yet ended.
    int depth() const;
    bool hasFailed() const;
    ErrorPtr error() const;
    // Which form the data has; binary only for a binary property list.
    bool isBinary() const;

    // Whether the XML text of a scalar of `kind` (Integer, Real or Date), as
    // written with no references or markup, is one this reader accepts.
    static bool acceptsScalarText(Kind kind, QByteArrayView text);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
