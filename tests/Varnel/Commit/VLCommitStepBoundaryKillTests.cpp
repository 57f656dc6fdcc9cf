// iPhoto killed (SIGKILL) between two steps of a commit, as the next step
// begins, against the real stand-in of 8.1.2 and 9.4.3 with the real loader
// and plug-in: one change that gives every step work (a new folder with a
// new album in it, a new keyword, a new event of two photos in that album,
// an existing photo renamed, rated and added to an album), one commit per
// step boundary. The step's first event meets the dead iPhoto; the commit
// relaunches it before sending, names the relaunch once in the task log at
// error level and ends without error, and the library's database reader
// reads back every change: nothing of the step or of the steps after it is
// lost. A kill as the album order is put right (iPhoto 9 quits iPhoto for
// it anyway) needs no relaunch there and costs nothing either.

#include "CommitEndToEndTestSupport.h"

#include <signal.h>

#include <thread>

namespace vlcommitstepboundarykilltests {

using namespace endtoendtest;

// A recording commit that kills iPhoto as the step named `killAt` begins.
template <class Base>
class BoundaryKillingCommit : public RecordingCommit<Base>
{
public:
    BoundaryKillingCommit(std::shared_ptr<VLArchive> archive, std::shared_ptr<CommitObserver> observer, QString killAt)
        : RecordingCommit<Base>(std::move(archive), std::move(observer)), m_killAt(std::move(killAt))
    {
    }
    bool killed() const { return m_killed; }

protected:
    platform::ErrorPtr createNewAlbums() override { return at(QStringLiteral("createNewAlbums"), [this] { return RecordingCommit<Base>::createNewAlbums(); }); }
    platform::ErrorPtr buildAlbumHierarchy() override
    {
        return at(QStringLiteral("buildAlbumHierarchy"), [this] { return RecordingCommit<Base>::buildAlbumHierarchy(); });
    }
    platform::ErrorPtr createNewKeywords() override
    {
        return at(QStringLiteral("createNewKeywords"), [this] { return RecordingCommit<Base>::createNewKeywords(); });
    }
    platform::ErrorPtr importEvents() override { return at(QStringLiteral("importEvents"), [this] { return RecordingCommit<Base>::importEvents(); }); }
    platform::ErrorPtr applyChangesToExistingPhotos() override
    {
        return at(QStringLiteral("applyChangesToExistingPhotos"), [this] { return RecordingCommit<Base>::applyChangesToExistingPhotos(); });
    }
    platform::ErrorPtr correctAlbumOrdering() override
    {
        return at(QStringLiteral("correctAlbumOrdering"), [this] { return RecordingCommit<Base>::correctAlbumOrdering(); });
    }

private:
    template <class Step>
    platform::ErrorPtr at(const QString& step, Step run)
    {
        if (step == m_killAt && VLIPhotoIsRunning()) {
            killIPhoto();
            m_killed = !VLIPhotoIsRunning();
        }
        return run();
    }

