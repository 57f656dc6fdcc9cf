// The iPhoto 9 commit's copy of image adjustments (edits, masks, change
// records) and its thumbnail update, on fixture libraries: a source library
// "Source" of iPhoto 9.3 whose photos carry adjustments, change rows and mask
// files as iPhoto writes them, read by the RedRock reader; its photos copied
// into a snapshot of the destination "Alpha" as a transfer copies them, each
// given the id of one of Alpha's photos as the import gives it; the commit
// made to record them and to copy their edits; then Alpha's RKImageAdjustment,
// RKImageAdjustmentChange, RKVersion, RKImageProxyState and Masks folder read
// back with SQL and from disk. Expected values come from the descriptions.
//
// The thumbnail update runs against the real iPhoto stand-in with the real
// loader and plug-in; what iPhoto was asked to rebuild is read from the
// stand-in's record of its rebuild requests (one line per request).

#include "Varnel/Commit/PlaceTestSupport.h"
#include "Varnel/Commit/VLCommitPhotosTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLChange.h"
#include "Varnel/Source/VLManagedObject/VLImageAdjustment.h"

#include "tests/fixtures/IPhoto9Writer.h"

#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "support/TestSupport.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vlcommitversion9editstests {

using namespace commitphotostest;
using fixtures::AdjustmentChange;
using fixtures::ImageAdjustment;
using platform::ErrorPtr;
using platform::Value;

std::string describe(const ErrorPtr& error)
{
    return error ? error->localizedDescription().toStdString() : std::string("no error");
}

const QString MaskA = QStringLiteral("MaskUuid0000000000000A");
const QString MaskB = QStringLiteral("MaskUuid0000000000000B");  // its file is removed: a missing mask

// A commit whose work is the test's body; it records the events its
// sub-operations send and hands its snapshot back to the test's thread.
class EditsCommit : public VLCommitChangesVersion9Operation
{
public:
    using Body = std::function<ErrorPtr(EditsCommit& commit)>;
    EditsCommit(std::shared_ptr<VLArchive> archive, Body body)
        : VLCommitChangesVersion9Operation(std::move(archive)), m_body(std::move(body))
    {
    }
    Value performOperationWithError(ErrorPtr* error) override
    {
        platform::setError(error, m_body(*this));
        if (const auto context = destinationArchive()->managedObjectContext())
            context->releaseFromThread();
        return {};
    }
    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        if (const auto sending = std::dynamic_pointer_cast<CUAppleEventOperation>(operation)) {
            std::lock_guard lock(m_mutex);
            m_events << describeEvent(sending->appleEvent());
        }
        VLCommitChangesVersion9Operation::setSubOperation(operation);
    }
    QStringList events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    Body m_body;
    mutable std::mutex m_mutex;
    QStringList m_events;
};

// A task log that also hands each line to the test's hook, on the thread
// that writes it.
class HookedCapture : public vloperationtest::LineCapture
{
public:
    std::function<void(const QString& line)> hook;
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        LineCapture::writeLine(line, level);
        if (hook)
            hook(line);
    }
};

// One rebuild request the stand-in received: "<pid> thumbnails <id> <id>…".
QStringList requestsIn(const QString& recordPath)
{
    QStringList requests;
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromLatin1(line.trimmed());
        if (!text.isEmpty())
            requests << text.section(u' ', 1);  // without the pid
    }
    return requests;
}

