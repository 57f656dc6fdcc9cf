#include "support/TestSupport.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/Value.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <thread>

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
    const QString base = buildpaths::string("VARNEL_BINARY_DIR") + QStringLiteral("/test-tmp");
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

QStringList sqliteIndexNames(const QString& path)
{
    platform::SqliteDatabase database(path);
    QStringList names;
    platform::ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        ADD_FAILURE() << "the database does not open: " << (error ? error->description().toStdString() : std::string());
        return names;
    }
    auto rows = database.executeQuery(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'"), {}, &error);
    while (rows && rows->next())
        names += rows->string(0);
    names.sort();
    return names;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QString sourcePath(const QString& relative)
{
    return buildpaths::string("VARNEL_SOURCE_DIR") + QStringLiteral("/") + relative;
}

ScreenshotLook::ScreenshotLook()
    : m_previousStyle(QApplication::style() ? QApplication::style()->name() : QString())
    , m_previousFont(std::make_unique<QFont>(QApplication::font()))
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    QApplication::setFont(font);
}

ScreenshotLook::~ScreenshotLook()
{
    if (!m_previousStyle.isEmpty())
        QApplication::setStyle(QStyleFactory::create(m_previousStyle));
    QApplication::setFont(*m_previousFont);
}

QString writeScreenshotForLabel(QWidget* widget, const QString& name, const QString& label)
{
    if (!widget) {
        ADD_FAILURE() << "no widget for screenshot " << name.toStdString();
        return {};
    }
    const QString folder = buildpaths::string("VARNEL_BINARY_DIR") + QStringLiteral("/screenshots/") + label;
    QPixmap picture = widget->grab();
    // Sheets are windows of their own; draw each open one where it hangs: at
    // the top centre of the window, over a faint shadow.
    QWidget* window = widget->window();
    const auto children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (!child->isWindow() || !child->isVisible() || child->windowType() != Qt::Sheet)
            continue;
        const QPixmap sheet = child->grab();
        // The painter works in the window's own units; the pixmaps' sizes are
        // in device pixels, twice as many on a screen scaled by two.
        const QSize pictureSize = picture.deviceIndependentSize().toSize();
        const QSize sheetSize = sheet.deviceIndependentSize().toSize();
        const QPoint origin((pictureSize.width() - sheetSize.width()) / 2, 0);
        QPainter painter(&picture);
        for (int spread = 6; spread > 0; --spread)
            painter.fillRect(QRect(origin, sheetSize).adjusted(-spread, 0, spread, spread), QColor(0, 0, 0, 10));
        painter.drawPixmap(origin, sheet);
        painter.setPen(QColor(0, 0, 0, 70));
        painter.drawRect(QRect(origin, sheetSize).adjusted(0, -1, -1, -1));
    }
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "cannot make " << folder.toStdString();
        return {};
    }
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    if (!picture.save(path, "PNG")) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    return path;
}

} // namespace testsupport
