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

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"

#include "Platform/Foundation/MainQueue.h"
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

#include <chrono>
#include <thread>

#include <sqlite3.h>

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
    // When set, this segment is the commit's only cost, so that its
    // progress is the percent complete.
    QString onlySegment;

protected:
    void calculateSegmentCosts() override
    {
        if (onlySegment.isNull())
            VLCommitChangesVersion9Operation::calculateSegmentCosts();
        else
            setCost(1, onlySegment);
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
        // An installed iPhoto, which the commit quits before it writes: the
        // installed version decides what the thumbnail update does.
        installIPhoto(QStringLiteral("9.3"));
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
    // What a photo of Alpha holds once the edits of its source (photo + 10)
    // are copied, the copy of mask A being `newMask`; photo 6 is not recorded.
    struct Expected
    {
        const char* why;
        QString version;  // rotation|processedWidth|processedHeight|hasAdjustments|hasEnabledAdjustments|adjSeqNum|renderVersion
        QStringList adjustments;  // name|isEnabled|adjIndex|data|maskUuid
        QString proxyRotations;
    };
    static Expected expectedEdits(fixtures::Id photo, const QString& newMask)
    {
        switch (photo) {
        case 1:
            return {"rotation and processed size without adjustments: no adjustment columns", QStringLiteral("90|24|18|0|0|4|5"), {},
                    QStringLiteral("90|90|90|90|90")};
        case 2:
            return {"a crop with its mask and an exposure; rotation 0 leaves the proxy state at 180",
                    QStringLiteral("0|16|12|1|1|1|3"),
                    {QStringLiteral("RKCropOperation|1|0|crop-12|") + newMask, QStringLiteral("RKExposureOperation|1|1|exposure-12|NULL")},
                    QStringLiteral("180|180|180|180|180")};
        case 3:
            return {"both disabled, sharing the one copy of mask A", QStringLiteral("0|16|12|1|0|1|4"),
                    {QStringLiteral("RKWhiteBalanceOperation|0|0|wb-13|") + newMask,
                     QStringLiteral("RKRetouchOperation|0|1|retouch-13|") + newMask},
                    QStringLiteral("0|0|0|0|0")};
        case 4:
            return {"the raw decode replaces both of iPhoto's", QStringLiteral("270|16|12|1|1|1|5"),
                    {QStringLiteral("RKRawDecodeOperation|1|0|raw-14|NULL")}, QStringLiteral("270|270|270|270|270")};
        case 5:
            return {"a mask without file: the crop has none; the version's raw decode stays", QStringLiteral("0|16|12|1|1|1|6"),
                    {QStringLiteral("RKCropOperation|1|0|crop-15|NULL"), QStringLiteral("RKRawDecodeOperation|1|0|raw-5|NULL")},
                    QStringLiteral("0|0|0|0|0")};
        default:
            return {"not recorded: untouched", QStringLiteral("0|16|12|0|0|0|0"), {}, QStringLiteral("0|0|0|0|0")};
        }
    }
    void expectCopied(fixtures::Id photo, const QString& newMask) const
    {
        const Expected expected = expectedEdits(photo, newMask);
        SCOPED_TRACE(expected.why);
        EXPECT_EQ(versionOf(photo), expected.version);
        EXPECT_EQ(adjustmentsOf(photo), expected.adjustments);
        EXPECT_EQ(proxyRotationsOf(photo), expected.proxyRotations);
    }
    // Everything of one photo: its version values, proxy rotations,
    // adjustments and their change records.
    QStringList photoState(fixtures::Id photo) const
    {
        QStringList state{versionOf(photo), proxyRotationsOf(photo)};
        state += adjustmentsOf(photo);
        state += rowsOf(libraryDatabase(), QStringLiteral("SELECT a.uuid FROM RKImageAdjustment a JOIN RKVersion v ON "
                                                          "v.uuid = a.versionUuid WHERE v.modelId = %1 ORDER BY a.uuid")
                                               .arg(photo));
        for (const QString& name : {QStringLiteral("RKCropOperation"), QStringLiteral("RKExposureOperation")})
            state += changesOf(photo, name);
        return state;
    }
    // Every mask a row names is on disk, and every mask on disk is named.
    void expectMasksMatchRows() const
    {
        QStringList named;
        for (const QString& uuid : rowsOf(libraryDatabase(), QStringLiteral("SELECT DISTINCT maskUuid FROM RKImageAdjustment "
                                                                             "WHERE maskUuid IS NOT NULL ORDER BY maskUuid")))
            named << fixtures::version9MaskPath(uuid).mid(6).toLower();
        named.sort();
        QStringList onDisk;
        for (const QString& file : maskFiles())
            onDisk << file.toLower();
        onDisk.sort();
        EXPECT_EQ(onDisk, named);
    }
    // Runs the statement on the database file (fault injection).
    static void execute(const QString& databasePath, const QString& sql)
    {
        platform::SqliteDatabase database(databasePath);
        ErrorPtr error;
        ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error)) << describe(error);
        ASSERT_TRUE(database.executeUpdate(sql, {}, &error)) << describe(error);
        ASSERT_TRUE(database.close(&error));
    }
    // Alpha's mask folder, whatever the case of its name; null when there is none.
    QString masksFolder() const
    {
        for (const QString& name : QDir(alphaPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name.compare(QLatin1String("Masks"), Qt::CaseInsensitive) == 0)
                return alphaPath + u'/' + name;
        return {};
    }
    // The files below it, relative to it.
    QStringList maskFiles() const { return masksFolder().isNull() ? QStringList() : filesBelow(masksFolder()); }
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
    EXPECT_EQ(QStringLiteral("Masks/") + masks.front(), fixtures::version9MaskPath(newMask));
    EXPECT_EQ(testsupport::readFile(masksFolder() + u'/' + masks.front()), sourceMaskBytes(MaskA));

    for (fixtures::Id photo = 1; photo <= 6; ++photo)
        expectCopied(photo, newMask);
    EXPECT_EQ(changesOf(2, QStringLiteral("RKCropOperation")), (QStringList{QStringLiteral("2|7|100.5"), QStringLiteral("3|NULL|200")}));
    EXPECT_EQ(changesOf(2, QStringLiteral("RKExposureOperation")), QStringList{QStringLiteral("1|NULL|300")});
    EXPECT_EQ(rowsOf(historyDatabase(), QStringLiteral("SELECT count(*) FROM RKImageAdjustmentChange")), QStringList{QStringLiteral("3")});
    // Every new adjustment has an identifier of its own.
    const QStringList uuids = rowsOf(libraryDatabase(), QStringLiteral("SELECT uuid FROM RKImageAdjustment"));
    EXPECT_EQ(uuids.size(), 7);  // 50 of Alpha, two of 2, two of 3, one of 4, one of 5
    EXPECT_EQ(QSet<QString>(uuids.begin(), uuids.end()).size(), uuids.size());
}

