#include "Varnel/Source/Readers/VLScavengeLoadOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/Model/VLStringAdditions.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <algorithm>
#include <limits>

namespace vlscavenge {

const QString PhotosSegment = QStringLiteral("loadPhotos");
const QString ScanOriginalsSegment = QStringLiteral("scanOriginals");
const QString ScanModifiedSegment = QStringLiteral("scanModified");
const QString MatchFilenameSegment = QStringLiteral("matchFilename");
const QString MatchBaseFilenameSegment = QStringLiteral("matchBaseFilename");
const QString MatchFilenameDateSegment = QStringLiteral("matchFilenameDate");
const QString RemainingModifiedSegment = QStringLiteral("createRemainingModified");
const QString RemainingOriginalsSegment = QStringLiteral("createRemainingOriginals");

// The text every file without a capture date gives in the third key.
const QString NoDateText = QStringLiteral("-");

QString lastPathComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString foldedPath(const QString& path)
{
    return path.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool pathLess(const VLImageFile* a, const VLImageFile* b)
{
    return a->path() < b->path();
}

} // namespace vlscavenge

// ---- VLPackageEventFolder

const platform::Class& VLPackageEventFolder::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLPackageEventFolder>(QStringLiteral("VLPackageEventFolder")));
    return cls;
}

VLPackageEventFolder::VLPackageEventFolder() = default;
VLPackageEventFolder::~VLPackageEventFolder() = default;

platform::ValueDictionary VLPackageEventFolder::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("folderPath")] = platform::Value(m_folderPath);
    dictionary[QStringLiteral("relativePath")] = platform::Value(m_relativePath);
    platform::ValueArray files;
    for (VLImageFile* file : m_imageFiles)
        files.push_back(platform::Value(file->path()));
    dictionary[QStringLiteral("imageFiles")] = platform::Value(files);
    dictionary[QStringLiteral("event")] = m_event ? platform::Value(m_event->idValue()) : platform::Value();
    return dictionary;
}

// ---- VLScavengeLoadOperation

