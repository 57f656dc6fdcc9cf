// iPhoto killed (SIGKILL) three times during one commit, each time at
// another step, against the real stand-in of 8.1.2 and 9.4.3 with the real
// loader and plug-in:
//   1. while it imports the first new event ("Pier"): the stand-in kills
//      itself halfway through the import;
//   2. as it receives the keywords of the second photo of the second event
//      ("Cliffs 2"): the relaunched stand-in kills itself at its second
//      'ASSK';
//   3. while the commit fills the existing albums with existing photos (the
//      first 'ADD ' of the existing photos' step): the test kills it.
// The commit relaunches iPhoto after each kill and ends without error; each
// interrupted item is named in the task log by the commit's own error line;
// every database of the library passes the integrity check, and both
// readers of the library's format read back everything the change made
// after each kill: the rest of the second event, the third event, the new
// album's photos and the other albums' new members. What a kill
// interrupted must not damage the library: the first event's photos are
// none of iPhoto's, the interrupted photo has no keywords (iPhoto died as it
// received them) and the interrupted album holds all of its new photos or
// none.

#include "CommitEndToEndTestSupport.h"

#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"

#include <signal.h>

#include <atomic>
#include <thread>

namespace vlcommitstandinrelaunchtests {

using namespace endtoendtest;

// A recording commit that tells the test before each opening of the library
// in iPhoto (the commit's own, and each relaunch after a crash), so that
// the test can choose the faults of the iPhoto about to start.
template <class Base>
class KillingCommit : public RecordingCommit<Base>
{
public:
    KillingCommit(std::shared_ptr<VLArchive> archive, std::shared_ptr<CommitObserver> observer, std::function<void()> beforeOpening)
        : RecordingCommit<Base>(std::move(archive), std::move(observer)), m_beforeOpening(std::move(beforeOpening))
    {
    }

    void setSubOperation(const std::shared_ptr<ZROperation>& operation) override
    {
        if (std::dynamic_pointer_cast<VLOpenLibraryOperation>(operation))
            m_beforeOpening();
        RecordingCommit<Base>::setSubOperation(operation);
    }

private:
    std::function<void()> m_beforeOpening;
};

class VLCommitStandInRelaunch : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        setCommitDefaults(PreservedKeys);
    }

    std::shared_ptr<VLCommitChangesOperation> killingCommit(const std::shared_ptr<VLArchive>& archive,
                                                            const std::shared_ptr<CommitObserver>& observer,
                                                            std::function<void()> beforeOpening)
    {
        if (isIPhoto8(version()))
            return std::make_shared<KillingCommit<VLCommitChangesVersion8Operation>>(archive, observer, std::move(beforeOpening));
        return std::make_shared<KillingCommit<VLCommitChangesVersion9Operation>>(archive, observer, std::move(beforeOpening));
    }

    std::shared_ptr<ErrorLineCapture> levels = std::make_shared<ErrorLineCapture>();
};

