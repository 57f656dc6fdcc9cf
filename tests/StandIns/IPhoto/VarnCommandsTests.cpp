// The plug-in's commands, with the real plug-in loaded into this process as
// into each iPhoto version: Varnel's events of class 'Varn' answered by the
// stand-in's scripting through the plug-in, the library changed as one
// operation per host change and read back.

#include "tests/StandIns/IPhoto/VarnPluginTestSupport.h"

#include "StandIns/Host/HostInterface.h"
#include "StandIns/Host/HostRuntime.h"
#include "StandIns/Host/HostScripting.h"
#include "StandIns/iPhoto/IPhotoHostScripting.h"
#include "StandIns/iPhoto/IPhotoHostSurface.h"
#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/KeywordManager.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/TypedStreamArchiver.h"
#include "tests/fixtures/KeyedArchiveWriter.h"
#include "tests/fixtures/SmartConditionsWriter.h"
#include "Platform/Foundation/MainQueue.h"
#include "support/StandIns/StandInHarness.h"

#include <QtCore/QRegularExpression>

#include <dlfcn.h>

#include <chrono>

using namespace iphototest;

// iPhoto 8 keeps its own albums (the library, the trash, last import...) at
// keys from 999000 on.
constexpr standin::Id FirstIPhoto8OwnAlbum = 999000;
// iPhoto 9 numbers its own lists from 1 (Projects) to 10 (Flagged).
constexpr standin::Id LastIPhoto9OwnAlbum = 10;
using namespace std::chrono_literals;
using standinhost::HostRuntime;