const VLArchiveLoadOperationClass& VLScavengeLoadOperation::staticClass()
{
    static const VLArchiveLoadOperationClassFor<VLScavengeLoadOperation> cls(
        platform::ClassBuilder<VLScavengeLoadOperation>(QStringLiteral("VLScavengeLoadOperation")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLScavengeLoadOperation);

VLScavengeLoadOperation::VLScavengeLoadOperation() = default;
VLScavengeLoadOperation::~VLScavengeLoadOperation() = default;

std::optional<platform::Date> VLScavengeLoadOperation::archiveModificationDate() const
{
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    if (!library)
        return std::nullopt;
    platform::FileManager fileManager;
    const auto status = fileManager.statusOfItemAtPath(library->path(), true, nullptr);
    if (!status)
        return std::nullopt;
    return status->modificationDate;
}

platform::ErrorPtr VLScavengeLoadOperation::archiveWillLoad()
{
    setEnablePeriodicFlushing(false);
    m_scavengedPhotos.clear();
    m_imageFileToEventFolderMap.clear();
    m_foldedStorePaths.reset();
    m_cancelError.reset();
    setEventSortDescriptors(
        {platform::SortDescriptor(QStringLiteral("displayName"), true, QStringLiteral("varnStandardCompare:"))});
    return nullptr;
}

void VLScavengeLoadOperation::calculateSegmentCosts()
{
    VLArchiveLoadOperation::calculateSegmentCosts();
    setCost(0, vlscavenge::PhotosSegment);
    setCost(50, vlscavenge::ScanOriginalsSegment);
    setCost(20, vlscavenge::ScanModifiedSegment);
    setCost(10, vlscavenge::MatchFilenameSegment);
    setCost(10, vlscavenge::MatchBaseFilenameSegment);
    setCost(10, vlscavenge::MatchFilenameDateSegment);
    setCost(10, vlscavenge::RemainingModifiedSegment);
    setCost(10, vlscavenge::RemainingOriginalsSegment);
}

void VLScavengeLoadOperation::beginSegment(const QString& name)
{
    if (name != vlscavenge::PhotosSegment)
        VLArchiveLoadOperation::beginSegment(name);
}

void VLScavengeLoadOperation::endSegment(const QString& name)
{
    if (name != vlscavenge::PhotosSegment)
        VLArchiveLoadOperation::endSegment(name);
}

platform::ErrorPtr VLScavengeLoadOperation::cancelled()
{
    if (!m_cancelError)
        m_cancelError = checkForCancellation();
    return m_cancelError;
}

// ---- photo stage

platform::ErrorPtr VLScavengeLoadOperation::loadPhotos()
{
    setProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLScavengeLoadOperation.progress.scavengingPhotos"),
                                                         QStringLiteral("Scavenging photos…")));
    const auto snapshot = archive();
    const auto library = snapshot ? snapshot->library() : nullptr;
    const QString libraryPath = library ? library->path() : QString();
    VLFileManager& files = fileManager();
    const auto folderOf = [&](const char* preferred, const char* fallback) {
        const QString first = libraryPath + QLatin1Char('/') + QLatin1String(preferred);
        return files.fileExistsAtPath(first) ? first : libraryPath + QLatin1Char('/') + QLatin1String(fallback);
    };

    // Each step ends the stage with the cancel error once the task is cancelled.
    const auto step = [this](const QString& segment, const std::function<platform::ErrorPtr()>& body) {
        beginSegment(segment);
        platform::ErrorPtr error = body();
        endSegment(segment);
        return error;
    };
    if (libraryPath.isEmpty())
        return nullptr;

    platform::ErrorPtr error = step(vlscavenge::ScanOriginalsSegment, [&] {
        m_originalEventFolders = scanFolderPath(folderOf("Masters", "Originals"), VLImageFileKindOriginal);
        return m_cancelError;
    });
    if (!error) {
        error = step(vlscavenge::ScanModifiedSegment, [&] {
            m_modifiedEventFolders = scanFolderPath(folderOf("Previews", "Modified"), VLImageFileKindCurrent);
            return m_cancelError;
        });
    }
    if (error)
        return error;

    setProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLScavengeLoadOperation.progress.matchingPhotos"),
                                                         QStringLiteral("Matching originals with modified photos…")));
    const auto appended = [](const QString& relativePath, const QString& name) {
        return relativePath + QLatin1Char('/') + name;
    };
    error = step(vlscavenge::MatchFilenameSegment, [&] {
        return matchModifiedPhotosWithOriginalsWithIndexer(
            [&](const VLPackageEventFolder& folder, VLImageFile& file) {
                return appended(folder.relativePath(), vlscavenge::lastPathComponent(file.path()));
            });
    });
    if (!error) {
        error = step(vlscavenge::MatchBaseFilenameSegment, [&] {
            return matchModifiedPhotosWithOriginalsWithIndexer(
                [&](const VLPackageEventFolder& folder, VLImageFile& file) {
                    return appended(folder.relativePath(),
                                    platform::stringByDeletingPathExtension(vlscavenge::lastPathComponent(file.path())));
                });
        });
    }
    if (!error) {
        error = step(vlscavenge::MatchFilenameDateSegment, [&] {
            return matchModifiedPhotosWithOriginalsWithIndexer([](const VLPackageEventFolder&, VLImageFile& file) {
                return vlscavenge::lastPathComponent(file.path()).toLower() + QLatin1Char('\n') + dateKeyText(file.photoDate());
            });
        });
    }
    if (!error)
        error = step(vlscavenge::RemainingModifiedSegment, [&] { return createPhotosForRemainingModifiedImageFiles(); });
    if (!error)
        error = step(vlscavenge::RemainingOriginalsSegment, [&] { return createPhotosForRemainingOriginalImageFiles(); });
    return error;
}

