// A change made in a snapshot reaches an iPhoto 9 library end to end, for
// the stand-in as iPhoto 9.2, 9.3, 9.4.3 and 9.6 with a library of that
// version: the real iPhoto stand-in with the real loader and plug-in, the
// commit of the version table's form, and the library read back afterwards
// by both of its readers (the databases through VLRedRockLoadOperation,
// AlbumData.xml through VLXMLLoadOperation) and, for the edits, from the
// databases and mask files themselves.
//
// The destination "Alpha" holds the event "Trip" with the photos Rated (11,
// rating 5), Plain (12), Third (13) and Doomed (14), the keyword "Old" and
// the album "Harbour" (101) listing 11, 12 and 13 in its own order. "Source"
// is a catalogued iPhoto 9.3 library whose photo "Group" shows Ann, an
// unnamed face and Bea, and whose photos carry iPhoto 9.3's edits:
//   - Dunes: a raw decode, a crop, and an exposure and a saturation
//     adjustment (the saturation switched off) sharing the mask M;
//   - Lighthouse: turned by 90° (processed 12 × 16), a straighten
//     adjustment with the same mask M and a retouch whose mask file is
//     missing from Source, both switched off;
//   - Turned: turned by 90°, no adjustment.
// Each adjustment has change records. The change, made through the model as
// a transfer and the duplicate actions make it:
//   - a new event "Harbour Days" with a name, comment, date and two new
//     places, the user place "Quay" under the new city "Brest"; its photos
//     Quay 1 (rated, commented, located), Quay 2 (rated), Quay 3 (edited:
//     its current file differs from its original), Group, copied from
//     Source with its faces, whose people are new, and the three edited
//     photos copied from Source with their adjustments and changes;
//   - a new keyword "Sea" on Quay 1, Quay 2 and Rated, "Old" on Quay 3;
//   - a new folder "Places" holding a new album "Coasts" and a new smart
//     album "Top rated";
//   - Harbour gains Quay 1 and is reordered; Rated is rated 2, Plain is
//     flagged, Third hidden and Doomed moved to the trash.
//
// After the commit every database of the library passes the integrity
// check, and each reader gives what the snapshot was made to hold, field by
// field where that reader carries the field:
//   - both: photos' names, dates, ratings, comments, events, locations and
//     master files; events' names, dates (iPhoto 9 dates an
//     event by its earliest photo) and photos (as a set: iPhoto orders an
//     event's photos itself); the albums' and
//     folders' names, kinds and folders, and their photos;
//   - the databases only: photos' faces, the named faces, the albums' photo
//     order (the faces and the order are written after iPhoto quit, and
//     AlbumData.xml shows them only once iPhoto writes it again), whether
//     a photo is hidden or in the trash, the
//     trash album, keywords (AlbumData.xml names none from iPhoto 9.4 on,
//     and before 9.4 lists smart albums and the flagged album only in
//     iLifeShared/AlbumData2.xml),
//     the named faces' full names and addresses;
//   - neither: an event's comment (iPhoto 9 keeps it as a note of its
//     project, which no reader reads) and places (iPhoto 9 places photos,
//     not events).
// The edits, where the installed iPhoto copies them (9.3 and later):
// each adjustment's name, index, state and data, its mask (a new uuid, one
// copy of M for all three of its users, the file's bytes those of Source's
// mask; none for the missing one), its change records under its new uuid,
// exactly one raw decode, the version's rotation, processed size, adjustment
// flags (enabled only where an adjustment is on), sequence number and render
// version, and the proxies' rotation of the turned photos. With 9.2 no
// adjustment is copied. iPhoto is asked to rebuild the thumbnails of every
// photo the commit recorded: one 'EDIT' each before 9.4, in batches from 9.4.

#include "CommitEndToEndTestSupport.h"
#include "PlaceTestSupport.h"

#include "Version9EditsSupport.h"

#include "Varnel/Faces/FacesTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLChange.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"

#include "ZRFoundation/ZRSqliteAdditions.h"

#include "tests/fixtures/IPhoto9Writer.h"
#include "tests/fixtures/KeyedArchiveWriter.h"

#include <QtCore/QRegularExpression>

#include <set>

