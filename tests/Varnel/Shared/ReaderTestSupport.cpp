#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "ZRFoundation/ZRLogLevelFilter.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "ZRFoundation/ZRErrorAdditions.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace readertest {

namespace {

// The readers' registration, before the first test of the suite.
class ReaderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { registerReaderClasses(); }
};

[[maybe_unused]] ::testing::Environment* const readerEnvironment =
    ::testing::AddGlobalTestEnvironment(new ReaderEnvironment);

bool isDataFile(const QString& path)
{
    static const QStringList suffixes = {QStringLiteral("db"), QStringLiteral("apdb"), QStringLiteral("sqlite"),
                                         QStringLiteral("plist"), QStringLiteral("xml")};
    return suffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

bool isSqliteFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

} // namespace

// ---- task log in memory

void LineRecorder::writeLine(const QString& line, ZRLogLevel level)
{
    (void)level;
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
}

QStringList LineRecorder::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QStringList LineRecorder::linesContaining(const QString& text) const
{
    return lines().filter(text);
}

void LineRecorder::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

std::shared_ptr<ZRLogger> recordingLogger(const std::shared_ptr<LineRecorder>& recorder, bool debug)
{
    auto filter = std::make_shared<ZRLogLevelFilter>();
    filter->setDebugLoggingEnabled(debug);
    return std::make_shared<ZRLogger>(recorder, nullptr, filter);
}

// ---- library fingerprint

LibraryFingerprint LibraryFingerprint::of(const QString& libraryPath)
{
    LibraryFingerprint fingerprint;
    const QDir root(libraryPath);
    QDirIterator it(libraryPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray entry = QByteArray::number(info.isDir() ? -1 : info.size()) + ' '
                           + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile() && isDataFile(path))
            entry += '\n' + testsupport::readFile(path);
        fingerprint.m_entries.emplace(root.relativeFilePath(path), entry);
    }
    return fingerprint;
}

QString LibraryFingerprint::differencesFrom(const LibraryFingerprint& other) const
{
    QStringList lines;
    for (const auto& [path, entry] : m_entries) {
        const auto found = other.m_entries.find(path);
        if (found == other.m_entries.end())
            lines.push_back(QStringLiteral("only after: ") + path);
        else if (found->second != entry)
            lines.push_back(QStringLiteral("changed: ") + path);
    }
    for (const auto& [path, entry] : other.m_entries) {
        if (!m_entries.count(path))
            lines.push_back(QStringLiteral("only before: ") + path);
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- fuzzing

int fuzzInputCount(int suiteDefault)
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("VARNEL_FUZZ_INPUTS", &ok);
    return ok && count > 0 ? count : suiteDefault;
}

bool copyLibraryFolder(const QString& source, const QString& target)
{
    if (!QDir().mkpath(target))
        return false;
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = target + path.mid(source.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(copy);
        else
            QFile::copy(path, copy);
    }
    return true;
}

QString overwriteMiddlePageOfTable(const QString& databasePath, const QString& table)
{
    std::int64_t pageSize = 0;
    std::vector<std::int64_t> pages;
    {
        platform::SqliteDatabase database(databasePath);
        if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, nullptr))
            return {};
        if (auto rows = database.executeQuery(QStringLiteral("PRAGMA page_size"), {}, nullptr)) {
            if (rows->next())
                pageSize = rows->int64(0);
        }
        // The table's pages in tree order: leaves hold the rows.
        if (auto rows = database.executeQuery(
                QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path"),
                {platform::Value(table)}, nullptr)) {
            while (rows->next())
                pages.push_back(rows->int64(0));
        }
        database.close();
    }
    if (pageSize <= 0 || pages.empty())
        return {};
    const std::int64_t page = pages[pages.size() / 2];
    if (page <= 1)
        return {};
    QFile file(databasePath);
    if (!file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize))
        return {};
    file.write(QByteArray(static_cast<qsizetype>(pageSize), static_cast<char>(0xA5)));
    file.close();
    return QStringLiteral("%1: page %2 of %3 (%4 leaves) overwritten")
        .arg(databasePath)
        .arg(page)
        .arg(table)
        .arg(pages.size());
}

