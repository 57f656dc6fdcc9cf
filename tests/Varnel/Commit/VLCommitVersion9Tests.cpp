// The commit into iPhoto 9 libraries: album order written into
// RKCustomSortOrder, the photos recorded for their edits and thumbnails,
// which new photos get their edited version copied, the order of the pre-
// and post-processing and the backup of Faces.db.
//
// The album order is tested twice: straight on Library.apdb of a library
// the fixture builder wrote (the order numbers, the uuid look-ups, the
// failures and their rollback), and in whole commits against the real
// iPhoto 9 stand-in with the real loader and plug-in (which albums are
// touched, a photo copied from another library, read back by the library's
// reader). Expected rows come from what the fixture wrote (its uuids and
// numbers), never from the commit.

#include "KillTestSupport.h"
#include "PlaceTestSupport.h"
#include "VLCommitPhotosTestSupport.h"

#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"

#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/SqliteDatabase.h"

#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/IPhoto9Writer.h"
#include "tests/fixtures/ImageFileWriter.h"

namespace vlcommitversion9tests {

using namespace commitphotostest;
using platform::ErrorPtr;
using platform::Value;

constexpr std::int64_t DunesID = 103;
constexpr std::int64_t LostID = 104;
constexpr std::int64_t PlacesID = 105;
constexpr std::int64_t RatedID = 106;

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

// One row of RKCustomSortOrder: the photo's uuid and its number.
using OrderRow = std::pair<QString, std::int64_t>;

// The rows of the container's own order ('default'), by number.
std::vector<OrderRow> orderOf(const QString& libraryDatabase, const QString& containerUuid)
{
    std::vector<OrderRow> rows;
    for (const auto& row : placetest::rowsOf(libraryDatabase, QStringLiteral("SELECT objectUuid, orderNumber FROM RKCustomSortOrder "
                                                                             "WHERE containerUuid = '%1' AND purpose = 'default' "
                                                                             "ORDER BY orderNumber")
                                                                  .arg(containerUuid)))
        rows.emplace_back(row.at(QStringLiteral("objectUuid")).toString(), row.at(QStringLiteral("orderNumber")).toInt64());
    return rows;
}

// The uuid the fixture gave the version of photo `id`.
QString uuidOf(std::int64_t id)
{
    return fixtures::version9VersionUuid(fixtures::Photo{.id = id});
}

// The rows the photos get in this order, numbered as iPhoto numbers them.
std::vector<OrderRow> numbered(const std::vector<QString>& uuids, std::int64_t step = 256)
{
    std::vector<OrderRow> rows;
    std::int64_t number = 0;
    for (const QString& uuid : uuids)
        rows.emplace_back(uuid, number += step);
    return rows;
}

void execute(const QString& databasePath, const QString& sql)
{
    platform::SqliteDatabase database(databasePath);
    ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << describe(error);
    ASSERT_TRUE(database.executeUpdate(sql, {}, &error)) << describe(error);
}

// A version-9 commit that lets the test reach its hooks.
class Version9Commit : public RecordingCommit<VLCommitChangesVersion9Operation>
{
public:
    using RecordingCommit::RecordingCommit;

    // The user cancels the commit just as Faces.db is put back for the face copy.
    std::atomic<bool> cancelWhileRestoringFaces{false};

    ErrorPtr restoreFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>& library) override
    {
        if (cancelWhileRestoringFaces)
            cancel();
        return RecordingCommit::restoreFacesDatabaseForLibrary(library);
    }
};

// A commit whose work is the test's body, on the commit's thread.
class BodyCommit : public VLCommitChangesVersion9Operation
{
public:
    using Body = std::function<ErrorPtr(BodyCommit& commit)>;
    BodyCommit(std::shared_ptr<VLArchive> archive, Body body)
        : VLCommitChangesVersion9Operation(std::move(archive)), m_body(std::move(body))
    {
    }
    Value performOperationWithError(ErrorPtr* error) override
    {
        platform::setError(error, m_body(*this));
        return {};
    }
    using VLCommitChangesVersion9Operation::backupFacesDatabaseForLibrary;
    using VLCommitChangesVersion9Operation::correctAlbumOrdering;
    using VLCommitChangesVersion9Operation::restoreFacesDatabaseForLibrary;

private:
    Body m_body;
};