namespace vlcommitversion9endtoendtests {

using namespace endtoendtest;
using namespace version9edits;

constexpr std::int64_t HarbourID = 101;

// The identifier forms a mask uuid may take: 22 characters of the
// identifier alphabet, or a 36-character UUID.
bool isIdentifier(const QString& uuid)
{
    static const QRegularExpression forms(
        QStringLiteral("^([A-Za-z0-9+%]{22}|[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})$"));
    return forms.match(uuid).hasMatch();
}

// What a version of the installed iPhoto does with the recorded photos.
struct VersionRow
{
    const char* version;
    bool copiesAdjustments;  // 9.3 and later
    bool batches;            // 9.4 and later: thumbnails in batches, else one 'EDIT' each
};

const VersionRow Versions[] = {
    {"9.2", false, false},
    {"9.3", true, false},
    {"9.4.3", true, true},
    {"9.6", true, true},
};

const VersionRow& rowOf(const QString& version)
{
    for (const VersionRow& row : Versions)
        if (QLatin1String(row.version) == version)
            return row;
    return Versions[0];
}

class VLCommitVersion9EndToEnd : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        // iPhoto's record of the images it was asked to rebuild.
        m_record = std::make_unique<iphotostandintest::ScopedVariable>(
            "VARNEL_STANDIN_REGENERATION_RECORD", QFile::encodeName(folder.filePath(QStringLiteral("images.record"))));
        setCommitDefaults(AllPreservedKeys);
    }

    void TearDown() override
    {
        m_sourceSnapshot.reset();
        EndToEndTest::TearDown();
        m_record.reset();
    }

    // The photos whose images of that kind ("thumbnails", "faceTiles")
    // iPhoto was asked to rebuild.
    std::set<std::int64_t> imagesRequested(const QByteArray& kind) const
    {
        std::set<std::int64_t> photos;
        QFile file(folder.filePath(QStringLiteral("images.record")));
        if (!file.open(QIODevice::ReadOnly))
            return photos;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() < 2 || words[1] != kind)
                continue;
            for (qsizetype i = 2; i < words.size(); ++i)
                photos.insert(words[i].toLongLong());
        }
        return photos;
    }

    // ---- the libraries

    fixtures::LibraryDescription alphaDescription() const
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::IPhoto9;
        description.name = QStringLiteral("Alpha");
        description.extension = QStringLiteral("photolibrary");
        description.version = version();
        description.keywords = {{.id = 1, .title = QStringLiteral("Old")}};
        description.events = {{.id = 1, .name = QStringLiteral("Trip"), .date = fixtures::utcDate(2011, 5, 12), .keyPhoto = 11}};
        std::vector<fixtures::Id> all;
        for (const auto& [id, name, rating] : {std::tuple{11, "Rated", 5}, std::tuple{12, "Plain", 0},
                                               std::tuple{13, "Third", 0}, std::tuple{14, "Doomed", 0}}) {
            fixtures::ImageFile original = fixtures::ImageFile::original(
                QStringLiteral("Masters/2011/05/12/20110512-090000/%1.jpg").arg(QLatin1String(name)));
            original.content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = fixtures::utcDate(2011, 5, 12, 9, id), .seed = id};
            description.photos.push_back({.id = id, .name = QString::fromLatin1(name), .date = fixtures::utcDate(2011, 5, 12, 9, id),
                                          .rating = rating, .event = 1, .files = {original}});
            all.push_back(id);
        }
        description.albums = {
            {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = all},
            {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
            {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
            {.id = HarbourID, .name = QStringLiteral("Harbour"), .siblingOrder = 1, .photos = {11, 12, 13}},
        };
        return description;
    }

    // Source: iPhoto 9.3's sample library with the group photo and the
    // three photos with edits; the missing mask's file removed.
    static fixtures::LibraryDescription sourceDescription()
    {
        fixtures::LibraryDescription source = facestest::iPhoto9LibraryWithFaces();
        source.name = QStringLiteral("Source");
        source.version = QStringLiteral("9.3");
        addEditedPhotos(source, 1);
        return source;
    }

    // Alpha and Source built and catalogued, Alpha iPhoto's library.
    void prepareLibraries()
    {
        prepare(alphaDescription());
        const QString where = folder.filePath(QStringLiteral("sources"));
        QDir().mkpath(where);
        m_sourcePath = fixtures::LibraryBuilder::build(sourceDescription(), where).path;
        ASSERT_TRUE(QFile::remove(m_sourcePath + QLatin1Char('/') + fixtures::version9MaskPath(MissingMask)));
        m_sharedMaskBytes = testsupport::readFile(m_sourcePath + QLatin1Char('/') + fixtures::version9MaskPath(SharedMask));
        ASSERT_FALSE(m_sharedMaskBytes.isEmpty());
        platform::ErrorPtr error;
        m_source = manager->libraryWithPath(m_sourcePath, true, false, &error);
        ASSERT_TRUE(m_source) << (error ? error->description().toStdString() : std::string());
        m_sourceSnapshot = std::make_shared<VLArchive>(m_source);
        m_sourceSnapshot->setUseSQLiteStore(true);
        const auto reader = std::make_shared<VLRedRockLoadOperation>();
        reader->setLoadAllDetectedFaceAttributes(true);
        reader->setLoadImageAdjustments(true);
        m_sourceSnapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        ASSERT_EQ(reader->operationError(), nullptr) << reader->operationError()->localizedDescription().toStdString();
    }

    // ---- changing the snapshot as the program does

    VLPhoto* sourcePhoto(fixtures::Id id) const
    {
        VLPhoto* photo = m_sourceSnapshot->photoWithID(id);
        if (!photo)
            ADD_FAILURE() << "Source has no photo " << id;
        return photo;
    }

    // A photo of Source with edits as the transfer copies it: its picture,
    // turn, processed size and render version, its adjustments with their
    // change records, unedited (edit state 0) as iPhoto 9.3 keeps it.
    VLPhoto* copyEditedPhoto(VLArchive& archive, VLPhoto& source, const WantedPhoto& wanted)
    {
        VLPhoto* photo = newPhoto(archive, wanted);
        photo->setOriginalLibraryPath(m_source->path());
        photo->setOriginalID(source.id());
        copyEdits(source, *photo);
        return photo;
    }

    std::shared_ptr<VLCommitChangesOperation> commitOf(const std::shared_ptr<VLArchive>& archive)
    {
        const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
        commit->setCopyFaces(true);
        commit->setCopyPlaces(true);
        return commit;
    }

    QString database(const QString& name) const { return alphaPath + QStringLiteral("/Database/apdb/") + name; }

    // ---- the edits as the databases keep them

    // The adjustments of the photo in Library.apdb, one line each (masks
    // named through `masks`, new uuid to the test's name), with the problems
    // found on the way: a change record or a mask file missing, a mask
    // uuid of a foreign form.
    QStringList adjustmentsOf(std::int64_t photo, std::map<QString, QString>& masks, QStringList& problems) const
    {
        QStringList lines;
        const QString uuid = placetest::valueOf(database(QStringLiteral("Library.apdb")),
                                            QStringLiteral("SELECT uuid FROM RKVersion WHERE modelId = %1").arg(photo))
                                 .toString();
        platform::SqliteDatabase library(database(QStringLiteral("Library.apdb")));
        platform::ErrorPtr error;
        if (!library.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)
            || !attachDatabaseAtPath(library, database(QStringLiteral("History.apdb")), QStringLiteral("History"), &error)) {
            problems << error->localizedDescription();
            return lines;
        }
        auto rows = library.executeQuery(
            QStringLiteral("SELECT uuid, name, maskUuid, isEnabled, adjIndex, data FROM RKImageAdjustment WHERE versionUuid = ? "
                           "ORDER BY adjIndex"),
            {Value(uuid)}, &error);
        while (rows && rows->next(&error)) {
            Adjustment read{.name = rows->string(1), .adjIndex = int(rows->value(4).toInt64()),
                                  .enabled = rows->value(3).toInt64() != 0, .data = rows->value(5).toData(), .mask = QStringLiteral("-")};
            const QString adjustmentUuid = rows->string(0);
            if (const Value mask = rows->value(2); !mask.isNull()) {
                const QString maskUuid = mask.toString();
                if (!isIdentifier(maskUuid))
                    problems << QStringLiteral("mask uuid of a foreign form: ") + maskUuid;
                if (!QFileInfo::exists(alphaPath + QLatin1Char('/') + fixtures::version9MaskPath(maskUuid)))
                    problems << QStringLiteral("no mask file for ") + maskUuid;
                else if (testsupport::readFile(alphaPath + QLatin1Char('/') + fixtures::version9MaskPath(maskUuid)) != m_sharedMaskBytes)
                    problems << QStringLiteral("the mask file of %1 is not Source's").arg(maskUuid);
                if (!masks.count(maskUuid))
                    masks[maskUuid] = masks.empty() ? QStringLiteral("M") : QStringLiteral("M%1").arg(masks.size() + 1);
                read.mask = masks[maskUuid];
            }
            auto changes = library.executeQuery(
                QStringLiteral("SELECT changeType, changeMask, changeDate FROM RKImageAdjustmentChange WHERE changeUuid = ?"),
                {Value(adjustmentUuid)}, &error);
            while (changes && changes->next(&error)) {
                fixtures::AdjustmentChange change{.changeType = int(changes->value(0).toInt64()), .changeDate = changes->value(2).toDouble()};
                if (!changes->value(1).isNull())
                    change.changeMask = changes->value(1).toInt64();
                read.changes.push_back(change);
            }
            lines << adjustmentLine(read);
        }
        if (error)
            problems << error->localizedDescription();
        return lines;
    }

    // The adjustments of the photo as VLRedRockLoadOperation gives them,
    // masks named through `masks` as above.
    static QStringList readAdjustmentsOf(VLArchive& archive, std::int64_t id, std::map<QString, QString>& masks)
    {
        QStringList lines;
        VLPhoto* photo = archive.photoWithID(id);
        if (!photo)
            return {QStringLiteral("no photo")};
        for (VLImageAdjustment* adjustment : photo->imageAdjustments().toVector()) {
            Adjustment read{.name = adjustment->name(), .adjIndex = adjustment->adjIndex().value_or(-1),
                            .enabled = adjustment->isEnabled().value_or(false), .data = adjustment->data(),
                            .mask = QStringLiteral("-")};
            if (const QString mask = adjustment->maskUuid(); !mask.isNull())
                read.mask = masks.count(mask) ? masks[mask] : QStringLiteral("unknown ") + mask;
            for (VLChange* change : adjustment->imageAdjustmentChanges().toVector()) {
                fixtures::AdjustmentChange copy{.changeType = change->changeType().value_or(-1),
                                                .changeMask = change->changeMask(),
                                                .changeDate = change->changeDate().value_or(-1)};
                if (change->changeUuid() != adjustment->uuid())
                    copy.changeType = -100 - copy.changeType;  // shows as a change of another adjustment
                read.changes.push_back(copy);
            }
            lines << adjustmentLine(read);
        }
        lines.sort();
        return lines;
    }

    // RKVersion's edit columns of the photo, in one line.
    QString versionColumnsOf(std::int64_t photo) const
    {
        platform::SqliteDatabase library(database(QStringLiteral("Library.apdb")));
        platform::ErrorPtr error;
        if (!library.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error))
            return error->localizedDescription();
        auto rows = library.executeQuery(
            QStringLiteral("SELECT rotation, processedWidth, processedHeight, hasAdjustments, hasEnabledAdjustments, adjSeqNum, "
                           "renderVersion FROM RKVersion WHERE modelId = ?"),
            {Value(photo)}, &error);
        if (!rows || !rows->next(&error))
            return QStringLiteral("no row");
        QStringList values;
        for (int column = 0; column < 7; ++column)
            values << (rows->value(column).isNull() ? QStringLiteral("NULL") : QString::number(rows->value(column).toInt64()));
        return values.join(u' ');
    }

    // The rotations RKImageProxyState keeps for the photo's version.
    QString proxyRotationsOf(std::int64_t photo) const
    {
        const QString uuid = placetest::valueOf(database(QStringLiteral("Library.apdb")),
                                            QStringLiteral("SELECT uuid FROM RKVersion WHERE modelId = %1").arg(photo))
                                 .toString();
        platform::SqliteDatabase proxies(database(QStringLiteral("ImageProxies.apdb")));
        platform::ErrorPtr error;
        if (!proxies.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error))
            return error->localizedDescription();
        auto rows = proxies.executeQuery(
            QStringLiteral("SELECT previewJpegRotation, thumbnailRotation, miniThumbnailRotation, tinyThumbnailRotation, "
                           "microThumbnailRotation FROM RKImageProxyState WHERE versionUuid = ?"),
            {Value(uuid)}, &error);
        if (!rows || !rows->next(&error))
            return QStringLiteral("no row");
        QStringList values;
        for (int column = 0; column < 5; ++column)
            values << (rows->value(column).isNull() ? QStringLiteral("NULL") : QString::number(rows->value(column).toInt64()));
        return values.join(u' ');
    }

    std::shared_ptr<VLLibrary> m_source;
    QString m_sourcePath;
    QByteArray m_sharedMaskBytes;
    std::shared_ptr<VLArchive> m_sourceSnapshot;
    std::unique_ptr<iphotostandintest::ScopedVariable> m_record;
};

