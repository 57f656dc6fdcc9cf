#include "Varnel/Archive/ArchiveTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Model/VLPersistentStoreCoordinatorAdditions.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <chrono>
#include <map>

namespace archivetest {

// ---- gate

void Gate::open()
{
    std::lock_guard lock(m_mutex);
    m_isOpen = true;
    m_opened.notify_all();
}

bool Gate::wait(int seconds)
{
    m_entered.store(true);
    std::unique_lock lock(m_mutex);
    return m_opened.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_isOpen; });
}

// ---- reader

std::shared_ptr<ArchiveTestReader> ArchiveTestReader::make(LibraryDescription description, std::shared_ptr<Gate> gate)
{
    auto reader = std::make_shared<ArchiveTestReader>();
    reader->m_description = std::move(description);
    reader->m_gate = std::move(gate);
    return reader;
}

std::shared_ptr<VLArchiveLoadOperation> ArchiveTestReader::copyWithZone() const
{
    auto copy = std::static_pointer_cast<ArchiveTestReader>(VLArchiveLoadOperation::copyWithZone());
    copy->m_description = m_description;
    copy->m_gate = m_gate;
    return copy;
}

platform::ErrorPtr ArchiveTestReader::loadArchive()
{
    m_hasRun.store(true);
    if (m_gate) {
        EXPECT_TRUE(m_gate->wait()) << "the gate was never opened";
    }
    if (isCancelled())
        return checkForCancellation();
    if (m_description.readsNothing)
        return m_description.error;
    if (!shouldLoad())
        return nullptr;
    platform::ErrorPtr error;
    if (!m_description.storePath.isEmpty()) {
        // A store file of its own, as the cached-store reader opens one.
        auto coordinator = platform::PersistentStoreCoordinator::create(
            archive()->archiveType() == VLArchiveTypeDisplay ? VLManagedObject::displayManagedObjectModel()
                                                             : VLManagedObject::transferManagedObjectModel());
        ::setArchive(*coordinator, archive());
        setPersistentStore(coordinator->addPersistentStore(m_description.storePath, &error));
        setPersistentStoreCoordinator(coordinator);
    }
    setupCoreDataStack(&error);
    if (!error) {
        platform::ManagedObjectContext* context = managedObjectContext().get();
        for (std::int64_t photoID : m_description.photoIDs)
            VLPhoto::insertInManagedObjectContext(context)->setIdValue(photoID);
        std::map<std::int64_t, VLAlbumGroup*> groups;
        for (std::int64_t groupID : m_description.groupIDs) {
            VLAlbumGroup* group = VLAlbumGroup::insertInManagedObjectContext(context);
            group->setIdValue(groupID);
            groups[groupID] = group;
        }
        std::map<std::int64_t, VLAlbum*> albums;
        for (const LibraryDescription::Album& entry : m_description.albums) {
            const platform::FourCharCode type = platform::FourCharCode::fromString(QString::fromLatin1(entry.type)).value_or(platform::FourCharCode());
            VLAlbum* album = type == platform::fourCC("smrt") ? VLSmartAlbum::insertInManagedObjectContext(context)
                                                              : VLAlbum::insertInManagedObjectContext(context);
            album->setIdValue(entry.id);
            album->setTypeValue(static_cast<std::int32_t>(type.value()));
            album->setName(entry.name);
            if (entry.parentID != 0)
                album->setParentAlbum(albums.at(entry.parentID));
            else if (entry.groupID >= 0)
                album->setAlbumGroup(groups.at(entry.groupID));
            albums[entry.id] = album;
        }
        for (const LibraryDescription::Event& entry : m_description.events) {
            VLEvent* event = VLEvent::insertInManagedObjectContext(context);
            event->setIdValue(entry.id);
            event->setTypeValue(static_cast<std::int32_t>(platform::fourCC("roll").value()));
            event->setName(entry.name);
            if (entry.groupID >= 0)
                event->setAlbumGroup(groups.at(entry.groupID));
        }
        for (const LibraryDescription::Named& entry : m_description.keywords) {
            VLKeyword* keyword = VLKeyword::insertInManagedObjectContext(context);
            keyword->setIdValue(entry.id);
            keyword->setName(entry.name);
        }
        for (const LibraryDescription::Named& entry : m_description.namedFaces) {
            VLNamedFace* face = VLNamedFace::insertInManagedObjectContext(context);
            face->setIdValue(entry.id);
            face->setName(entry.name);
        }
        context->save(&error);
    }
    if (!error)
        error = m_description.error;
    setDidLoadNewData(true);
    return error;
}

