#pragma once

// An XML property list written element by element into a temporary sibling
// of its file, indented with tabs as the photo application wrote
// AlbumData.xml: a library of 100,000 photos never sits in memory as a
// document. finish() renames the temporary file over the file, unless the
// file already holds exactly the same bytes (then its modification date
// stays); a stream dropped unfinished removes its temporary file, so the
// file is the old one or the whole new one.
//
// Text is escaped for XML; control characters XML cannot carry are dropped
// (and logged once per stream).

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace standin {

class AlbumDataStream
{
public:
    explicit AlbumDataStream(const QString& path);
    ~AlbumDataStream();
    AlbumDataStream(const AlbumDataStream&) = delete;
    AlbumDataStream& operator=(const AlbumDataStream&) = delete;

    // False (with *error) when the temporary file cannot be made.
    bool begin(platform::ErrorPtr* error);
    // Ends the document and puts it in place; *replaced tells whether the file changed.
    bool finish(bool* replaced, platform::ErrorPtr* error);
    // Drops the temporary file.
    void abandon();

    void beginDict() { open("<dict>"); }
    void endDict() { close("</dict>"); }
    void beginArray() { open("<array>"); }
    void endArray() { close("</array>"); }
    void key(const QString& text) { element("key", text); }
    void string(const QString& text) { element("string", text); }
    void integer(std::int64_t value);
    void real(double value);
    void boolean(bool value) { line(value ? "<true/>" : "<false/>"); }

    void keyString(const QString& k, const QString& v) { key(k); string(v); }
    void keyInteger(const QString& k, std::int64_t v) { key(k); integer(v); }
    void keyReal(const QString& k, double v) { key(k); real(v); }
    void keyBoolean(const QString& k, bool v) { key(k); boolean(v); }
    // An album's photos: "KeyList" (ids as strings) and "PhotoCount".
    void keyList(const std::vector<std::int64_t>& ids);

    // What the stream dropped from texts.
    int droppedCharacters() const { return m_dropped; }

private:
    void raw(const QByteArray& bytes);
    void indent();
    void line(const char* text);
    void open(const char* tag);
    void close(const char* tag);
    void element(const char* tag, const QString& text);
    bool flush();

    QString m_path;
    QString m_temporary;
    QFile m_file;
    QByteArray m_buffer;
    int m_depth = 0;
    int m_dropped = 0;
    bool m_failed = false;
};

// Ids joined by commas, the "KeyListString" form.
QString keyListString(const std::vector<std::int64_t>& ids);

// The application's "local" dates: the instant less the writing Mac's offset
// from GMT at that date (seven hours later for a Mac at UTC-7).
double albumDataLocalTime(double instant);

} // namespace standin
