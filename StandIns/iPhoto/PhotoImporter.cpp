#include "StandIns/iPhoto/PhotoImporter.h"

#include "StandIns/iPhoto/IPhotoLogging.h"
#include "StandIns/iPhoto/ImportSession2.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

#include "StandIns/Library/LibraryImages.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <map>

namespace iphotostandin {

namespace {

// The files of a folder (not its subfolders), in case-insensitive name order.
QStringList importerFolderFiles(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    QStringList paths;
    for (const QString& name : names)
        paths << QDir(folder).filePath(name);
    return paths;
}

// Finds the photos a file duplicates and asks the host's import session.
class DuplicateCheck
{
public:
    DuplicateCheck(PhotoLibraryDatabase& database, QString sessionClass) : m_database(database), m_sessionClass(std::move(sessionClass)) {}

    // The photo the file duplicates, when the import session declines it.
    std::optional<standin::Id> declinedDuplicate(const QString& path)
    {
        buildIndex();
        const QFileInfo info(path);
        const auto range = m_byNameAndSize.equal_range({info.fileName(), info.size()});
        if (range.first == range.second)
            return std::nullopt;
        QString reason;
        const auto image = standin::readMasterImage(path, &reason);
        if (!image)
            return std::nullopt;
        for (auto it = range.first; it != range.second; ++it) {
            const standin::ContentsPhoto* photo = m_database.photoRecord(it->second);
            if (!photo || std::fabs(photo->date.timeIntervalSinceDate(image->captureDate)) >= 1.0)
                continue;
            if (!sessionImportsDuplicate(path, info, image->captureDate, photo->id))
                return photo->id;
        }
        return std::nullopt;
    }

private:
    void buildIndex()
    {
        if (m_built)
            return;
        m_built = true;
        for (const standin::ContentsPhoto& photo : m_database.contents().photos) {
            if (photo.originalPath.isEmpty())
                continue;
            const QFileInfo original(photo.originalPath);
            m_byNameAndSize.insert({{photo.originalFileName, original.size()}, photo.id});
        }
    }

    bool sessionImportsDuplicate(const QString& path, const QFileInfo& info, platform::Date date, standin::Id existing)
    {
        bool answer = false;
        // Host objects live on the main thread.
        platform::MainQueue::sync([&] {
            const platform::Value candidate(platform::ValueDictionary{
                {QStringLiteral("path"), platform::Value(path)},
                {QStringLiteral("name"), platform::Value(info.fileName())},
                {QStringLiteral("size"), platform::Value(static_cast<long long>(info.size()))},
                {QStringLiteral("date"), platform::Value(date)},
            });
            answer = ImportSession2::importsDuplicate(m_sessionClass, candidate, m_database.photoForKey(existing));
        });
        return answer;
    }

    PhotoLibraryDatabase& m_database;
    QString m_sessionClass;
    bool m_built = false;
    std::multimap<std::pair<QString, qint64>, standin::Id> m_byNameAndSize;
};

} // namespace

PhotoImporter::PhotoImporter() = default;

PhotoImporter::~PhotoImporter()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool PhotoImporter::start(const std::shared_ptr<PhotoLibraryDatabase>& database, const QStringList& paths,
                          const ImportSettings& settings, std::function<void(const ImportOutcome&)> done)
{
    if (m_running || !database || database->isImporting())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    QElapsedTimer asked;
    asked.start();
    database->beginImport();
    m_thread = std::thread([this, database, paths, settings, asked, done = std::move(done)] {
        ImportOutcome outcome = importNow(*database, paths, settings);
        platform::MainQueue::async([this, database, outcome = std::move(outcome), asked, done] {
            database->endImport();
            m_running = false;
            // From the import asked for to "importing" answering false.
            qCInfo(lcPhotoImport).noquote() << QStringLiteral("Imported %1 photos in %2 ms")
                                                   .arg(outcome.photos.size())
                                                   .arg(double(asked.nsecsElapsed()) / 1e6, 0, 'f', 3);
            if (done)
                done(outcome);
        });
    });
    return true;
}

ImportOutcome PhotoImporter::importNow(PhotoLibraryDatabase& database, const QStringList& paths, const ImportSettings& settings)
{
    ImportOutcome outcome;
    const bool foldersAsEvents = database.libraryVersion().format == standin::LibraryFormat::IPhoto8;
    DuplicateCheck duplicates(database, settings.importSessionClass);
    std::unique_ptr<QTemporaryDir> links;
    const auto skip = [&](const QString& path, const QString& reason) {
        qCInfo(lcPhotoImport).noquote() << "Not importing" << path << "-" << reason;
        outcome.skipped << path + QStringLiteral(": ") + reason;
    };
    // False when the file is left out.
    const auto take = [&](const QString& file) {
        if (settings.refuses && settings.refuses(file)) {
            skip(file, QStringLiteral("refused"));
            return false;
        }
        if (const auto existing = duplicates.declinedDuplicate(file)) {
            skip(file, QStringLiteral("duplicates photo %1").arg(*existing));
            return false;
        }
        return true;
    };

    QStringList request;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            skip(path, QStringLiteral("no such file"));
            continue;
        }
        if (!info.isDir()) {
            if (take(path))
                request << path;
            continue;
        }
        const QStringList files = importerFolderFiles(path);
        QStringList kept;
        for (const QString& file : files) {
            if (take(file))
                kept << file;
        }
        if (kept.isEmpty())
            continue;
        if (!foldersAsEvents) {
            request << kept;
        } else if (kept.size() == files.size()) {
            request << path;
        } else {
            // The folder without the files left out, under the folder's own name.
            if (!links)
                links = std::make_unique<QTemporaryDir>();
            const QString folder = QDir(links->path()).filePath(QString::number(request.size()) + QLatin1Char('/') + info.fileName());
            QDir().mkpath(folder);
            for (const QString& file : kept)
                QFile::link(file, QDir(folder).filePath(QFileInfo(file).fileName()));
            request << folder;
        }
    }
    if (request.isEmpty())
        return outcome;

    standin::ImportRequest importRequest;
    importRequest.paths = request;
    importRequest.splitByCaptureDay = settings.splitByCaptureDay;
    bool midReached = false;
    const auto progress = [&](int index, int count) {
        if (!midReached && index >= count / 2) {
            midReached = true;
            if (settings.checkpoint)
                settings.checkpoint(QStringLiteral("import.mid"));
        }
        return true;
    };
    platform::ErrorPtr error;
    const auto result = database.library().importFiles(importRequest, progress, &error);
    if (!result) {
        qCWarning(lcPhotoImport) << "The import failed:" << (error ? error->localizedDescription() : QString());
        outcome.skipped << QStringLiteral("import: ") + (error ? error->localizedDescription() : QString());
        return outcome;
    }
    outcome.events = result->events;
    for (const standin::ImportedPhoto& photo : result->photos)
        outcome.photos.push_back(photo.photo);
    for (const standin::SkippedFile& file : result->skipped)
        skip(request.value(file.pathIndex), file.reason);
    return outcome;
}

} // namespace iphotostandin