// The values of a query's rows, each row "a|b|c": NULL for null, blobs as
// their Latin-1 text, reals as printed by QString::number.
QStringList rowsOf(const QString& databasePath, const QString& sql)
{
    QStringList rows;
    platform::SqliteDatabase database(databasePath);
    ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        ADD_FAILURE() << databasePath.toStdString() << ": " << describe(error);
        return rows;
    }
    auto results = database.executeQuery(sql, {}, &error);
    if (!results) {
        ADD_FAILURE() << sql.toStdString() << ": " << describe(error);
        return rows;
    }
    while (results->next(&error)) {
        QStringList values;
        for (int i = 0; i < results->columnCount(); ++i) {
            const Value value = results->value(i);
            if (value.isNull() || value.isNone())
                values << QStringLiteral("NULL");
            else if (value.isData())
                values << QString::fromLatin1(value.toData());
            else if (value.isReal())
                values << QString::number(value.toDouble());
            else
                values << value.toString();
        }
        rows << values.join(u'|');
    }
    EXPECT_EQ(error, nullptr) << sql.toStdString();
    return rows;
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QByteArray bytes(const char* text)
{
    return QByteArray(text);
}

fixtures::Photo photoWithPreview(fixtures::Id id, int minute)
{
    const QString stem = QStringLiteral("2012/05/12/20120512-100000/IMG_%1").arg(id, 4, 10, QLatin1Char('0'));
    fixtures::ImageFile original = fixtures::ImageFile::original(QStringLiteral("Masters/%1.JPG").arg(stem));
    original.content = {.kind = fixtures::ContentKind::Jpeg, .exifDate = fixtures::utcDate(2012, 5, 12, 10, minute),
                        .seed = int(id)};
    return fixtures::Photo{.id = id, .name = QStringLiteral("Photo %1").arg(id), .date = fixtures::utcDate(2012, 5, 12, 10, minute),
                           .event = 1,
                           .files = {original, fixtures::ImageFile::current(QStringLiteral("Previews/%1.jpg").arg(stem)),
                                     fixtures::ImageFile::thumbnail(QStringLiteral("Thumbnails/%1.jpg").arg(stem))}};
}

fixtures::LibraryDescription libraryNamed(const QString& name, const QString& version, const std::vector<fixtures::Photo>& photos)
{
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::IPhoto9;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = version;
    description.events = {{.id = 1, .name = QStringLiteral("Coast"), .date = fixtures::utcDate(2012, 5, 12), .keyPhoto = photos.front().id}};
    description.photos = photos;
    std::vector<fixtures::Id> all;
    for (const fixtures::Photo& photo : photos)
        all.push_back(photo.id);
    description.albums = {{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                           .name = QStringLiteral("Photos"), .photos = all}};
    return description;
}

// The source library: photos 11 to 15 of iPhoto 9.3 with their edits.
//   11: turned (90) with its own processed size, no adjustments;
//   12: a crop with mask A and two change records, an exposure with one;
//   13: two disabled adjustments that both use mask A;
//   14: turned (270), a raw decode;
//   15: a crop whose mask B has no file.
fixtures::LibraryDescription sourceLibrary()
{
    std::vector<fixtures::Photo> photos;
    for (fixtures::Id id = 11; id <= 15; ++id)
        photos.push_back(photoWithPreview(id, int(id)));
    photos[0].version9.rotation = 90;
    photos[0].version9.processedWidth = 24;
    photos[0].version9.processedHeight = 18;
    photos[0].version9.renderVersion = 9;
    photos[1].version9.renderVersion = 3;
    photos[1].version9.adjustments = {
        {.id = 1, .name = QStringLiteral("RKCropOperation"), .maskUuid = MaskA, .adjIndex = 0, .data = bytes("crop-12"),
         .changes = {{.changeType = 2, .changeMask = 7, .changeDate = 100.5}, {.changeType = 3, .changeDate = 200}}},
        {.id = 2, .name = QStringLiteral("RKExposureOperation"), .adjIndex = 1, .data = bytes("exposure-12"),
         .changes = {{.changeType = 1, .changeDate = 300}}}};
    photos[2].version9.renderVersion = 4;
    photos[2].version9.adjustments = {
        {.id = 3, .name = QStringLiteral("RKWhiteBalanceOperation"), .maskUuid = MaskA, .adjIndex = 0, .enabled = false,
         .data = bytes("wb-13")},
        {.id = 4, .name = QStringLiteral("RKRetouchOperation"), .maskUuid = MaskA, .adjIndex = 1, .enabled = false,
         .data = bytes("retouch-13")}};
    photos[3].version9.rotation = 270;
    photos[3].version9.renderVersion = 5;
    photos[3].version9.adjustments = {{.id = 5, .name = QStringLiteral("RKRawDecodeOperation"), .data = bytes("raw-14")}};
    photos[4].version9.renderVersion = 6;
    photos[4].version9.adjustments = {
        {.id = 6, .name = QStringLiteral("RKCropOperation"), .maskUuid = MaskB, .data = bytes("crop-15")}};
    return libraryNamed(QStringLiteral("Source"), QStringLiteral("9.3"), photos);
}

