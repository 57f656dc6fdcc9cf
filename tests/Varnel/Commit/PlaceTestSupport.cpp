#include "Varnel/Commit/PlaceTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCopyPlacesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLPlace.h"
#include "Varnel/Source/VLManagedObject/VLPlaceName.h"

#include "StandIns/Library/IPhoto8Library.h"
#include "StandIns/Library/RedRockLibrary.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QDir>

namespace placetest {

bool runToEnd(const std::shared_ptr<VLOperation>& task)
{
    task->startInBackground();
    return platform::runMainLoopUntil([&] { return task->isFinished(); }, Patience);
}

std::vector<platform::ValueDictionary> rowsOf(const QString& databasePath, const QString& sql)
{
    std::vector<platform::ValueDictionary> rows;
    platform::SqliteDatabase database(databasePath);
    platform::ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        ADD_FAILURE() << databasePath.toStdString() << ": " << error->localizedDescription().toStdString();
        return rows;
    }
    auto results = database.executeQuery(sql, {}, &error);
    if (!results) {
        ADD_FAILURE() << sql.toStdString() << ": " << error->localizedDescription().toStdString();
        return rows;
    }
    while (results->next(&error))
        rows.push_back(results->rowDictionary());
    EXPECT_EQ(error, nullptr) << sql.toStdString();
    return rows;
}

platform::Value valueOf(const QString& databasePath, const QString& sql)
{
    const auto rows = rowsOf(databasePath, sql);
    if (rows.empty() || rows.front().empty())
        return {};
    return rows.front().begin()->second;
}

void PlaceTest::SetUp()
{
    m_userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
    ReaderTest::SetUp();
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelPlaceTest"));
}

void PlaceTest::TearDown()
{
    ReaderTest::TearDown();
    platform::UserDefaults::setStandardUserDefaultsDomain(QString());
    m_userFolders.reset();
}

QString PlaceTest::build(fixtures::LibraryDescription description)
{
    description.name = QStringLiteral("Library %1").arg(++m_libraryCount);
    return buildLibrary(description).path;
}

QString PlaceTest::standInLibrary(const QString& version)
{
    const bool eight = version.startsWith(QLatin1String("8."));
    QDir().mkpath(m_folder.filePath(QStringLiteral("libraries")));
    const QString path = m_folder.filePath(QStringLiteral("libraries/Stand-in %1.photolibrary").arg(++m_libraryCount));
    const standin::LibraryVersion libraryVersion{eight ? standin::LibraryFormat::IPhoto8 : standin::LibraryFormat::IPhoto9,
                                                 version};
    platform::ErrorPtr error;
    const bool made = eight ? standin::IPhoto8Library::create(path, libraryVersion, &error)
                            : standin::RedRockLibrary::create(path, libraryVersion, &error);
    EXPECT_TRUE(made) << (error ? error->localizedDescription().toStdString() : std::string());
    // Opened once, as iPhoto opens a library it made (iPhoto 8 writes its AlbumData.xml then).
    const bool opened = eight ? standin::IPhoto8Library::open(path, libraryVersion, &error) != nullptr
                              : standin::RedRockLibrary::open(path, libraryVersion, &error) != nullptr;
    EXPECT_TRUE(opened) << (error ? error->localizedDescription().toStdString() : std::string());
    return path;
}

std::shared_ptr<VLArchive> PlaceTest::read(const QString& path)
{
    const auto library = makeLibrary(path, QFileInfo(path).completeBaseName());
    const auto archive = makeArchive(library);
    const bool eight = QFileInfo::exists(library->mainDatabasePath());
    std::shared_ptr<VLArchiveLoadOperation> reader;
    if (eight)
        reader = std::make_shared<VLSQLiteLoadOperation>();
    else
        reader = std::make_shared<VLRedRockLoadOperation>();
    reader->setLogger(readertest::recordingLogger(m_log));
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    if (const platform::ErrorPtr error = reader->operationError()) {
        ADD_FAILURE() << "reading " << path.toStdString() << ": " << error->localizedDescription().toStdString();
        return nullptr;
    }
    return archive;
}

VLPlace* PlaceTest::placeWithID(VLArchive& archive, std::int64_t id)
{
    const auto places = archive.fetchAllObjectsForEntityName(QStringLiteral("VLPlace"));
    for (platform::ManagedObject* object : places.value_or(std::vector<platform::ManagedObject*>{})) {
        auto* place = dynamic_cast<VLPlace*>(object);
        if (place && place->idValue() == id)
            return place;
    }
    return nullptr;
}

VLPlace* PlaceTest::addPlace(VLArchive& archive, const NewPlace& wanted)
{
    platform::ManagedObjectContext* context = archive.managedObjectContext().get();
    VLPlace* place = VLPlace::insertInManagedObjectContext(context);
    place->setIdValue(archive.createTemporaryObjectID());
    place->setTypeValue(wanted.type);
    place->setSubtypeValue(0);
    place->setUserDefinedValue(wanted.userDefined);
    place->setLatitude(wanted.latitude);
    place->setLongitude(wanted.longitude);
    place->setMinLatitude(wanted.minLatitude);
    place->setMaxLatitude(wanted.maxLatitude);
    place->setMinLongitude(wanted.minLongitude);
    place->setMaxLongitude(wanted.maxLongitude);
    place->setParent(wanted.parent);
    bool first = true;
    for (const QString& string : wanted.names) {
        VLPlaceName* name = VLPlaceName::insertInManagedObjectContext(context);
        name->setIdValue(archive.createTemporaryObjectID());
        name->setLanguage(QStringLiteral("en"));
        name->setString(string);
        name->setPlace(place);
        if (first && !wanted.noDefaultName)
            place->setDefaultName(name);
        first = false;
    }
    return place;
}

platform::ErrorPtr PlaceTest::copyPlaces(const std::shared_ptr<VLArchive>& archive,
                                         const std::function<void(const std::shared_ptr<VLCopyPlacesOperation>&)>& prepare)
{
    const auto copy = std::make_shared<VLCopyPlacesOperation>(archive);
    if (prepare)
        prepare(copy);
    const auto release = [&] {
        if (const auto context = archive->managedObjectContext())
            context->releaseFromThread();
    };
    // The main thread's own pass over the new objects runs first, so that
    // nothing of the main thread touches the context once it is handed over.
    if (const auto context = archive->managedObjectContext())
        context->processPendingChanges();
    pump();
    release();
    const auto commit = std::make_shared<BodyTask>([&](BodyTask& task, platform::ErrorPtr* error) {
        (void)task.performSubOperation(copy, 0.0f, error);
        release();
        return platform::Value();
    });
    commit->setLogger(readertest::recordingLogger(m_log));
    EXPECT_TRUE(runToEnd(commit));
    return commit->operationError();
}

} // namespace placetest
