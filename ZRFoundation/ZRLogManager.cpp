#include "ZRFoundation/ZRLogManager.h"

#include "ZRFoundation/ZRBasicLogFormatter.h"
#include "ZRFoundation/ZRFileLogWriter.h"
#include "ZRFoundation/ZRLogFiles_p.h"
#include "ZRFoundation/ZRLogLevelFilter.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRObservationManager.h"
#include "ZRFoundation/ZRPassAllLogFilter.h"
#include "ZRFoundation/ZRToggleLogWriter.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QCoreApplication>

#include <cerrno>
#include <utility>

namespace {

// rw-r--r--: task logs and the debug log are plain files others may read.
constexpr unsigned LogFileMode = 0644;
constexpr double SecondsPerDay = 86400.0;

// A name usable as one file name: no "/", NUL, "." or "..".
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

QString applicationName()
{
    const QString bundleName = platform::Bundle::main()->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    if (isPlainFileName(bundleName))
        return bundleName;
    const QString processName = QCoreApplication::applicationName();
    if (isPlainFileName(processName))
        return processName;
    return QStringLiteral("Varnel");
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

} // namespace

ZRLogManager::ZRLogManager()
    : m_logFolderPath(platform::StandardPaths::logsFolder())
    , m_defaultFormatter(std::make_shared<ZRBasicLogFormatter>())
    , m_debugLogWriter(std::make_shared<ZRToggleLogWriter>())
    , m_debugLogPath(joinPath(platform::StandardPaths::desktopFolder(), applicationName() + QStringLiteral(".log")))
    , m_observations(std::make_unique<ZRObservationManager>())
{
    m_debugLogWriter->setWritingEnabled(false);
    m_observations->addObserverOfObject(
        m_debugLogWriter.get(), QStringLiteral("writingEnabled"),
        platform::ObservingOption::New | platform::ObservingOption::Old, QString(), nullptr,
        [this](platform::Object& object, const platform::KeyValueChange& change) {
            if (change.newValue.toBool())
                beginDebugLog(static_cast<ZRToggleLogWriter&>(object));
        });
}

ZRLogManager::~ZRLogManager() = default;

std::shared_ptr<ZRLogManager> ZRLogManager::defaultManager()
{
    return defaultManager([] { return std::make_shared<ZRLogManager>(); });
}

std::shared_ptr<ZRLogManager> ZRLogManager::defaultManager(const std::function<std::shared_ptr<ZRLogManager>()>& make)
{
    static std::mutex mutex;
    // Never destroyed: the manager lives until the process ends, and loggers
    // may still write from other threads while static objects go.
    static auto* shared = new std::shared_ptr<ZRLogManager>();
    std::lock_guard lock(mutex);
    if (!*shared)
        *shared = make();
    return *shared;
}

void ZRLogManager::beginDebugLog(ZRToggleLogWriter& writer)
{
    std::lock_guard lock(m_debugLogMutex);
    zrlogfiles::removeFile(m_debugLogPath);  // there may be none yet
    platform::ErrorPtr error;
    // A desktop the user never had (a fresh account) is made as the XDG
    // folders are; without it the log would silently go nowhere.
    const qsizetype slash = m_debugLogPath.lastIndexOf(u'/');
    if (slash > 0)
        (void)platform::StandardPaths::ensureFolder(m_debugLogPath.left(slash), nullptr);
    auto fileWriter = ZRFileLogWriter::create(m_debugLogPath, LogFileMode, &error);
    if (!fileWriter) {
        qCWarning(zrlogfiles::lcLogFiles, "Cannot begin the debug log %s: %s", qUtf8Printable(m_debugLogPath),
                  qUtf8Printable(qt_error_string(int(error ? error->code() : 0))));
    }
    // Without a file, lines of the old one stop too: it has just been deleted.
    writer.setSubWriter(std::move(fileWriter));
}

std::shared_ptr<ZRLogger> ZRLogManager::newLoggerWithName(const QString& name, QString* logFilePath,
                                                          platform::ErrorPtr* error)
{
    const platform::DateFormatter startTime(QStringLiteral("yyyy-MM-dd-HHmmss"), QStringLiteral("en_US_POSIX"),
                                            platform::TimeZone::system());
    QString fileName = platform::format(QStringLiteral("%@-%@.log"), startTime.stringFromDate(platform::Date::now()), name);
    fileName.replace(u'/', u':');

    const QString folder = logFolderPath();
    const QString path = joinPath(folder, fileName);
    if (logFilePath)
        *logFilePath = path;
    if (error)
        error->reset();

    platform::ErrorPtr folderError;
    if (!platform::StandardPaths::ensureFolder(folder, &folderError)) {
        if (error)
            *error = std::move(folderError);
        return nullptr;
    }

    const std::shared_ptr<ZRToggleLogWriter> debugWriter = debugLogWriter();
    auto filter = std::make_shared<ZRLogLevelFilter>();
    filter->setDebugLoggingEnabled(debugWriter && debugWriter->writingEnabled());

    platform::ErrorPtr openError;
    auto fileWriter = ZRFileLogWriter::create(path, LogFileMode, &openError);
    if (!fileWriter) {
        qCWarning(zrlogfiles::lcLogFiles, "Cannot open the task log %s: %s; its lines go to standard output",
                  qUtf8Printable(path), qUtf8Printable(qt_error_string(int(openError ? openError->code() : 0))));
    }
    auto logger = std::make_shared<ZRLogger>(std::move(fileWriter), defaultFormatter(), std::move(filter));
    logger->addWriter(debugWriter);
    return logger;
}

std::shared_ptr<ZRLogger> ZRLogManager::debugLogger()
{
    std::lock_guard lock(m_mutex);
    if (!m_debugLogger)
        m_debugLogger = std::make_shared<ZRLogger>(m_debugLogWriter, m_defaultFormatter, std::make_shared<ZRPassAllLogFilter>());
    return m_debugLogger;
}

void ZRLogManager::clearLogFilesOlderThanNumDays(unsigned days)
{
    clearLogFilesOlderThanNumDays(days, platform::Date::now());
}

void ZRLogManager::clearLogFilesOlderThanNumDays(unsigned days, platform::Date now)
{
    const double limit = double(days) * SecondsPerDay;
    for (const auto& entry : zrlogfiles::folderEntries(logFolderPath())) {
        if (now.timeIntervalSinceDate(entry.modificationDate) > limit)
            zrlogfiles::removeItem(entry.path);
    }
}

QString ZRLogManager::logFolderPath() const
{
    std::lock_guard lock(m_mutex);
    return m_logFolderPath;
}

void ZRLogManager::setLogFolderPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_logFolderPath = path;
}

std::shared_ptr<ZRLogFormatter> ZRLogManager::defaultFormatter() const
{
    std::lock_guard lock(m_mutex);
    return m_defaultFormatter;
}

void ZRLogManager::setDefaultFormatter(std::shared_ptr<ZRLogFormatter> formatter)
{
    if (!formatter)
        formatter = std::make_shared<ZRBasicLogFormatter>();
    std::lock_guard lock(m_mutex);
    m_defaultFormatter.swap(formatter);
}

std::shared_ptr<ZRToggleLogWriter> ZRLogManager::debugLogWriter() const
{
    std::lock_guard lock(m_mutex);
    return m_debugLogWriter;
}

void ZRLogManager::setDebugLogWriter(std::shared_ptr<ZRToggleLogWriter> writer)
{
    std::lock_guard lock(m_mutex);
    m_debugLogWriter.swap(writer);
}

QString ZRLogManager::debugLogPath() const
{
    return m_debugLogPath;
}