class VLCommitVersion9 : public CommitPhotosTest
{
protected:
    // Alpha with photos 1 to `count`, the named face "Ann", and the albums
    // Trips (1, 2, 3), Walks (2, 3), Shore (1, 3, without order of its own),
    // Dunes (5, 6), Lost (1), the folder Places and the smart album Rated.
    fixtures::LibraryDescription alphaWith(int count) const
    {
        fixtures::LibraryDescription description = alphaWithPhotos(version(), count);
        description.namedFaces = {{.faceKey = 1, .name = QStringLiteral("Ann"), .keyImage = 1}};
        description.albums = {
            {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos")},
            {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
            {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
            {.id = TripsID, .name = QStringLiteral("Trips"), .siblingOrder = 1, .photos = {1, 2, 3}},
            {.id = WalksID, .name = QStringLiteral("Walks"), .siblingOrder = 2, .photos = {2, 3}},
            {.id = ShoreID, .name = QStringLiteral("Shore"), .siblingOrder = 3, .photos = {1, 3}},
            {.id = DunesID, .name = QStringLiteral("Dunes"), .siblingOrder = 4, .photos = {5, 6}},
            {.id = LostID, .name = QStringLiteral("Lost"), .siblingOrder = 5, .photos = {1}},
            {.id = PlacesID, .className = QStringLiteral("FolderAlbum"), .name = QStringLiteral("Places"), .siblingOrder = 6},
            {.id = RatedID, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Rated"), .siblingOrder = 7},
        };
        for (auto& album : description.albums)
            if (album.id == ShoreID)
                album.version9.manualOrder = false;
        return description;
    }

    static const fixtures::Album& albumOf(const fixtures::LibraryDescription& description, std::int64_t id)
    {
        for (const auto& album : description.albums)
            if (album.id == id)
                return album;
        throw std::runtime_error("no such album");
    }

    QString libraryDatabase() const { return alpha->currentIPhoto9LibraryDatabasePath(); }

    // A new photo as a transfer inserts it, with its file (a distinct
    // picture) outside the library; `edited` gives it a current file of its
    // own beside the original.
    VLPhoto* newPhoto(VLArchive& archive, const QString& name, bool edited = false)
    {
        auto* context = archive.managedObjectContext().get();
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
        photo->setIdValue(archive.createTemporaryObjectID());
        photo->setName(name);
        photo->setDate(fixtures::utcDate(2013, 6, 1, 9, ++m_seed % 60));
        photo->setShowInLibraryValue(true);
        photo->setVisibleValue(true);
        photo->setHiddenValue(false);
        photo->setEditStateValue(0);
        const auto write = [&](const QString& file) {
            const QString path = folder.filePath(QStringLiteral("drops/") + file);
            QDir().mkpath(QFileInfo(path).absolutePath());
            fixtures::FileContent content{.kind = fixtures::ContentKind::Jpeg, .exifDate = *photo->date(), .seed = ++m_seed};
            testsupport::writeFile(path, fixtures::fileContentBytes(content, QString::number(m_seed)));
            VLImageFile* image = VLImageFile::insertInManagedObjectContext(context);
            image->setPath(path);
            return image;
        };
        const QString base = QString(name).remove(u' ');
        VLImageFile* original = write(base + QStringLiteral(".jpg"));
        photo->setOriginalImage(original);
        photo->setImage(edited ? write(base + QStringLiteral("-edited.jpg")) : original);
        return photo;
    }

    static VLEvent* newEvent(VLArchive& archive, const QString& name, const std::vector<VLPhoto*>& photos)
    {
        VLEvent* event = VLEvent::insertInManagedObjectContext(archive.managedObjectContext().get());
        event->setIdValue(archive.createTemporaryObjectID());
        event->setName(name);
        event->setDisplayName(name);
        event->setOrderedPhotos(photos);
        archive.addContainerToGroup(*event);
        return event;
    }

    // iPhoto quit, every database of Alpha intact.
    void quitAndCheckDatabases()
    {
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        const QStringList databases = killtest::databaseFiles(alphaPath);
        EXPECT_FALSE(databases.isEmpty());
        for (const QString& database : databases)
            EXPECT_EQ(killtest::integrityOf(database), QStringLiteral("ok")) << database.toStdString();
    }

    int m_seed = 0;
};

// ---- album order, straight on Library.apdb

// One album at a time into its order, on one open Library.apdb, in this
// order (later rows see what earlier ones did):
//   - every photo's uuid known: the album's rows replaced, numbered 256,
//     512, 768; RKVersion is not asked;
//   - two photos without uuid: asked for together, once, by their ids; they
//     keep the uuids found;
//   - the same album again: nothing asked again;
//   - a photo whose import failed (a temporary id, with the uuid it had in
//     its own library): never asked for, given no row and no number;
//   - a photo missing from RKVersion: error 1604 naming the rows found and
//     expected, and the album's rows stay as they were;
//   - an album without RKAlbum row: error 1604.
TEST_P(VLCommitVersion9, albumOrderGoesIntoTheCustomSortOrderOneAlbumAtATime)
{
    const fixtures::LibraryDescription description = alphaWith(6);
    prepare(description);
    const auto archive = read();
    ASSERT_TRUE(archive);
    // Gone from the library since it was read.
    execute(libraryDatabase(), QStringLiteral("DELETE FROM RKVersion WHERE modelId = 6"));
    execute(libraryDatabase(), QStringLiteral("DELETE FROM RKAlbum WHERE modelId = %1").arg(LostID));
    VLPhoto* notImported = newPhoto(*archive, QStringLiteral("Harbour 1"));
    notImported->setGuid(QStringLiteral("VersionOfAnotherLibrar"));
    const auto photo = [&](std::int64_t id) {
        VLPhoto* found = archive->photoWithID(id);
        EXPECT_TRUE(found) << id;
        return found;
    };
    for (std::int64_t id = 1; id <= 5; ++id)
        ASSERT_EQ(photo(id)->guid(), uuidOf(id)) << "the reader gives the fixture's uuids";

    VLCommitChangesVersion9Operation commit(archive);
    commit.setLogger(vloperationtest::capturingLogger(log));
    ZRSqliteDatabase database(libraryDatabase());
    ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << describe(error);
    QStringList versionQueries;
    database.setTraceCallback([&](const QString& sql, const platform::ValueArray&) {
        if (sql.contains(QLatin1String("RKVersion")))
            versionQueries << sql;
    });
    const std::vector<OrderRow> dunesBefore = orderOf(libraryDatabase(), fixtures::version9AlbumUuid(albumOf(description, DunesID)));
    ASSERT_EQ(dunesBefore, numbered({uuidOf(5), uuidOf(6)})) << "the fixture numbers as iPhoto does";

    const struct
    {
        const char* why;
        std::int64_t album;
        std::vector<VLPhoto*> order;
        std::vector<std::int64_t> withoutUuid;
        std::vector<OrderRow> rows;  // of the album afterwards
        QStringList asked;           // the id lists RKVersion was asked for
        QString underlying;          // the error under 1604; none: no error
    } rows[] = {
        {"every uuid known", TripsID, {photo(3), photo(1), photo(2)}, {}, numbered({uuidOf(3), uuidOf(1), uuidOf(2)}), {}, {}},
        {"two photos without uuid", WalksID, {photo(3), photo(2)}, {3, 2}, numbered({uuidOf(3), uuidOf(2)}),
         {QStringLiteral("(2, 3)")}, {}},
        {"the same photos again", WalksID, {photo(2), photo(3)}, {}, numbered({uuidOf(2), uuidOf(3)}), {}, {}},
        {"a photo not imported", ShoreID, {photo(4), notImported, photo(1)}, {4}, numbered({uuidOf(4), uuidOf(1)}),
         {QStringLiteral("(4)")}, {}},
        {"a photo missing from RKVersion", DunesID, {photo(6), photo(5)}, {5, 6}, dunesBefore, {QStringLiteral("(5, 6)")},
         QStringLiteral("Found 1 photo records, expected 2")},
        {"an album missing from RKAlbum", LostID, {photo(1)}, {}, {}, {}, QStringLiteral("Could not find UUID for album Lost")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        versionQueries.clear();
        VLAlbum* album = archive->albumWithID(row.album);
        ASSERT_TRUE(album);
        album->setOrderedPhotos(row.order);
        for (std::int64_t id : row.withoutUuid)
            photo(id)->setGuid(QString());
        const ErrorPtr failure = commit.correctOrderingForAlbum(album, database);
        if (row.underlying.isEmpty()) {
            EXPECT_EQ(failure, nullptr) << describe(failure);
        } else {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->domain(), VLErrorDomain);
            EXPECT_EQ(failure->code(), 1604);
            EXPECT_EQ(failure->localizedDescription(),
                      QStringLiteral("Could not rearrange photos in the album “%1” in the correct order").arg(album->name()));
            ASSERT_TRUE(failure->underlyingError());
            EXPECT_EQ(failure->underlyingError()->localizedDescription(), row.underlying);
        }
        EXPECT_FALSE(database.isInTransaction()) << "committed or rolled back";
        QStringList asked;
        for (const QString& sql : versionQueries) {
            const qsizetype open = sql.indexOf(u'(');
            asked << sql.mid(open, sql.indexOf(u')', open) - open + 1);
        }
        EXPECT_EQ(asked, row.asked);
        if (row.album != LostID) {
            EXPECT_EQ(orderOf(libraryDatabase(), fixtures::version9AlbumUuid(albumOf(description, row.album))), row.rows);
        }
        if (row.underlying.isEmpty())
            for (VLPhoto* each : row.order)
                if (!each->hasTemporaryID()) {
                    EXPECT_EQ(each->guid(), uuidOf(each->idValue()));
                }
    }
    EXPECT_EQ(notImported->guid(), QStringLiteral("VersionOfAnotherLibrar")) << "never looked up";
    EXPECT_EQ(log->count(QStringLiteral("Correcting ordering for album %1").arg(TripsID)), 1);
    EXPECT_EQ(log->count(QStringLiteral("Photo guid (2, %1)").arg(uuidOf(2))), 1);
}

// The album's rows are written only under the library's write lock: while
// iPhoto has the library open, the album fails with 1604 (the lock's 1100
// under it) and keeps its rows.
TEST_P(VLCommitVersion9, albumOrderIsNotWrittenWhileIPhotoHasTheLibraryOpen)
{
    const fixtures::LibraryDescription description = alphaWith(3);
    prepare(description);
    const auto archive = read();
    ASSERT_TRUE(archive);
    const QString trips = fixtures::version9AlbumUuid(albumOf(description, TripsID));
    const std::vector<OrderRow> before = orderOf(libraryDatabase(), trips);
    ASSERT_EQ(before, numbered({uuidOf(1), uuidOf(2), uuidOf(3)}));
    openAlpha();
    VLAlbum* album = archive->albumWithID(TripsID);
    album->setOrderedPhotos({archive->photoWithID(3), archive->photoWithID(2), archive->photoWithID(1)});
    VLCommitChangesVersion9Operation commit(archive);
    ZRSqliteDatabase database(libraryDatabase());
    ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << describe(error);
    const ErrorPtr failure = commit.correctOrderingForAlbum(album, database);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 1604);
    ASSERT_TRUE(failure->underlyingError());
    EXPECT_EQ(failure->underlyingError()->code(), 1100) << describe(failure->underlyingError());
    database.close();
    EXPECT_EQ(orderOf(libraryDatabase(), trips), before);
}

// A Library.apdb that cannot be opened ends the album-order step with its
// error: nothing is logged as an album's failure and no album is written.
TEST_P(VLCommitVersion9, aLibraryDatabaseThatCannotBeOpenedEndsTheStep)
{
    prepare(alphaWith(3));
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLAlbum* trips = archive->albumWithID(TripsID);
    ASSERT_TRUE(trips);
    trips->setOrderedPhotos({archive->photoWithID(3), archive->photoWithID(1)});
    testsupport::writeFile(libraryDatabase(), QByteArray("not a database at all, but long enough to be read as a header"));
    const auto commit = std::make_shared<BodyCommit>(archive, [](BodyCommit& self) { return self.correctAlbumOrdering(); });
    commit->setLogger(vloperationtest::capturingLogger(log));
    if (const auto context = archive->managedObjectContext()) {
        context->processPendingChanges();
        context->releaseFromThread();
    }
    ASSERT_TRUE(vloperationtest::runToEnd(commit));
    const ErrorPtr error = commit->operationError();
    ASSERT_TRUE(error);
    EXPECT_NE(error->code(), 1604) << describe(error);
    EXPECT_EQ(log->count(QStringLiteral("Could not rearrange photos")), 0);
    EXPECT_EQ(testsupport::readFile(libraryDatabase()), QByteArray("not a database at all, but long enough to be read as a header"));
}

// ---- album order in a whole commit

// One commit with iPhoto: only regular albums with an order of their own
// whose photo list changed are written, after iPhoto has quit:
//   - Trips gets a new photo copied from another library (with that
//     library's uuid) between its photos and a new order: numbered from 256
//     with the uuid iPhoto gave the copy here;
//   - Walks, in a new order but not changed as far as the snapshot knows
//     (its changes saved), keeps its rows;
//   - Shore, without order of its own, gets none;
//   - the folder Places and the smart album Rated, given photo lists, keep
//     their rows.
// The library's reader then reads Trips in the snapshot's order.
TEST_P(VLCommitVersion9, changedAlbumsWithOrderOfTheirOwnAreWrittenAfterIPhotoQuits)
{
    const fixtures::LibraryDescription description = alphaWith(3);
    prepare(description);
    // The numbers as iPhoto leaves them after adding photos, so that rows
    // written anew (256, 512, ...) tell themselves apart.
    execute(libraryDatabase(), QStringLiteral("UPDATE RKCustomSortOrder SET orderNumber = orderNumber / 256 * 10"));
    const auto uuidOfAlbum = [&](std::int64_t id) { return fixtures::version9AlbumUuid(albumOf(description, id)); };
    std::map<std::int64_t, std::vector<OrderRow>> before;
    for (std::int64_t id : {WalksID, ShoreID, PlacesID, RatedID})
        before[id] = orderOf(libraryDatabase(), uuidOfAlbum(id));
    ASSERT_EQ(before[WalksID], numbered({uuidOf(2), uuidOf(3)}, 10));
    ASSERT_TRUE(before[ShoreID].empty());

    auto archive = read();
    ASSERT_TRUE(archive);
    VLAlbum* walks = archive->albumWithID(WalksID);
    walks->setOrderedPhotos({archive->photoWithID(3), archive->photoWithID(2)});
    // Saved: the snapshot holds no change of Walks's list any more.
    ErrorPtr saving;
    ASSERT_TRUE(archive->managedObjectContext()->save(&saving)) << describe(saving);

    VLPhoto* copied = newPhoto(*archive, QStringLiteral("Harbour 1"));
    copied->setGuid(uuidOf(2));
    newEvent(*archive, QStringLiteral("Harbour"), {copied});
    VLAlbum* trips = archive->albumWithID(TripsID);
    trips->setOrderedPhotos({archive->photoWithID(3), copied, archive->photoWithID(1), archive->photoWithID(2)});
    VLAlbum* shore = archive->albumWithID(ShoreID);
    shore->setOrderedPhotos({archive->photoWithID(3), archive->photoWithID(1)});
    for (std::int64_t id : {PlacesID, RatedID}) {
        VLAlbum* album = archive->albumWithID(id);
        ASSERT_TRUE(album) << id;
        album->setHasManualPhotoOrderingValue(true);
        album->setOrderedPhotos({archive->photoWithID(2), archive->photoWithID(1)});
    }

    const auto commit = std::make_shared<Version9Commit>(archive, std::make_shared<CommitObserver>());
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    ASSERT_FALSE(copied->hasTemporaryID());
    quitAndCheckDatabases();

    const QString copiedUuid =
        placetest::valueOf(libraryDatabase(), QStringLiteral("SELECT uuid FROM RKVersion WHERE modelId = %1").arg(copied->idValue()))
            .toString();
    ASSERT_FALSE(copiedUuid.isEmpty());
    EXPECT_NE(copiedUuid, uuidOf(2));
    EXPECT_EQ(orderOf(libraryDatabase(), uuidOfAlbum(TripsID)), numbered({uuidOf(3), copiedUuid, uuidOf(1), uuidOf(2)}));
    for (const auto& [id, rows] : before) {
        SCOPED_TRACE(id);
        EXPECT_EQ(orderOf(libraryDatabase(), uuidOfAlbum(id)), rows);
    }
    EXPECT_EQ(log->count(QStringLiteral("Correcting ordering for album")), 1) << log->lines().join(u'\n').toStdString();

    archive.reset();
    const auto back = read();
    ASSERT_TRUE(back);
    EXPECT_EQ(idsOf(back->albumWithID(TripsID)), (std::vector<std::int64_t>{3, copied->idValue(), 1, 2}));
}

// ---- new photos' edited versions

// Which new photos get their edited version copied, by the versions of
// their own library and of the installed iPhoto: from 9.3 on (both) an
// unedited photo goes only when it carries an adjustment other than the raw
// decode, or is turned; otherwise never. An edited photo always goes; a
// photo the base refuses (no original) never.
TEST_P(VLCommitVersion9, theEditedVersionIsCopiedByEditStateAdjustmentsAndVersions)
{
    prepare(alphaWith(1));
    // The libraries the photos come from.
    const QString sources = folder.filePath(QStringLiteral("sources"));
    QDir().mkpath(sources);
    std::map<QString, QString> sourcePaths;
    for (const char* each : {"9.2", "9.3"}) {
        fixtures::LibraryDescription source;
        source.kind = fixtures::LibraryKind::IPhoto9;
        source.name = QStringLiteral("Source ") + QString::fromLatin1(each);
        source.extension = QStringLiteral("photolibrary");
        source.version = QString::fromLatin1(each);
        const QString path = fixtures::LibraryBuilder::build(source, sources).path;
        ErrorPtr error;
        ASSERT_TRUE(manager->libraryWithPath(path, true, false, &error)) << describe(error);
        sourcePaths[QString::fromLatin1(each)] = path;
    }
    const auto archive = read();
    ASSERT_TRUE(archive);
    auto* context = archive->managedObjectContext().get();

    enum Adjustments { None, RawDecode, Crop };
    const struct
    {
        const char* why;
        const char* source;  // null: a library not in the catalogue
        std::int32_t editState;
        Adjustments adjustments;
        std::int32_t rotation;
        bool original;
        bool copiedBefore93, copiedFrom93;  // installed 9.2, installed 9.3
    } rows[] = {
        {"9.3, unedited, nothing", "9.3", 0, None, 0, true, false, false},
        {"9.3, unedited, raw decode only", "9.3", 0, RawDecode, 0, true, false, false},
        {"9.3, unedited, cropped", "9.3", 0, Crop, 0, true, false, true},
        {"9.3, unedited, turned", "9.3", 0, None, 90, true, false, true},
        {"9.3, unedited, raw decode and turned", "9.3", 0, RawDecode, 270, true, false, true},
        {"9.3, edited", "9.3", 2, None, 0, true, true, true},
        {"9.2, unedited, cropped", "9.2", 0, Crop, 0, true, false, false},
        {"9.2, unedited, turned", "9.2", 0, None, 90, true, false, false},
        {"9.2, edited", "9.2", 1, None, 0, true, true, true},
        {"not catalogued, unedited, cropped", nullptr, 0, Crop, 0, true, false, false},
        {"9.3, edited, no original", "9.3", 2, Crop, 0, false, false, false},
    };
    for (const char* installed : {"9.2", "9.3"}) {
        installIPhoto(QString::fromLatin1(installed));
        const bool from93 = QString::fromLatin1(installed) == QLatin1String("9.3");
        const auto commit = std::make_shared<VLCommitChangesVersion9Operation>(archive);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.why) + ", installed " + installed);
            VLPhoto* photo = VLPhoto::insertInManagedObjectContext(context);
            photo->setIdValue(archive->createTemporaryObjectID());
            photo->setOriginalLibraryPath(row.source ? sourcePaths.at(QString::fromLatin1(row.source))
                                                     : folder.filePath(QStringLiteral("Gone.photolibrary")));
            const auto file = [&](const QString& path) {
                VLImageFile* image = VLImageFile::insertInManagedObjectContext(context);
                image->setPath(path);
                return image;
            };
            if (row.original)
                photo->setOriginalImage(file(QStringLiteral("/Masters/IMG_0001.JPG")));
            photo->setImage(file(QStringLiteral("/Previews/IMG_0001.jpg")));
            photo->setEditStateValue(row.editState);
            photo->setRotationValue(row.rotation);
            const auto adjust = [&](const QString& name) {
                VLImageAdjustment* adjustment = VLImageAdjustment::insertInManagedObjectContext(context);
                adjustment->setName(name);
                photo->addImageAdjustmentsObject(adjustment);
            };
            if (row.adjustments != None)
                adjust(QStringLiteral("RKRawDecodeOperation"));
            if (row.adjustments == Crop)
                adjust(QStringLiteral("RKCropOperation"));
            EXPECT_EQ(commit->shouldCopyOriginalForPhoto(photo), from93 ? row.copiedFrom93 : row.copiedBefore93);
        }
    }
}

