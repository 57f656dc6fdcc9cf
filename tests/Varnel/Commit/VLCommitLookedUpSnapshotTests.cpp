// A snapshot whose objects were looked up before the change was made in it
// (the way a pane, a preview or a duplicate action looks up albums, events,
// photos and keywords first) commits everything new in it: a new album
// inserted after the lookups gets its new photos, against the real stand-in
// of 8.1.2 and 9.4.3 with the real loader and plug-in, read back by the
// database reader of the library's format.

#include "CommitEndToEndTestSupport.h"

namespace vlcommitlookedupsnapshottests {

using namespace endtoendtest;

class VLCommitLookedUpSnapshot : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        for (const char* key : {"Name", "Keywords"})
            defaults()->setObject(Value(true), QStringLiteral("preservePhoto") + QString::fromLatin1(key));
        defaults()->setObject(Value(std::int64_t(60)), QStringLiteral("iPhotoTimeout"));
    }

    void TearDown() override
    {
        for (const char* key : {"Name", "Keywords"})
            defaults()->removeObjectForKey(QStringLiteral("preservePhoto") + QString::fromLatin1(key));
        defaults()->removeObjectForKey(QStringLiteral("iPhotoTimeout"));
        EndToEndTest::TearDown();
    }
};

TEST_P(VLCommitLookedUpSnapshot, aNewAlbumInsertedAfterTheSnapshotsObjectsWereLookedUpGetsItsPhotos)
{
    prepare(alphaWithPhotos(version(), 3));
    const auto archive = read();
    ASSERT_TRUE(archive);
    // Looked up before the change, as the program's panes and actions do.
    ASSERT_TRUE(archive->albumWithID(TripsID));
    ASSERT_TRUE(archive->photoWithID(1));
    ASSERT_EQ(archive->events().value_or(std::vector<VLEvent*>{}).size(), 1u);
    ASSERT_EQ(archive->keywords().value_or(std::vector<VLKeyword*>{}).size(), 3u);

    Wanted wanted;
    for (int i = 1; i <= 3; ++i) {
        const QString label = QStringLiteral("Photo %1").arg(i);
        wanted.photos[label] = {.name = label, .date = fixtures::utcDate(2012, 5, 12, 10, i), .event = QStringLiteral("Coast"),
                                .master = QStringLiteral("IMG_000%1.JPG").arg(i)};
        wanted.ids[label] = i;
    }
    wanted.photos[QStringLiteral("Photo 1")].keywords = {QStringLiteral("Holiday")};
    VLKeyword* sea = addKeyword(*archive, QStringLiteral("Sea"));
    VLAlbum* harbour = newAlbum(*archive, fourCC("albm"), QStringLiteral("Harbour"), nullptr);
    std::vector<VLPhoto*> photos;
    for (int n = 1; n <= 2; ++n) {
        const QString label = QStringLiteral("Pier %1").arg(n);
        wanted.photos[label] = {.name = label, .date = fixtures::utcDate(2013, 6, 1, 9, n), .event = QStringLiteral("Pier"),
                                .master = QStringLiteral("pier%1.jpg").arg(n)};
        photos.push_back(newPhoto(*archive, wanted.photos[label]));
        photos.back()->addKeywordsObject(sea);
        wanted.photos[label].keywords = {QStringLiteral("Sea")};
    }
    VLEvent* pier = newEvent(*archive, {.name = QStringLiteral("Pier"), .date = fixtures::utcDate(2013, 6, 1, 9, 1)}, photos, {});
    setPhotos(harbour, photos);

    const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
    run(commit, archive);
    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();
    for (VLPhoto* photo : photos) {
        ASSERT_FALSE(photo->hasTemporaryID());
        wanted.ids[photo->name()] = photo->idValue();
    }
    EXPECT_FALSE(pier->hasTemporaryID());

    const bool eight = isIPhoto8(version());
    // iPhoto 9 dates an event by its earliest photo.
    wanted.events = {{.name = QStringLiteral("Coast"), .date = eight ? fixtures::utcDate(2012, 5, 12) : fixtures::utcDate(2012, 5, 12, 10, 1),
                      .photos = {QStringLiteral("Photo 1"), QStringLiteral("Photo 2"), QStringLiteral("Photo 3")}},
                     {.name = QStringLiteral("Pier"), .date = fixtures::utcDate(2013, 6, 1, 9, 1),
                      .photos = {QStringLiteral("Pier 1"), QStringLiteral("Pier 2")}}};
    const auto album = [](const QString& name, const QStringList& photos) {
        return WantedAlbum{.name = name, .type = fourCC("albm"), .parent = QStringLiteral("-"), .photos = photos};
    };
    wanted.albums = {album(QStringLiteral("Trips"), {QStringLiteral("Photo 1")}), album(QStringLiteral("Walks"), {QStringLiteral("Photo 2")}),
                     album(QStringLiteral("Shore"), {QStringLiteral("Photo 3")}), album(QStringLiteral("Harbour"), {QStringLiteral("Pier 1"), QStringLiteral("Pier 2")})};
    wanted.keywords = {QStringLiteral("Holiday"), QStringLiteral("Beach"), QStringLiteral("Family"), QStringLiteral("Sea")};

    quitAndCheckDatabases(eight ? 2 : 4);
    const Carried carried{.keywords = true, .eventComments = false, .computedAlbums = false};
    expectReadsAsWanted(eight ? std::shared_ptr<VLArchiveLoadOperation>(std::make_shared<VLSQLiteLoadOperation>())
                              : std::make_shared<VLRedRockLoadOperation>(),
                        wanted, carried);
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitLookedUpSnapshot, ::testing::Values("8.1.2", "9.4.3"), versionName);

} // namespace vlcommitlookedupsnapshottests
