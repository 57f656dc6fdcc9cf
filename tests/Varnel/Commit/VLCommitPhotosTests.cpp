// The commit's changes to photos already in the library, against the real
// iPhoto stand-in of 8.1.2, 9.2 and 9.4.3 with the real loader and plug-in:
// attributes by the preserve defaults (together in one event or one by one),
// keywords, edited versions of photos just imported, album membership with
// the flagged album and a stale album cache, the trash in batches of 25 with
// a failing batch, a photo replaced in the snapshot, iPhoto refusing a value
// and iPhoto killed during a photo. What the commit wrote is read back from
// the library by the reader of its format.

#include "VLCommitPhotosTestSupport.h"

#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"

#include "Varnel/Shared/VarnTestSnapshot.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cmath>

namespace vlcommitphotostests {

using namespace commitphotostest;
using iphotostandintest::ScopedVariable;
using platform::Value;

// ---- without iPhoto

// Whether the commit writes an attribute: coordinates with the commit's
// places, everything else (keywords too) by the user default
// "preservePhoto<Key>", off when missing.
TEST(VLCommitPhotos, thePreserveDefaultsAndThePlacesSettingChooseTheAttributes)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders(folder.filePath(QStringLiteral("user")));
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelCommitPhotosTest"));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(Value(true), QStringLiteral("preservePhotoName"));
    defaults->setObject(Value(false), QStringLiteral("preservePhotoRating"));
    defaults->setObject(Value(true), QStringLiteral("preservePhotoKeywords"));
    defaults->setObject(Value(true), QStringLiteral("preservePhotoLatitude"));
    const auto commit = std::make_shared<VLCommitChangesVersion9Operation>(std::make_shared<VLArchive>());
    const struct
    {
        const char* key;
        bool copyPlaces;
        bool written;
    } rows[] = {
        {"name", false, true},       // default on
        {"rating", false, false},    // default off
        {"comment", false, false},   // no default
        {"keywords", false, true},   // keywords follow their default too
        {"latitude", false, false},  // coordinates follow the places setting, not their default
        {"latitude", true, true},
        {"longitude", true, true},
        {"longitude", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + (row.copyPlaces ? " with places" : " without places"));
        commit->setCopyPlaces(row.copyPlaces);
        EXPECT_EQ(commit->shouldCopyPhotoAttribute(QString::fromLatin1(row.key)), row.written);
    }
    for (const char* key : {"preservePhotoName", "preservePhotoRating", "preservePhotoKeywords", "preservePhotoLatitude"})
        defaults->removeObjectForKey(QString::fromLatin1(key));
    platform::UserDefaults::setStandardUserDefaultsDomain(QString());
}

// With the settings the application ships, the commit writes every photo
// attribute a copy's preview shows. The transfer copies an attribute whose
// preserve setting has no value, while the commit leaves such an attribute
// out, so a setting missing from the shipped defaults made ratings, comments,
// flags and hidden states appear in the preview and never reach the library.
TEST(VLCommitPhotos, theShippedSettingsWriteWhatThePreviewCopies)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders(folder.filePath(QStringLiteral("user")));
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelCommitShippedDefaultsTest"));
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(*platform::Bundle::main()));
    const auto commit = std::make_shared<VLCommitChangesVersion9Operation>(std::make_shared<VLArchive>());
    // The attributes iPhoto 8 and 9 take from a copy (their "supportedPhotoAttributes"), and keywords.
    for (const char* key : {"name", "comment", "rating", "date", "flagged", "hidden", "keywords"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(commit->shouldCopyPhotoAttribute(QString::fromLatin1(key)));
    }
    platform::UserDefaults::setStandardUserDefaultsDomain(QString());
}

// Attributes a task was told to change are written although their preserve
// default is off or missing; the others, and the coordinates, keep their rule.
TEST(VLCommitPhotos, attributesAlwaysCopiedAreWrittenWhateverTheirDefault)
{
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders(folder.filePath(QStringLiteral("user")));
    platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelCommitPhotosTest"));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObject(Value(false), QStringLiteral("preservePhotoKeywords"));
    const auto commit = std::make_shared<VLCommitChangesVersion9Operation>(std::make_shared<VLArchive>());
    commit->setPhotoAttributesAlwaysCopied({QStringLiteral("hidden"), QStringLiteral("keywords"), QStringLiteral("latitude")});
    const struct
    {
        const char* key;
        bool written;
    } rows[] = {
        {"hidden", true},     // no default
        {"keywords", true},   // default off
        {"flagged", false},   // no default, not listed
        {"latitude", false},  // coordinates follow the places setting only
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(commit->shouldCopyPhotoAttribute(QString::fromLatin1(row.key)), row.written);
    }
    defaults->removeObjectForKey(QStringLiteral("preservePhotoKeywords"));
    platform::UserDefaults::setStandardUserDefaultsDomain(QString());
}