TEST_P(VLCommitVersion9EndToEnd, aChangedSnapshotReachesTheLibraryAndReadsBackWithItsEdits)
{
    const VersionRow& row = rowOf(version());
    prepareLibraries();
    Wanted wanted;
    const auto existing = [](const QString& name, int minute, int rating) {
        return WantedPhoto{.name = name, .date = fixtures::utcDate(2011, 5, 12, 9, minute), .rating = rating,
                           .event = QStringLiteral("Trip"), .master = name + QStringLiteral(".jpg")};
    };
    wanted.photos[QStringLiteral("Rated")] = existing(QStringLiteral("Rated"), 11, 5);
    wanted.photos[QStringLiteral("Plain")] = existing(QStringLiteral("Plain"), 12, 0);
    wanted.photos[QStringLiteral("Third")] = existing(QStringLiteral("Third"), 13, 0);
    wanted.photos[QStringLiteral("Doomed")] = existing(QStringLiteral("Doomed"), 14, 0);
    for (const auto& [label, id] : {std::pair{"Rated", 11}, std::pair{"Plain", 12}, std::pair{"Third", 13}, std::pair{"Doomed", 14}})
        wanted.ids[QString::fromLatin1(label)] = id;
    wanted.keywords = {QStringLiteral("Old")};
    // iPhoto 9 dates an event by its earliest photo.
    wanted.events = {{.name = QStringLiteral("Trip"), .date = fixtures::utcDate(2011, 5, 12, 9, 11)}};

    // ---- the change
    auto archive = read();
    ASSERT_TRUE(archive);
    // Changed with the snapshot's lookups uncached, as a transfer changes
    // it, so that they find the new objects once caching is on again.
    archive->setObjectCachingEnabled(false);
    addKeyword(*archive, QStringLiteral("Sea"));
    const QString harbourDays = QStringLiteral("Harbour Days");
    const auto arriving = [&](const QString& name, int minute) {
        return WantedPhoto{.name = name, .date = fixtures::utcDate(2013, 6, 1, 10, minute), .event = harbourDays,
                           .master = QString(name).remove(u' ') + QStringLiteral(".jpg")};
    };
    WantedPhoto quay1 = arriving(QStringLiteral("Quay 1"), 1);
    quay1.rating = 3;
    quay1.comment = QStringLiteral("First light");
    quay1.keywords = {QStringLiteral("Sea")};
    quay1.latitude = 48.383f;
    quay1.longitude = -4.495f;
    WantedPhoto quay2 = arriving(QStringLiteral("Quay 2"), 2);
    quay2.rating = 4;
    quay2.keywords = {QStringLiteral("Sea")};
    WantedPhoto quay3 = arriving(QStringLiteral("Quay 3"), 3);
    quay3.keywords = {QStringLiteral("Old")};
    WantedPhoto group = arriving(QStringLiteral("Group"), 4);
    group.faces = {QStringLiteral("Ann"), QStringLiteral("Bea")};
    WantedPhoto dunes = arriving(QStringLiteral("Dunes"), 5);
    WantedPhoto lighthouse = arriving(QStringLiteral("Lighthouse"), 6);
    WantedPhoto turned = arriving(QStringLiteral("Turned"), 7);

    VLPhoto* q1 = newPhoto(*archive, quay1);
    VLPhoto* q2 = newPhoto(*archive, quay2);
    // Quay 3's current picture is its edited version.
    quay3.editedImage = dropFile(QStringLiteral("Quay3-edited.jpg"), quay3.date);
    VLPhoto* q3 = newPhoto(*archive, quay3, QStringLiteral("Quay3-edited.jpg"));
    q3->setEditStateValue(1);
    q3->setEditListData(QByteArray("crop 0.1 0.1 0.8 0.8"));
    VLPhoto* sourceGroup = sourcePhoto(facestest::GroupPhoto);
    VLPhoto* sourceDunes = sourcePhoto(DunesID);
    VLPhoto* sourceLighthouse = sourcePhoto(LighthouseID);
    VLPhoto* sourceTurned = sourcePhoto(TurnedID);
    ASSERT_TRUE(sourceGroup && sourceDunes && sourceLighthouse && sourceTurned);
    ASSERT_EQ(sourceDunes->imageAdjustments().size(), 4u) << "Source reads with its edits";
    VLPhoto* g = copyPhotoWithFaces(*archive, *sourceGroup, m_source, group);
    VLPhoto* d = copyEditedPhoto(*archive, *sourceDunes, dunes);
    VLPhoto* l = copyEditedPhoto(*archive, *sourceLighthouse, lighthouse);
    VLPhoto* t = copyEditedPhoto(*archive, *sourceTurned, turned);
    VLPlace* brest = newPlace(*archive, QStringLiteral("Brest"), 16, false, nullptr, 48.39f, -4.49f);
    VLPlace* quay = newPlace(*archive, QStringLiteral("Quay"), 45, true, brest, 48.383f, -4.495f);
    WantedEvent days{.name = harbourDays, .comment = QStringLiteral("Boats and gulls"), .date = fixtures::utcDate(2013, 6, 1, 8),
                     .photos = {QStringLiteral("Quay 1"), QStringLiteral("Quay 2"), QStringLiteral("Quay 3"), QStringLiteral("Group"),
                                QStringLiteral("Dunes"), QStringLiteral("Lighthouse"), QStringLiteral("Turned")},
                     .places = {QStringLiteral("Brest type 16 in -"), QStringLiteral("Quay type 45 user in Brest")}};
    newEvent(*archive, days, {q1, q2, q3, g, d, l, t}, {brest, quay});
    days.date = quay1.date;

    VLAlbum* places = newAlbum(*archive, fourCC("fldr"), QStringLiteral("Places"), nullptr);
    VLAlbum* coasts = newAlbum(*archive, fourCC("albm"), QStringLiteral("Coasts"), places);
    auto* topRated = static_cast<VLSmartAlbum*>(newAlbum(*archive, fourCC("smrt"), QStringLiteral("Top rated"), places));
    // iPhoto 9's archived query: rated 4 or more.
    topRated->setQueryData(fixtures::keyedArchive(fixtures::smartAlbumQuery(
        true, 1,
        {fixtures::ArchivedValue::dictionary(
            {{QStringLiteral("queryIsEnabled"), fixtures::ArchivedValue::fromBool(true)},
             {QStringLiteral("queryClassName"), fixtures::ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
             {QStringLiteral("queryType"), fixtures::ArchivedValue::fromInteger(6)},
             {QStringLiteral("queryQualifier"), fixtures::ArchivedValue::fromInteger(10)},
             {QStringLiteral("queryFirstValue"), fixtures::ArchivedValue::fromInteger(4)}})})));
    VLPhoto* rated = archive->photoWithID(11);
    VLPhoto* plain = archive->photoWithID(12);
    VLPhoto* third = archive->photoWithID(13);
    VLPhoto* doomed = archive->photoWithID(14);
    ASSERT_TRUE(rated && plain && third && doomed && archive->flaggedAlbum() && archive->trashAlbum());
    setPhotos(coasts, {q2, q1, plain});
    VLAlbum* harbour = archive->albumWithID(HarbourID);
    ASSERT_TRUE(harbour);
    ASSERT_TRUE(harbour->valueForKey(QStringLiteral("hasManualPhotoOrdering")).toBool()) << "Harbour keeps an order of its own";
    setPhotos(harbour, {third, q1, rated, plain});
    rated->setRatingValue(2);
    rated->addKeywordsObject(keywordNamed(*archive, QStringLiteral("Sea")));
    plain->setFlaggedValue(true);
    appendPhotos(archive->flaggedAlbum(), {12});
    third->setHiddenValue(true);
    appendPhotos(archive->trashAlbum(), {14});

    archive->setObjectCachingEnabled(true);
    const auto commit = commitOf(archive);
    run(commit, archive);
    // Checked, not asserted: what the commit wrote before a failure is read back all the same.
    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString() << "\n"
                                                 << text(log->lines().filter(QStringLiteral("rror")));
    for (VLPhoto* photo : {q1, q2, q3, g, d, l, t})
        ASSERT_FALSE(photo->hasTemporaryID()) << photo->name().toStdString() << "\n" << text(log->lines());
    for (const auto& [label, photo] : {std::pair{"Quay 1", q1}, std::pair{"Quay 2", q2}, std::pair{"Quay 3", q3}, std::pair{"Group", g},
                                        std::pair{"Dunes", d}, std::pair{"Lighthouse", l}, std::pair{"Turned", t}})
        wanted.ids[QString::fromLatin1(label)] = photo->idValue();
    const QStringList events = eventsOf(commit);
    archive.reset();

    wanted.photos[QStringLiteral("Quay 1")] = quay1;
    wanted.photos[QStringLiteral("Quay 2")] = quay2;
    wanted.photos[QStringLiteral("Quay 3")] = quay3;
    wanted.photos[QStringLiteral("Group")] = group;
    wanted.photos[QStringLiteral("Dunes")] = dunes;
    wanted.photos[QStringLiteral("Lighthouse")] = lighthouse;
    wanted.photos[QStringLiteral("Turned")] = turned;
    wanted.photos[QStringLiteral("Rated")].rating = 2;
    wanted.photos[QStringLiteral("Rated")].keywords = {QStringLiteral("Sea")};
    wanted.photos[QStringLiteral("Third")].hidden = true;
    wanted.photos[QStringLiteral("Doomed")].trashed = true;
    wanted.keywords << QStringLiteral("Sea");
    wanted.events.push_back(days);
    wanted.albums = {
        {.name = QStringLiteral("Harbour"), .type = fourCC("albm"), .parent = QStringLiteral("-"),
         .photos = QStringList{QStringLiteral("Third"), QStringLiteral("Quay 1"), QStringLiteral("Rated"), QStringLiteral("Plain")}},
        {.name = QStringLiteral("Places"), .type = fourCC("fldr"), .parent = QStringLiteral("-")},
        {.name = QStringLiteral("Coasts"), .type = fourCC("albm"), .parent = QStringLiteral("Places"),
         .photos = QStringList{QStringLiteral("Quay 2"), QStringLiteral("Quay 1"), QStringLiteral("Plain")}},
        {.name = QStringLiteral("Top rated"), .type = fourCC("smrt"), .parent = QStringLiteral("Places")},
        {.name = QStringLiteral("Flagged"), .type = fourCC("flag"), .parent = QStringLiteral("-"),
         .photos = QStringList{QStringLiteral("Plain")}},
        {.name = QStringLiteral("Trash"), .type = fourCC("tral"), .parent = QStringLiteral("-"),
         .photos = QStringList{QStringLiteral("Doomed")}},
    };
    wanted.namedFaces = {{QStringLiteral("Ann"), QString(), QString()},
                         {QStringLiteral("Bea"), QStringLiteral("Beatrice Example"), QStringLiteral("bea@example.com")}};

    // Library, Properties, ImageProxies and Faces, and History from 9.3 on.
    quitAndCheckDatabases(row.copiesAdjustments ? 5 : 4);
    {
        SCOPED_TRACE("Library.apdb");
        const Carried carried{.hidden = true, .trashed = true, .keywords = true, .eventComments = false, .faceDetails = true};
        expectReadsAsWanted(std::make_shared<VLRedRockLoadOperation>(), wanted, carried);
    }
    {
        SCOPED_TRACE("AlbumData.xml");
        // Before iPhoto 9.4 AlbumData.xml names keywords, but lists smart
        // albums and the flagged album only in iLifeShared/AlbumData2.xml.
        // The albums' order (RKCustomSortOrder) and the faces are written
        // into the databases after iPhoto quit, and AlbumData.xml shows them
        // only once iPhoto writes it again: albums' photos are compared as
        // sets, faces not at all.
        const Carried carried{.keywords = !row.batches, .eventComments = false, .computedAlbums = row.batches,
                              .albumOrder = false, .faces = false};
        // iPhoto leaves a trashed version out of AlbumData.xml altogether.
        Wanted listed = wanted;
        for (auto photo = listed.photos.begin(); photo != listed.photos.end();) {
            if (!photo->second.trashed) {
                ++photo;
                continue;
            }
            const QString label = photo->first;
            for (WantedEvent& event : listed.events)
                event.photos.removeAll(label);
            for (WantedAlbum& album : listed.albums) {
                if (album.photos)
                    album.photos->removeAll(label);
            }
            photo = listed.photos.erase(photo);
        }
        expectReadsAsWanted(std::make_shared<VLXMLLoadOperation>(), listed, carried);
    }

    // ---- the edits
    std::map<QString, QString> masks;
    QStringList problems;
    for (const auto& [label, sourceID] : {std::pair{"Dunes", DunesID}, std::pair{"Lighthouse", LighthouseID}, std::pair{"Turned", TurnedID}}) {
        SCOPED_TRACE(label);
        QStringList expected;
        if (row.copiesAdjustments)
            for (const Adjustment& adjustment : sourceEdits().at(sourceID))
                expected << adjustmentLine(adjustment);
        if (row.copiesAdjustments) {
            EXPECT_EQ(text(adjustmentsOf(wanted.ids[QString::fromLatin1(label)], masks, problems)), text(expected)) << "Library.apdb";
        }
    }
    {
        const auto reader = std::make_shared<VLRedRockLoadOperation>();
        reader->setLoadImageAdjustments(true);
        const auto back = readWith(reader);
        for (const auto& [label, sourceID] : {std::pair{"Dunes", DunesID}, std::pair{"Lighthouse", LighthouseID}, std::pair{"Turned", TurnedID}}) {
            SCOPED_TRACE(label);
            QStringList expected;
            if (row.copiesAdjustments)
                for (const Adjustment& adjustment : sourceEdits().at(sourceID))
                    expected << adjustmentLine(adjustment);
            expected.sort();
            EXPECT_EQ(text(readAdjustmentsOf(*back, wanted.ids[QString::fromLatin1(label)], masks)), text(expected))
                << "VLRedRockLoadOperation";
        }
    }
    EXPECT_EQ(text(problems), std::string());
    for (const auto& [mask, name] : masks)
        EXPECT_NE(mask, SharedMask) << "a copied mask has a uuid of its own";
    const std::int64_t dunesID = wanted.ids[QStringLiteral("Dunes")];
    const std::int64_t lighthouseID = wanted.ids[QStringLiteral("Lighthouse")];
    const std::int64_t turnedID = wanted.ids[QStringLiteral("Turned")];
    if (row.copiesAdjustments) {
        // rotation, processed width and height, hasAdjustments,
        // hasEnabledAdjustments, adjSeqNum, renderVersion
        EXPECT_EQ(versionColumnsOf(dunesID), QStringLiteral("0 16 12 1 1 1 3"));
        EXPECT_EQ(versionColumnsOf(lighthouseID), QStringLiteral("90 12 16 1 0 1 3")) << "every adjustment of it is off";
        EXPECT_EQ(versionColumnsOf(turnedID).section(u' ', 0, 2), QStringLiteral("90 12 16")) << "turned without adjustments";
        EXPECT_EQ(versionColumnsOf(turnedID).section(u' ', 3, 4), QStringLiteral("0 0")) << "no adjustment, no flag";
        EXPECT_EQ(proxyRotationsOf(lighthouseID), QStringLiteral("90 90 90 90 90"));
        EXPECT_EQ(proxyRotationsOf(turnedID), QStringLiteral("90 90 90 90 90"));
        EXPECT_NE(proxyRotationsOf(dunesID), QStringLiteral("90 90 90 90 90"));
    }

    // ---- the thumbnails of the recorded photos: the edited Quay 3, the
    // turned photos (whatever the version), and from 9.3 on the adjusted ones.
    std::set<std::int64_t> recorded{wanted.ids[QStringLiteral("Quay 3")], lighthouseID, turnedID};
    if (row.copiesAdjustments)
        recorded.insert(dunesID);
    const std::set<std::int64_t> rebuilt = imagesRequested("thumbnails");
    for (std::int64_t photo : recorded)
        EXPECT_TRUE(rebuilt.count(photo)) << "the thumbnail of photo " << photo << " is rebuilt";
    std::set<std::int64_t> editedOneByOne;
    for (const QString& line : events) {
        static const QRegularExpression edit(QStringLiteral("^EDIT photo (\\d+)$"));
        if (const auto match = edit.match(line); match.hasMatch())
            editedOneByOne.insert(match.captured(1).toLongLong());
    }
    EXPECT_EQ(editedOneByOne, row.batches ? std::set<std::int64_t>{} : recorded)
        << (row.batches ? "thumbnails in batches" : "one 'EDIT' without a file for each recorded photo");
    EXPECT_EQ(imagesRequested("faceTiles"), std::set<std::int64_t>{wanted.ids[QStringLiteral("Group")]})
        << "the new photo with faces has its face tiles rebuilt";
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitVersion9EndToEnd, ::testing::Values("9.2", "9.3", "9.4.3", "9.6"), versionName);

} // namespace vlcommitversion9endtoendtests