// The destination: photos 1 to 6 as iPhoto made them on import, some with
// values of their own: 1 with render version 5 and sequence 4, 2 turned
// (180), 4 with the two raw-decode rows iPhoto gives a raw, 5 with one.
fixtures::LibraryDescription alphaLibrary(const QString& version)
{
    std::vector<fixtures::Photo> photos;
    for (fixtures::Id id = 1; id <= 6; ++id)
        photos.push_back(photoWithPreview(id, int(id)));
    photos[0].version9.renderVersion = 5;
    photos[0].version9.adjSeqNum = 4;
    photos[1].version9.rotation = 180;
    if (!version.startsWith(QLatin1String("9.2"))) {
        photos[3].version9.adjustments = {{.id = 40, .name = QStringLiteral("RKRawDecodeOperation"), .data = bytes("raw-4a")},
                                          {.id = 41, .name = QStringLiteral("RKRawDecodeOperation"), .adjIndex = 1, .data = bytes("raw-4b")}};
        photos[4].version9.adjustments = {{.id = 50, .name = QStringLiteral("RKRawDecodeOperation"), .data = bytes("raw-5")}};
    }
    return libraryNamed(QStringLiteral("Alpha"), version, photos);
}

class VLCommitVersion9Edits : public CommitStandInTest
{
protected:
    void SetUp() override
    {
        CommitStandInTest::SetUp();
        registerScriptModel();
        ASSERT_TRUE(VarnTestSnapshot::prepareModel());
        recordPath = folder.filePath(QStringLiteral("regeneration.record"));
        record = std::make_unique<iphotostandintest::ScopedVariable>("VARNEL_STANDIN_REGENERATION_RECORD",
                                                                     QFile::encodeName(recordPath));
    }
    void TearDown() override
    {
        sourceArchive.reset();
        destination.reset();
        CommitStandInTest::TearDown();
        record.reset();
    }

    // Source and Alpha built afresh below Pictures, Alpha iPhoto's current
    // library, both in a new catalogue; `change` may alter either description.
    void makeLibraries(const QString& alphaVersion,
                       const std::function<void(fixtures::LibraryDescription& source, fixtures::LibraryDescription& alpha)>& change = {})
    {
        sourceArchive.reset();
        destination.reset();
        VLLibraryManager::resetSharedManagerForTesting();
        fixtures::LibraryDescription sourceDescription = sourceLibrary();
        fixtures::LibraryDescription alphaDescription = alphaLibrary(alphaVersion);
        if (change)
            change(sourceDescription, alphaDescription);
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
        QDir(where).removeRecursively();
        QDir().mkpath(where);
        sourcePath = fixtures::LibraryBuilder::build(sourceDescription, where).path;
        alphaPath = fixtures::LibraryBuilder::build(alphaDescription, where).path;
        ASSERT_TRUE(QFile::remove(sourcePath + u'/' + fixtures::version9MaskPath(MaskB)));
        setCurrentIPhotoLibrary(alphaPath);
        manager = VLLibraryManager::create();
        manager->setAutosave(false);
        alpha = manager->activeLibrary();
        ASSERT_TRUE(alpha);
        ErrorPtr error;
        source = manager->libraryWithPath(sourcePath, true, false, &error);
        ASSERT_TRUE(source) << describe(error);

        sourceArchive = readLibrary(source, true);
        destination = readLibrary(alpha, false);
        ASSERT_TRUE(sourceArchive && destination);
    }