// A date on a day of a daylight-saving switch is moved as iPhoto needs it;
// other values, and dates under other keys, go as they are.
TEST(VLCommitPhotos, onlyTheDateIsAdjustedBeforeItIsWritten)
{
    platform::TimeZone::setSystemOverride(*platform::TimeZone::named(QStringLiteral("America/New_York")));
    const auto commit = std::make_shared<VLCommitChangesVersion9Operation>(std::make_shared<VLArchive>());
    // 11 March 2012, 14:00 in New York: the day summer time began there.
    const platform::Date switchDay = fixtures::utcDate(2012, 3, 11, 18);
    const platform::Date otherDay = fixtures::utcDate(2012, 3, 20, 18);
    EXPECT_EQ(commit->adjustPhotoAttributeValue(Value(switchDay), QStringLiteral("date")),
              Value(switchDay.addingTimeInterval(3600)));
    EXPECT_EQ(commit->adjustPhotoAttributeValue(Value(otherDay), QStringLiteral("date")), Value(otherDay));
    EXPECT_EQ(commit->adjustPhotoAttributeValue(Value(switchDay), QStringLiteral("comment")), Value(switchDay));
    EXPECT_EQ(commit->adjustPhotoAttributeValue(Value(QStringLiteral("Dunes")), QStringLiteral("name")),
              Value(QStringLiteral("Dunes")));
    platform::TimeZone::resetSystemOverride();
}

// Whether a photo just imported is sent as edited, and whether its
// thumbnail needs a refresh: the base's rules, which the iPhoto 8 form keeps
// (the iPhoto 9 form narrows them by version, VLCommitVersion9Tests.cpp).
TEST(VLCommitPhotos, editStateEditListAndRotationDecideEditedVersionAndThumbnail)
{
    VarnTestSnapshot snapshot;
    const auto commit = std::make_shared<VLCommitChangesVersion8Operation>(std::make_shared<VLArchive>());
    const struct
    {
        const char* why;
        bool original, current;
        std::int32_t editState;
        QByteArray editList;
        std::int32_t rotation;
        bool copied, refreshed;
    } rows[] = {
        {"edited with its files", true, true, 1, {}, 0, true, false},
        {"edit state 4 with an edit list", true, true, 4, QByteArray("edits"), 0, true, false},
        {"edit state 4 without edit list", true, true, 4, {}, 0, false, false},
        {"no current file", true, false, 1, {}, 0, false, false},
        {"no original", false, true, 1, {}, 0, false, false},
        {"turned, unedited", true, true, 0, {}, 90, true, true},
        {"turned, edit state 4", true, true, 4, {}, 270, false, true},
        {"turned, edited otherwise", true, true, 2, {}, 90, true, false},
    };
    std::int64_t id = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        VLPhoto* photo = snapshot.insertPhoto(++id);
        const auto file = [&](const char* path) {
            VLImageFile* image = VLImageFile::insertInManagedObjectContext(snapshot.context());
            image->setPath(QString::fromLatin1(path));
            return image;
        };
        if (row.original)
            photo->setOriginalImage(file("/Masters/IMG_0001.JPG"));
        if (row.current)
            photo->setImage(file("/Previews/IMG_0001.jpg"));
        photo->setEditStateValue(row.editState);
        photo->setEditListData(row.editList);
        photo->setRotationValue(row.rotation);
        EXPECT_EQ(commit->shouldCopyOriginalForPhoto(photo), row.copied);
        EXPECT_EQ(commit->shouldUpdateThumbnailForPhoto(photo), row.refreshed);
    }
}

// ---- against the stand-in

class VLCommitPhotosStandIn : public CommitPhotosTest
{
protected:
    void turnOn(const QStringList& keys)
    {
        for (const QString& key : keys)
            defaults()->setObject(Value(true), QStringLiteral("preservePhoto") + key);
    }

    // Alpha read back by its reader after the commit, iPhoto quit first.
    std::shared_ptr<VLArchive> readBack()
    {
        openlibrarytest::endIPhoto();
        return read();
    }

    // The events that name the photo, in order.
    static QStringList eventsNaming(const QStringList& events, std::int64_t photo)
    {
        QStringList found;
        const QString marker = QStringLiteral("photo %1").arg(photo);
        for (const QString& line : events)
            if (line.contains(marker + QLatin1Char(' ')) || line.endsWith(marker))
                found << line;
        return found;
    }
};