// Every new photo whose edited version was copied, or whose thumbnail needs
// a refresh, is recorded once for its edits and thumbnail; one that needs
// neither is not; what an earlier run recorded is dropped when the commit
// starts.
TEST_P(VLCommitVersion9, photosWhoseEditedVersionWasCopiedAreRecordedOnce)
{
    prepare(alphaWith(1));
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLPhoto* edited = newPhoto(*archive, QStringLiteral("Edited 1"), true);
    edited->setEditStateValue(2);
    VLPhoto* turned = newPhoto(*archive, QStringLiteral("Turned"));
    turned->setRotationValue(90);
    VLPhoto* untouched = newPhoto(*archive, QStringLiteral("Untouched"));
    newEvent(*archive, QStringLiteral("Edits"), {edited, turned, untouched});

    const auto commit = std::make_shared<Version9Commit>(archive, std::make_shared<CommitObserver>());
    commit->addPhotoNeedingThumbnailUpdate(archive->photoWithID(1));
    commit->addPhotoNeedingThumbnailUpdate(archive->photoWithID(1));
    EXPECT_EQ(commit->photosNeedingThumbnailUpdate().size(), 1u) << "once";
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    for (VLPhoto* photo : {edited, turned, untouched})
        ASSERT_FALSE(photo->hasTemporaryID()) << photo->name().toStdString();
    // The edited photo's new version; before 9.4 also one refresh of each
    // recorded photo's thumbnail (9.4 on: in batches).
    const qsizetype refreshes = version() == QLatin1String("9.2") ? 2 : 0;
    EXPECT_EQ(commit->eventsStartingWith(QStringLiteral("EDIT")).size(), 1 + refreshes) << "the edited photo only";
    EXPECT_EQ(commit->photosNeedingThumbnailUpdate(), (std::vector<VLPhoto*>{edited, turned}));
    quitAndCheckDatabases();
}