LibraryDescription sampleLibrary()
{
    LibraryDescription library;
    library.photoIDs = {12, 10, 11};
    library.groupIDs = {0, 1, 2, 4};
    library.albums = {
        {1, "aral", QStringLiteral("Photos"), 0, 0},
        {2, "tral", QStringLiteral("Trash"), 1, 0},
        {3, "flag", QStringLiteral("Flagged"), 1, 0},
        {5, "fldr", QStringLiteral("Trips"), 4, 0},
        {6, "albm", QStringLiteral("Rome"), -1, 5},
        {7, "smrt", QStringLiteral("Best"), -1, 5},
        {8, "albm", QStringLiteral("Pets"), 4, 0},
    };
    library.events = {{31, QStringLiteral("Winter"), 2}, {30, QStringLiteral("Summer"), 2}};
    library.keywords = {{40, QStringLiteral("travel")}};
    library.namedFaces = {{50, QStringLiteral("Ada")}};
    library.libraryDate = platform::Date(1000.0);
    return library;
}

// ---- fixture

namespace archivetestfixture {

void loadSynchronously(VLArchive& archive, const LibraryDescription& description)
{
    const auto reader = ArchiveTestReader::make(description);
    archive.loadWithOperation(reader, nullptr, 0.0f, false, false, false);
    const platform::ErrorPtr error = reader->operationError();
    EXPECT_TRUE(archive.isLoaded()) << (error ? error->localizedDescription().toStdString() : "no error");
}

} // namespace archivetestfixture

void ArchiveTest::SetUp()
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
        (void)ArchiveTestReader::staticClass();
        return true;
    }();
    (void)ready;
    m_savedCacheHome = qgetenv("XDG_CACHE_HOME");
    QDir(m_folder.path()).mkpath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("cache"))));
}

void ArchiveTest::TearDown()
{
    // Blocks that snapshots queued (finishes, discards, releases) run before the folder goes.
    pump();
    m_libraries.clear();
    qputenv("XDG_CACHE_HOME", m_savedCacheHome);
}

std::shared_ptr<VLLibrary> ArchiveTest::makeLibrary(const QString& name)
{
    auto library = std::make_shared<VLLibrary>();
    library->setName(name);
    // The folder exists: a reader refuses a library whose folder is gone.
    const QString path = m_folder.filePath(name + QStringLiteral(".photolibrary"));
    QDir().mkpath(path);
    library->setPath(path);
    library->setGUID(QStringLiteral("GUID-") + name);
    m_libraries.push_back(library);
    return library;
}

std::shared_ptr<VLArchive> ArchiveTest::loadedDisplayArchive(const QString& name, const LibraryDescription& description)
{
    auto library = makeLibrary(name);
    library->createDisplayArchive();
    auto archive = library->displayArchive();
    archivetestfixture::loadSynchronously(*archive, description);
    return archive;
}

std::shared_ptr<VLArchive> ArchiveTest::loadedTransferArchive(const LibraryDescription& description)
{
    auto archive = std::make_shared<VLArchive>();
    archivetestfixture::loadSynchronously(*archive, description);
    return archive;
}

void ArchiveTest::pumpUntil(const std::function<bool()>& done)
{
    EXPECT_TRUE(platform::runMainLoopUntil(done, std::chrono::seconds(20))) << "timed out";
}

void ArchiveTest::pump()
{
    // A block queued now runs after every block queued before it.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    platform::runMainLoopUntil([ran] { return ran->load(); }, std::chrono::seconds(20));
}

// ---- log capture

namespace archivetestlog {

std::mutex& captureMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList& capturedMessages()
{
    static QStringList messages;
    return messages;
}

QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "varnel.model.archive") {
        std::lock_guard lock(captureMutex());
        capturedMessages().append(message);
        return;
    }
    if (previousHandler())
        previousHandler()(type, context, message);
}

} // namespace archivetestlog

LogCapture::LogCapture()
{
    std::lock_guard lock(archivetestlog::captureMutex());
    archivetestlog::capturedMessages().clear();
    archivetestlog::previousHandler() = qInstallMessageHandler(&archivetestlog::captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(archivetestlog::previousHandler());
}

QStringList LogCapture::messages() const
{
    std::lock_guard lock(archivetestlog::captureMutex());
    return archivetestlog::capturedMessages();
}

} // namespace archivetest

const platform::Class& archivetest::ArchiveTestReader::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ArchiveTestReader>(QStringLiteral("ArchiveTestReader")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(archivetest::ArchiveTestReader);
