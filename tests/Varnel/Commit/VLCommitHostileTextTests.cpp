// Names and texts with characters XML cannot carry (NUL and other control
// characters; tab and line feed are carried), committed through the real
// stand-in of 8.1.2 and 9.4.3 with the real loader and plug-in: a new album,
// a new keyword, a new event with its comment, a new photo's name and
// comment, and an existing photo renamed. The commit writes them without
// those characters and says so once in the task log, so that the library's
// database and its AlbumData.xml read back alike: both readers give the
// names as written.

#include "CommitEndToEndTestSupport.h"

#include "Varnel/Source/Readers/VLXMLLoadOperation.h"

namespace vlcommithostiletexttests {

using namespace endtoendtest;

class VLCommitHostileText : public EndToEndTest
{
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        setCommitDefaults(PreservedKeys);
    }
};

TEST_P(VLCommitHostileText, charactersXMLCannotCarryAreLeftOutOnceAndBothFilesAgree)
{
    prepare(alphaWithPhotos(version(), 3));
    const auto archive = read();
    ASSERT_TRUE(archive);
    const bool eight = isIPhoto8(version());
    const auto hostile = [](const char* before, char16_t control, const char* after) {
        return QString::fromUtf8(before) + QChar(control) + QString::fromUtf8(after);
    };

    Wanted wanted;
    for (int i = 1; i <= 3; ++i) {
        const QString label = QStringLiteral("Photo %1").arg(i);
        wanted.photos[label] = {.name = label, .date = fixtures::utcDate(2012, 5, 12, 10, i), .event = QStringLiteral("Coast"),
                                .master = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))};
        wanted.ids[label] = i;
    }
    wanted.photos[QStringLiteral("Photo 1")].keywords = {QStringLiteral("Holiday")};
    archive->photoWithID(2)->setName(hostile("Two", u'\x1b', "[0m"));
    wanted.photos[QStringLiteral("Photo 2")].name = QStringLiteral("Two[0m");

    VLAlbum* harbour = newAlbum(*archive, fourCC("albm"), hostile("Har", u'\0', "bour"), nullptr);
    addKeyword(*archive, hostile("Se", u'\x1f', "a"));
    const WantedPhoto written{.name = QStringLiteral("Pier 1"), .date = fixtures::utcDate(2013, 6, 1, 9, 1), .rating = 3,
                              .comment = QStringLiteral("Tab\tand\nline"), .event = QStringLiteral("Pier"),
                              .keywords = {QStringLiteral("Sea")}, .master = QStringLiteral("pier1.jpg")};
    WantedPhoto given = written;
    given.name = hostile("Pier", u'\0', " 1");
    given.comment = hostile("Tab\tand", u'\x07', "\nline");
    given.keywords = {hostile("Se", u'\x1f', "a")};
    VLPhoto* pier1 = newPhoto(*archive, given);
    wanted.photos[QStringLiteral("Pier 1")] = written;
    newEvent(*archive, {.name = hostile("Pi", u'\x01', "er"), .comment = hostile("At the", u'\x0b', " pier"), .date = written.date},
             {pier1}, {});
    setPhotos(harbour, {pier1});

    const auto commit = recordingCommit(archive, std::make_shared<CommitObserver>());
    commit->setCopyPlaces(false);
    run(commit, archive);
    ASSERT_EQ(commit->operationError(), nullptr) << commit->operationError()->localizedDescription().toStdString();
    EXPECT_EQ(log->lines().filter(QStringLiteral("Control characters that iPhoto's AlbumData.xml cannot hold were removed")).size(), 1)
        << text(log->lines());
    ASSERT_FALSE(pier1->hasTemporaryID());
    wanted.ids[QStringLiteral("Pier 1")] = pier1->idValue();

    wanted.events = {{.name = QStringLiteral("Coast"), .date = eight ? fixtures::utcDate(2012, 5, 12) : wanted.photos[QStringLiteral("Photo 1")].date,
                      .photos = {QStringLiteral("Photo 1"), QStringLiteral("Photo 2"), QStringLiteral("Photo 3")}},
                     {.name = QStringLiteral("Pier"), .comment = QStringLiteral("At the pier"), .date = written.date,
                      .photos = {QStringLiteral("Pier 1")}}};
    const auto album = [](const QString& name, const QStringList& photos) {
        return WantedAlbum{.name = name, .type = fourCC("albm"), .parent = QStringLiteral("-"), .photos = photos};
    };
    wanted.albums = {album(QStringLiteral("Trips"), {QStringLiteral("Photo 1")}), album(QStringLiteral("Walks"), {QStringLiteral("Photo 2")}),
                     album(QStringLiteral("Shore"), {QStringLiteral("Photo 3")}), album(QStringLiteral("Harbour"), {QStringLiteral("Pier 1")})};
    wanted.keywords = {QStringLiteral("Holiday"), QStringLiteral("Beach"), QStringLiteral("Family"), QStringLiteral("Sea")};

    quitAndCheckDatabases(eight ? 2 : 4);
    {
        SCOPED_TRACE("the databases");
        const Carried carried{.keywords = true, .eventComments = eight, .computedAlbums = false};
        expectReadsAsWanted(eight ? std::shared_ptr<VLArchiveLoadOperation>(std::make_shared<VLSQLiteLoadOperation>())
                                  : std::make_shared<VLRedRockLoadOperation>(),
                            wanted, carried);
    }
    {
        SCOPED_TRACE("AlbumData.xml");
        const Carried carried{.keywords = eight, .eventComments = false, .computedAlbums = false};
        expectReadsAsWanted(std::make_shared<VLXMLLoadOperation>(), wanted, carried);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, VLCommitHostileText, ::testing::Values("8.1.2", "9.4.3"), versionName);

} // namespace vlcommithostiletexttests