// ---- before and after iPhoto runs

// The steps around iPhoto's run, with faces and places copied: before
// iPhoto opens the library the places are copied, then Faces.db is backed
// up; after it the statements run, then Faces.db is put back from this
// run's backup (not an earlier run's, nor what iPhoto wrote meanwhile),
// then faces are copied and their tiles rebuilt.
TEST_P(VLCommitVersion9, placesComeBeforeTheFacesBackupWhichIsPutBackAfterTheStatements)
{
    prepare(alphaWith(1));
    const auto archive = read();
    ASSERT_TRUE(archive);
    const QString faces = alpha->currentIPhoto9FacesDatabasePath();
    const auto namesIn = [](const QString& path) {
        QStringList names;
        for (const auto& row : placetest::rowsOf(path, QStringLiteral("SELECT name FROM RKFaceName ORDER BY name")))
            names << row.at(QStringLiteral("name")).toString();
        return names;
    };
    const auto addName = [](const QString& path, const QString& name) {
        execute(path, QStringLiteral("INSERT INTO RKFaceName (name) VALUES ('%1')").arg(name));
    };
    ASSERT_EQ(namesIn(faces), QStringList{QStringLiteral("Ann")});
    // An earlier run's backup, of a face database since changed.
    ASSERT_TRUE(QFile::copy(faces, faces + QStringLiteral(".varnbak")));
    addName(faces + QStringLiteral(".varnbak"), QStringLiteral("Stale"));
    newEvent(*archive, QStringLiteral("Harbour"), {newPhoto(*archive, QStringLiteral("Harbour 1"))});

    const auto observer = std::make_shared<CommitObserver>();
    // iPhoto's own change to its face database while it runs.
    observer->setAction(QStringLiteral("applyChangesToExistingPhotos"), [&](VLCommitChangesOperation&) {
        addName(faces, QStringLiteral("During"));
        return ErrorPtr();
    });
    const auto commit = std::make_shared<Version9Commit>(archive, observer);
    commit->setCopyFaces(true);
    commit->setCopyPlaces(true);
    EXPECT_FALSE(commit->didBackupFacesDatabase());
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
    EXPECT_TRUE(commit->didBackupFacesDatabase());

    const QStringList marks{
        QStringLiteral("Copying place information…"),
        QStringLiteral("Backing up %1").arg(faces),
        QStringLiteral("Restoring photo attributes…"),
        QStringLiteral("Restoring faces database from %1.varnbak").arg(faces),
        QStringLiteral("Copying faces…"),
        QStringLiteral("Regenerating face thumbnails…"),
    };
    // A line can reach the log twice, through the step's own logger and its
    // parent's, and on a busy machine the second copy comes later: the order
    // is that of each line's first appearance.
    QStringList seen;
    for (const QString& line : log->lines())
        for (const QString& mark : marks)
            if (line.contains(mark) && !seen.contains(mark))
                seen << mark;
    EXPECT_EQ(seen, marks) << log->lines().join(u'\n').toStdString();

    quitAndCheckDatabases();
    EXPECT_EQ(namesIn(faces), QStringList{QStringLiteral("Ann")}) << "this run's backup, not the stale one nor iPhoto's";
    EXPECT_FALSE(QFileInfo::exists(faces + QStringLiteral(".varnbak")));
}