// One commit over existing photos, each changed in one way, read back.
// Preserve defaults on for name, rating, date, hidden, flagged and keywords,
// off for comment; places copied. Every photo's changes go in its own
// events: the attributes iPhoto takes together in one record event, the
// others one event each; nothing for what is not to be written. Photos
// newly listed by an album go in by one 'ADD ' per album; the flagged album
// takes its photos by 'ADD ' too and counts no album addition. Photos just
// imported (the import step's call) are sent as edited unless their edit
// state is 4 without an edit list. A photo whose file was replaced in the
// snapshot is logged while its attributes are still written.
TEST_P(VLCommitPhotosStandIn, changedAttributesKeywordsAndAlbumsReachTheLibrary)
{
    prepare(alphaWithPhotos(version(), 21));
    turnOn({QStringLiteral("Name"), QStringLiteral("Rating"), QStringLiteral("Date"), QStringLiteral("Hidden"),
            QStringLiteral("Flagged"), QStringLiteral("Keywords")});
    const auto archive = read();
    ASSERT_TRUE(archive);
    const bool eight = isIPhoto8(version());
    const platform::Date newDate = fixtures::utcDate(2013, 8, 2, 15, 30);

    struct Row
    {
        const char* why;
        std::int64_t photo;
        std::function<void(VLPhoto&)> change;
        QStringList events;  // for iPhoto 9; iPhoto 8 the same unless eightEvents
        std::optional<QStringList> eightEvents{};
    };
    VLKeyword* beach = keywordNamed(*archive, QStringLiteral("Beach"));
    VLKeyword* family = keywordNamed(*archive, QStringLiteral("Family"));
    ASSERT_TRUE(beach && family);
    const std::vector<Row> rows = {
        {"a new title", 1, [](VLPhoto& p) { p.setName(QStringLiteral("Dunes at dawn")); }, {"setd photo 1 {name}"}},
        {"a new rating", 2, [](VLPhoto& p) { p.setRatingValue(4); }, {"setd photo 2 {rating}"}},
        {"a new date", 3, [&](VLPhoto& p) { p.setDate(newDate); }, {"setd photo 3 {date}"}},
        {"title and rating in one event", 4,
         [](VLPhoto& p) {
             p.setName(QStringLiteral("Lighthouse"));
             p.setRatingValue(5);
         },
         {"setd photo 4 {name,rating}"}},
        {"hidden, one by one; iPhoto 8's form writes it with SQL", 5, [](VLPhoto& p) { p.setHiddenValue(true); },
         {"setd photo 5 hidden"}, QStringList{}},
        {"flagged: iPhoto 9 only", 6, [](VLPhoto& p) { p.setFlaggedValue(true); }, {"setd photo 6 flagged"}, QStringList{}},
        {"coordinates, with places", 7,
         [](VLPhoto& p) {
             p.setLatitudeValue(48.5f);
             p.setLongitudeValue(-4.25f);
         },
         {"setd photo 7 latitude", "setd photo 7 longitude"}},
        {"a comment, its default off", 8, [](VLPhoto& p) { p.setComment(QStringLiteral("Windy")); }, {}},
        {"a title cleared", 9, [](VLPhoto& p) { p.setName(QString()); }, {}},
        {"coordinates set to no location", 10,
         [](VLPhoto& p) {
             p.setLatitudeValue(VLPhotoNoLocation);
             p.setLongitudeValue(VLPhotoNoLocation);
         },
         {}},
        {"two keywords gained", 11,
         [&](VLPhoto& p) {
             p.addKeywordsObject(beach);
             p.addKeywordsObject(family);
         },
         {"ASSK photo 11 2 keywords"}},
        {"unchanged", 16, [](VLPhoto&) {}, {}},
    };
    for (const Row& row : rows)
        row.change(*archive->photoWithID(row.photo));

    // Albums: Trips gains 12 and 13; the flagged album gains 14; Walks's
    // photos are kept (1 of them) when its list grows to 3 behind their
    // back; Shore lists an id without photo before the new 19, which is
    // still added (found by its id, not by its place in the list).
    VLAlbum* trips = archive->albumWithID(TripsID);
    VLAlbum* walks = archive->albumWithID(WalksID);
    VLAlbum* flagged = archive->flaggedAlbum();
    ASSERT_TRUE(trips && walks && flagged);
    appendPhotos(trips, {12, 13});
    appendPhotos(flagged, {14});
    const std::int64_t flaggedID = flagged->idValue();
    ASSERT_EQ(walks->orderedPhotos().size(), 1u);
    appendPhotos(walks, {17, 18});
    VLAlbum* shore = archive->albumWithID(ShoreID);
    ASSERT_TRUE(shore);
    ASSERT_EQ(shore->orderedPhotos().size(), 1u);
    appendPhotos(shore, {424242, 19});

    // Photo 15's current file replaced in the snapshot, and its rating changed.
    VLPhoto* replaced = archive->photoWithID(15);
    VLImageFile* newFile = VLImageFile::insertInManagedObjectContext(archive->managedObjectContext().get());
    newFile->setPath(alphaPath + QStringLiteral("/elsewhere.jpg"));
    replaced->setImage(newFile);
    replaced->setRatingValue(3);

    // Photos 20 and 21 as the import step leaves them: new in the snapshot
    // with iPhoto's ids, their original and current file, edit state 4.
    const auto imported = [&](std::int64_t id, const QByteArray& editList) -> VLPhoto* {
        VLPhoto* existing = archive->photoWithID(id);
        VLImageFile* file = existing ? existing->sourceImage() : nullptr;
        EXPECT_TRUE(file) << "photo " << id << " has a file";
        if (!file)
            return nullptr;
        VLPhoto* photo = VLPhoto::insertInManagedObjectContext(archive->managedObjectContext().get());
        photo->setIdValue(id);
        photo->setName(existing->name());
        photo->setDate(existing->date());
        VLImageFile* original = VLImageFile::insertInManagedObjectContext(archive->managedObjectContext().get());
        original->setPath(file->path());
        photo->setOriginalImage(original);
        VLImageFile* current = VLImageFile::insertInManagedObjectContext(archive->managedObjectContext().get());
        current->setPath(file->path());
        photo->setImage(current);
        photo->setEditStateValue(4);
        photo->setEditListData(editList);
        return photo;
    };
    std::vector<VLPhoto*> justImported;
    justImported.push_back(imported(20, QByteArray("crop 0.1 0.1 0.8 0.8")));
    justImported.push_back(imported(21, QByteArray()));
    ASSERT_TRUE(justImported[0] && justImported[1]);

    const auto observer = std::make_shared<CommitObserver>();
    observer->setAction(QStringLiteral("importEvents"), [&](VLCommitChangesOperation& commit) {
        return commit.commitChangesForPhotos(justImported, QStringLiteral("Coast"), false);
    });
    const auto commit = recordingCommit(archive, observer);
    commit->setCopyPlaces(true);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    const QStringList events = eventsOf(commit);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const QStringList expected = eight && row.eightEvents ? *row.eightEvents : row.events;
        EXPECT_EQ(eventsNaming(events, row.photo), expected);
    }
    EXPECT_EQ(eventsNaming(events, 15), QStringList{QStringLiteral("setd photo 15 {rating}")});
    EXPECT_EQ(log->count(QStringLiteral("Cannot perform replacement for photo “Photo 15”.")), 1)
        << log->lines().join(u'\n').toStdString();
    QStringList editedEvents{QStringLiteral("setd photo 20 {date,name}"), QStringLiteral("EDIT photo 20 PATH IMG_0020.JPG ESTA ELST")};
    // iPhoto 9 before 9.4 rebuilds the thumbnail of an edited photo on its
    // own 'EDIT' without a file once the edits are in (9.4 on: in batches).
    if (version() == QLatin1String("9.2"))
        editedEvents << QStringLiteral("EDIT photo 20");
    EXPECT_EQ(eventsNaming(events, 20), editedEvents)
        << "every value it has, and sent as edited with its edit state and list";
    EXPECT_EQ(eventsNaming(events, 21), QStringList{QStringLiteral("setd photo 21 {date,name}")})
        << "edit state 4 without an edit list is not an edit";
    QStringList additions;
    for (const QString& line : events)
        if (line.startsWith(QLatin1String("ADD ")))
            additions << line;
    QStringList expectedAdditions{QStringLiteral("ADD  100 2"), QStringLiteral("ADD  101 2"), QStringLiteral("ADD  102 1"),
                                   QStringLiteral("ADD  %1 1").arg(flaggedID)};
    additions.sort();
    expectedAdditions.sort();
    EXPECT_EQ(additions, expectedAdditions);
    EXPECT_EQ(log->count(QStringLiteral("Album Walks photo count mismatch (photo list 3, cached photos 1), flushing cache")), 1);
    EXPECT_EQ(log->count(QStringLiteral("was not added to the album")), 0) << log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(events.filter(QStringLiteral("TRSH")).isEmpty());

    const auto stats = commit->transferStats();
    EXPECT_EQ(stats->countForKey(VLTransferStatsPhotosAddedToAlbum), 5u) << "Trips, Walks and Shore, not the flagged album";
    EXPECT_EQ(stats->countForKey(VLTransferStatsPhotosAssignedKeyword), 1u);
    EXPECT_EQ(stats->countForKey(VLTransferStatsPhotosHidden), 1u);
    // iPhoto 9: photo 6 by its attribute (14 joins the flagged album without
    // it, as the attribute is written); iPhoto 8, whose table has no flagged
    // attribute: photo 14 by joining the flagged album.
    EXPECT_EQ(stats->countForKey(VLTransferStatsPhotosFlagged), 1u);
    EXPECT_EQ(stats->countForKey(VLTransferStatsPhotosTrashed), 0u);

    // What the library holds now.
    const auto back = readBack();
    ASSERT_TRUE(back);
    const auto photo = [&](std::int64_t id) { return back->photoWithID(id); };
    EXPECT_EQ(photo(1)->name(), QStringLiteral("Dunes at dawn"));
    EXPECT_EQ(photo(2)->ratingValue(), 4);
    ASSERT_TRUE(photo(3)->date());
    EXPECT_EQ(photo(3)->date()->timeIntervalSinceReferenceDate(), newDate.timeIntervalSinceReferenceDate());
    EXPECT_EQ(photo(4)->name(), QStringLiteral("Lighthouse"));
    EXPECT_EQ(photo(4)->ratingValue(), 5);
    // iPhoto 8's scripting takes no hidden state: its form of the commit
    // writes it into the database after iPhoto has quit.
    EXPECT_TRUE(photo(5)->hiddenValue());
    EXPECT_EQ(photo(6)->flaggedValue(), !eight);
    EXPECT_NEAR(photo(7)->latitudeValue(), 48.5f, 1e-4);
    EXPECT_NEAR(photo(7)->longitudeValue(), -4.25f, 1e-4);
    EXPECT_EQ(photo(8)->comment(), QString()) << "not written";
    EXPECT_EQ(photo(9)->name(), QStringLiteral("Photo 9")) << "a cleared title is not written";
    EXPECT_FALSE(photo(10)->isTaggedWithGPS());
    EXPECT_EQ(keywordNames(photo(11)), (QStringList{QStringLiteral("Beach"), QStringLiteral("Family")}));
    EXPECT_EQ(keywordNames(photo(1)), QStringList{QStringLiteral("Holiday")});
    EXPECT_TRUE(photo(14)->flaggedValue()) << "added to the flagged album";
    EXPECT_EQ(photo(15)->ratingValue(), 3);
    EXPECT_EQ(idsOf(back->albumWithID(TripsID)), (std::vector<std::int64_t>{1, 12, 13}));
    EXPECT_EQ(idsOf(back->albumWithID(WalksID)), (std::vector<std::int64_t>{2, 17, 18}));
    EXPECT_EQ(idsOf(back->albumWithID(ShoreID)), (std::vector<std::int64_t>{3, 19}));
}