bool VLScavengeLoadOperation::isImportableFile(const QString& path) const
{
    // A pipe, a device or a socket is no photo, whatever its name: reading
    // its date would block. A path answered only from a checksum record has
    // no status and is judged by its name below.
    const std::optional<platform::FileStatus> status = fileManager().fileManager().statusOfItemAtPath(path, true, nullptr);
    if (status && status->type != platform::FileType::Regular)
        return false;
    if (VLPhoto::isURLValidForImport(QUrl::fromLocalFile(path)))
        return true;
    // A file answered from its checksum record: its extension is all there is.
    if (!fileManager().mockFilesystem() || QFileInfo::exists(path))
        return false;
    const QString extension = QFileInfo(path).suffix();
    if (extension.isEmpty())
        return false;
    return VLPhoto::isTypeIdentifierValidForImport(
        platform::TypeIdentifier::preferredIdentifierForTag(platform::TypeTagClass::FilenameExtension, extension));
}

VLScavengeLoadOperation::EventFolderMap VLScavengeLoadOperation::scanFolderPath(const QString& folderPath,
                                                                                std::int32_t imageType)
{
    EventFolderMap result;
    VLFileManager& files = fileManager();
    const auto context = managedObjectContext();
    const auto enumerator = files.enumeratorAtURL(
        QUrl::fromLocalFile(folderPath), {VLResourceKey::IsDirectory}, 0,
        [this](const QUrl& url, const platform::ErrorPtr& error) {
            logErrorString(platform::format(
                QStringLiteral("The folder %@ could not be read; its scan ends here: %@"), url.toLocalFile(),
                error ? error->localizedDescription() : QString()));
            return false;
        });
    if (!enumerator || !context)
        return result;
    // The enumerator answers below the folder as found on disk, whose name
    // may differ from the one asked for in case.
    QString root = files.resolvedPath(folderPath);
    if (root.isNull())
        root = folderPath;

    while (const std::optional<QUrl> url = enumerator->nextObject()) {
        const QString path = url->toLocalFile();
        platform::ErrorPtr error;
        const std::optional<VLResourceValues> values = files.resourceValuesForKeys({VLResourceKey::IsDirectory}, *url, &error);
        if (!values) {
            logError(error);
            continue;
        }
        const auto isDirectory = values->find(VLResourceKey::IsDirectory);
        if (isDirectory != values->end() && isDirectory->second.toBool()) {
            if (cancelled())
                break;
            continue;
        }
        if (!isImportableFile(path))
            continue;

        const QString name = vlscavenge::lastPathComponent(path);
        setProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLScavengeLoadOperation.log.scanImage"),
                                                             QStringLiteral("Scavenging photos… (examining %@)"), name));
        QString eventFolderPath = vlscavenge::parentPath(path);
        if (varnIsPhotoDatabaseUUID(vlscavenge::lastPathComponent(eventFolderPath)))
            eventFolderPath = vlscavenge::parentPath(eventFolderPath);
        QString relativePath;
        if (eventFolderPath != root && eventFolderPath != folderPath) {
            if (eventFolderPath.startsWith(root + QLatin1Char('/')))
                relativePath = eventFolderPath.mid(root.size());
            else if (eventFolderPath.startsWith(folderPath + QLatin1Char('/')))
                relativePath = eventFolderPath.mid(folderPath.size());
            else
                relativePath = eventFolderPath;
        }
        std::shared_ptr<VLPackageEventFolder>& eventFolder = result[relativePath];
        if (!eventFolder) {
            eventFolder = std::make_shared<VLPackageEventFolder>();
            eventFolder->setFolderPath(eventFolderPath);
            eventFolder->setRelativePath(relativePath);
        }
        VLImageFile* imageFile = VLImageFile::insertInManagedObjectContext(context.get());
        imageFile->setPath(path);
        imageFile->setImageTypeValue(imageType);
        eventFolder->addImageFile(imageFile);
        setEventFolder(eventFolder.get(), imageFile);
    }
    return result;
}

VLPackageEventFolder* VLScavengeLoadOperation::eventFolderForImageFile(VLImageFile* imageFile) const
{
    return m_imageFileToEventFolderMap.value(imageFile);
}