// A commit the user cancels while the faces are copied has iPhoto rebuild
// no face tiles: it launches iPhoto no more, it only quits it.
TEST_P(VLCommitVersion9, aCommitCancelledWhileFacesAreCopiedRebuildsNoFaceTiles)
{
    prepare(alphaWith(1));
    const auto archive = read();
    ASSERT_TRUE(archive);
    newEvent(*archive, QStringLiteral("Harbour"), {newPhoto(*archive, QStringLiteral("Harbour 1"))});
    const auto commit = std::make_shared<Version9Commit>(archive, std::make_shared<CommitObserver>());
    commit->setCopyFaces(true);
    commit->cancelWhileRestoringFaces = true;
    run(commit, archive);
    EXPECT_TRUE(commit->isCancelled());
    EXPECT_EQ(log->count(QStringLiteral("Regenerating face thumbnails…")), 0) << log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(commit->eventsStartingWith(QStringLiteral("other Varn/RGFC")).isEmpty());
    quitAndCheckDatabases();
}

// Faces.db is put back only when this run backed it up: a failed backup, or
// one that failed after an earlier good one of the same commit, leaves the
// restore doing nothing, so an older ".varnbak" never replaces the
// library's faces.
TEST_P(VLCommitVersion9, onlyThisRunsBackupOfTheFacesDatabaseIsEverPutBack)
{
    prepare(alphaWith(1));
    const QString faces = alpha->currentIPhoto9FacesDatabasePath();
    const QByteArray original = testsupport::readFile(faces);
    const struct
    {
        const char* why;
        bool blocked;       // the backup cannot be written
        bool backUpTwice;   // a good backup first, then one that fails
        bool staleBackup;   // a backup an earlier run left
        bool backsUp;       // this run tries a backup
        bool expectBackedUp;
    } rows[] = {
        {"backed up", false, false, true, true, true},
        {"the backup fails", true, false, true, true, false},
        {"a good backup, then a failed one", true, true, false, true, false},
        {"no backup in this run, an earlier run's left", false, false, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        testsupport::writeFile(faces, original);
        QFile::remove(faces + QStringLiteral(".varnbak"));
        QDir(faces + QStringLiteral(".varnbak.part")).removeRecursively();
        if (row.staleBackup)
            testsupport::writeFile(faces + QStringLiteral(".varnbak"), QByteArray("an earlier run's backup"));
        bool backedUp = false;
        const auto commit = std::make_shared<BodyCommit>(std::make_shared<VLArchive>(alpha), [&](BodyCommit& self) {
            if (row.backUpTwice) {
                EXPECT_EQ(self.backupFacesDatabaseForLibrary(alpha), nullptr);
                EXPECT_TRUE(self.didBackupFacesDatabase());
            }
            if (row.blocked)
                QDir().mkpath(faces + QStringLiteral(".varnbak.part"));
            ErrorPtr error;
            if (row.backsUp)
                error = self.backupFacesDatabaseForLibrary(alpha);
            EXPECT_EQ(error != nullptr, row.blocked) << describe(error);
            backedUp = self.didBackupFacesDatabase();
            // What iPhoto writes while it runs.
            testsupport::writeFile(faces, QByteArray("iPhoto's faces"));
            return self.restoreFacesDatabaseForLibrary(alpha);
        });
        ASSERT_TRUE(vloperationtest::runToEnd(commit));
        EXPECT_EQ(commit->operationError(), nullptr) << describe(commit->operationError());
        EXPECT_EQ(backedUp, row.expectBackedUp);
        if (row.expectBackedUp) {
            EXPECT_EQ(killtest::integrityOf(faces), QStringLiteral("ok"));
            EXPECT_EQ(placetest::valueOf(faces, QStringLiteral("SELECT group_concat(name) FROM RKFaceName")),
                      Value(QStringLiteral("Ann")));
        } else {
            EXPECT_TRUE(testsupport::readFile(faces) == QByteArray("iPhoto's faces")) << "left as iPhoto wrote it";
        }
        QDir(faces + QStringLiteral(".varnbak.part")).removeRecursively();
    }
    testsupport::writeFile(faces, original);
}

INSTANTIATE_TEST_SUITE_P(Version9, VLCommitVersion9, ::testing::Values("9.2", "9.4.3"), versionName);

} // namespace vlcommitversion9tests