// "photosHidden" and "photosFlagged" count the photos that the commit hides
// or flags: a photo shown again, and a photo just imported that is neither
// hidden nor flagged, have their value written but are not counted, so that
// the completion message does not report them as hidden or flagged.
TEST_P(VLCommitPhotosStandIn, onlyPhotosNowHiddenOrFlaggedAreCounted)
{
    fixtures::LibraryDescription description = alphaWithPhotos(version(), 3);
    description.photos[0].hidden = true;
    prepare(description);
    turnOn({QStringLiteral("Hidden"), QStringLiteral("Flagged")});
    const auto archive = read();
    ASSERT_TRUE(archive);
    const bool eight = isIPhoto8(version());
    ASSERT_TRUE(archive->photoWithID(1)->hiddenValue());
    archive->photoWithID(1)->setHiddenValue(false);
    archive->photoWithID(2)->setHiddenValue(true);

    // Photo 3 as the import step leaves it: new in the snapshot with iPhoto's
    // id and the values of its source, neither hidden nor flagged.
    VLPhoto* source = archive->photoWithID(3);
    ASSERT_TRUE(source && source->sourceImage());
    const auto context = archive->managedObjectContext().get();
    VLPhoto* imported = VLPhoto::insertInManagedObjectContext(context);
    imported->setIdValue(3);
    imported->setName(source->name());
    VLImageFile* original = VLImageFile::insertInManagedObjectContext(context);
    original->setPath(source->sourceImage()->path());
    imported->setOriginalImage(original);
    VLImageFile* current = VLImageFile::insertInManagedObjectContext(context);
    current->setPath(source->sourceImage()->path());
    imported->setImage(current);
    imported->setEditStateValue(4);
    imported->setHiddenValue(false);
    imported->setFlaggedValue(false);

    const auto observer = std::make_shared<CommitObserver>();
    observer->setAction(QStringLiteral("importEvents"), [&](VLCommitChangesOperation& commit) {
        return commit.commitChangesForPhotos({imported}, QStringLiteral("Coast"), false);
    });
    const auto commit = recordingCommit(archive, observer);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    const QStringList events = eventsOf(commit);
    // iPhoto 8's form writes a hidden photo with SQL and a shown one not at all.
    EXPECT_EQ(eventsNaming(events, 1), eight ? QStringList{} : QStringList{QStringLiteral("setd photo 1 hidden")});
    EXPECT_EQ(eventsNaming(events, 2), eight ? QStringList{} : QStringList{QStringLiteral("setd photo 2 hidden")});
    EXPECT_EQ(eventsNaming(events, 3),
              eight ? QStringList{}
                    : (QStringList{QStringLiteral("setd photo 3 flagged"), QStringLiteral("setd photo 3 hidden")}));

    const auto stats = commit->transferStats();
    EXPECT_EQ(stats->countForKey(VLTransferStatsPhotosHidden), 1u) << "photo 2 only";
    EXPECT_EQ(stats->countForKey(VLTransferStatsPhotosFlagged), 0u);

    const auto back = readBack();
    ASSERT_TRUE(back);
    // iPhoto 8's form writes only the photos now hidden: photo 1 stays hidden there.
    EXPECT_EQ(back->photoWithID(1)->hiddenValue(), eight);
    EXPECT_TRUE(back->photoWithID(2)->hiddenValue());
}

