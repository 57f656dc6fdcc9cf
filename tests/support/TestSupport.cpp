#include "support/TestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

void PrintTo(const QString& string, std::ostream* os)
{
    *os << '"' << string.toStdString() << '"';
}

void PrintTo(const QByteArray& data, std::ostream* os)
{
    *os << "<" << data.toHex(' ').toStdString() << ">";
}

void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "[";
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << "]";
}

void platform::PrintTo(const platform::Value& value, std::ostream* os)
{
    *os << value.kindName() << " " << value.description().toStdString();
}

namespace testsupport {

namespace {

std::atomic<int> g_caught{0};
std::atomic<int> g_expected{0};

} // namespace

int caughtExceptionCount()
{
    return g_caught.load();
}

ExpectCaughtExceptions::ExpectCaughtExceptions()
    : m_before(g_caught.load())
{
    ++g_expected;
}

ExpectCaughtExceptions::~ExpectCaughtExceptions()
{
    --g_expected;
}

int ExpectCaughtExceptions::count() const
{
    return g_caught.load() - m_before;
}

void installCaughtExceptionHandler()
{
    platform::setCaughtExceptionHandler([](const QString& description, const QString& where) {
        ++g_caught;
        if (g_expected.load() == 0) {
            ADD_FAILURE() << "platform code caught an exception in " << where.toStdString() << ": "
                          << description.toStdString();
        }
    });
}

TemporaryFolder::TemporaryFolder()
{
#ifdef VARNEL_BINARY_DIR
    const QString base = QStringLiteral(VARNEL_BINARY_DIR "/test-tmp");
#else
    const QString base = QDir::tempPath();
#endif
    QDir().mkpath(base);
    m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/varnel-XXXXXX"));
}

TemporaryFolder::~TemporaryFolder() = default;

QString TemporaryFolder::path() const
{
    return m_dir->path();
}

QString TemporaryFolder::filePath(const QString& name) const
{
    return m_dir->filePath(name);
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    if (file.write(data) != data.size())
        ADD_FAILURE() << "short write to " << path.toStdString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString sourcePath(const QString& relative)
{
#ifdef VARNEL_SOURCE_DIR
    return QStringLiteral(VARNEL_SOURCE_DIR "/") + relative;
#else
    return relative;
#endif
}

} // namespace testsupport