namespace {

struct ReaderTestUsage
{
    double cpuSeconds;
    std::int64_t peakBytes;
};

ReaderTestUsage readerTestUsage()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    // ru_maxrss is in kilobytes on Linux.
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<std::int64_t>(usage.ru_maxrss) * 1024};
}

} // namespace

InputBudget::InputBudget(double cpuSeconds, std::int64_t peakGrowthBytes)
    : m_cpuSeconds(cpuSeconds)
    , m_peakGrowthBytes(peakGrowthBytes)
    , m_initialPeakBytes(readerTestUsage().peakBytes)
{
}

void InputBudget::start()
{
    m_cpuAtStart = readerTestUsage().cpuSeconds;
}

QString InputBudget::exceeded() const
{
    const ReaderTestUsage now = readerTestUsage();
    QStringList over;
    if (now.cpuSeconds - m_cpuAtStart > m_cpuSeconds)
        over.push_back(QStringLiteral("%1 s of CPU time (bound %2 s)").arg(now.cpuSeconds - m_cpuAtStart).arg(m_cpuSeconds));
    if (now.peakBytes - m_initialPeakBytes > m_peakGrowthBytes)
        over.push_back(QStringLiteral("peak memory %1 MB above the start (bound %2 MB)")
                           .arg((now.peakBytes - m_initialPeakBytes) / (1024 * 1024))
                           .arg(m_peakGrowthBytes / (1024 * 1024)));
    return over.join(QStringLiteral(", "));
}

std::map<QString, std::vector<std::int64_t>> entityIDs(VLArchive& archive)
{
    std::map<QString, std::vector<std::int64_t>> ids;
    const auto collect = [&ids](const char* entity, const auto& objects) {
        std::vector<std::int64_t>& list = ids[QString::fromLatin1(entity)];
        if (objects) {
            for (const auto* object : *objects)
                list.push_back(object->idValue());
        }
        std::sort(list.begin(), list.end());
    };
    collect("VLPhoto", archive.photos());
    collect("VLEvent", archive.events());
    collect("VLKeyword", archive.keywords());
    collect("VLAlbum", archive.albums());
    return ids;
}

bool isCaughtException(const platform::ErrorPtr& error)
{
    return error && error->domain() == ZRErrorDomain && error->code() == ZRCaughtExceptionErrorCode;
}

LibraryMutator::LibraryMutator(std::uint64_t seed)
    : m_random(seed)
{
}

bool LibraryMutator::mayHaveTouched(const QString& databaseName, const QString& table) const
{
    if (QFileInfo(m_lastFile).fileName() != databaseName)
        return false;
    return m_lastWholeFile || m_lastTables.contains(table, Qt::CaseInsensitive);
}

QString LibraryMutator::damagePage(const QString& path, const QString& table)
{
    m_lastFile = path;
    m_lastTables = {table};
    m_lastWholeFile = false;
    const QString done = overwriteMiddlePageOfTable(path, table);
    return done.isEmpty() ? QStringLiteral("%1: no page of %2 to overwrite").arg(path, table) : done;
}

std::uint64_t LibraryMutator::below(std::uint64_t bound)
{
    return bound == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(m_random);
}

QString LibraryMutator::mutateLibrary(const QString& libraryPath)
{
    QStringList candidates;
    QDirIterator it(libraryPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isDataFile(path))
            candidates.push_back(path);
    }
    if (candidates.isEmpty())
        return QStringLiteral("nothing to damage");
    candidates.sort();
    const QString path = candidates.at(static_cast<qsizetype>(below(static_cast<std::uint64_t>(candidates.size()))));
    if (isSqliteFile(path) && below(5) != 0)
        return mutateDatabase(path);
    return below(3) == 0 ? truncate(path) : flipBytes(path);
}