// Photos newly in the trash album go to iPhoto's trash 25 per 'TRSH'. A
// failed batch before the last is logged and the next batch follows; the
// last batch's error is the step's, which ends the commit. "photosTrashed"
// counts the photos of the batches that went. With the keywords' preserve
// default off, no keywords are assigned, not even to a photo that gained one.
TEST_P(VLCommitPhotosStandIn, sixtyPhotosGoToTheTrashTwentyFiveAtATime)
{
    const struct
    {
        const char* why;
        const char* controls;
        std::uint64_t trashed;
        bool commitFails;
        int logged;
    } rows[] = {
        {"every batch goes", "on", 60, false, 0},
        {"the middle batch is refused", "event Varn/TRSH 2 refuse -10000", 35, false, 1},
        {"the last batch is refused", "event Varn/TRSH 3 refuse -10000", 50, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        prepare(alphaWithPhotos(version(), 62));
        testControls.reset();
        testControls = std::make_unique<ScopedVariable>("VARNEL_STANDIN_TEST_CONTROLS", QByteArray(row.controls));
        VLResetIPhotoLaunchEnvironmentForTesting();
        log = std::make_shared<vloperationtest::LineCapture>();
        const auto archive = read();
        ASSERT_TRUE(archive);
        VLAlbum* trash = archive->trashAlbum();
        ASSERT_TRUE(trash);
        std::vector<std::int64_t> sixty;
        for (std::int64_t id = 1; id <= 60; ++id)
            sixty.push_back(id);
        appendPhotos(trash, sixty);
        VLKeyword* beach = keywordNamed(*archive, QStringLiteral("Beach"));
        archive->photoWithID(61)->addKeywordsObject(beach);

        const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
        run(commit, archive);
        const QStringList events = eventsOf(commit);
        EXPECT_EQ(events.filter(QStringLiteral("TRSH")),
                  (QStringList{QStringLiteral("TRSH 25"), QStringLiteral("TRSH 25"), QStringLiteral("TRSH 10")}));
        EXPECT_TRUE(events.filter(QStringLiteral("ASSK")).isEmpty()) << "keywords are not preserved";
        EXPECT_EQ(commit->transferStats()->countForKey(VLTransferStatsPhotosTrashed), row.trashed);
        const platform::ErrorPtr error = commit->operationError();
        if (row.commitFails) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), -10000);
        } else {
            EXPECT_EQ(error, nullptr) << error->description().toStdString();
        }
        // The refused batch's error reaches the log once, and only when
        // another batch follows it.
        EXPECT_EQ(log->count(QStringLiteral("An error occurred (-10000)")), row.logged) << log->lines().join(u'\n').toStdString();
        EXPECT_EQ(log->count(QStringLiteral("Moving photos to trash: (")), 1);

        const auto back = readBack();
        ASSERT_TRUE(back);
        const std::vector<std::int64_t> inTrash = idsOf(back->trashAlbum());
        EXPECT_EQ(inTrash.size(), row.trashed);
        EXPECT_TRUE(back->libraryAlbum()->photoIDList()->containsID(61));
        EXPECT_EQ(keywordNames(back->photoWithID(61)), QStringList());
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
    }
}

