#include "Varnel/Readers/VLReaderToolkitTestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"
#include "VarnEntityClasses.h"
#include "ZRFoundation/ZRLogLevelFilter.h"
#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRPassAllLogFilter.h"

#include <QtCore/QDir>

#include <chrono>

namespace toolkittest {

namespace {

VLArchiveLoadOperation::AttributeProvider providerFor(const platform::ValueDictionary& values)
{
    return [&values](const QString& key) -> platform::Value {
        const auto it = values.find(key);
        return it == values.end() ? platform::Value() : it->second;
    };
}

} // namespace

// ---- the fake reader

std::shared_ptr<VLArchiveLoadOperation> ToolkitFakeReader::copyWithZone() const
{
    auto copy = std::make_shared<ToolkitFakeReader>();
    copy->library = library;
    return copy;
}

platform::ErrorPtr ToolkitFakeReader::archiveWillLoad()
{
    if (library.expectedPhotoCount)
        setExpectedPhotoCount(library.expectedPhotoCount);
    return nullptr;
}

platform::ErrorPtr ToolkitFakeReader::loadKeywords()
{
    for (const KeywordRow& row : library.keywords)
        createOrUpdateKeywordWithID(row.id, row.name, row.shortcut);
    return nullptr;
}

platform::ErrorPtr ToolkitFakeReader::loadNamedFaces()
{
    for (const FaceRow& row : library.faces) {
        const platform::ValueDictionary values{{QStringLiteral("name"), platform::Value(row.name)}};
        platform::ErrorPtr error;
        createOrUpdateNamedFaceWithID(row.id, providerFor(values), &error);
        if (error)
            return error;
    }
    return nullptr;
}

platform::ErrorPtr ToolkitFakeReader::loadPlaces()
{
    for (const PlaceRow& row : library.places) {
        const platform::ValueDictionary values{{QStringLiteral("type"), platform::Value(row.type)},
                                               {QStringLiteral("latitude"), platform::Value(1.5)},
                                               {QStringLiteral("userDefined"), platform::Value(false)}};
        platform::ErrorPtr error;
        createOrUpdatePlaceWithID(
            row.id, row.parentID, providerFor(values),
            [this, &row](VLPlace* place) {
                ++record.placeNameLoaderCalls[row.id];
                auto* name = VLPlaceName::insertInManagedObjectContext(managedObjectContext().get());
                name->setString(row.name);
                place->setDefaultName(name);
            },
            &error);
        if (error)
            return error;
    }
    return nullptr;
}

platform::ErrorPtr ToolkitFakeReader::loadPhotos()
{
    for (const PhotoRow& row : library.photos) {
        platform::ValueDictionary values{{QStringLiteral("visible"), platform::Value(true)},
                                         {QStringLiteral("showInLibrary"), platform::Value(true)}};
        for (const auto& [key, value] : row.attributes)
            values[key] = value;
        if (row.metaModDate)
            values[QStringLiteral("metaModDate")] = platform::Value(*row.metaModDate);
        if (row.modDate)
            values[QStringLiteral("modificationDate")] = platform::Value(*row.modDate);
        QStringList paths;
        if (row.lookupPaths) {
            paths = *row.lookupPaths;
        } else {
            for (const ImageFileRow& file : row.imageFiles)
                paths << file.path;
        }
        platform::ErrorPtr error;
        VLPhoto* photo = createOrUpdatePhotoWithID(
            row.id, paths, row.metaModDate, row.modDate, providerFor(values),
            [this, &row](VLPhoto* photo) {
                ++record.imageLoaderCalls[row.id];
                for (const ImageFileRow& file : row.imageFiles) {
                    auto* imageFile = VLImageFile::insertInManagedObjectContext(managedObjectContext().get());
                    imageFile->setPath(file.path);
                    imageFile->setImageTypeValue(file.type);
                    imageFile->setPhoto(photo);
                }
            },
            row.keywordIDs, row.placeIDs, [this, &row](VLPhoto*) { ++record.faceLoaderCalls[row.id]; }, &error);
        if (!photo)
            record.skippedPhotos.push_back(row.id);
        record.firstPhotoStillMapped.push_back(photoForID(library.photos.front().id, false) != nullptr);
        if (error) {
            record.photoErrors.push_back(error);
            return error;
        }
        if (waitForProgressAfterEachPhoto) {
            const float before = record.percentAfterPhoto.empty() ? percentComplete() : record.percentAfterPhoto.back();
            platform::runMainLoopUntil([&] { return percentComplete() > before; }, std::chrono::seconds(1));
        }
        record.percentAfterPhoto.push_back(percentComplete());
    }
    record.loadedPhotoCount = loadedPhotoCount();
    return nullptr;
}

platform::ErrorPtr ToolkitFakeReader::loadEvents()
{
    // The event stage ends with a save: what the stages before changed is seen now.
    recordUpdatedObjects();
    for (const EventRow& row : library.events) {
        platform::ErrorPtr error;
        createOrUpdateEventWithID(row.id, providerFor(row.attributes), row.placeIDs, row.photoIDs, row.siblingIndex,
                                  &error);
        if (error)
            return error;
    }
    return nullptr;
}

platform::ErrorPtr ToolkitFakeReader::loadAlbums()
{
    if (beforeAlbums)
        beforeAlbums(*this);
    for (const AlbumRow& row : library.albums) {
        platform::ValueDictionary values = row.attributes;
        values[QStringLiteral("name")] = platform::Value(row.name);
        platform::ErrorPtr error;
        createOrUpdateAlbumWithID(
            row.id, *platform::FourCharCode::fromString(QString::fromLatin1(row.type)), providerFor(values),
            [this, &row](VLContainer* album) {
                ++record.albumLoaderCalls[row.id];
                auto ids = std::make_shared<VLIDList>(row.photoIDs.data(), row.photoIDs.size());
                album->setVisiblePhotoIDList(visibleIDListForIDList(*ids));
                album->setPhotoIDList(ids);
                if (albumLoaded)
                    albumLoaded(*this, album);
            },
            row.parentID, row.siblingIndex, &error);
        if (error)
            return error;
    }
    return nullptr;
}

void ToolkitFakeReader::recordUpdatedObjects()
{
    const auto context = managedObjectContext();
    if (!context)
        return;
    for (platform::ManagedObject* object : context->updatedObjects()) {
        record.updatedEntities << object->entity()->name();
        if (auto* photo = dynamic_cast<VLPhoto*>(object)) {
            QStringList keys;
            for (const auto& entry : photo->changedValues())
                keys << entry.first;
            keys.sort();
            record.changedPhotoKeys.insert(photo->idValue(), keys);
        }
    }
    record.updatedEntities.removeDuplicates();
    record.updatedEntities.sort();
}

platform::ErrorPtr ToolkitFakeReader::archiveDidLoad()
{
    recordUpdatedObjects();
    if (afterStages)
        afterStages(*this);
    return nullptr;
}

platform::PredicatePtr ToolkitFakeReader::customPredicateForFilter(VLFilter* filter)
{
    if (!customPredicate)
        return VLArchiveLoadOperation::customPredicateForFilter(filter);
    ++customPredicateCalls;
    return customPredicate(filter);
}

// ---- log

struct CapturedLog::Writer : ZRLogWriter {
    mutable std::mutex mutex;
    QStringList lines;
    void writeLine(const QString& line, ZRLogLevel) override
    {
        std::lock_guard lock(mutex);
        lines << line;
    }
};

CapturedLog::CapturedLog()
    : m_writer(std::make_shared<Writer>())
    , m_logger(std::make_shared<ZRLogger>(m_writer, nullptr, std::make_shared<ZRPassAllLogFilter>()))
{
}

void CapturedLog::setKeepsDebugLines(bool keeps)
{
    if (keeps) {
        m_logger->setFilter(std::make_shared<ZRPassAllLogFilter>());
        return;
    }
    auto filter = std::make_shared<ZRLogLevelFilter>();
    filter->setVerboseLoggingEnabled(true);
    filter->setDebugLoggingEnabled(false);
    m_logger->setFilter(filter);
}

QStringList CapturedLog::lines() const
{
    std::lock_guard lock(m_writer->mutex);
    return m_writer->lines;
}

QStringList CapturedLog::linesContaining(const QString& text) const
{
    return lines().filter(text);
}

// ---- fixture

void ToolkitTest::SetUp()
{
    static const bool ready = [] {
        registerVarnEntityClasses();
        ZRRegisterValueTransformerClasses();
        VLRegisterModelValueTransformerClasses();
        VLInitializeModelValueTransformers();
        (void)ToolkitFakeReader::staticClass();
        return true;
    }();
    (void)ready;
    m_savedCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", m_folder.filePath(QStringLiteral("Caches")).toUtf8());
    const QString path = m_folder.filePath(QStringLiteral("Toolkit.photolibrary"));
    ASSERT_TRUE(QDir().mkpath(path));
    m_library = std::make_shared<VLLibrary>();
    m_library->setName(QStringLiteral("Toolkit"));
    m_library->setPath(path);
    m_library->setGUID(QStringLiteral("GUID-Toolkit"));
    m_library->createDisplayArchive();
    m_archive = m_library->displayArchive();
    ASSERT_TRUE(m_archive);
}

void ToolkitTest::TearDown()
{
    // Blocks that the snapshot queued run before the folder goes.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    platform::runMainLoopUntil([ran] { return ran->load(); }, std::chrono::seconds(20));
    m_archive.reset();
    m_library.reset();
    qputenv("XDG_CACHE_HOME", m_savedCacheHome);
}

platform::ErrorPtr ToolkitTest::readWithError(const std::shared_ptr<ToolkitFakeReader>& reader, std::int32_t loadMode)
{
    reader->setLoadMode(loadMode);
    reader->setLogger(m_log.logger());
    m_archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    return reader->operationError();
}

std::shared_ptr<ToolkitFakeReader> ToolkitTest::read(const ToolkitLibrary& library, std::int32_t loadMode,
                                                     const std::function<void(ToolkitFakeReader&)>& prepare)
{
    auto reader = std::make_shared<ToolkitFakeReader>();
    reader->library = library;
    if (prepare)
        prepare(*reader);
    const platform::ErrorPtr error = readWithError(reader, loadMode);
    EXPECT_FALSE(error) << error->localizedDescription().toStdString();
    return reader;
}

} // namespace toolkittest

const platform::Class& toolkittest::ToolkitFakeReader::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ToolkitFakeReader>(QStringLiteral("ToolkitFakeReader")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(toolkittest::ToolkitFakeReader);