    static std::shared_ptr<VLArchive> readLibrary(const std::shared_ptr<VLLibrary>& library, bool adjustments)
    {
        auto archive = std::make_shared<VLArchive>(library);
        archive->setUseSQLiteStore(true);
        const auto reader = std::make_shared<VLRedRockLoadOperation>();
        reader->setLoadImageAdjustments(adjustments);
        archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        if (const ErrorPtr error = reader->operationError()) {
            ADD_FAILURE() << "reading " << library->name().toStdString() << ": " << describe(error);
            return nullptr;
        }
        return archive;
    }

    // The source photo copied into Alpha's snapshot as a transfer copies
    // it, with the id iPhoto gave it on import.
    VLPhoto* imported(fixtures::Id sourceID, fixtures::Id alphaID)
    {
        VLPhoto* original = sourceArchive->photoWithID(sourceID);
        EXPECT_TRUE(original) << sourceID;
        if (!original)
            return nullptr;
        auto* copy = dynamic_cast<VLPhoto*>(
            original->createCopyInManagedObjectContext(destination->managedObjectContext().get()));
        copy->setIdValue(alphaID);
        return copy;
    }

    // The pairs (source, Alpha) 11-1, 12-2, ... 15-5, imported.
    std::vector<VLPhoto*> importedPhotos(fixtures::Id first = 11, fixtures::Id last = 15)
    {
        std::vector<VLPhoto*> photos;
        for (fixtures::Id id = first; id <= last; ++id)
            photos.push_back(imported(id, id - 10));
        return photos;
    }

    // A commit over Alpha's snapshot that records the photos and runs the body.
    std::shared_ptr<EditsCommit> commitRecording(const std::vector<VLPhoto*>& photos, EditsCommit::Body body)
    {
        return std::make_shared<EditsCommit>(destination, [photos, body](EditsCommit& commit) {
            for (VLPhoto* photo : photos)
                commit.addPhotoNeedingThumbnailUpdate(photo);
            return body(commit);
        });
    }

    // Runs the commit to its end with the test's log; its error.
    ErrorPtr run(const std::shared_ptr<EditsCommit>& commit)
    {
        if (const auto context = destination->managedObjectContext()) {
            context->processPendingChanges();
            pumpMainQueue();
            context->releaseFromThread();
        }
        commit->setLogger(vloperationtest::capturingLogger(log));
        EXPECT_TRUE(vloperationtest::runToEnd(commit));
        return commit->operationError();
    }