// A photo that fails anywhere is rolled back whole and logged; the others
// are copied. Faults: the mask cannot be copied (a file where the Masks
// folder belongs), and iPhoto's tables refusing a row (a trigger, in each of
// the three database files). A mask copied for a photo that is rolled back
// is removed again, so a later photo sharing it makes its own copy.
TEST_F(VLCommitVersion9Edits, aPhotoThatFailsIsRolledBackWholeAndTheOthersAreCopied)
{
    struct Case
    {
        const char* why;
        std::function<void(fixtures::LibraryDescription& alpha)> describe;
        std::function<void()> fault;  // on Alpha's files after they are built
        std::vector<fixtures::Id> failed;
        const char* logged;
    };
    const auto trigger = [this](const QString& file, const QString& when) {
        return [this, file, when] {
            execute(alphaPath + QStringLiteral("/Database/apdb/") + file,
                    QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused by the test'); END").arg(when));
        };
    };
    const std::vector<Case> cases{
        {"the mask folder cannot be made: both photos with mask A fail",
         [](fixtures::LibraryDescription& alpha) {
             alpha.looseFiles.push_back({.relativePath = QStringLiteral("Masks"),
                                         .content = {.kind = fixtures::ContentKind::Text, .text = QStringLiteral("not a folder")}});
         },
         {}, {2, 3}, "Could not copy the adjustment mask MaskUuid0000000000000A of the photo ID 2"},
        {"RKVersion refuses photo 2 after its adjustments, changes and mask", {},
         trigger(QStringLiteral("Library.apdb"), QStringLiteral("BEFORE UPDATE ON RKVersion WHEN NEW.modelId = 2")), {2},
         "refused by the test"},
        {"History.apdb refuses the exposure's change record after the crop's", {},
         trigger(QStringLiteral("History.apdb"), QStringLiteral("BEFORE INSERT ON RKImageAdjustmentChange WHEN NEW.changeType = 1")),
         {2}, "refused by the test"},
        {"RKVersion refuses photo 2, whose mask went into folders that differ in case",
         [](fixtures::LibraryDescription& alpha) {
             alpha.folders << QStringLiteral("MASKS");
             for (const QChar c : QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789+%"))
                 alpha.folders << QStringLiteral("MASKS/") + c.toUpper();
         },
         trigger(QStringLiteral("Library.apdb"), QStringLiteral("BEFORE UPDATE ON RKVersion WHEN NEW.modelId = 2")), {2},
         "refused by the test"},
        {"ImageProxies.apdb refuses photo 4's rotation: its raw decodes are back", {},
         trigger(QStringLiteral("ImageProxies.apdb"), QStringLiteral("BEFORE UPDATE ON RKImageProxyState WHEN NEW.versionId = 4")),
         {4}, "refused by the test"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.why);
        log = std::make_shared<HookedCapture>();
        makeLibraries(QStringLiteral("9.3"), [&](fixtures::LibraryDescription&, fixtures::LibraryDescription& alpha) {
            if (row.describe)
                row.describe(alpha);
        });
        if (row.fault)
            row.fault();
        std::map<fixtures::Id, QStringList> before;
        for (fixtures::Id photo : row.failed)
            before[photo] = photoState(photo);

        const ErrorPtr error = run(commitRecording(importedPhotos(), [](EditsCommit& commit) {
            return commit.transferImageAdjustments();
        }));
        ASSERT_EQ(error, nullptr) << describe(error);
        EXPECT_EQ(log->count(QStringLiteral("An error occurred")), int(row.failed.size())) << log->lines().join(u'\n').toStdString();
        EXPECT_GE(log->count(QString::fromUtf8(row.logged)), 1);

        const QStringList masks = maskFiles();
        const QString newMask = masks.isEmpty() ? QString() : QFileInfo(masks.front()).completeBaseName();
        EXPECT_LE(masks.size(), 1);
        for (fixtures::Id photo = 1; photo <= 6; ++photo) {
            SCOPED_TRACE(photo);
            if (before.count(photo) != 0)
                EXPECT_EQ(photoState(photo), before[photo]);
            else
                expectCopied(photo, newMask);
        }
        expectMasksMatchRows();
        if (!masks.isEmpty()) {
            EXPECT_EQ(testsupport::readFile(masksFolder() + u'/' + masks.front()), sourceMaskBytes(MaskA));
        }
    }
}

// Mask uuids read from the source library are used only in the identifier
// forms; anything else leaves the adjustment without mask, with a log line,
// and no file outside Masks is read.
TEST_F(VLCommitVersion9Edits, maskUuidsOutsideTheIdentifierFormsAreSkipped)
{
    struct Case
    {
        const char* uuid;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"AbCdEfGhIjKlMnOpQr+%01", true},                 // 22 of the identifier alphabet
        {"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", true},   // a UUID
        {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", true},   // a UUID in lower case
        {"../../x", false},
        {"../../../../../../etc/x", false},
        {"MaskUuid000000000000A", false},                 // 21 characters
        {"MaskUuid00000000000000A", false},               // 23 characters
        {"MaskUuid/0000000000000A", false},               // a slash among 22
        {"..MaskUuid000000000000", false},                // dots among 22
        {"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8/.", false},  // 36 that are no UUID
    };
    for (const Case& row : cases) {
        const QString uuid = QString::fromLatin1(row.uuid);
        SCOPED_TRACE(row.uuid);
        log = std::make_shared<HookedCapture>();
        makeLibraries(QStringLiteral("9.3"));
        // The source's file where that uuid leads.
        const QString file = QDir::cleanPath(sourcePath + u'/' + fixtures::version9MaskPath(uuid));
        QDir().mkpath(QFileInfo(file).path());
        testsupport::writeFile(file, QByteArray("mask:") + row.uuid);
        VLPhoto* photo = imported(12, 2);
        for (VLImageAdjustment* adjustment : photo->imageAdjustments().toVector())
            if (adjustment->name() == QLatin1String("RKCropOperation"))
                adjustment->setMaskUuid(uuid);

        const ErrorPtr error = run(commitRecording({photo}, [](EditsCommit& commit) { return commit.transferImageAdjustments(); }));
        ASSERT_EQ(error, nullptr) << describe(error);
        EXPECT_EQ(log->count(QStringLiteral("An error occurred")), 0);
        const QStringList masks = maskFiles();
        const QStringList adjustments = adjustmentsOf(2);
        ASSERT_EQ(adjustments.size(), 2);
        if (row.accepted) {
            ASSERT_EQ(masks.size(), 1);
            const QString newMask = QFileInfo(masks.front()).completeBaseName();
            EXPECT_EQ(adjustments.front(), QStringLiteral("RKCropOperation|1|0|crop-12|") + newMask);
            EXPECT_EQ(testsupport::readFile(masksFolder() + u'/' + masks.front()), QByteArray("mask:") + row.uuid);
            EXPECT_EQ(log->count(QStringLiteral("is not named by an identifier")), 0);
        } else {
            EXPECT_EQ(masks, QStringList());
            EXPECT_EQ(adjustments.front(), QStringLiteral("RKCropOperation|1|0|crop-12|NULL"));
            EXPECT_EQ(log->count(QStringLiteral("The adjustment mask “%1” is not named by an identifier").arg(uuid)), 1);
        }
        QFile::remove(file);
    }
}

// A recorded photo whose version iPhoto's database lacks, or whose row has
// no uuid, writes nothing and logs 1602; the next photo is copied.
TEST_F(VLCommitVersion9Edits, aPhotoWithoutVersionRowLogs1602AndTheNextIsCopied)
{
    struct Case
    {
        const char* why;
        fixtures::Id missing;  // Alpha's id the first photo is given
        bool uuidCleared;
    };
    for (const Case& row : {Case{"no row", 99, false}, Case{"a row without uuid", 2, true}}) {
        SCOPED_TRACE(row.why);
        log = std::make_shared<HookedCapture>();
        makeLibraries(QStringLiteral("9.3"));
        if (row.uuidCleared)
            execute(libraryDatabase(), QStringLiteral("UPDATE RKVersion SET uuid = NULL WHERE modelId = %1").arg(row.missing));
        const QStringList before = everything();
        const std::vector<VLPhoto*> photos{imported(12, row.missing), imported(13, 3)};

        const ErrorPtr error = run(commitRecording(photos, [](EditsCommit& commit) { return commit.transferImageAdjustments(); }));
        ASSERT_EQ(error, nullptr) << describe(error);
        EXPECT_EQ(log->count(QStringLiteral("An error occurred (1602): Could not find uuid for photo ID %1").arg(row.missing)), 1)
            << log->lines().join(u'\n').toStdString();
        EXPECT_EQ(log->count(QStringLiteral("An error occurred")), 1);
        const QStringList masks = maskFiles();
        ASSERT_EQ(masks.size(), 1);
        expectCopied(3, QFileInfo(masks.front()).completeBaseName());
        expectMasksMatchRows();
        if (row.uuidCleared) {
            EXPECT_EQ(versionOf(2), QStringLiteral("180|16|12|0|0|0|0"));
            EXPECT_EQ(adjustmentsOf(2), QStringList());
        }
        // Nothing else changed: only photo 3's rows are new.
        const QStringList after = everything();
        EXPECT_EQ(after.size(), before.size() + 2 + 1);  // two adjustments and a mask file
    }
}

// History.apdb or ImageProxies.apdb that cannot be attached, a Library.apdb
// that cannot be written, or the library held by another program end the
// step with that error, and nothing is written.
TEST_F(VLCommitVersion9Edits, aDatabaseThatCannotBeUsedOrAHeldLibraryEndsTheStepWithNothingWritten)
{
    struct Case
    {
        const char* why;
        std::optional<QString> missing;
        bool held;
        std::int64_t code;
    };
    const std::vector<Case> cases{
        {"History.apdb missing", QStringLiteral("History.apdb"), false, SQLITE_CANTOPEN},
        {"ImageProxies.apdb missing", QStringLiteral("ImageProxies.apdb"), false, SQLITE_CANTOPEN},
        {"the library held by another program", std::nullopt, true, 1100},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.why);
        log = std::make_shared<HookedCapture>();
        makeLibraries(QStringLiteral("9.3"));
        // Gone after Alpha was read, as the reader needs them.
        if (row.missing) {
            ASSERT_TRUE(QFile::remove(alphaPath + QStringLiteral("/Database/apdb/") + *row.missing));
        }
        // The lock file, which the write lock makes as iPhoto does, aside.
        const auto filesOfAlpha = [this] { return filesBelow(alphaPath).filter(QRegularExpression(QStringLiteral("^(?!iPhotoLock.data$)"))); };
        const QStringList files = filesOfAlpha();
        const QStringList rows = rowsOf(libraryDatabase(), QStringLiteral("SELECT * FROM RKVersion ORDER BY modelId")) +
                                 rowsOf(libraryDatabase(), QStringLiteral("SELECT * FROM RKImageAdjustment ORDER BY modelId"));
        int held = -1;
        if (row.held) {
            held = ::open(QFile::encodeName(alpha->libraryLockPath()).constData(), O_RDWR | O_CREAT, 0644);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        const ErrorPtr error = run(commitRecording(importedPhotos(), [](EditsCommit& commit) {
            return commit.transferImageAdjustments();
        }));
        if (held >= 0)
            ::close(held);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code() & 0xff, row.code & 0xff) << describe(error);
        EXPECT_EQ(filesOfAlpha(), files);  // no database made, no mask copied
        EXPECT_EQ(rowsOf(libraryDatabase(), QStringLiteral("SELECT * FROM RKVersion ORDER BY modelId")) +
                      rowsOf(libraryDatabase(), QStringLiteral("SELECT * FROM RKImageAdjustment ORDER BY modelId")),
                  rows);
    }
}

// A cancel between two photos keeps the photos finished before it, whole,
// and writes nothing of the others.
TEST_F(VLCommitVersion9Edits, aCancelKeepsTheFinishedPhotosWhole)
{
    makeLibraries(QStringLiteral("9.3"));
    const QStringList second = photoState(2);
    std::weak_ptr<EditsCommit> cancelling;
    const auto commit = commitRecording(importedPhotos(), [](EditsCommit& self) { return self.transferImageAdjustments(); });
    cancelling = commit;
    log->hook = [cancelling](const QString& line) {
        if (line.contains(QStringLiteral("RELEASE SAVEPOINT")))
            if (const auto target = cancelling.lock())
                target->cancel();
    };
    const ErrorPtr error = run(commit);
    log->hook = nullptr;
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(isUserCancelledError(error)) << describe(error);
    expectCopied(1, QString());
    EXPECT_EQ(photoState(2), second);
    EXPECT_EQ(maskFiles(), QStringList());
}

// One photo at a time on a database the caller opened: each call commits
// its photo; the map the calls share gives both photos one copy of mask A.
TEST_F(VLCommitVersion9Edits, photosCopiedOneByOneShareTheirMasksThroughTheMap)
{
    makeLibraries(QStringLiteral("9.3"));
    const std::vector<VLPhoto*> photos = importedPhotos(12, 13);
    std::map<QString, QString> maskMap;
    const ErrorPtr error = run(commitRecording({}, [&](EditsCommit& commit) -> ErrorPtr {
        ZRSqliteDatabase database(alpha->currentIPhoto9LibraryDatabasePath());
        ErrorPtr failure;
        if (!database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &failure)
            || !attachDatabaseAtPath(database, alpha->currentIPhoto9HistoryDatabasePath(), QStringLiteral("History"), &failure)
            || !attachDatabaseAtPath(database, alpha->currentIPhoto9ImageProxiesDatabasePath(), QStringLiteral("ImageProxies"),
                                     &failure))
            return failure;
        for (VLPhoto* photo : photos)
            if ((failure = commit.transferImageAdjustmentsForPhoto(photo, database, maskMap)))
                return failure;
        (void)database.close(nullptr);
        return nullptr;
    }));
    ASSERT_EQ(error, nullptr) << describe(error);
    const QStringList masks = maskFiles();
    ASSERT_EQ(masks.size(), 1);
    const QString newMask = QFileInfo(masks.front()).completeBaseName();
    EXPECT_EQ(maskMap, (std::map<QString, QString>{{MaskA, newMask}}));
    expectCopied(2, newMask);
    expectCopied(3, newMask);
}