    QString m_killAt;
    std::atomic<bool> m_killed{false};
};

class VLCommitStepBoundaryKill : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        setCommitDefaults(PreservedKeys);
    }

    // The change committed with iPhoto killed as `step` begins; every
    // change read back.
    void killAsStepBegins(const QString& step)
    {
        prepare(alphaWithPhotos(version(), 3));
        const auto errors = std::make_shared<ErrorLineCapture>();
        log = errors;
        const auto archive = read();
        ASSERT_TRUE(archive);
        const bool eight = isIPhoto8(version());

        Wanted wanted;
        for (int i = 1; i <= 3; ++i) {
            const QString label = QStringLiteral("Photo %1").arg(i);
            wanted.photos[label] = existingCoastPhoto(i);
            wanted.ids[label] = i;
        }
        // An existing photo renamed and rated, and added to Walks.
        VLPhoto* two = archive->photoWithID(2);
        ASSERT_TRUE(two);
        two->setName(QStringLiteral("Renamed"));
        two->setRatingValue(4);
        wanted.photos[QStringLiteral("Photo 2")].name = QStringLiteral("Renamed");
        wanted.photos[QStringLiteral("Photo 2")].rating = 4;
        appendPhotos(archive->albumWithID(WalksID), {3});
        // A new folder holding a new album, a new keyword, a new event whose
        // photos carry the keyword and fill the album.
        VLAlbum* seaside = newAlbum(*archive, fourCC("fldr"), QStringLiteral("Seaside"), nullptr);
        VLAlbum* harbour = newAlbum(*archive, fourCC("albm"), QStringLiteral("Harbour"), seaside);
        addKeyword(*archive, QStringLiteral("Sea"));
        std::vector<VLPhoto*> made;
        for (int n = 1; n <= 2; ++n) {
            const QString label = QStringLiteral("Pier %1").arg(n);
            const WantedPhoto photo{.name = label, .date = fixtures::utcDate(2013, 6, 1, 9, n), .rating = n + 1,
                                    .comment = QStringLiteral("About ") + label, .event = QStringLiteral("Pier"),
                                    .keywords = {QStringLiteral("Sea")}, .master = QStringLiteral("pier%1.jpg").arg(n)};
            made.push_back(newPhoto(*archive, photo));
            wanted.photos[label] = photo;
        }
        VLEvent* pier = newEvent(*archive, {.name = QStringLiteral("Pier"), .comment = QStringLiteral("At the pier"),
                                            .date = wanted.photos[QStringLiteral("Pier 1")].date},
                                 made, {});
        setPhotos(harbour, made);

        const auto observer = std::make_shared<CommitObserver>();
        std::shared_ptr<VLCommitChangesOperation> commit;
        std::function<bool()> killed;
        if (eight) {
            const auto killing = std::make_shared<BoundaryKillingCommit<VLCommitChangesVersion8Operation>>(archive, observer, step);
            killed = [killing] { return killing->killed(); };
            commit = killing;
        } else {
            const auto killing = std::make_shared<BoundaryKillingCommit<VLCommitChangesVersion9Operation>>(archive, observer, step);
            killed = [killing] { return killing->killed(); };
            commit = killing;
        }
        commit->setCopyPlaces(false);
        run(commit, archive);
        ASSERT_TRUE(killed()) << "iPhoto ran as " << step.toStdString() << " began";
        EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->localizedDescription().toStdString();
        const QStringList relaunches = errors->errors().filter(QStringLiteral("iPhoto unexpectedly quit before "));
        // iPhoto 9's album order is written with iPhoto quit.
        const bool needsIPhoto = !(step == QLatin1String("correctAlbumOrdering") && !eight);
        EXPECT_EQ(relaunches.size(), needsIPhoto ? 1 : 0) << text(errors->lines());
        EXPECT_EQ(errors->errors().size(), relaunches.size()) << "no other error: " << text(errors->errors());

        for (int n = 1; n <= 2; ++n) {
            VLPhoto* photo = made[std::size_t(n - 1)];
            ASSERT_FALSE(photo->hasTemporaryID()) << "Pier " << n << " imported";
            wanted.ids[QStringLiteral("Pier %1").arg(n)] = photo->idValue();
        }
        wanted.events = {{.name = QStringLiteral("Coast"), .date = eight ? fixtures::utcDate(2012, 5, 12) : existingCoastPhoto(1).date,
                          .photos = {QStringLiteral("Photo 1"), QStringLiteral("Photo 2"), QStringLiteral("Photo 3")}},
                         {.name = pier->name(), .comment = pier->comment(), .date = pier->date(),
                          .photos = {QStringLiteral("Pier 1"), QStringLiteral("Pier 2")}}};
        const auto album = [](const QString& name, const QString& parent, const QStringList& photos) {
            return WantedAlbum{.name = name, .type = fourCC("albm"), .parent = parent, .photos = photos};
        };
        wanted.albums = {album(QStringLiteral("Trips"), QStringLiteral("-"), {QStringLiteral("Photo 1")}),
                         album(QStringLiteral("Walks"), QStringLiteral("-"), {QStringLiteral("Photo 2"), QStringLiteral("Photo 3")}),
                         album(QStringLiteral("Shore"), QStringLiteral("-"), {QStringLiteral("Photo 3")}),
                         album(QStringLiteral("Harbour"), QStringLiteral("Seaside"), {QStringLiteral("Pier 1"), QStringLiteral("Pier 2")}),
                         {.name = QStringLiteral("Seaside"), .type = fourCC("fldr"), .parent = QStringLiteral("-")}};
        wanted.keywords = {QStringLiteral("Holiday"), QStringLiteral("Beach"), QStringLiteral("Family"), QStringLiteral("Sea")};

        quitAndCheckDatabases(eight ? 2 : 4);
        const Carried carried{.keywords = true, .eventComments = eight, .computedAlbums = false, .albumOrder = false};
        expectReadsAsWanted(eight ? std::shared_ptr<VLArchiveLoadOperation>(std::make_shared<VLSQLiteLoadOperation>())
                                  : std::make_shared<VLRedRockLoadOperation>(),
                            wanted, carried);
    }
};

// One commit per step boundary, each in a test of its own (a commit with a
// relaunch takes a while).
TEST_P(VLCommitStepBoundaryKill, killedAsAlbumsAreCreated) { killAsStepBegins(QStringLiteral("createNewAlbums")); }
TEST_P(VLCommitStepBoundaryKill, killedAsTheAlbumHierarchyIsBuilt) { killAsStepBegins(QStringLiteral("buildAlbumHierarchy")); }
TEST_P(VLCommitStepBoundaryKill, killedAsKeywordsAreCreated) { killAsStepBegins(QStringLiteral("createNewKeywords")); }
TEST_P(VLCommitStepBoundaryKill, killedAsEventsAreImported) { killAsStepBegins(QStringLiteral("importEvents")); }
TEST_P(VLCommitStepBoundaryKill, killedAsExistingPhotosAreChanged) { killAsStepBegins(QStringLiteral("applyChangesToExistingPhotos")); }
TEST_P(VLCommitStepBoundaryKill, killedAsAlbumsArePutInOrder) { killAsStepBegins(QStringLiteral("correctAlbumOrdering")); }

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitStepBoundaryKill, ::testing::Values("8.1.2", "9.4.3"), versionName);

} // namespace vlcommitstepboundarykilltests