QString LibraryMutator::flipBytes(const QString& path)
{
    m_lastFile = path;
    m_lastTables.clear();
    m_lastWholeFile = true;
    QByteArray bytes = testsupport::readFile(path);
    if (bytes.isEmpty())
        return QStringLiteral("flip: empty ") + path;
    const std::uint64_t flips = 1 + below(8);
    QStringList done;
    for (std::uint64_t i = 0; i < flips; ++i) {
        const auto position = static_cast<qsizetype>(below(static_cast<std::uint64_t>(bytes.size())));
        bytes[position] = static_cast<char>(bytes[position] ^ static_cast<char>(1 + below(255)));
        done.push_back(QString::number(position));
    }
    testsupport::writeFile(path, bytes);
    return QStringLiteral("flip %1 at %2").arg(path, done.join(QLatin1Char(',')));
}

QString LibraryMutator::truncate(const QString& path)
{
    m_lastFile = path;
    m_lastTables.clear();
    m_lastWholeFile = true;
    const qint64 size = QFileInfo(path).size();
    const auto length = static_cast<qint64>(below(static_cast<std::uint64_t>(std::max<qint64>(size, 1))));
    QFile::resize(path, length);
    return QStringLiteral("truncate %1 to %2").arg(path).arg(length);
}

QString LibraryMutator::mutateDatabase(const QString& path)
{
    platform::SqliteDatabase database(path);
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadWrite, nullptr))
        return flipBytes(path);
    QStringList tables;
    if (auto rows = database.executeQuery(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
            {}, nullptr)) {
        while (rows->next())
            tables.push_back(rows->string(0));
    }
    if (tables.isEmpty()) {
        database.close();
        return flipBytes(path);
    }
    const QString table = tables.at(static_cast<qsizetype>(below(static_cast<std::uint64_t>(tables.size()))));
    if (below(8) == 0) {
        database.close();
        return damagePage(path, table);
    }
    m_lastFile = path;
    m_lastTables = {table};
    m_lastWholeFile = false;
    const QStringList columns = database.columnNames(table);
    const QString quotedTable = platform::SqliteDatabase::quoteIdentifier(table);
    const QString column =
        columns.isEmpty() ? QString() : columns.at(static_cast<qsizetype>(below(static_cast<std::uint64_t>(columns.size()))));
    const QString quotedColumn = platform::SqliteDatabase::quoteIdentifier(column);
    // A key column when the table has one: where NULL and odd ids hurt most.
    QString keyColumn = column;
    for (const QString& name : columns) {
        const QString lower = name.toLower();
        if (lower == QLatin1String("primarykey") || lower == QLatin1String("modelid") || lower == QLatin1String("id")
            || lower.endsWith(QLatin1String("id")) || lower.endsWith(QLatin1String("key"))) {
            keyColumn = name;
            if (below(2) == 0)
                break;
        }
    }
    const QString quotedKey = platform::SqliteDatabase::quoteIdentifier(keyColumn);
    // Rows chosen by the seed, never by SQLite's own random().
    std::uint64_t rowCount = 0;
    if (auto rows = database.executeQuery(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quotedTable), {}, nullptr)) {
        if (rows->next())
            rowCount = static_cast<std::uint64_t>(std::max<std::int64_t>(rows->int64(0), 0));
    }
    const QString someRows = QStringLiteral(" WHERE rowid IN (SELECT rowid FROM %1 ORDER BY rowid LIMIT %2 OFFSET %3)")
                                 .arg(quotedTable)
                                 .arg(1 + below(4))
                                 .arg(below(rowCount));
    QString sql;
    switch (below(7)) {
    case 0:
        sql = QStringLiteral("DROP TABLE %1").arg(quotedTable);
        break;
    case 1:
        sql = QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quotedTable, quotedColumn);
        break;
    case 2:
        sql = QStringLiteral("UPDATE %1 SET %2 = 'not a number'").arg(quotedTable, quotedColumn) + someRows;
        break;
    case 3:
        sql = QStringLiteral("UPDATE %1 SET %2 = x'00ff10'").arg(quotedTable, quotedColumn) + someRows;
        break;
    case 4:
        sql = QStringLiteral("UPDATE %1 SET %2 = NULL").arg(quotedTable, quotedKey) + someRows;
        break;
    case 5:
        sql = QStringLiteral("UPDATE %1 SET %2 = %3").arg(quotedTable, quotedKey).arg(-1 - static_cast<qint64>(below(1000)))
              + someRows;
        break;
    default:
        sql = QStringLiteral("UPDATE %1 SET %2 = %3")
                  .arg(quotedTable, quotedKey, below(2) ? QStringLiteral("9223372036854775807")
                                                        : QStringLiteral("4294967296"))
              + someRows;
        break;
    }
    // Removing the only column, or a constraint the table holds, refuses:
    // the input then damages nothing, which is still an input.
    platform::ErrorPtr error;
    const bool ran = database.executeUpdate(sql, {}, &error);
    database.close();
    return QStringLiteral("%1: %2%3").arg(path, sql, ran ? QString() : QStringLiteral(" (refused)"));
}

