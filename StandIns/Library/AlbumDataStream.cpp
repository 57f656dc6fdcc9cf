#include "StandIns/Library/AlbumDataStream.h"

#include "StandIns/Library/StandInLibraryLogging.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/TimeZone.h"

#include <cerrno>
#include <cstdio>

namespace standin {

namespace albumdatastream {

// Whether two files hold the same bytes; false when either cannot be read.
bool sameContents(const QString& a, const QString& b)
{
    QFile first(a), second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    constexpr qint64 Chunk = 1 << 20;
    while (!first.atEnd()) {
        const QByteArray x = first.read(Chunk);
        const QByteArray y = second.read(Chunk);
        if (x != y || x.isEmpty())
            return false;
    }
    return true;
}

// Characters XML 1.0 cannot carry: controls other than tab, line feed and
// carriage return, and the two non-characters U+FFFE and U+FFFF.
bool isCarried(char16_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

} // namespace albumdatastream

AlbumDataStream::AlbumDataStream(const QString& path) : m_path(path), m_temporary(path + QStringLiteral(".standin-new")) {}

AlbumDataStream::~AlbumDataStream()
{
    if (m_file.isOpen())
        abandon();
}

bool AlbumDataStream::begin(platform::ErrorPtr* error)
{
    m_file.setFileName(m_temporary);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        platform::setError(error, platform::fileWriteError(errno ? errno : EIO, m_temporary));
        return false;
    }
    raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n");
    return true;
}

void AlbumDataStream::abandon()
{
    m_file.close();
    QFile::remove(m_temporary);
}

bool AlbumDataStream::finish(bool* replaced, platform::ErrorPtr* error)
{
    raw("</plist>\n");
    const bool written = flush() && !m_failed;
    m_file.close();
    if (!written) {
        QFile::remove(m_temporary);
        platform::setError(error, platform::fileWriteError(EIO, m_path));
        return false;
    }
    if (m_dropped > 0)
        qCInfo(lcAlbumData) << "Dropped" << m_dropped << "characters XML cannot carry from" << m_path;
    if (albumdatastream::sameContents(m_temporary, m_path)) {
        QFile::remove(m_temporary);
        if (replaced)
            *replaced = false;
        return true;
    }
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int code = errno;
        QFile::remove(m_temporary);
        platform::setError(error, platform::fileWriteError(code, m_path));
        return false;
    }
    if (replaced)
        *replaced = true;
    return true;
}

void AlbumDataStream::keyList(const std::vector<std::int64_t>& ids)
{
    key(QStringLiteral("KeyList"));
    beginArray();
    for (std::int64_t id : ids)
        string(QString::number(id));
    endArray();
    keyInteger(QStringLiteral("PhotoCount"), static_cast<std::int64_t>(ids.size()));
}

void AlbumDataStream::integer(std::int64_t value)
{
    indent();
    raw("<integer>" + QByteArray::number(static_cast<qlonglong>(value)) + "</integer>\n");
}

void AlbumDataStream::real(double value)
{
    indent();
    raw("<real>" + QByteArray::number(value, 'g', 17) + "</real>\n");
}

void AlbumDataStream::raw(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() >= 1 << 16)
        flush();
}

bool AlbumDataStream::flush()
{
    if (m_buffer.isEmpty())
        return true;
    if (m_file.write(m_buffer) != m_buffer.size())
        m_failed = true;
    m_buffer.clear();
    return !m_failed;
}

void AlbumDataStream::indent()
{
    m_buffer.append(m_depth, '\t');
}

void AlbumDataStream::line(const char* text)
{
    indent();
    m_buffer.append(text);
    raw("\n");
}

void AlbumDataStream::open(const char* tag)
{
    line(tag);
    ++m_depth;
}

void AlbumDataStream::close(const char* tag)
{
    --m_depth;
    line(tag);
}

void AlbumDataStream::element(const char* tag, const QString& text)
{
    // Most texts need neither escaping nor dropping: they go out as they are.
    bool plain = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '&' || u == '<' || u == '>' || u >= 0xFFFE) {
            plain = false;
            break;
        }
    }
    indent();
    m_buffer.append('<').append(tag).append('>');
    if (plain) {
        m_buffer.append(text.toUtf8());
    } else {
        QString carried;
        carried.reserve(text.size());
        for (QChar c : text) {
            if (albumdatastream::isCarried(c.unicode()))
                carried += c;
            else
                ++m_dropped;
        }
        m_buffer.append(carried.toHtmlEscaped().toUtf8());
    }
    m_buffer.append("</").append(tag).append('>');
    raw("\n");
}

QString keyListString(const std::vector<std::int64_t>& ids)
{
    QStringList keys;
    for (std::int64_t id : ids)
        keys << QString::number(id);
    return keys.join(QLatin1Char(','));
}

double albumDataLocalTime(double instant)
{
    return instant - platform::TimeZone::system().secondsFromGMT(platform::Date(instant));
}

} // namespace standin