    static void pumpMainQueue()
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        platform::MainQueue::async([ran] { ran->store(true); });
        platform::runMainLoopUntil([ran] { return ran->load(); }, Patience);
    }

    QString libraryDatabase() const { return alpha->currentIPhoto9LibraryDatabasePath(); }
    QString historyDatabase() const { return alpha->currentIPhoto9HistoryDatabasePath(); }
    QString proxiesDatabase() const { return alpha->currentIPhoto9ImageProxiesDatabasePath(); }

    // Alpha's adjustments of the version of that photo, in order:
    // "name|isEnabled|adjIndex|data|maskUuid".
    QStringList adjustmentsOf(fixtures::Id photo) const
    {
        return rowsOf(libraryDatabase(),
                      QStringLiteral("SELECT a.name, a.isEnabled, a.adjIndex, a.data, a.maskUuid FROM RKImageAdjustment a "
                                     "JOIN RKVersion v ON v.uuid = a.versionUuid WHERE v.modelId = %1 ORDER BY a.adjIndex, a.name")
                          .arg(photo));
    }
    // "rotation|processedWidth|processedHeight|hasAdjustments|hasEnabledAdjustments|adjSeqNum|renderVersion"
    QString versionOf(fixtures::Id photo) const
    {
        return rowsOf(libraryDatabase(),
                      QStringLiteral("SELECT rotation, processedWidth, processedHeight, hasAdjustments, hasEnabledAdjustments, "
                                     "adjSeqNum, renderVersion FROM RKVersion WHERE modelId = %1")
                          .arg(photo))
            .value(0);
    }
    // The five rotations of the version's proxy state.
    QString proxyRotationsOf(fixtures::Id photo) const
    {
        return rowsOf(proxiesDatabase(), QStringLiteral("SELECT previewJpegRotation, thumbnailRotation, miniThumbnailRotation, "
                                                        "tinyThumbnailRotation, microThumbnailRotation FROM RKImageProxyState "
                                                        "WHERE versionId = %1")
                                             .arg(photo))
            .value(0);
    }
    // The change records of the photo's adjustment of that name:
    // "changeType|changeMask|changeDate", in date order.
    QStringList changesOf(fixtures::Id photo, const QString& adjustment) const
    {
        const QString uuid = rowsOf(libraryDatabase(),
                                    QStringLiteral("SELECT a.uuid FROM RKImageAdjustment a JOIN RKVersion v ON v.uuid = "
                                                   "a.versionUuid WHERE v.modelId = %1 AND a.name = '%2'")
                                        .arg(photo)
                                        .arg(adjustment))
                                 .value(0);
        return rowsOf(historyDatabase(), QStringLiteral("SELECT changeType, changeMask, changeDate FROM "
                                                        "RKImageAdjustmentChange WHERE changeUuid = '%1' ORDER BY changeDate")
                                             .arg(uuid));
    }
    QStringList maskFiles() const { return filesBelow(alphaPath + QStringLiteral("/Masks")); }
    // What the library's files and databases hold, to compare before and after.
    QStringList everything() const
    {
        QStringList all = rowsOf(libraryDatabase(), QStringLiteral("SELECT * FROM RKImageAdjustment ORDER BY modelId"));
        all += rowsOf(libraryDatabase(), QStringLiteral("SELECT * FROM RKVersion ORDER BY modelId"));
        all += rowsOf(historyDatabase(), QStringLiteral("SELECT * FROM RKImageAdjustmentChange ORDER BY rowid"));
        all += rowsOf(proxiesDatabase(), QStringLiteral("SELECT * FROM RKImageProxyState ORDER BY versionId"));
        all += maskFiles();
        return all;
    }
    QByteArray sourceMaskBytes(const QString& uuid) const
    {
        return testsupport::readFile(sourcePath + u'/' + fixtures::version9MaskPath(uuid));
    }

    QString sourcePath;
    std::shared_ptr<VLLibrary> source;
    std::shared_ptr<VLArchive> sourceArchive;
    std::shared_ptr<VLArchive> destination;
    std::shared_ptr<HookedCapture> log = std::make_shared<HookedCapture>();
    QString recordPath;
    std::unique_ptr<iphotostandintest::ScopedVariable> record;
};

const QRegularExpression Identifier(QStringLiteral("\\A[A-Za-z0-9+%]{22}\\z"));