void VLScavengeLoadOperation::setEventFolder(VLPackageEventFolder* eventFolder, VLImageFile* imageFile)
{
    m_imageFileToEventFolderMap.insert(imageFile, eventFolder);
}

platform::ErrorPtr VLScavengeLoadOperation::matchModifiedPhotosWithOriginalsWithIndexer(const Indexer& indexer)
{
    const std::size_t folderCount = m_modifiedEventFolders.size() + m_originalEventFolders.size();
    const float perFolder = folderCount ? 0.5f / static_cast<float>(folderCount) : 0.0f;
    using Index = std::map<QString, std::vector<VLImageFile*>>;
    const auto fill = [&](const EventFolderMap& folders, Index& index) -> platform::ErrorPtr {
        for (const auto& [relativePath, folder] : folders) {
            for (VLImageFile* file : folder->imageFiles()) {
                if (!file->photo())
                    index[indexer(*folder, *file)].push_back(file);
            }
            incrementSegmentPercentComplete(perFolder);
            if (cancelled())
                return m_cancelError;
        }
        return nullptr;
    };
    Index modifiedIndex;
    Index originalIndex;
    if (platform::ErrorPtr error = fill(m_modifiedEventFolders, modifiedIndex))
        return error;
    if (platform::ErrorPtr error = fill(m_originalEventFolders, originalIndex))
        return error;

    const float perKey = modifiedIndex.empty() ? 0.0f : 0.5f / static_cast<float>(modifiedIndex.size());
    for (auto& [key, modified] : modifiedIndex) {
        const auto originals = originalIndex.find(key);
        if (originals != originalIndex.end() && originals->second.size() == modified.size()) {
            std::sort(modified.begin(), modified.end(), vlscavenge::pathLess);
            std::sort(originals->second.begin(), originals->second.end(), vlscavenge::pathLess);
            for (std::size_t i = 0; i < modified.size(); ++i)
                createPhotoWithModifiedImageFile(modified[i], originals->second[i], eventFolderForImageFile(modified[i]));
        }
        incrementSegmentPercentComplete(perKey);
        if (cancelled())
            return m_cancelError;
    }
    return nullptr;
}

QString VLScavengeLoadOperation::storePathForScannedPath(const QString& path)
{
    if (loadMode() != 2 || imageFileForPath(path))
        return path;
    if (!m_foldedStorePaths) {
        m_foldedStorePaths.emplace();
        const QHash<QString, VLImageFile*>& index = imageFilesByPath();
        for (auto it = index.cbegin(); it != index.cend(); ++it) {
            if (it.value() && it.value()->photo())
                m_foldedStorePaths->insert(vlscavenge::foldedPath(it.key()), it.key());
        }
    }
    return m_foldedStorePaths->value(vlscavenge::foldedPath(path), path);
}

VLPhoto* VLScavengeLoadOperation::photoWithID(std::int64_t photoID)
{
    if (VLPhoto* photo = photoForID(photoID, false))
        return photo;
    return dynamic_cast<VLPhoto*>(existingObjectForID(photoID, QStringLiteral("VLPhoto")));
}

VLEvent* VLScavengeLoadOperation::eventOfPhoto(VLPhoto* photo)
{
    // Looked up in this read's context only: the snapshot's own objects
    // belong to another.
    const std::optional<std::int64_t> eventID = photo->eventID();
    if (!eventID)
        return nullptr;
    if (VLEvent* event = eventForID(*eventID, false))
        return event;
    return dynamic_cast<VLEvent*>(existingObjectForID(*eventID, QStringLiteral("VLEvent")));
}

