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
#include <QtCore/QHash>
#include <QtCore/QSet>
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

// Finds the photos files duplicate and asks the host's import session.
class DuplicateCheck
{
public:
    DuplicateCheck(PhotoLibraryDatabase& database, QString sessionClass) : m_database(database), m_sessionClass(std::move(sessionClass)) {}

    // For each file, the photo it duplicates when the import session
    // declines it. A file duplicates a photo of its name, size and capture
    // date (within a second); the session is asked about each such pair in
    // turn, all of them in one visit to the main thread.
    std::vector<std::optional<standin::Id>> declinedDuplicates(const QStringList& files)
    {
        std::vector<std::optional<standin::Id>> declined(std::size_t(files.size()));
        struct Candidate
        {
            std::size_t file;
            QFileInfo info;
            platform::Date date;
            std::vector<standin::Id> photos;
        };
        std::vector<Candidate> candidates;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QFileInfo info(files[i]);
            const auto range = index().equal_range({info.fileName(), info.size()});
            if (range.first == range.second)
                continue;
            const auto date = standin::readCaptureDate(files[i]);
            if (!date)
                continue;
            Candidate candidate{std::size_t(i), info, *date, {}};
            for (auto it = range.first; it != range.second; ++it) {
                const standin::ContentsPhoto* photo = m_database.photoRecord(it->second);
                if (photo && std::fabs(photo->date.timeIntervalSinceDate(*date)) < 1.0)
                    candidate.photos.push_back(photo->id);
            }
            if (!candidate.photos.empty())
                candidates.push_back(std::move(candidate));
        }
        if (candidates.empty())
            return declined;
        // Host objects live on the main thread.
        platform::MainQueue::sync([&] {
            for (const Candidate& candidate : candidates) {
                const platform::Value asked(platform::ValueDictionary{
                    {QStringLiteral("path"), platform::Value(files[qsizetype(candidate.file)])},
                    {QStringLiteral("name"), platform::Value(candidate.info.fileName())},
                    {QStringLiteral("size"), platform::Value(static_cast<long long>(candidate.info.size()))},
                    {QStringLiteral("date"), platform::Value(candidate.date)},
                });
                for (const standin::Id existing : candidate.photos) {
                    if (!ImportSession2::importsDuplicate(m_sessionClass, asked, m_database.photoForKey(existing))) {
                        declined[candidate.file] = existing;
                        break;
                    }
                }
            }
        });
        return declined;
    }

private:
    const std::multimap<std::pair<QString, qint64>, standin::Id>& index()
    {
        if (m_built)
            return m_byNameAndSize;
        m_built = true;
        for (const standin::ContentsPhoto& photo : m_database.contents().photos) {
            if (photo.originalPath.isEmpty())
                continue;
            const QFileInfo original(photo.originalPath);
            m_byNameAndSize.insert({{photo.originalFileName, original.size()}, photo.id});
        }
        return m_byNameAndSize;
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
    // The files of each path (a folder stands for its files), the ones the
    // test controls refuse, and what the duplicate check declines.
    std::vector<QStringList> filesOfPath(std::size_t(paths.size()));
    QSet<QString> refused;
    QStringList checked;
    for (qsizetype p = 0; p < paths.size(); ++p) {
        const QFileInfo info(paths[p]);
        if (!info.exists())
            continue;
        QStringList& files = filesOfPath[std::size_t(p)];
        files = info.isDir() ? importerFolderFiles(paths[p]) : QStringList{paths[p]};
        for (const QString& file : files) {
            if (settings.refuses && settings.refuses(file))
                refused.insert(file);
            else
                checked << file;
        }
    }
    QHash<QString, standin::Id> declined;
    const std::vector<std::optional<standin::Id>> duplicateOf = duplicates.declinedDuplicates(checked);
    for (qsizetype i = 0; i < checked.size(); ++i) {
        if (const auto existing = duplicateOf[std::size_t(i)])
            declined.insert(checked[i], *existing);
    }
    // False when the file is left out.
    const auto take = [&](const QString& file) {
        if (refused.contains(file)) {
            skip(file, QStringLiteral("refused"));
            return false;
        }
        if (const auto existing = declined.constFind(file); existing != declined.constEnd()) {
            skip(file, QStringLiteral("duplicates photo %1").arg(*existing));
            return false;
        }
        return true;
    };

    QStringList request;
    for (qsizetype p = 0; p < paths.size(); ++p) {
        const QString& path = paths[p];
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
        const QStringList& files = filesOfPath[std::size_t(p)];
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