// ---- files that are no regular files

QStringList makeSpecialFiles(const QString& folder)
{
    QStringList made;
    const auto path = [&folder](const char* name) { return QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name)); };
    if (::mkfifo(path("pipe.jpg").constData(), 0644) == 0)
        made.push_back(QStringLiteral("pipe.jpg"));
    if (::mknod(path("socket.jpg").constData(), S_IFSOCK | 0644, 0) == 0)
        made.push_back(QStringLiteral("socket.jpg"));
    if (QFile::link(QStringLiteral("/dev/null"), folder + QStringLiteral("/device.jpg")))
        made.push_back(QStringLiteral("device.jpg"));
    if (::mknod(path("node.jpg").constData(), S_IFCHR | 0644, makedev(1, 3)) == 0)
        made.push_back(QStringLiteral("node.jpg"));
    return made;
}

// ---- fixture

void ReaderTest::SetUp()
{
    static const bool ready = [] {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        platform::ErrorPtr error;
        EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(
            *platform::Bundle::main(), &error))
            << "Defaults.plist beside the tests";
        return true;
    }();
    (void)ready;
    m_savedCacheHome = qgetenv("XDG_CACHE_HOME");
    QDir(m_folder.path()).mkpath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("cache"))));
}

void ReaderTest::TearDown()
{
    pump();
    m_libraries.clear();
    qputenv("XDG_CACHE_HOME", m_savedCacheHome);
}

fixtures::BuiltLibrary ReaderTest::buildLibrary(const fixtures::LibraryDescription& description)
{
    QDir(m_folder.path()).mkpath(QStringLiteral("libraries"));
    return fixtures::LibraryBuilder::build(description, m_folder.filePath(QStringLiteral("libraries")));
}

std::shared_ptr<VLLibrary> ReaderTest::makeLibrary(const QString& path, const QString& name)
{
    auto library = std::make_shared<VLLibrary>();
    library->setName(name);
    library->setPath(path);
    library->setGUID(QStringLiteral("GUID-") + name);
    m_libraries.push_back(library);
    return library;
}

std::shared_ptr<VLArchive> ReaderTest::makeArchive(const std::shared_ptr<VLLibrary>& library, std::int32_t archiveType)
{
    auto archive = library ? std::make_shared<VLArchive>(library) : std::make_shared<VLArchive>();
    archive->setArchiveType(archiveType);
    archive->setUseSQLiteStore(true);
    return archive;
}

void ReaderTest::pump()
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    platform::runMainLoopUntil([ran] { return ran->load(); }, std::chrono::seconds(20));
}

} // namespace readertest