// iPhoto killed when the second photo's change arrives: the crash is found
// after that photo, logged with the photo's file, iPhoto is relaunched and
// the third photo is written; the commit ends without error.
TEST_P(VLCommitPhotosStandIn, aPhotoThatCrashesIPhotoIsLoggedAndTheNextPhotosFollow)
{
    prepare(alphaWithPhotos(version(), 3));
    testControls.reset();
    testControls = std::make_unique<ScopedVariable>("VARNEL_STANDIN_TEST_CONTROLS", QByteArrayLiteral("event core/setd 2 kill"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    turnOn({QStringLiteral("Name")});
    const auto archive = read();
    ASSERT_TRUE(archive);
    for (std::int64_t id = 1; id <= 3; ++id)
        archive->photoWithID(id)->setName(QStringLiteral("Renamed %1").arg(id));
    const QString crashedFile = archive->photoWithID(2)->image() ? archive->photoWithID(2)->image()->path() : QString();

    const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
    run(commit, archive);
    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    EXPECT_EQ(eventsOf(commit).filter(QStringLiteral("setd")),
              (QStringList{QStringLiteral("setd photo 1 {name}"), QStringLiteral("setd photo 2 {name}"),
                           QStringLiteral("setd photo 3 {name}")}));
    EXPECT_EQ(log->count(QStringLiteral("iPhoto unexpectedly quit while restoring information for the photo “%1”, restarting "
                                        "iPhoto and continuing…")
                             .arg(crashedFile)),
              1)
        << log->lines().join(u'\n').toStdString();

    const auto back = readBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->photoWithID(1)->name(), QStringLiteral("Renamed 1"));
    EXPECT_EQ(back->photoWithID(2)->name(), QStringLiteral("Photo 2")) << "its change died with iPhoto";
    EXPECT_EQ(back->photoWithID(3)->name(), QStringLiteral("Renamed 3"));
}

// iPhoto refusing a value as of the wrong kind (-1700): that attribute is
// logged and the photo's other attributes, and the next photo, are written.
TEST_P(VLCommitPhotosStandIn, aRefusedValueIsLoggedAndTheNextFollows)
{
    prepare(alphaWithPhotos(version(), 2));
    testControls.reset();
    testControls = std::make_unique<ScopedVariable>("VARNEL_STANDIN_TEST_CONTROLS", QByteArrayLiteral("event core/setd 1 refuse -1700"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    turnOn({QStringLiteral("Name"), QStringLiteral("Hidden")});
    const auto archive = read();
    ASSERT_TRUE(archive);
    archive->photoWithID(1)->setHiddenValue(true);
    archive->photoWithID(1)->setName(QStringLiteral("Renamed 1"));
    archive->photoWithID(2)->setName(QStringLiteral("Renamed 2"));

    const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
    run(commit, archive);
    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    // iPhoto 8's form sends no hidden state, so there its first event, the
    // name, is the one refused; the hidden state goes in with SQL.
    const bool eight = isIPhoto8(version());
    EXPECT_EQ(eventsOf(commit).filter(QStringLiteral("setd")),
              eight ? (QStringList{QStringLiteral("setd photo 1 {name}"), QStringLiteral("setd photo 2 {name}")})
                    : (QStringList{QStringLiteral("setd photo 1 hidden"), QStringLiteral("setd photo 1 {name}"),
                                   QStringLiteral("setd photo 2 {name}")}));
    EXPECT_EQ(log->count(QStringLiteral("An error occurred (-1700)")), 1) << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(commit->transferStats()->countForKey(VLTransferStatsPhotosHidden), eight ? 1u : 0u);

    const auto back = readBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->photoWithID(1)->hiddenValue(), eight);
    EXPECT_EQ(back->photoWithID(1)->name(), eight ? QStringLiteral("Photo 1") : QStringLiteral("Renamed 1"));
    EXPECT_EQ(back->photoWithID(2)->name(), QStringLiteral("Renamed 2"));
}

// A commit cancelled while the second of three photos is written ends
// with the cancellation at that photo: the third photo and the albums are
// not reached, iPhoto is left quitting, and the first photo stays written.
TEST_P(VLCommitPhotosStandIn, aCancellationEndsTheStepAtTheNextPhoto)
{
    prepare(alphaWithPhotos(version(), 3));
    turnOn({QStringLiteral("Name")});
    const auto archive = read();
    ASSERT_TRUE(archive);
    for (std::int64_t id = 1; id <= 3; ++id)
        archive->photoWithID(id)->setName(QStringLiteral("Renamed %1").arg(id));
    appendPhotos(archive->albumWithID(TripsID), {3});

    const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
    setBeforeEvent(commit, [](const QString& line, VLCommitChangesOperation& running) {
        if (line == QLatin1String("setd photo 2 {name}"))
            running.cancel();
    });
    run(commit, archive);
    const platform::ErrorPtr error = commit->operationError();
    ASSERT_TRUE(error);
    EXPECT_TRUE(isUserCancelledError(error)) << error->description().toStdString();
    const QStringList events = eventsOf(commit);
    EXPECT_TRUE(events.filter(QStringLiteral("photo 3")).isEmpty()) << events.join(u'\n').toStdString();
    EXPECT_TRUE(events.filter(QStringLiteral("ADD ")).isEmpty()) << "the albums are not reached";
    EXPECT_TRUE(platform::runMainLoopUntil([] { return !VLIPhotoIsRunning(); }, Patience)) << "iPhoto quits";

    const auto back = readBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->photoWithID(1)->name(), QStringLiteral("Renamed 1"));
    EXPECT_EQ(back->photoWithID(3)->name(), QStringLiteral("Photo 3"));
    EXPECT_EQ(idsOf(back->albumWithID(TripsID)), std::vector<std::int64_t>{1});
}

// A new album that iPhoto did not create (its 'NEWA' refused here; iPhoto
// killed while making it does the same) keeps its temporary id. The photos
// it lists are not sent to an album of that id, nor is it put in order: the
// album's errors are logged, and the commit goes on with the other albums
// and the rest of its steps.
TEST_P(VLCommitPhotosStandIn, photosOfAnAlbumIPhotoDidNotCreateAreLoggedAndTheCommitGoesOn)
{
    prepare(alphaWithPhotos(version(), 2));
    testControls.reset();
    testControls = std::make_unique<ScopedVariable>("VARNEL_STANDIN_TEST_CONTROLS", QByteArrayLiteral("event Varn/NEWA 1 refuse -1700"));
    VLResetIPhotoLaunchEnvironmentForTesting();
    turnOn({QStringLiteral("Name")});
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLAlbum* coasts = VLAlbum::insertInManagedObjectContext(archive->managedObjectContext().get());
    coasts->setTypeValue(static_cast<std::int32_t>(fourCC("albm").value()));
    coasts->setIdValue(archive->createTemporaryObjectID());
    coasts->setName(QStringLiteral("Coasts"));
    archive->addContainerToGroup(*coasts);
    appendPhotos(coasts, {2, 1});
    appendPhotos(archive->albumWithID(WalksID), {1});
    archive->photoWithID(2)->setName(QStringLiteral("Renamed 2"));

    const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
    run(commit, archive);
    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    EXPECT_EQ(log->count(QStringLiteral("An error occurred (-1700)")), 1) << log->lines().join(u'\n').toStdString();
    // iPhoto 8's form also puts the album's photos in order through scripting: that too is logged.
    EXPECT_EQ(log->count(QStringLiteral("because it was not created in iPhoto")), isIPhoto8(version()) ? 2 : 1)
        << log->lines().join(u'\n').toStdString();
    EXPECT_EQ(eventsOf(commit).filter(QStringLiteral("ADD ")), QStringList{QStringLiteral("ADD  %1 1").arg(WalksID)});

    const auto back = readBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->photoWithID(2)->name(), QStringLiteral("Renamed 2"));
    EXPECT_EQ(idsOf(back->albumWithID(WalksID)), (std::vector<std::int64_t>{2, 1}));
}