// Masks land in the library's own Masks folder even where its name differs
// in case: no second folder that differs only in case is made.
TEST_F(VLCommitVersion9Edits, masksGoIntoTheFoldersThatDifferOnlyInCase)
{
    makeLibraries(QStringLiteral("9.3"), [](fixtures::LibraryDescription&, fixtures::LibraryDescription& alpha) {
        alpha.folders << QStringLiteral("masks");
        for (const QChar c : QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            alpha.folders << QStringLiteral("masks/") + c;
    });
    const ErrorPtr error = run(commitRecording(importedPhotos(12, 12), [](EditsCommit& commit) {
        return commit.transferImageAdjustments();
    }));
    ASSERT_EQ(error, nullptr) << describe(error);
    EXPECT_FALSE(QDir(alphaPath).entryList().contains(QStringLiteral("Masks")));
    const QStringList masks = filesBelow(alphaPath + QStringLiteral("/masks"));
    ASSERT_EQ(masks.size(), 1);
    const QString newMask = QFileInfo(masks.front()).completeBaseName();
    EXPECT_EQ(adjustmentsOf(2).value(0), QStringLiteral("RKCropOperation|1|0|crop-12|") + newMask);
    // A letter goes into the upper-case folder that was there; nothing of
    // another case is made beside a folder.
    for (const QString& name : QDir(alphaPath + QStringLiteral("/masks")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(name.toUpper() == name) << name.toStdString();
    EXPECT_TRUE(masks.front().startsWith(newMask.left(1).toUpper() + u'/' + newMask.left(2).toLower() + u'/')
                || !newMask.at(0).isLetter())
        << masks.front().toStdString();
}

// The segment "copyImageAdjustments" advances by one share per photo, a
// photo that fails included: as each photo begins, the photos before it
// show in the percent complete.
TEST_F(VLCommitVersion9Edits, theAdjustmentSegmentAdvancesPerPhoto)
{
    makeLibraries(QStringLiteral("9.3"));
    execute(alphaPath + QStringLiteral("/Database/apdb/Library.apdb"),
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON RKVersion WHEN NEW.modelId = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const auto commit = commitRecording(importedPhotos(), [](EditsCommit& self) { return self.transferImageAdjustments(); });
    commit->onlySegment = VLCommitSegmentCopyImageAdjustments;
    std::weak_ptr<EditsCommit> observed = commit;
    std::vector<float> atStart;
    log->hook = [&atStart, observed](const QString& line) {
        if (!line.contains(QStringLiteral("executing update SAVEPOINT")))
            return;
        const auto target = observed.lock();
        const float wanted = float(atStart.size()) / 5.0f;
        // The percent reaches the task through the main loop, which the
        // test's thread runs meanwhile; a loaded machine may take seconds.
        for (int i = 0; i < 6000 && target->percentComplete() < wanted - 0.001f; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        atStart.push_back(target->percentComplete());
    };
    const ErrorPtr error = run(commit);
    log->hook = nullptr;
    ASSERT_EQ(error, nullptr) << describe(error);
    ASSERT_EQ(atStart.size(), 5u);
    for (std::size_t i = 0; i < atStart.size(); ++i)
        EXPECT_NEAR(atStart[i], float(i) / 5.0f, 0.001f) << i;
    EXPECT_NEAR(commit->percentComplete(), 1.0f, 0.001f);
}

// ---- thumbnails, with the stand-in

class VLCommitVersion9Thumbnails : public VLCommitVersion9Edits, public ::testing::WithParamInterface<const char*>
{
protected:
    QString version() const { return QString::fromLatin1(GetParam()); }
};

// Installed 9.2: no adjustments, one 'EDIT' per photo; 9.3: adjustments and
// one 'EDIT' per photo; 9.4 and later: adjustments and the photos in batches.
TEST_P(VLCommitVersion9Thumbnails, editsAndThumbnailsByInstalledVersion)
{
    const bool adjustments = version() != QLatin1String("9.2");
    const bool batches = version().startsWith(QLatin1String("9.4"));
    installIPhoto(version());
    makeLibraries(version());
    QFile::remove(recordPath);
    const auto commit = commitRecording(importedPhotos(11, 12), [](EditsCommit& self) { return self.updateThumbnails(); });
    const ErrorPtr error = run(commit);
    ASSERT_EQ(error, nullptr) << describe(error) << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(log->count(QStringLiteral("An error occurred")), 0) << log->lines().join(u'\n').toStdString();
    EXPECT_GE(log->count(QStringLiteral("Updating thumbnails…")), 1);

    QStringList requests = requestsIn(recordPath);
    requests.sort();
    QStringList edits = commit->events().filter(QStringLiteral("EDIT"));
    edits.sort();
    if (batches) {
        EXPECT_EQ(requests, QStringList{QStringLiteral("thumbnails 1 2")});
        EXPECT_EQ(edits, QStringList());
    } else {
        EXPECT_EQ(requests, (QStringList{QStringLiteral("thumbnails 1"), QStringLiteral("thumbnails 2")}));
        EXPECT_EQ(edits, (QStringList{QStringLiteral("EDIT photo 1"), QStringLiteral("EDIT photo 2")}));
    }
    if (adjustments) {
        const QStringList masks = maskFiles();
        ASSERT_EQ(masks.size(), 1);
        expectCopied(1, QString());
        expectCopied(2, QFileInfo(masks.front()).completeBaseName());
    } else {
        EXPECT_EQ(versionOf(1), QStringLiteral("0|16|12|0|0|4|5"));
        EXPECT_TRUE(masksFolder().isNull());
    }
    // iPhoto is left running with Alpha.
    EXPECT_GT(openlibrarytest::runningIPhotoPid(), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitVersion9Thumbnails, ::testing::Values("9.2", "9.3", "9.4.3"), versionName);

// With no recorded photo neither step runs: iPhoto is neither quit nor
// launched for them, whether it runs or not.
TEST_F(VLCommitVersion9Edits, nothingRecordedRunsNothing)
{
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "iPhoto running" : "iPhoto not running");
        installIPhoto(QStringLiteral("9.4.3"));
        log = std::make_shared<HookedCapture>();
        makeLibraries(QStringLiteral("9.4.3"));
        QFile::remove(recordPath);
        if (running)
            openAlpha();
        const pid_t before = openlibrarytest::runningIPhotoPid();
        const QStringList state = everything();
        const auto commit = commitRecording({}, [](EditsCommit& self) { return self.updateThumbnails(); });
        const ErrorPtr error = run(commit);
        ASSERT_EQ(error, nullptr) << describe(error);
        EXPECT_EQ(openlibrarytest::runningIPhotoPid(), before);
        EXPECT_EQ(commit->events(), QStringList());
        EXPECT_EQ(requestsIn(recordPath), QStringList());
        EXPECT_EQ(log->lines(), QStringList());
        EXPECT_EQ(everything(), state);
    }
}

} // namespace vlcommitversion9editstests