namespace {

const standin::LibraryVersion varnIPhoto812{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
const standin::LibraryVersion varnIPhoto911{standin::LibraryFormat::IPhoto9, QStringLiteral("9.1.1")};
const standin::LibraryVersion varnIPhoto92{standin::LibraryFormat::IPhoto9, QStringLiteral("9.2")};
const standin::LibraryVersion varnIPhoto932{standin::LibraryFormat::IPhoto9, QStringLiteral("9.3.2")};
const standin::LibraryVersion varnIPhoto943{standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")};

bool varnIsIPhoto9(const ScriptingSetup& setup)
{
    return setup.version.format == standin::LibraryFormat::IPhoto9;
}

} // namespace

// The plug-in's commands against each iPhoto version.
class VarnCommands : public VarnPluginTest
{
};

INSTANTIATE_TEST_SUITE_P(InProcess, VarnCommands,
                         ::testing::Values(ScriptingSetup{varnIPhoto812, false}, ScriptingSetup{varnIPhoto911, false},
                                           ScriptingSetup{varnIPhoto92, false}, ScriptingSetup{varnIPhoto932, false},
                                           ScriptingSetup{varnIPhoto943, false}),
                         setupName);

// 'ADDK' makes a keyword once, however often it is sent and whichever way
// the version's keyword manager offers: the list-keeping call (iPhoto 9), or
// the plain one with the name appended to the list when missing (iPhoto 8,
// and iPhoto 9 without the first).
TEST_P(VarnCommands, newKeywordIsMadeOnceAndListedOnce)
{
    const struct
    {
        const char* what;
        QStringList withdrawn;
        bool answersKeyword; // the plain call hands the keyword back
    } hosts[] = {
        {"as the version is", {}, !varnIsIPhoto9(GetParam())},
        {"without the list-keeping call", {QStringLiteral("KeywordManager findOrAddKeywordToKeywordListByString:")}, true},
    };
    for (const auto& row : hosts) {
        SCOPED_TRACE(row.what);
        declareHost(row.withdrawn);
        const QString name = QStringLiteral("Harbour ") + QString::fromLatin1(row.what);
        for (int time = 1; time <= 2; ++time) {
            const Reply reply = sendVarn(fourCC("ADDK"), text(name));
            ASSERT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
            EXPECT_EQ(reply.result.type() == platform::aetype::ObjectSpecifier, row.answersKeyword) << "time " << time;
        }
        EXPECT_EQ(keywordsNamed(name), 1);
        EXPECT_EQ(m_database->keywordManager()->keywordList().count(name), 1);
    }
    // A keyword the library has already.
    ASSERT_EQ(sendVarn(fourCC("ADDK"), text(QStringLiteral("Sea"))).errorNumber, 0);
    EXPECT_EQ(keywordsNamed(QStringLiteral("Sea")), 1);
    EXPECT_EQ(m_database->keywordManager()->keywordList().count(QStringLiteral("Sea")), 1);

}

// Anything but a name makes nothing and answers nothing; without a keyword
// manager nothing happens; 'DBUG' answers what the manager holds instead.
TEST_P(VarnCommands, newKeywordEdgeCases)
{
    const std::size_t before = m_database->contents().keywords.size();
    const struct
    {
        const char* what;
        AEDescriptor direct;
    } notNames[] = {
        {"a number", integer(42)},
        {"no direct parameter", AEDescriptor()},
        {"a photo", photoNamed(QStringLiteral("beach"))},
    };
    for (const auto& row : notNames) {
        SCOPED_TRACE(row.what);
        const Reply reply = sendVarn(fourCC("ADDK"), row.direct);
        EXPECT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
        EXPECT_EQ(reply.result.type(), platform::aetype::Null);
    }
    EXPECT_EQ(m_database->contents().keywords.size(), before);

    declareHost({QStringLiteral("PhotoLibraryDatabase keywordMgr")});
    EXPECT_EQ(sendVarn(fourCC("ADDK"), text(QStringLiteral("Dunes"))).errorNumber, 0);
    EXPECT_EQ(keywordsNamed(QStringLiteral("Dunes")), 0) << "no keyword manager: nothing made";

    declareHost({});
    const Reply debug = sendVarn(fourCC("ADDK"), text(QStringLiteral("Dunes")), {{fourCC("DBUG"), integer(1)}});
    ASSERT_EQ(debug.errorNumber, 0) << debug.errorText.toStdString();
    EXPECT_TRUE(debug.resultText().startsWith(QStringLiteral("scriptCommand = "))) << debug.resultText().toStdString();
    EXPECT_TRUE(debug.resultText().contains(QStringLiteral("; keywordList = ("))) << debug.resultText().toStdString();
    EXPECT_TRUE(debug.resultText().contains(QStringLiteral("Dunes"))) << "made before the text";
    EXPECT_EQ(keywordsNamed(QStringLiteral("Dunes")), 1);
}

namespace {

QStringList varnKeywordsOf(const iphotostandin::PhotoLibraryDatabase& database, standin::Id photo)
{
    QStringList names;
    if (const standin::ContentsPhoto* record = database.photoRecord(photo)) {
        for (standin::Id keyword : record->keywords) {
            if (const standin::ContentsKeyword* found = database.keywordRecord(keyword))
                names << found->name;
        }
    }
    names.sort();
    return names;
}

} // namespace

// 'ASSK' selects each photo in turn and assigns every keyword to it; after a
// photo that cannot be selected the later ones get nothing, and the reply
// carries the select's error.
TEST_P(VarnCommands, assignKeywordsPhotoByPhoto)
{
    const AEDescriptor gone = element(code::Photo, code::UniqueID, integer(IPhotoUniqueIDOffset + 999999));
    // Each row has keywords of its own, so that what it assigned shows alone.
    const struct
    {
        const char* what;
        QStringList keywords; // one: a single specifier; more: a list
        QStringList photos;   // "gone": a photo the library does not have; one: a single specifier
        std::int64_t error;
        QStringList receiving;
    } cases[] = {
        {"one keyword, one photo", {QStringLiteral("Calm")}, {QStringLiteral("dunes")}, 0, {QStringLiteral("dunes")}},
        {"two keywords, two photos", {QStringLiteral("Sand"), QStringLiteral("Sun")}, {QStringLiteral("beach"), QStringLiteral("harbour")}, 0,
         {QStringLiteral("beach"), QStringLiteral("harbour")}},
        {"the second of three unselectable", {QStringLiteral("Wind"), QStringLiteral("Wave")},
         {QStringLiteral("dunes"), QStringLiteral("gone"), QStringLiteral("beach")}, -1728, {QStringLiteral("dunes")}},
        {"a keyword the library lacks", {QStringLiteral("Nowhere")}, {QStringLiteral("beach"), QStringLiteral("dunes")}, 0, {}},
        {"no photos", {QStringLiteral("Lone")}, {}, 0, {}},
    };
    const QStringList names{QStringLiteral("beach"), QStringLiteral("dunes"), QStringLiteral("harbour")};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<AEDescriptor> keywords;
        for (const QString& keyword : row.keywords) {
            if (keyword != QLatin1String("Nowhere")) {
                ASSERT_EQ(sendVarn(fourCC("ADDK"), text(keyword)).errorNumber, 0);
            }
            keywords.push_back(element(code::Keyword, fourCC("name"), text(keyword)));
        }
        std::vector<AEDescriptor> photos;
        for (const QString& photo : row.photos)
            photos.push_back(photo == QLatin1String("gone") ? gone : photoNamed(photo));
        const Reply reply = sendVarn(fourCC("ASSK"), keywords.size() == 1 ? keywords.front() : list(keywords),
                                     {{fourCC("PHOT"), photos.size() == 1 ? photos.front() : list(photos)}});
        EXPECT_EQ(reply.errorNumber, row.error) << reply.errorText.toStdString();
        if (row.error != 0) {
            EXPECT_EQ(reply.errorText, QStringLiteral("Could not select photo"));
        }
        for (const QString& photo : names) {
            SCOPED_TRACE(photo.toStdString());
            const QStringList has = varnKeywordsOf(*m_database, photoKey(photo));
            for (const QString& keyword : row.keywords)
                EXPECT_EQ(has.contains(keyword), row.receiving.contains(photo)) << keyword.toStdString();
        }
    }

    const AEDescriptor sea = element(code::Keyword, fourCC("name"), text(QStringLiteral("Sea")));
    const Reply debug = sendVarn(fourCC("ASSK"), sea, {{fourCC("PHOT"), photoNamed(QStringLiteral("beach"))}, {fourCC("DBUG"), integer(1)}});
    ASSERT_EQ(debug.errorNumber, 0) << debug.errorText.toStdString();
    EXPECT_TRUE(debug.resultText().startsWith(QStringLiteral("scriptCommand = "))) << debug.resultText().toStdString();
    EXPECT_TRUE(debug.resultText().contains(QStringLiteral(", photos = ("))) << debug.resultText().toStdString();
}

namespace {

// The top-level albums of the library in display order, as "name (type)".
QStringList varnTopLevelAlbums(const iphotostandin::PhotoLibraryDatabase& database)
{
    QStringList albums;
    for (const standin::ContentsAlbum& album : database.contents().albums) {
        if (album.parent == 0)
            albums << QStringLiteral("%1 (%2)").arg(album.name, album.type);
    }
    return albums;
}

} // namespace

// 'NEWA' makes an album, folder or smart album, in no folder, right after
// the last of its group (first, after the library album, in an empty group),
// and answers its specifier; a name or type of the wrong kind is error 6.
TEST_P(VarnCommands, newAlbumOfEachTypeAndItsErrors)
{
    const struct
    {
        const char* what;
        AEDescriptor name;
        AEDescriptor type; // null: absent
        std::int64_t error;
        QString errorText;
        QString made; // "name (type)", empty: none
        QString after; // the top-level album right before it; empty: the library album or none
    } cases[] = {
        {"a folder", text(QStringLiteral("Trips")), typeCode(fourCC("fldr")), 0, QString(), QStringLiteral("Trips (fldr)"), QString()},
        {"an album without a type", text(QStringLiteral("Second")), AEDescriptor(), 0, QString(), QStringLiteral("Second (albm)"),
         QStringLiteral("Best (albm)")},
        {"a third album", text(QStringLiteral("Third")), typeCode(fourCC("albm")), 0, QString(), QStringLiteral("Third (albm)"),
         QStringLiteral("Second (albm)")},
        {"a smart album in an empty group", text(QStringLiteral("Clever")), typeCode(fourCC("smrt")), 0, QString(),
         QStringLiteral("Clever (smrt)"), QString()},
        {"a second folder", text(QStringLiteral("More")), typeCode(fourCC("fldr")), 0, QString(), QStringLiteral("More (fldr)"),
         QStringLiteral("Trips (fldr)")},
        {"a book", text(QStringLiteral("Book")), typeCode(fourCC("book")), 6,
         QStringLiteral("Invalid album type %1").arg(fourCC("book").value()), QString(), QString()},
        {"a type that is text", text(QStringLiteral("Book")), text(QStringLiteral("albm")), 6, QStringLiteral("Invalid album type albm"), QString(),
         QString()},
        {"a number as the name", integer(42), AEDescriptor(), 6, QStringLiteral("Invalid album name 42"), QString(), QString()},
        {"no name", AEDescriptor(), AEDescriptor(), 6, QStringLiteral("Invalid album name (null)"), QString(), QString()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const QStringList before = varnTopLevelAlbums(*m_database);
        std::vector<std::pair<FourCharCode, AEDescriptor>> parameters;
        if (row.type.type() != platform::aetype::Null)
            parameters.push_back({fourCC("alTy"), row.type});
        const Reply reply = sendVarn(fourCC("NEWA"), row.name, parameters);
        EXPECT_EQ(reply.errorNumber, row.error) << reply.errorText.toStdString();
        const QStringList albums = varnTopLevelAlbums(*m_database);
        if (row.made.isEmpty()) {
            EXPECT_EQ(reply.errorText, row.errorText);
            EXPECT_EQ(albums, before) << "nothing made";
            continue;
        }
        ASSERT_EQ(albums.count(row.made), 1) << albums.join(QStringLiteral(", ")).toStdString();
        // The user's albums in order, without those iPhoto keeps itself.
        QStringList users;
        const bool iPhoto8 = m_database->libraryVersion().format == standin::LibraryFormat::IPhoto8;
        for (const standin::ContentsAlbum& album : m_database->contents().albums) {
            const QString type = album.type;
            const bool own = iPhoto8 ? album.id >= FirstIPhoto8OwnAlbum : album.id <= LastIPhoto9OwnAlbum;
            if (album.parent == 0 && !own
                && (type == QLatin1String("albm") || type == QLatin1String("fldr") || type == QLatin1String("smrt")))
                users << QStringLiteral("%1 (%2)").arg(album.name, album.type);
        }
        const qsizetype at = users.indexOf(row.made);
        EXPECT_EQ(at > 0 ? users[at - 1] : QString(), row.after) << users.join(QStringLiteral(", ")).toStdString();
        // The reply names the new album.
        ASSERT_EQ(reply.result.type(), platform::aetype::ObjectSpecifier);
        const Reply name = get(property(code::Name, reply.result));
        EXPECT_EQ(name.resultText() + QStringLiteral(" (") + row.made.section(QLatin1Char('('), 1), row.made);
    }
}

namespace {

// Rating at least 4, as each application keeps a smart album's conditions:
// iPhoto 8's archived filters, iPhoto 9's archived query.
QByteArray varnIPhoto8RatingFilters()
{
    return fixtures::archivedSmartConditions({{{QStringLiteral("Type"), platform::Value(6)},
                                               {QStringLiteral("Operation"), platform::Value(5)},
                                               {QStringLiteral("IntArg1"), platform::Value(4)}}});
}

fixtures::ArchivedValue varnRatingQuery()
{
    using fixtures::ArchivedValue;
    return fixtures::smartAlbumQuery(true, 1,
                                     {ArchivedValue::dictionary({{QStringLiteral("queryIsEnabled"), ArchivedValue::fromBool(true)},
                                                                 {QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
                                                                 {QStringLiteral("queryType"), ArchivedValue::fromInteger(6)},
                                                                 {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(10)},
                                                                 {QStringLiteral("queryFirstValue"), ArchivedValue::fromInteger(4)}})});
}

// What Varnel sends as 'ALDT' for an iPhoto 8 smart album: its switches and
// its filters' bytes as read, archived non-keyed.
QByteArray varnIPhoto8AlbumData(const platform::Value& filterArrayData)
{
    platform::ValueDictionary settings{{QStringLiteral("matchAllFilters"), platform::Value(true)},
                                       {QStringLiteral("activeFilterBar"), platform::Value(false)},
                                       {QStringLiteral("keepRollsTogether"), platform::Value(false)}};
    if (!filterArrayData.isNone())
        settings[QStringLiteral("filterArrayData")] = filterArrayData;
    platform::ErrorPtr error;
    return platform::TypedStreamArchiver::archivedData(platform::Value(std::move(settings)), &error);
}

} // namespace

// 'NEWA' of a smart album with 'ALDT' takes over the conditions another
// library archived, decoded strictly in the host: conditions that read make
// the album (and Varnel's reader finds it choosing by them); data that does
// not read, or that would make any other class, is error 6 and no album.
TEST_P(VarnCommands, smartAlbumTakesItsArchivedConditions)
{
    const bool iPhoto9 = varnIsIPhoto9(GetParam());
    QByteArray strings;
    {
        platform::ErrorPtr error;
        strings = platform::TypedStreamArchiver::archivedData(platform::Value(platform::ValueArray{platform::Value(QStringLiteral("a"))}), &error);
    }
    fixtures::ArchivedValue foreign = varnRatingQuery();
    foreign.className = QStringLiteral("RKVersion");
    const struct
    {
        const char* what;
        QByteArray data;
        bool made;
    } cases[] = {
        {"conditions that read", iPhoto9 ? fixtures::keyedArchive(varnRatingQuery()) : varnIPhoto8AlbumData(platform::Value(varnIPhoto8RatingFilters())),
         true},
        {"switches without filters", iPhoto9 ? fixtures::keyedArchive(fixtures::smartAlbumQuery(true, 1, {})) : varnIPhoto8AlbumData(platform::Value()),
         true},
        {"bytes that are no archive", QByteArray("no archive at all"), false},
        {"no bytes", QByteArray(), false},
        {"a class that is not allowed", iPhoto9 ? fixtures::keyedArchive(foreign) : varnIPhoto8RatingFilters(), false},
        {"no dictionary at the root", iPhoto9 ? fixtures::keyedArchive(fixtures::ArchivedValue::array({})) : strings, false},
        {"filters that do not read", iPhoto9 ? QByteArray("not keyed") : varnIPhoto8AlbumData(platform::Value(QByteArray("not a stream"))), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const QString name = QString::fromLatin1(row.what);
        const QStringList before = varnTopLevelAlbums(*m_database);
        const Reply reply = sendVarn(fourCC("NEWA"), text(name),
                                     {{fourCC("alTy"), typeCode(fourCC("smrt"))},
                                      {fourCC("ALDT"), platform::AEDescriptor::create(fourCC("tdta"), row.data)}});
        if (row.made) {
            EXPECT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
            EXPECT_EQ(varnTopLevelAlbums(*m_database).count(name + QStringLiteral(" (smrt)")), 1);
        } else {
            EXPECT_EQ(reply.errorNumber, 6);
            EXPECT_FALSE(reply.errorText.isEmpty());
            EXPECT_EQ(reply.result.type(), platform::aetype::Null);
            EXPECT_EQ(varnTopLevelAlbums(*m_database), before) << "nothing made";
        }
    }
    // Harbour alone is rated 4 or more; beach and dunes are not rated.
    m_database->changePhoto(photoKey(QStringLiteral("harbour")), standin::PhotoChanges{.rating = 5});
    // Varnel's reader finds its model in the test's own resources, not iPhoto's.
    platform::Bundle::setMainBundlePath(QString());
    const standintest::ReadBack read = closeAndReadBack();
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
    QStringList smart;
    for (const QString& line : read.lines) {
        if (line.contains(QStringLiteral("(smrt)")))
            smart << line.section(QLatin1Char(' '), 1, -1).remove(QRegularExpression(QStringLiteral(" #\\d+"))).section(QStringLiteral(" comment="), 0, 0);
    }
    EXPECT_TRUE(smart.contains(QStringLiteral("conditions that read (smrt): [harbour]"))) << smart.join(u'\n').toStdString();
}

// 'TRSH' removes every photo it can, one remove each; a photo that cannot be
// removed makes the reply an error instead of a silent success.
TEST_P(VarnCommands, moveToTrashRemovesWhatItCanAndReportsTheFirstFailure)
{
    const AEDescriptor gone = element(code::Photo, code::UniqueID, integer(IPhotoUniqueIDOffset + 999999));
    const AEDescriptor album = element(code::Album, fourCC("name"), text(QStringLiteral("Best")));
    const struct
    {
        const char* what;
        std::vector<AEDescriptor> specifiers;
        std::int64_t error;
        QStringList trashed; // so far
    } cases[] = {
        {"an empty list", {}, 0, {}},
        {"one photo, not in a list", {photoNamed(QStringLiteral("dunes"))}, 0, {QStringLiteral("dunes")}},
        {"the second of three gone", {photoNamed(QStringLiteral("beach")), gone, photoNamed(QStringLiteral("harbour"))}, -1728,
         {QStringLiteral("dunes"), QStringLiteral("beach"), QStringLiteral("harbour")}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const AEDescriptor direct = row.specifiers.size() == 1 ? row.specifiers.front() : list(row.specifiers);
        const Reply reply = sendVarn(fourCC("TRSH"), direct);
        EXPECT_EQ(reply.errorNumber, row.error) << reply.errorText.toStdString();
        if (row.error != 0) {
            EXPECT_FALSE(reply.errorText.isEmpty());
        }
        for (const QString& photo : {QStringLiteral("beach"), QStringLiteral("dunes"), QStringLiteral("harbour")}) {
            const standin::ContentsPhoto* record = m_database->photoRecord(photoKey(photo));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->inTrash, row.trashed.contains(photo)) << photo.toStdString();
        }
    }
    // An album is no photo: the remove fails and says so.
    const Reply notAPhoto = sendVarn(fourCC("TRSH"), list({album}));
    EXPECT_NE(notAPhoto.errorNumber, 0);

}

// 'RGFC' rebuilds through the thumbnail operation from iPhoto 9.3 on (the
// kind the sender asks for) and through the face detector before (face
// tiles, whatever was asked); a host with neither way answers an error.
TEST_P(VarnCommands, regenerateThumbnailsOrFaceTilesByVersion)
{
    const QString version = GetParam().version.version;
    const bool operation = version.startsWith(QLatin1String("9.3")) || version.startsWith(QLatin1String("9.4"));
    const std::vector<standin::Id> photos{photoKey(QStringLiteral("beach")), photoKey(QStringLiteral("harbour"))};
    using Kind = standin::RegenerateKind;
    const struct
    {
        const char* what;
        bool thumbType;
        QStringList withdrawn;
        std::int64_t error;
        std::vector<std::pair<Kind, std::vector<standin::Id>>> requests;
    } cases[] = {
        {"thumbnails", true, {}, 0,
         operation ? std::vector<std::pair<Kind, std::vector<standin::Id>>>{{Kind::Thumbnails, photos}}
                   : std::vector<std::pair<Kind, std::vector<standin::Id>>>{{Kind::FaceTiles, {photos[0]}}, {Kind::FaceTiles, {photos[1]}}}},
        {"face tiles", false, {}, 0,
         operation ? std::vector<std::pair<Kind, std::vector<standin::Id>>>{{Kind::FaceTiles, photos}}
                   : std::vector<std::pair<Kind, std::vector<standin::Id>>>{{Kind::FaceTiles, {photos[0]}}, {Kind::FaceTiles, {photos[1]}}}},
        {"neither way", true,
         {QStringLiteral("PhotoLibraryDatabase faceDetector"), QStringLiteral("HgRidList listFromNumbers:")}, -10000, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        declareHost(row.withdrawn);
        const std::size_t before = m_database->regenerationRequests().size();
        const Reply reply = sendVarn(fourCC("RGFC"),
                                     list({photoNamed(QStringLiteral("beach")), element(code::Album, fourCC("name"), text(QStringLiteral("Best"))),
                                           photoNamed(QStringLiteral("harbour"))}),
                                     {{fourCC("TTYP"), platform::AEDescriptor::create(platform::aetype::Boolean, QByteArray(1, row.thumbType ? 1 : 0))}});
        EXPECT_EQ(reply.errorNumber, row.error) << reply.errorText.toStdString();
        const auto& all = m_database->regenerationRequests();
        ASSERT_EQ(all.size() - before, row.requests.size());
        for (std::size_t i = 0; i < row.requests.size(); ++i) {
            EXPECT_EQ(all[before + i].kind, row.requests[i].first) << i;
            EXPECT_EQ(all[before + i].photos, row.requests[i].second) << i;
        }
    }
    // Withdrawing only the way of the other versions changes nothing.
    declareHost({operation ? QStringLiteral("PhotoLibraryDatabase faceDetector") : QStringLiteral("HgRidList listFromNumbers:")});
    EXPECT_EQ(sendVarn(fourCC("RGFC"), list({photoNamed(QStringLiteral("dunes"))})).errorNumber, 0);
}

// 'RVRT' is bound, and says it cannot revert.
TEST_P(VarnCommands, revertAnswersThatItIsNotSupported)
{
    const Reply reply = sendVarn(fourCC("RVRT"), list({photoNamed(QStringLiteral("beach"))}));
    EXPECT_EQ(reply.errorNumber, -10000);
    EXPECT_EQ(reply.errorText, QStringLiteral("Reverting a photo to its original is not supported."));
}

namespace {

QStringList varnChildrenOf(const iphotostandin::PhotoLibraryDatabase& database, standin::Id folder)
{
    QStringList children;
    for (const standin::ContentsAlbum& album : database.contents().albums) {
        if (album.parent == folder)
            children << album.name;
    }
    return children;
}

standin::Id varnAlbumNamed(const iphotostandin::PhotoLibraryDatabase& database, const QString& name)
{
    for (const standin::ContentsAlbum& album : database.contents().albums) {
        if (album.name == name)
            return album.id;
    }
    return 0;
}

} // namespace

// 'ADD ' puts photos into an album one add each, and moves an album into a
// folder: first on iPhoto 9.4, last before, with the folder opened in the
// album list the way the version can; an album is never its own folder.
TEST_P(VarnCommands, addPhotosToAnAlbumAndAnAlbumToAFolder)
{
    const bool firstPlace = GetParam().version.version.startsWith(QLatin1String("9.4"));
    const auto albumNamed = [](const QString& name) { return element(code::Album, fourCC("name"), text(name)); };
    for (const char* name : {"Trips", "Other Folder"})
        ASSERT_EQ(sendVarn(fourCC("NEWA"), text(QString::fromLatin1(name)), {{fourCC("alTy"), typeCode(fourCC("fldr"))}}).errorNumber, 0);
    for (const char* name : {"Old", "Lone"})
        ASSERT_EQ(sendVarn(fourCC("NEWA"), text(QString::fromLatin1(name))).errorNumber, 0);
    const standin::Id trips = varnAlbumNamed(*m_database, QStringLiteral("Trips"));

    // Photos, one or a list, into an album; an empty list does nothing.
    const standin::Id best = m_album;
    const struct
    {
        const char* what;
        std::vector<AEDescriptor> photos;
        QStringList in; // the album's photos after, by name
    } photoCases[] = {
        {"nothing", {}, {QStringLiteral("harbour"), QStringLiteral("beach")}},
        {"one photo", {photoNamed(QStringLiteral("dunes"))}, {QStringLiteral("harbour"), QStringLiteral("beach"), QStringLiteral("dunes")}},
        {"photos it has already", {photoNamed(QStringLiteral("beach")), photoNamed(QStringLiteral("dunes"))},
         {QStringLiteral("harbour"), QStringLiteral("beach"), QStringLiteral("dunes")}},
    };
    for (const auto& row : photoCases) {
        SCOPED_TRACE(row.what);
        const Reply reply = sendVarn(fourCC("ADD "), list(row.photos), {{fourCC("to  "), albumNamed(QStringLiteral("Best"))}});
        EXPECT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
        std::vector<standin::Id> expected;
        for (const QString& name : row.in)
            expected.push_back(photoKey(name));
        EXPECT_EQ(m_database->albumRecord(best)->photos, expected);
    }

    // Albums into folders, in this order.
    const struct
    {
        const char* what;
        QString album;
        QString destination;
        QStringList withdrawn;
        QStringList children; // of Trips after; empty: as before
        bool expanded;        // Trips opened once more
    } albumCases[] = {
        {"into an empty folder", QStringLiteral("Old"), QStringLiteral("Trips"), {}, {QStringLiteral("Old")}, true},
        {"next to an album there", QStringLiteral("Best"), QStringLiteral("Trips"), {},
         firstPlace ? QStringList{QStringLiteral("Best"), QStringLiteral("Old")} : QStringList{QStringLiteral("Old"), QStringLiteral("Best")}, true},
        {"a folder into itself", QStringLiteral("Trips"), QStringLiteral("Trips"), {}, {}, false},
        {"into an album", QStringLiteral("Lone"), QStringLiteral("Old"), {}, {}, false},
        {"without a way to open the folder", QStringLiteral("Lone"), QStringLiteral("Other Folder"),
         {QStringLiteral("IPAlbumViewController _recursiveExpandAlbum:"), QStringLiteral("IPAlbumViewController _recursiveExpandAlbum:group:"),
          QStringLiteral("IPAlbumViewController _recursiveExpandItem:group:subgroup:")},
         {}, false},
    };
    QStringList children;
    for (const auto& row : albumCases) {
        SCOPED_TRACE(row.what);
        declareHost(row.withdrawn);
        const std::size_t expandedBefore = m_database->expandedFolders().size();
        const Reply reply = sendVarn(fourCC("ADD "), list({albumNamed(row.album)}), {{fourCC("to  "), albumNamed(row.destination)}});
        EXPECT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
        if (!row.children.isEmpty())
            children = row.children;
        EXPECT_EQ(varnChildrenOf(*m_database, trips), children);
        EXPECT_EQ(m_database->expandedFolders().size(), expandedBefore + (row.expanded ? 1 : 0));
        if (row.expanded) {
            EXPECT_EQ(m_database->expandedFolders().back(), trips);
        }
    }
    EXPECT_TRUE(varnChildrenOf(*m_database, varnAlbumNamed(*m_database, QStringLiteral("Old"))).isEmpty());
    EXPECT_EQ(varnChildrenOf(*m_database, varnAlbumNamed(*m_database, QStringLiteral("Other Folder"))), QStringList{QStringLiteral("Lone")})
        << "moved without opening the folder";

}

// 'ADD ' into iPhoto's flagged album flags the photos, as iPhoto's own add
// does (the libraries of iPhoto 9 made here keep no flagged album: the
// commit's tests add to one of a library as iPhoto 9 writes it); into a
// folder, which holds no photos, iPhoto's add fails and the reply says so
// instead of a silent success.
TEST_P(VarnCommands, addIntoTheFlaggedAlbumFlagsAndAFailedAddIsReported)
{
    standin::Id flaggedAlbum = 0;
    for (const standin::ContentsAlbum& album : m_database->contents().albums)
        if (album.type == QLatin1String("flag"))
            flaggedAlbum = album.id;
    ASSERT_EQ(sendVarn(fourCC("NEWA"), text(QStringLiteral("Trips")), {{fourCC("alTy"), typeCode(fourCC("fldr"))}}).errorNumber, 0);
    const standin::Id trips = varnAlbumNamed(*m_database, QStringLiteral("Trips"));

    const struct
    {
        const char* what;
        standin::Id album;
        bool fails;
        bool dunesFlagged;
    } cases[] = {
        {"into the flagged album", flaggedAlbum, false, true},
        {"into a folder", trips, true, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        if (row.album == 0)
            continue;
        const Reply reply = sendVarn(fourCC("ADD "), list({photoNamed(QStringLiteral("dunes"))}),
                                     {{fourCC("to  "), element(code::Album, code::UniqueID, integer(row.album + IPhotoUniqueIDOffset))}});
        EXPECT_EQ(reply.errorNumber != 0, row.fails) << reply.errorText.toStdString();
        const standin::ContentsPhoto* dunes = m_database->photoRecord(photoKey(QStringLiteral("dunes")));
        ASSERT_NE(dunes, nullptr);
        EXPECT_EQ(dunes->flagged, row.dunesFlagged && flaggedAlbum != 0);
    }
    EXPECT_TRUE(m_database->albumRecord(trips)->photos.empty());
}

// Commands over many photos, as a commit sends them: 'ADD ' of 250 photos
// adds each one, in order; 'TRSH' of a part of 25 with one photo gone trashes
// the other 24 and answers the failure.
TEST_P(VarnCommands, addAndTrashManyPhotos)
{
    std::vector<standintest::ImportFile> files;
    for (int i = 0; i < 250; ++i)
        files.push_back({QStringLiteral("many/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), platform::Date(400'000'000.0 + i * 60)});
    platform::ErrorPtr error;
    const auto imported = m_database->library().importFiles({dropFiles(QStringLiteral("Many"), files), QStringLiteral("Many")}, {}, &error);
    ASSERT_TRUE(imported) << error;
    ASSERT_EQ(imported->photos.size(), 250u);
    ASSERT_TRUE(m_database->reload(&error)) << error;
    const auto specifier = [](standin::Id photo) {
        return element(code::Photo, code::UniqueID, integer(photo + IPhotoUniqueIDOffset));
    };

    std::vector<AEDescriptor> photos;
    std::vector<standin::Id> expected = m_database->albumRecord(m_album)->photos;
    for (const standin::ImportedPhoto& photo : imported->photos) {
        photos.push_back(specifier(photo.photo));
        expected.push_back(photo.photo);
    }
    const Reply added = sendVarn(fourCC("ADD "), list(photos), {{fourCC("to  "), element(code::Album, fourCC("name"), text(QStringLiteral("Best")))}});
    EXPECT_EQ(added.errorNumber, 0) << added.errorText.toStdString();
    EXPECT_EQ(m_database->albumRecord(m_album)->photos, expected);

    std::vector<AEDescriptor> part;
    std::vector<standin::Id> trashed;
    for (std::size_t i = 0; i < 24; ++i) {
        if (i == 12)
            part.push_back(specifier(999999));
        part.push_back(photos[i]);
        trashed.push_back(imported->photos[i].photo);
    }
    ASSERT_EQ(part.size(), 25u);
    const Reply trash = sendVarn(fourCC("TRSH"), list(part));
    EXPECT_EQ(trash.errorNumber, -1728) << trash.errorText.toStdString();
    for (std::size_t i = 0; i < 30; ++i) {
        const standin::ContentsPhoto* record = m_database->photoRecord(imported->photos[i].photo);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->inTrash, i < 24) << i;
    }
}

namespace {

bool varnTruth(const Reply& reply)
{
    AEDescriptor boolean;
    if (reply.result.coerce(platform::aetype::Boolean, boolean) != platform::aestatus::NoError)
        return false;
    const QByteArray data = boolean.data();
    return !data.isEmpty() && data[0] != 0;
}

} // namespace

// The plug-in's keys on iPhoto's classes: a photo's hidden state (set only on
// iPhoto 9) and flag (iPhoto 9 only), an album's annotation and sort order,
// each through what the version's objects answer.
TEST_P(VarnCommands, scriptingAdditionsReadAndSetIPhotosObjects)
{
    const bool iPhoto9 = varnIsIPhoto9(GetParam());
    m_database->changePhoto(photoKey(QStringLiteral("dunes")), standin::PhotoChanges{.hidden = true, .flagged = true});
    const AEDescriptor dunes = photoNamed(QStringLiteral("dunes"));
    const AEDescriptor beach = photoNamed(QStringLiteral("beach"));
    const struct
    {
        const char* what;
        const AEDescriptor& photo;
        const char* code;
        bool expected;
    } reads[] = {
        {"a hidden photo", dunes, "Vhid", true},
        {"a photo shown", beach, "Vhid", false},
        {"a flagged photo", dunes, "Vflg", iPhoto9},
        {"a photo not flagged", beach, "Vflg", false},
    };
    for (const auto& row : reads) {
        SCOPED_TRACE(row.what);
        const Reply reply = get(property(*platform::FourCharCode::fromString(QString::fromLatin1(row.code)), row.photo));
        ASSERT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
        EXPECT_EQ(varnTruth(reply), row.expected);
    }
    const AEDescriptor yes = platform::AEDescriptor::create(platform::aetype::Boolean, QByteArray(1, 1));
    EXPECT_EQ(set(property(fourCC("Vhid"), beach), yes).errorNumber, 0);
    EXPECT_EQ(set(property(fourCC("Vflg"), beach), yes).errorNumber, 0);
    const standin::ContentsPhoto* changed = m_database->photoRecord(photoKey(QStringLiteral("beach")));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->hidden, iPhoto9) << "iPhoto 8 cannot hide through the plug-in";
    EXPECT_EQ(changed->flagged, iPhoto9);

    const AEDescriptor best = element(code::Album, fourCC("name"), text(QStringLiteral("Best")));
    ASSERT_EQ(set(property(fourCC("Vaan"), best), text(QStringLiteral("Sunset walks"))).errorNumber, 0);
    EXPECT_EQ(get(property(fourCC("Vaan"), best)).resultText(), QStringLiteral("Sunset walks"));
    EXPECT_EQ(m_database->albumRecord(m_album)->comment, QStringLiteral("Sunset walks"));
    ASSERT_EQ(set(property(fourCC("Vsrt"), best), integer(2)).errorNumber, 0);
    EXPECT_EQ(get(property(fourCC("Vsrt"), best)).resultInteger(), 2);
    EXPECT_EQ(m_database->albumRecord(m_album)->sortOrder, 2);

    // Anything but a photo is never hidden.
    const platform::Value album = m_database->albumForKey(m_album);
    EXPECT_FALSE(HostRuntime::send(album, QStringLiteral("varnHidden")).toBool());
}

// The application's photo by database key: the library's own lookup finds
// it; a number the library does not know as a key falls back to the
// scripting system's lookup by unique ID; a number neither knows is nothing.
TEST_P(VarnCommands, photoByDatabaseKeyFallsBackToTheScriptingLookup)
{
    const platform::Value application(std::static_pointer_cast<platform::Object>(m_scripting->applicationObject()));
    const standin::Id harbour = photoKey(QStringLiteral("harbour"));
    const struct
    {
        const char* what;
        std::int64_t number;
        standin::Id found; // 0: nothing
    } cases[] = {
        {"a database key", harbour, harbour},
        {"a unique ID of scripting", harbour + IPhotoUniqueIDOffset, harbour},
        {"a number nobody knows", 999999, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const platform::Value photo =
            HostRuntime::send(application, QStringLiteral("valueInImageRecsWithUniqueID:"), {platform::Value::integer(row.number)});
        const auto proxy = photo.objectAs<iphotostandin::IPPhotoObjCProxy>();
        EXPECT_EQ(proxy ? proxy->key() : 0, row.found);
    }
}

// The same lookup as a script reaches it: a photo element of the
// application by unique ID goes to the plug-in's lookup, which finds a
// database key, a unique ID of scripting, a trashed photo's unique ID, and
// nothing for a number neither knows.
TEST_P(VarnCommands, scriptsReachPhotosByDatabaseKeyThroughThePlugIn)
{
    const standin::Id harbour = photoKey(QStringLiteral("harbour"));
    const standin::Id dunes = photoKey(QStringLiteral("dunes"));
    m_database->movePhotosToTrash({dunes});
    const struct
    {
        const char* what;
        std::int64_t number;
        const char* name; // nullptr: nothing
    } cases[] = {
        {"a database key", harbour, "harbour"},
        {"a unique ID of scripting", harbour + IPhotoUniqueIDOffset, "harbour"},
        {"a trashed photo's unique ID", dunes + IPhotoUniqueIDOffset, "dunes"},
        {"a number nobody knows", 999999, nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const Reply reply = get(property(code::Name, element(code::Photo, code::UniqueID, integer(row.number))));
        if (!row.name) {
            EXPECT_EQ(reply.errorNumber, -1728);
            continue;
        }
        ASSERT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
        EXPECT_EQ(reply.resultText(), QString::fromLatin1(row.name));
    }
}

// An event's key photo by database key: read and set on iPhoto 9 through
// the version's UUID; a key the library does not know leaves it as it is;
// before iPhoto 9 there is none to read and setting changes nothing.
TEST_P(VarnCommands, eventKeyPhotoByDatabaseKey)
{
    const bool iPhoto9 = varnIsIPhoto9(GetParam());
    const AEDescriptor trip = element(code::Event, code::UniqueID, integer(m_event));
    const standin::Id before = m_database->eventRecord(m_event)->keyPhoto;
    const standin::Id harbour = photoKey(QStringLiteral("harbour"));
    ASSERT_NE(before, harbour) << "the event starts with another key photo";
    const struct
    {
        const char* what;
        std::int64_t key;
        standin::Id keyPhoto; // after
    } cases[] = {
        {"a photo of the library", harbour, iPhoto9 ? harbour : before},
        {"a key the library does not know", 999999, iPhoto9 ? harbour : before},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(set(property(fourCC("Vkid"), trip), integer(row.key)).errorNumber, 0);
        EXPECT_EQ(m_database->eventRecord(m_event)->keyPhoto, row.keyPhoto);
        const Reply read = get(property(fourCC("Vkid"), trip));
        if (iPhoto9) {
            EXPECT_EQ(read.resultInteger(), row.keyPhoto);
        } else {
            EXPECT_NE(read.result.type(), platform::aetype::SInt32) << "no key photo before iPhoto 9";
        }
    }
}

// What a commit's commands leave in the library, as Varnel's reader of the
// version reads it back: a folder holding a new album of two photos with its
// annotation, a new keyword assigned with another, a photo in the trash,
// and on iPhoto 9 the event's new key photo.
TEST_P(VarnCommands, whatTheCommandsWroteReadsBack)
{
    const bool iPhoto9 = varnIsIPhoto9(GetParam());
    const auto albumNamed = [](const QString& name) { return element(code::Album, fourCC("name"), text(name)); };
    const auto ok = [](const Reply& reply) { return reply.errorNumber == 0; };
    ASSERT_TRUE(ok(sendVarn(fourCC("NEWA"), text(QStringLiteral("Trips")), {{fourCC("alTy"), typeCode(fourCC("fldr"))}})));
    ASSERT_TRUE(ok(sendVarn(fourCC("NEWA"), text(QStringLiteral("Sunny")), {{fourCC("alTy"), typeCode(fourCC("albm"))}})));
    ASSERT_TRUE(ok(sendVarn(fourCC("ADD "), list({photoNamed(QStringLiteral("beach")), photoNamed(QStringLiteral("harbour"))}),
                            {{fourCC("to  "), albumNamed(QStringLiteral("Sunny"))}})));
    ASSERT_TRUE(ok(sendVarn(fourCC("ADD "), list({albumNamed(QStringLiteral("Sunny"))}), {{fourCC("to  "), albumNamed(QStringLiteral("Trips"))}})));
    ASSERT_TRUE(ok(set(property(fourCC("Vaan"), albumNamed(QStringLiteral("Sunny"))), text(QStringLiteral("Warm days")))));
    ASSERT_TRUE(ok(sendVarn(fourCC("ADDK"), text(QStringLiteral("Coast")))));
    ASSERT_TRUE(ok(sendVarn(fourCC("ASSK"),
                            list({element(code::Keyword, fourCC("name"), text(QStringLiteral("Coast"))),
                                  element(code::Keyword, fourCC("name"), text(QStringLiteral("Sea")))}),
                            {{fourCC("PHOT"), photoNamed(QStringLiteral("harbour"))}})));
    ASSERT_TRUE(ok(sendVarn(fourCC("TRSH"), list({photoNamed(QStringLiteral("dunes"))}))));
    ASSERT_TRUE(ok(set(property(fourCC("Vkid"), element(code::Event, code::UniqueID, integer(m_event))), integer(photoKey(QStringLiteral("harbour"))))));

    platform::Bundle::setMainBundlePath(QString());
    const standintest::ReadBack read = closeAndReadBack();
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
    const QString all = read.text();
    const auto has = [&](const QString& start) {
        return std::any_of(read.lines.begin(), read.lines.end(), [&](const QString& line) { return line.startsWith(start); });
    };
    EXPECT_TRUE(has(QStringLiteral("album Trips #"))) << all.toStdString();
    // Varnel's iPhoto 8 reader takes no album comments.
    EXPECT_TRUE(has(QStringLiteral("album Trips/Sunny #0 (albm): [beach, harbour] comment=") + (iPhoto9 ? QStringLiteral("Warm days") : QStringLiteral("-"))))
        << all.toStdString();
    EXPECT_FALSE(has(QStringLiteral("album Sunny "))) << "in the folder only";
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("photo harbour: .*keywords=\\[Coast, Sea\\]")))) << all.toStdString();
    EXPECT_TRUE(has(QStringLiteral("trash: [dunes]"))) << all.toStdString();
    EXPECT_EQ(has(QStringLiteral("event Trip: ")) && all.contains(QRegularExpression(QStringLiteral("event Trip: .* key=harbour"))), iPhoto9)
        << all.toStdString();
}