// Each photo's adjustments, change records, masks, version values and
// proxy rotations, as the source describes them.
TEST_F(VLCommitVersion9Edits, theRecordedPhotosGetTheirSourcesEdits)
{
    makeLibraries(QStringLiteral("9.3"));
    const ErrorPtr error = run(commitRecording(importedPhotos(), [](EditsCommit& commit) {
        return commit.transferImageAdjustments();
    }));
    ASSERT_EQ(error, nullptr) << describe(error);
    EXPECT_EQ(log->count(QStringLiteral("An error occurred")), 0) << log->lines().join(u'\n').toStdString();
    EXPECT_GE(log->count(QStringLiteral("Copying photo edits…")), 1);

    // One copy of mask A, under a new identifier, with the source's bytes.
    const QStringList masks = maskFiles();
    ASSERT_EQ(masks.size(), 1) << masks.join(u' ').toStdString();
    const QString newMask = QFileInfo(masks.front()).completeBaseName();
    EXPECT_TRUE(Identifier.match(newMask).hasMatch()) << newMask.toStdString();
    EXPECT_NE(newMask, MaskA);
    EXPECT_EQ(QStringLiteral("Masks/") + masks.front(), VLCommitChangesVersion9Operation::maskPathForUuid(newMask));
    EXPECT_EQ(testsupport::readFile(alphaPath + QStringLiteral("/Masks/") + masks.front()), sourceMaskBytes(MaskA));

    struct Expected
    {
        const char* why;
        fixtures::Id photo;
        QString version;  // rotation|processedWidth|processedHeight|hasAdjustments|hasEnabledAdjustments|adjSeqNum|renderVersion
        QStringList adjustments;  // name|isEnabled|adjIndex|data|maskUuid
        QString proxyRotations;
    };
    const std::vector<Expected> expected{
        {"rotation and processed size without adjustments: no adjustment columns", 1, QStringLiteral("90|24|18|0|0|4|5"), {},
         QStringLiteral("90|90|90|90|90")},
        {"a crop with its mask and an exposure; rotation 0 leaves the proxy state at 180", 2,
         QStringLiteral("0|16|12|1|1|1|3"),
         {QStringLiteral("RKCropOperation|1|0|crop-12|") + newMask, QStringLiteral("RKExposureOperation|1|1|exposure-12|NULL")},
         QStringLiteral("180|180|180|180|180")},
        {"both disabled, sharing the one copy of mask A", 3, QStringLiteral("0|16|12|1|0|1|4"),
         {QStringLiteral("RKWhiteBalanceOperation|0|0|wb-13|") + newMask, QStringLiteral("RKRetouchOperation|0|1|retouch-13|") + newMask},
         QStringLiteral("0|0|0|0|0")},
        {"the raw decode replaces both of iPhoto's", 4, QStringLiteral("270|16|12|1|1|1|5"),
         {QStringLiteral("RKRawDecodeOperation|1|0|raw-14|NULL")}, QStringLiteral("270|270|270|270|270")},
        {"a mask without file: the crop has none; the version's raw decode stays", 5, QStringLiteral("0|16|12|1|1|1|6"),
         {QStringLiteral("RKCropOperation|1|0|crop-15|NULL"), QStringLiteral("RKRawDecodeOperation|1|0|raw-5|NULL")},
         QStringLiteral("0|0|0|0|0")},
        {"not recorded: untouched", 6, QStringLiteral("0|16|12|0|0|0|0"), {}, QStringLiteral("0|0|0|0|0")},
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(versionOf(row.photo), row.version);
        EXPECT_EQ(adjustmentsOf(row.photo), row.adjustments);
        EXPECT_EQ(proxyRotationsOf(row.photo), row.proxyRotations);
    }
    EXPECT_EQ(changesOf(2, QStringLiteral("RKCropOperation")), (QStringList{QStringLiteral("2|7|100.5"), QStringLiteral("3|NULL|200")}));
    EXPECT_EQ(changesOf(2, QStringLiteral("RKExposureOperation")), QStringList{QStringLiteral("1|NULL|300")});
    EXPECT_EQ(rowsOf(historyDatabase(), QStringLiteral("SELECT count(*) FROM RKImageAdjustmentChange")), QStringList{QStringLiteral("3")});
    // Every new adjustment has an identifier of its own.
    const QStringList uuids = rowsOf(libraryDatabase(), QStringLiteral("SELECT uuid FROM RKImageAdjustment"));
    EXPECT_EQ(uuids.size(), 7);  // 50 of Alpha, two of 2, two of 3, one of 4, one of 5
    EXPECT_EQ(QSet<QString>(uuids.begin(), uuids.end()).size(), uuids.size());
}

} // namespace vlcommitversion9editstests