VLPhoto* VLScavengeLoadOperation::createPhotoWithModifiedImageFile(VLImageFile* modified, VLImageFile* original,
                                                                   VLPackageEventFolder* eventFolder)
{
    const auto snapshot = archive();
    if (!snapshot || !modified || !eventFolder)
        return nullptr;
    QStringList imagePaths{storePathForScannedPath(modified->path())};
    if (original)
        imagePaths.append(storePathForScannedPath(original->path()));

    const std::int64_t temporaryID = snapshot->createTemporaryObjectID();
    const QString name = platform::stringByDeletingPathExtension(vlscavenge::lastPathComponent(modified->path()));
    const AttributeProvider provider = [modified, &name](const QString& key) -> platform::Value {
        if (key == QLatin1String("visible") || key == QLatin1String("showInLibrary"))
            return platform::Value(true);
        if (key == QLatin1String("name"))
            return platform::Value(name);
        if (key == QLatin1String("date")) {
            const std::optional<platform::Date> date = modified->photoDate();
            return date ? platform::Value(*date) : platform::Value();
        }
        return platform::Value();
    };
    const PhotoLoader imageFileLoader = [modified, original](VLPhoto* photo) {
        photo->setImage(modified);
        if (original)
            photo->setOriginalImage(original);
    };
    VLPhoto* photo = createOrUpdatePhotoWithID(temporaryID, imagePaths, std::nullopt, std::nullopt, provider,
                                               imageFileLoader, {}, {}, [](VLPhoto*) {}, nullptr);
    if (!photo)
        return nullptr;
    const bool isNew = photo->idValue() == temporaryID;

    VLEvent* event = eventFolder->event();
    if (!event && !isNew)
        event = eventOfPhoto(photo);
    if (isNew) {
        photo->setIsScavengedValue(true);
        if (imagePaths.size() == 1) {
            logInfoString(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLScavengeLoadOperation.log.scavengedPhoto"),
                                                            QStringLiteral("Scavenged photo at %@"), imagePaths.front()));
        } else {
            platform::ValueArray paths;
            for (const QString& path : imagePaths)
                paths.push_back(platform::Value(path));
            logInfoString(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLScavengeLoadOperation.log.scavengedPhotoWithImages"),
                QStringLiteral("Scavenged photo with images %@"), platform::Value(paths)));
        }
        if (event)
            event->addPhotoWithID(photo->idValue(), true);
        else
            event = createEventWithPackageFolder(eventFolder, photo);
        if (event) {
            photo->setEventIDValue(event->idValue());
            photo->setEvent(event);
        }
        m_scavengedPhotos.push_back(photo);
        if (m_scavengedPhotos.size() % 20 == 0) {
            setProgressMessage(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLScavengeLoadOperation.progress.scavengedPhotos"),
                QStringLiteral("Scavenged %ld photos…)"), static_cast<std::int64_t>(m_scavengedPhotos.size())));
        }
    }
    if (event)
        eventFolder->setEvent(event);
    return photo;
}