TEST_P(VLCommitStandInRelaunch, threeKillsInOneCommitEachCostOnlyTheItemTheyInterrupted)
{
    prepare(alphaWithPhotos(version(), 3));
    log = levels;
    const auto archive = read();
    ASSERT_TRUE(archive);

    // ---- the change: three new events of two photos each, with the
    // keywords "Beach" and the new "Sea", all in the new album "Harbour";
    // the existing photos into each other's albums.
    Wanted wanted;
    for (int i = 1; i <= 3; ++i) {
        const QString label = QStringLiteral("Photo %1").arg(i);
        wanted.photos[label] = existingCoastPhoto(i);
        wanted.ids[label] = i;
    }
    addKeyword(*archive, QStringLiteral("Sea"));
    VLAlbum* harbour = newAlbum(*archive, fourCC("albm"), QStringLiteral("Harbour"), nullptr);
    std::map<QString, VLPhoto*> made;
    std::vector<VLEvent*> events;
    std::vector<VLPhoto*> harbourPhotos;
    int minute = 0;
    for (const char* eventName : {"Pier", "Cliffs", "Bay"}) {
        const QString name = QString::fromLatin1(eventName);
        std::vector<VLPhoto*> photos;
        platform::Date earliest;
        for (int n = 1; n <= 2; ++n) {
            const QString label = QStringLiteral("%1 %2").arg(name).arg(n);
            ++minute;
            const WantedPhoto photo{.name = label, .date = fixtures::utcDate(2013, 6, 1, 9, minute), .rating = minute % 5 + 1,
                                    .comment = QStringLiteral("About ") + label, .event = name,
                                    .keywords = {QStringLiteral("Beach"), QStringLiteral("Sea")},
                                    .master = name.toLower() + QString::number(n) + QStringLiteral(".jpg")};
            made[label] = newPhoto(*archive, photo);
            photos.push_back(made[label]);
            harbourPhotos.push_back(made[label]);
            if (n == 1)
                earliest = photo.date;
            if (name != QLatin1String("Pier"))
                wanted.photos[label] = photo;
        }
        // Dated by its earliest photo, as iPhoto 9 dates it.
        events.push_back(newEvent(*archive, {.name = name, .comment = QStringLiteral("At ") + name, .date = earliest}, photos, {}));
    }
    setPhotos(harbour, harbourPhotos);
    for (const auto& [albumID, added] : std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>>{
             {TripsID, {2, 3}}, {WalksID, {1}}, {ShoreID, {1, 2}}})
        appendPhotos(archive->albumWithID(albumID), added);

    // ---- the kills. The faults of each iPhoto are chosen as it is about
    // to start: the first dies in the first import, the second at its second
    // keyword assignment; the third is killed by the test before the first
    // photos are added to an album in the existing photos' step.
    const QStringList faults{QStringLiteral("point import.mid 1 kill"), QStringLiteral("event Varn/ASSK 2 kill")};
    std::atomic<int> openings{0};
    setStandInControls(faults[0]);
    const auto observer = std::make_shared<CommitObserver>();
    const auto commit = killingCommit(archive, observer, [&] {
        const int opening = openings++;
        if (opening >= 1) {
            qputenv("VARNEL_STANDIN_TEST_CONTROLS", qsizetype(opening) < faults.size() ? faults[opening].toUtf8() : QByteArrayLiteral("on"));
            VLResetIPhotoLaunchEnvironmentForTesting();
        }
    });
    commit->setCopyPlaces(false);
    std::atomic<std::int64_t> interruptedAlbum{0};
    setBeforeEvent(commit, [&](const QString& line, VLCommitChangesOperation&) {
        if (interruptedAlbum == 0 && line.startsWith(QLatin1String("ADD  ")) && observer->steps().endsWith(QStringLiteral("applyChangesToExistingPhotos"))) {
            interruptedAlbum = line.section(u' ', 1, 1, QString::SectionSkipEmpty).toLongLong();
            killIPhoto();
        }
    });
    run(commit, archive);
    EXPECT_EQ(commit->operationError(), nullptr) << commit->operationError()->description().toStdString();

    // ---- each interrupted item named by the commit's error line
    const QString allLines = levels->lines().join(u'\n');
    EXPECT_EQ(levels->errorsContaining(QStringLiteral("iPhoto unexpectedly quit while copying the event “Pier”")), 1) << allLines.toStdString();
    const QString cliffs2Path = made[QStringLiteral("Cliffs 2")]->image()->path();
    EXPECT_EQ(levels->errorsContaining(QStringLiteral("iPhoto unexpectedly quit while restoring information for the photo “%1”").arg(cliffs2Path)), 1)
        << allLines.toStdString();
    ASSERT_NE(interruptedAlbum.load(), 0) << "the existing photos were added to albums";
    VLAlbum* interrupted = archive->albumWithID(interruptedAlbum);
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(levels->errorsContaining(QStringLiteral("iPhoto unexpectedly quit while adding photos to the album “%1”").arg(interrupted->name())), 1)
        << allLines.toStdString();
    EXPECT_GE(openings.load(), 4) << "the commit's opening and a relaunch after each kill";

    // ---- what the kills interrupted
    for (VLPhoto* photo : events[0]->orderedPhotos())
        EXPECT_TRUE(photo->hasTemporaryID()) << "Pier's photos were never iPhoto's";
    wanted.photos[QStringLiteral("Cliffs 2")].keywords.clear();

    // ---- everything after each kill
    for (const char* label : {"Cliffs 1", "Cliffs 2", "Bay 1", "Bay 2"}) {
        VLPhoto* photo = made[QString::fromLatin1(label)];
        ASSERT_FALSE(photo->hasTemporaryID()) << label;
        wanted.ids[QString::fromLatin1(label)] = photo->idValue();
    }
    const bool eight = isIPhoto8(version());
    // iPhoto 9 dates an event by its earliest photo.
    wanted.events = {{.name = QStringLiteral("Coast"), .date = eight ? fixtures::utcDate(2012, 5, 12) : existingCoastPhoto(1).date,
                      .photos = {QStringLiteral("Photo 1"), QStringLiteral("Photo 2"), QStringLiteral("Photo 3")}}};
    for (VLEvent* event : {events[1], events[2]})
        wanted.events.push_back({.name = event->name(), .comment = event->comment(), .date = event->date(),
                                 .photos = {event->name() + QStringLiteral(" 1"), event->name() + QStringLiteral(" 2")}});
    const QStringList allNew{QStringLiteral("Cliffs 1"), QStringLiteral("Cliffs 2"), QStringLiteral("Bay 1"), QStringLiteral("Bay 2")};
    const QString p1 = QStringLiteral("Photo 1"), p2 = QStringLiteral("Photo 2"), p3 = QStringLiteral("Photo 3");
    const auto album = [](const QString& name, const QStringList& photos) {
        return WantedAlbum{.name = name, .type = fourCC("albm"), .parent = QStringLiteral("-"), .photos = photos};
    };
    wanted.albums = {album(QStringLiteral("Trips"), {p1, p2, p3}), album(QStringLiteral("Walks"), {p2, p1}),
                     album(QStringLiteral("Shore"), {p3, p1, p2}), album(QStringLiteral("Harbour"), allNew)};
    // The interrupted album holds all of its new photos or none: 'ADD ' is
    // one change of iPhoto's.
    Wanted unfilled = wanted;
    const std::map<std::int64_t, std::pair<int, QStringList>> before{
        {TripsID, {0, {p1}}}, {WalksID, {1, {p2}}}, {ShoreID, {2, {p3}}}};
    ASSERT_TRUE(before.count(interruptedAlbum));
    unfilled.albums[std::size_t(before.at(interruptedAlbum).first)].photos = before.at(interruptedAlbum).second;
    wanted.keywords = {QStringLiteral("Holiday"), QStringLiteral("Beach"), QStringLiteral("Family"), QStringLiteral("Sea")};

    // iPhoto 8: iPhotoMain.db, iPhotoAux.db; iPhoto 9: Library, Properties, ImageProxies, Faces.
    quitAndCheckDatabases(eight ? 2 : 4);
    // Albums' photos as sets: the order is not what the kills are about.
    {
        SCOPED_TRACE("the databases");
        const Carried carried{.keywords = true, .eventComments = eight, .computedAlbums = false, .albumOrder = false};
        expectReadsAsOneOf(eight ? std::shared_ptr<VLArchiveLoadOperation>(std::make_shared<VLSQLiteLoadOperation>())
                                 : std::make_shared<VLRedRockLoadOperation>(),
                           wanted, unfilled, carried);
    }
    {
        SCOPED_TRACE("AlbumData.xml");
        // iPhoto 9.4 names no keywords in AlbumData.xml; an event's comment
        // (written into iPhotoMain.db after iPhoto quit; iPhoto 9 keeps none
        // that a reader reads) shows there only once iPhoto writes the file again.
        const Carried carried{.keywords = eight, .eventComments = false, .computedAlbums = false, .albumOrder = false};
        expectReadsAsOneOf(std::make_shared<VLXMLLoadOperation>(), wanted, unfilled, carried);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitStandInRelaunch, ::testing::Values("8.1.2", "9.4.3"), versionName);

} // namespace vlcommitstandinrelaunchtests