// What iPhoto's scripting cannot write is not dropped in silence: a keyword
// removed from a photo (the plug-in only assigns keywords) and a photo moved
// to another event (no photo attribute names the event) are each logged as
// not written, naming the photo and the change, and counted for the
// completion message; the commit still ends without error and writes the
// rest (the keyword added beside the removed one). The library keeps what
// was not written.
TEST_P(VLCommitPhotosStandIn, changesIPhotoCannotMakeAreLoggedAndCounted)
{
    fixtures::LibraryDescription description = alphaWithPhotos(version(), 3);
    description.events.push_back({.id = 2, .name = QStringLiteral("Cliffs"), .date = fixtures::utcDate(2012, 6, 2), .keyPhoto = 3});
    description.photos[2].event = 2;
    prepare(description);
    turnOn({QStringLiteral("Keywords")});
    const auto archive = read();
    ASSERT_TRUE(archive);
    VLPhoto* one = archive->photoWithID(1);
    VLPhoto* two = archive->photoWithID(2);
    VLPhoto* three = archive->photoWithID(3);
    ASSERT_TRUE(one && two && three);
    ASSERT_EQ(keywordNames(one), QStringList{QStringLiteral("Holiday")});
    one->removeKeywordsObject(keywordNamed(*archive, QStringLiteral("Holiday")));
    one->addKeywordsObject(keywordNamed(*archive, QStringLiteral("Beach")));
    archive->eventWithID(1)->setOrderedPhotos({one});
    archive->eventWithID(2)->setOrderedPhotos({three, two});
    ASSERT_EQ(two->eventIDValue(), 2);

    const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    const QStringList notWritten = log->lines().filter(QStringLiteral("Not written: "));
    ASSERT_EQ(notWritten.size(), 2) << log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(notWritten.filter(QStringLiteral("the keyword “Holiday” was not removed from the photo “Photo 1” (1) because iPhoto "
                                                 "cannot remove keywords from photos")).size() == 1)
        << notWritten.join(u'\n').toStdString();
    EXPECT_TRUE(notWritten.filter(QStringLiteral("the photo “Photo 2” (2) was not moved to the event “Cliffs” because iPhoto "
                                                 "cannot move photos to another event")).size() == 1)
        << notWritten.join(u'\n').toStdString();
    const auto stats = commit->transferStats();
    EXPECT_EQ(stats->countForKey(QStringLiteral("changesNotWritten")), 2u);
    EXPECT_EQ(stats->localizedCompletionMessageWithKeyOrdering(QStringList{QStringLiteral("changesNotWritten")}),
              QStringLiteral("2 changes could not be written because iPhoto cannot remove keywords from photos or move photos to "
                             "another event."));

    const auto back = readBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(keywordNames(back->photoWithID(1)), (QStringList{QStringLiteral("Beach"), QStringLiteral("Holiday")}));
    EXPECT_EQ(back->photoWithID(2)->eventIDValue(), 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitPhotosStandIn, ::testing::Values("8.1.2", "9.2", "9.4.3"), versionName);

} // namespace vlcommitphotostests