std::optional<platform::Date> VLScavengeLoadOperation::eventDateForFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("([0-9]{8})-[0-9]{6}"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const QString digits = match.captured(1);
    const QDate day(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    if (!day.isValid())
        return std::nullopt;
    // Midnight of that day in the system time zone: the offset at midnight,
    // taken at the instant that offset gives.
    const platform::Date utcMidnight = platform::Date::fromQDateTime(QDateTime(day, QTime(0, 0), Qt::UTC));
    const platform::TimeZone zone = platform::TimeZone::system();
    const int guess = zone.secondsFromGMT(utcMidnight);
    const int offset = zone.secondsFromGMT(utcMidnight.addingTimeInterval(-guess));
    return utcMidnight.addingTimeInterval(-offset);
}

QString VLScavengeLoadOperation::dateKeyText(const std::optional<platform::Date>& date)
{
    if (!date)
        return vlscavenge::NoDateText;
    const int offset = platform::TimeZone::system().secondsFromGMT(*date);
    const QDateTime local = date->addingTimeInterval(offset).toQDateTime().toUTC();
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral(" GMT%1").arg(offset);
}

VLEvent* VLScavengeLoadOperation::createEventWithPackageFolder(VLPackageEventFolder* eventFolder, VLPhoto* photo)
{
    const auto snapshot = archive();
    if (!snapshot || !eventFolder || !photo)
        return nullptr;
    const QString name = vlscavenge::lastPathComponent(eventFolder->folderPath());
    const std::optional<platform::Date> date = eventDateForFolderName(name);
    const AttributeProvider provider = [&name, &date](const QString& key) -> platform::Value {
        if (key == QLatin1String("name"))
            return date ? platform::Value() : platform::Value(name);
        if (key == QLatin1String("date"))
            return date ? platform::Value(*date) : platform::Value();
        return platform::Value();
    };
    const std::int64_t photoIDs[] = {photo->idValue()};
    return createOrUpdateEventWithID(snapshot->createTemporaryObjectID(), provider, {}, photoIDs,
                                     m_eventSiblingIndex++, nullptr);
}

platform::ErrorPtr VLScavengeLoadOperation::createPhotosForRemainingModifiedImageFiles()
{
    const float perFolder = m_modifiedEventFolders.empty() ? 0.0f : 1.0f / static_cast<float>(m_modifiedEventFolders.size());
    for (const auto& [relativePath, folder] : m_modifiedEventFolders) {
        for (VLImageFile* file : folder->imageFiles()) {
            if (!file->photo())
                createPhotoWithModifiedImageFile(file, nullptr, folder.get());
        }
        incrementSegmentPercentComplete(perFolder);
        if (cancelled())
            return m_cancelError;
    }
    return nullptr;
}

std::vector<VLPackageEventFolder*> VLScavengeLoadOperation::eventFoldersContainingPhotoFromEventFolder(
    VLPackageEventFolder* eventFolder)
{
    QSet<VLEvent*> events;
    for (VLImageFile* file : eventFolder->imageFiles()) {
        if (VLPhoto* photo = file->photo()) {
            if (VLEvent* event = eventOfPhoto(photo))
                events.insert(event);
        }
    }
    std::vector<VLPackageEventFolder*> candidates;
    if (events.isEmpty())
        return candidates;
    for (const EventFolderMap* folders : {&m_modifiedEventFolders, &m_originalEventFolders}) {
        for (const auto& [relativePath, folder] : *folders) {
            if (folder->event() && events.contains(folder->event())
                && std::find(candidates.begin(), candidates.end(), folder.get()) == candidates.end())
                candidates.push_back(folder.get());
        }
    }
    return candidates;
}

std::optional<double> VLScavengeLoadOperation::spanOfEvent(VLEvent* event)
{
    const std::shared_ptr<VLIDList> ids = event ? event->photoIDList() : nullptr;
    if (!ids)
        return std::nullopt;
    bool found = false;
    std::optional<double> earliest;
    std::optional<double> latest;
    for (std::int64_t photoID : ids->ids()) {
        VLPhoto* photo = photoWithID(photoID);
        if (!photo)
            continue;
        found = true;
        if (const std::optional<platform::Date> date = photo->date()) {
            const double seconds = date->timeIntervalSinceReferenceDate();
            earliest = earliest ? std::min(*earliest, seconds) : seconds;
            latest = latest ? std::max(*latest, seconds) : seconds;
        }
    }
    if (!found)
        return std::nullopt;
    return earliest ? *latest - *earliest : 0.0;
}

platform::ErrorPtr VLScavengeLoadOperation::createPhotosForRemainingOriginalImageFiles()
{
    const float perFolder = m_originalEventFolders.empty() ? 0.0f : 1.0f / static_cast<float>(m_originalEventFolders.size());
    for (const auto& [relativePath, folder] : m_originalEventFolders) {
        const std::vector<VLPackageEventFolder*> candidates = eventFoldersContainingPhotoFromEventFolder(folder.get());
        for (VLImageFile* file : folder->imageFiles()) {
            if (file->photo())
                continue;
            VLPackageEventFolder* chosen = folder.get();
            if (candidates.size() == 1) {
                chosen = candidates.front();
            } else if (candidates.size() > 1) {
                std::optional<double> shortest;
                VLPackageEventFolder* best = nullptr;
                for (VLPackageEventFolder* candidate : candidates) {
                    const std::optional<double> span = spanOfEvent(candidate->event());
                    if (span && (!shortest || *span < *shortest)) {
                        shortest = span;
                        best = candidate;
                    }
                }
                chosen = best ? best : candidates.back();
            }
            file->setImageTypeValue(VLImageFileKindCurrent);
            createPhotoWithModifiedImageFile(file, nullptr, chosen);
        }
        incrementSegmentPercentComplete(perFolder);
        if (cancelled())
            return m_cancelError;
    }
    return nullptr;
}

// ---- album stage

platform::ErrorPtr VLScavengeLoadOperation::loadAlbums()
{
    const auto context = managedObjectContext();
    const auto snapshot = archive();
    if (!context || !snapshot)
        return nullptr;
    platform::ErrorPtr lastError;

    // 1. The library album, made when the store has none.
    VLContainer* libraryAlbum = nullptr;
    if (const auto albums = fetchAllObjectsForEntityName(*context, QStringLiteral("VLAlbum"))) {
        for (platform::ManagedObject* object : *albums) {
            auto* album = dynamic_cast<VLContainer*>(object);
            if (album && album->containerType() == platform::FourCharCode("aral")) {
                libraryAlbum = album;
                break;
            }
        }
    }
    if (!libraryAlbum) {
        platform::ErrorPtr error;
        libraryAlbum = createOrUpdateAlbumWithID(
            999000, platform::FourCharCode("aral"),
            [](const QString& key) -> platform::Value {
                if (key == QLatin1String("name"))
                    return platform::Value(ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLScavengeLoadOperation.libraryAlbumName"), QStringLiteral("Library")));
                if (key == QLatin1String("guid"))
                    return platform::Value(VLUniqueIDString());
                return platform::Value();
            },
            [](VLContainer*) {}, 0, 0, &error);
        if (error)
            lastError = error;
        // Without the album tree step, the reader puts it where every reader's library album is.
        if (libraryAlbum && !libraryAlbum->albumGroup()) {
            auto* group = dynamic_cast<VLAlbumGroup*>(objectForEntityName(
                *context, QStringLiteral("VLAlbumGroup"), platform::Value(std::int64_t(0))));
            if (group) {
                group->insertObjectInOrderedValueForKeyAtIndex(libraryAlbum, VLContainer::childAlbumsKey(),
                                                               group->orderedAlbums().size());
            }
        }
    }

    // 2. The scavenged photos join the library album.
    if (libraryAlbum) {
        for (VLPhoto* photo : m_scavengedPhotos)
            libraryAlbum->addPhotoWithID(photo->idValue(), true);
    }

    // 3. "Scavenged Photos", after the folders and smart albums of group 4.
    if (!m_scavengedPhotos.empty()) {
        platform::ErrorPtr error;
        VLContainer* album = createOrUpdateAlbumWithID(
            snapshot->createTemporaryObjectID(), platform::FourCharCode("albm"),
            [](const QString& key) -> platform::Value {
                if (key == QLatin1String("name"))
                    return platform::Value(ZRLocalizedStringWithDefaultValue(
                        QStringLiteral("VLScavengeLoadOperation.scavengedAlbumName"), QStringLiteral("Scavenged Photos")));
                if (key == QLatin1String("guid"))
                    return platform::Value(VLUniqueIDString());
                return platform::Value();
            },
            [this](VLContainer* container) { container->setOrderedPhotos(m_scavengedPhotos); }, 0,
            std::numeric_limits<std::int64_t>::max(), &error);
        if (error)
            lastError = error;
        if (album) {
            platform::ErrorPtr groupError;
            auto* group = dynamic_cast<VLAlbumGroup*>(
                objectForEntityName(*context, QStringLiteral("VLAlbumGroup"), platform::Value(std::int64_t(4)), &groupError));
            if (groupError)
                lastError = groupError;
            if (group) {
                std::size_t index = group->defaultInsertionIndexForContainerType(platform::FourCharCode("smrt"));
                if (index == platform::NotFound || index > group->orderedAlbums().size())
                    index = group->orderedAlbums().size();
                group->insertObjectInOrderedValueForKeyAtIndex(album, VLContainer::childAlbumsKey(), index);
            }
        }
    }
    return lastError;
}

void VLScavengeLoadOperation::createAlbumHierarchy()
{
}
