// The iPhoto 8 reader's albums: which rows become which albums, their photo
// lists, smart-album conditions (read or taken from AlbumData2.xml), and the
// Last Months album.

#include "Varnel/Readers/IPhoto8ReaderTestSupport.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLBookAlbum.h"
#include "Varnel/Source/VLManagedObject/VLDateFilter.h"
#include "Varnel/Source/VLManagedObject/VLFilter.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "Varnel/Source/VLManagedObject/VLPublishedAlbum.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include <gtest/gtest.h>

using namespace ip8test;
using fixtures::Album;
using fixtures::AlbumData2Album;
namespace SpecialAlbum = fixtures::SpecialAlbum;
using platform::Value;
using platform::ValueDictionary;

namespace {

class IPhoto8ReaderAlbumsTest : public IPhoto8ReaderTest
{
protected:
    // Photos 1 to 4: 2 is invisible (in the photo application's trash), 3 is
    // not shown in the library.
    static fixtures::LibraryDescription library()
    {
        return oneEventLibrary({{.id = 1, .rating = 5}, {.id = 2, .visible = false}, {.id = 3, .showInLibrary = false},
                                {.id = 4, .rating = 5}});
    }
};

ValueDictionary condition(int type, int operation, const char* key, const Value& value)
{
    return {{QStringLiteral("Type"), Value(type)}, {QStringLiteral("Operation"), Value(operation)},
            {QString::fromLatin1(key), value}};
}

VLSmartAlbum* smartAlbum(const Read& read, std::int64_t id)
{
    return dynamic_cast<VLSmartAlbum*>(read.archive->albumWithID(id));
}

TEST_F(IPhoto8ReaderAlbumsTest, RowsBecomeAlbumsBySpecialIdThenClassName)
{
    fixtures::LibraryDescription description = library();
    description.albums.push_back({.id = 10, .name = QStringLiteral("Gone"), .visible = false, .photos = {1}});
    description.albums.push_back({.id = SpecialAlbum::Flagged, .className = QStringLiteral("Album"),
                                  .name = QStringLiteral("Flagged"), .photos = {4}});
    description.albums.push_back({.id = 11, .className = QStringLiteral("MysteryAlbum"), .name = QStringLiteral("?")});
    description.albums.push_back({.id = 12, .className = QStringLiteral("BookAlbum"), .name = QStringLiteral("Book")});
    description.albums.push_back({.id = 13, .className = QStringLiteral("PublishedAlbum"), .name = QStringLiteral("Web"),
                                  .photocastURL = QStringLiteral("http://example.org/row")});
    description.albums.push_back({.id = 14, .className = QStringLiteral("PublishedAlbum"), .name = QStringLiteral("Feed"),
                                  .photocastURL = QStringLiteral("http://example.org/only-row")});
    description.albums.push_back({.id = 15, .className = QStringLiteral("SlideshowAlbum"), .name = QStringLiteral("Show")});
    description.iPhoto8.extraTables = {
        {.name = QStringLiteral("SqBookAlbum"), .rows = {{{"primaryKey", Value(12)}, {"productType", Value(7)}}}},
        {.name = QStringLiteral("SqPublishedAlbum"),
         .rows = {{{"primaryKey", Value(13)},
                   {"photocastURL", Value(QStringLiteral("http://example.org/aux"))},
                   {"publishServiceKey", Value(QStringLiteral("IPHPublishServiceFlickr"))}}}}};
    description.iPhoto8.albumData2Albums = {
        {.id = SpecialAlbum::Flagged, .albumType = QStringLiteral("Flagged"), .photos = {4, 1}}};
    const Read read = readLibrary(description);
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();

    EXPECT_FALSE(read.archive->albumWithID(10)) << "visible 0 gives nothing";
    EXPECT_FALSE(read.archive->albumWithID(11)) << "an unknown class name is skipped";
    VLSmartAlbum* flagged = smartAlbum(read, SpecialAlbum::Flagged);
    ASSERT_TRUE(flagged) << "the special id wins over the class name";
    EXPECT_EQ(flagged->containerType(), platform::FourCharCode("flag"));
    EXPECT_EQ(ip8IDs(flagged->photoIDList()), (std::vector<std::int64_t>{4, 1}));

    auto* book = dynamic_cast<VLBookAlbum*>(read.archive->albumWithID(12));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->valueForKey("bookProductType"), Value(7));
    EXPECT_EQ(book->name(), QStringLiteral("Book"));
    auto* web = dynamic_cast<VLPublishedAlbum*>(read.archive->albumWithID(13));
    ASSERT_TRUE(web);
    EXPECT_EQ(web->valueForKey("publishedURL"), Value(QStringLiteral("http://example.org/aux")));
    EXPECT_EQ(web->valueForKey("publishServiceKey"), Value(QStringLiteral("IPHPublishServiceFlickr")));
    EXPECT_EQ(web->name(), QStringLiteral("Web")) << "album keys always come from SqAlbum";
    auto* feed = dynamic_cast<VLPublishedAlbum*>(read.archive->albumWithID(14));
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->valueForKey("publishedURL"), Value(QStringLiteral("http://example.org/only-row")))
        << "without an auxiliary row the SqAlbum row answers";
    EXPECT_EQ(groupOutline(*read.archive, 7), QStringList{"Web"});
    EXPECT_EQ(groupOutline(*read.archive, 9), QStringList{"Show"});
}

TEST_F(IPhoto8ReaderAlbumsTest, PhotoListsOfTheLibraryTheTrashAndOtherAlbums)
{
    fixtures::LibraryDescription description = library();
    description.albums[0].photos = {4, 3, 2, 1};
    description.albums.push_back({.id = 20, .name = QStringLiteral("Mixed"), .photos = {2, 4, 3}});
    description.albums.push_back({.id = SpecialAlbum::Trash, .name = QStringLiteral("Trash"), .photos = {1}});
    const Read read = readLibrary(description);
    ASSERT_FALSE(read.error);

    VLAlbum* all = read.archive->albumWithID(SpecialAlbum::Library);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->containerType(), platform::FourCharCode("aral"));
    EXPECT_EQ(ip8IDs(all->photoIDList()), (std::vector<std::int64_t>{4, 2, 1})) << "showInLibrary photos in photosOrder";
    EXPECT_EQ(ip8IDs(all->visiblePhotoIDList()), (std::vector<std::int64_t>{4, 1}));

    VLAlbum* trash = read.archive->albumWithID(SpecialAlbum::Trash);
    ASSERT_TRUE(trash);
    EXPECT_EQ(ip8IDs(trash->photoIDList()), std::vector<std::int64_t>{2}) << "every invisible photo, whatever the rows";
    EXPECT_EQ(ip8IDs(trash->visiblePhotoIDList()), std::vector<std::int64_t>{2});

    VLAlbum* mixed = read.archive->albumWithID(20);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(ip8IDs(mixed->photoIDList()), (std::vector<std::int64_t>{2, 4, 3}));
    EXPECT_EQ(ip8IDs(mixed->visiblePhotoIDList()), (std::vector<std::int64_t>{4, 3}));
    EXPECT_EQ(mixed->valueForKey("hasManualPhotoOrdering"), Value(true));
}

// A copy that takes the trash along reads trashed photos as visible; the
// trash album must still list them, or its copy comes out empty.
TEST_F(IPhoto8ReaderAlbumsTest, TrashedPhotosMadeVisibleStayInTheTrash)
{
    fixtures::LibraryDescription description = library();
    description.albums[0].photos = {4, 3, 2, 1};
    description.albums.push_back({.id = 20, .name = QStringLiteral("Mixed"), .photos = {2, 4, 3}});
    description.albums.push_back({.id = SpecialAlbum::Trash, .name = QStringLiteral("Trash"), .photos = {1}});
    const Read read = readLibrary(description, [](VLSQLiteLoadOperation& reader) {
        reader.setMakeTrashedPhotosVisible(true);
    });
    ASSERT_FALSE(read.error);

    ASSERT_TRUE(read.archive->photoWithID(2));
    EXPECT_TRUE(read.archive->photoWithID(2)->visibleValue());
    VLAlbum* trash = read.archive->albumWithID(SpecialAlbum::Trash);
    ASSERT_TRUE(trash);
    EXPECT_EQ(ip8IDs(trash->photoIDList()), std::vector<std::int64_t>{2});
    EXPECT_EQ(ip8IDs(trash->visiblePhotoIDList()), std::vector<std::int64_t>{2});

    VLAlbum* all = read.archive->albumWithID(SpecialAlbum::Library);
    ASSERT_TRUE(all);
    EXPECT_EQ(ip8IDs(all->visiblePhotoIDList()), (std::vector<std::int64_t>{4, 2, 1})) << "the trashed photo shows";
    VLAlbum* mixed = read.archive->albumWithID(20);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(ip8IDs(mixed->visiblePhotoIDList()), (std::vector<std::int64_t>{2, 4, 3}));
}

TEST_F(IPhoto8ReaderAlbumsTest, SmartAlbumConditionsAreDecodedInArchiveOrder)
{
    fixtures::LibraryDescription description = library();
    description.albums.push_back(
        {.id = 30, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Top"),
         .conditions = fixtures::SmartConditions{
             .matchAllFilters = false, .activeFilterBar = true, .keepRollsTogether = true,
             .filterArrayData = fixtures::archivedSmartConditions(
                 {condition(2, 6, "Arg1", Value(QStringLiteral("beach"))),
                  condition(9, 1, "Arg1", Value(100.0)),
                  condition(3, 6, "Arg1", Value(QStringLiteral("sun")))})}});
    description.albums.push_back({.id = 31, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Rowless")});
    description.albums.push_back({.id = 32, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Broken"),
                                  .conditions = fixtures::SmartConditions{.filterArrayData = QByteArray("not a stream")}});
    description.iPhoto8.albumData2Albums = {{.id = 31, .photos = {1}}, {.id = 32, .photos = {4}}};

    const Read read = readLibrary(description, [](VLSQLiteLoadOperation& reader) { reader.setLoadSmartAlbumFilters(true); });
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();

    VLSmartAlbum* top = smartAlbum(read, 30);
    ASSERT_TRUE(top);
    std::map<std::int32_t, VLFilter*> byIndex;
    for (VLFilter* filter : top->filters().toVector())
        byIndex[filter->indexValue()] = filter;
    ASSERT_EQ(byIndex.size(), 3u);
    EXPECT_EQ(byIndex[0]->arg1(), Value(QStringLiteral("beach")));
    EXPECT_EQ(byIndex[1]->filterTypeValue(), 9);
    EXPECT_EQ(byIndex[2]->arg1(), Value(QStringLiteral("sun")));
    EXPECT_EQ(top->valueForKey("matchAllFilters"), Value(false));
    EXPECT_EQ(top->valueForKey("activeFilterBar"), Value(true));
    EXPECT_EQ(top->valueForKey("keepRollsTogether"), Value(true));
    EXPECT_FALSE(top->valueForKey("filterArrayData").toData().isEmpty());

    // Conditions read: AlbumData2.xml's list does not count, and a missing
    // SqFilterAlbum row gives neither conditions nor flags.
    VLSmartAlbum* rowless = smartAlbum(read, 31);
    ASSERT_TRUE(rowless);
    EXPECT_TRUE(rowless->filters().toVector().empty());
    EXPECT_TRUE(rowless->valueForKey("matchAllFilters").isNone());
    EXPECT_TRUE(rowless->valueForKey("filterArrayData").isNone());

    // Undecodable conditions: the error for this album only, the flags and data kept.
    VLSmartAlbum* broken = smartAlbum(read, 32);
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->filters().toVector().empty());
    EXPECT_EQ(broken->valueForKey("filterArrayData"), Value(QByteArray("not a stream")));
    EXPECT_EQ(broken->valueForKey("matchAllFilters"), Value(true));
    EXPECT_EQ(logLines(QStringLiteral("Could not decode smart album “Broken” (")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("Could not decode smart album")).size(), 1);
}

TEST_F(IPhoto8ReaderAlbumsTest, WithoutConditionsASmartAlbumTakesItsListFromAlbumData2)
{
    fixtures::LibraryDescription description = library();
    description.albums.push_back(
        {.id = 30, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Listed"),
         .conditions = fixtures::SmartConditions{
             .filterArrayData = fixtures::archivedSmartConditions({condition(2, 6, "Arg1", Value(QStringLiteral("x")))})}});
    description.albums.push_back(
        {.id = 31, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Unlisted"),
         .conditions = fixtures::SmartConditions{
             .filterArrayData = fixtures::archivedSmartConditions({condition(2, 6, "Arg1", Value(QStringLiteral("y")))})}});
    description.iPhoto8.albumData2Albums = {{.id = 30, .photos = {4, 2, 1}}};
    const Read read = readLibrary(description);
    ASSERT_FALSE(read.error);

    VLSmartAlbum* listed = smartAlbum(read, 30);
    ASSERT_TRUE(listed);
    EXPECT_EQ(ip8IDs(listed->photoIDList()), (std::vector<std::int64_t>{4, 2, 1}));
    EXPECT_EQ(ip8IDs(listed->visiblePhotoIDList()), (std::vector<std::int64_t>{4, 1}));
    EXPECT_TRUE(listed->filters().toVector().empty());
    // No list: the conditions are read after all.
    VLSmartAlbum* unlisted = smartAlbum(read, 31);
    ASSERT_TRUE(unlisted);
    EXPECT_EQ(unlisted->filters().toVector().size(), 1u);
}

TEST_F(IPhoto8ReaderAlbumsTest, TheLastMonthsAlbumSpansOneYearBackWithItsNameFromAlbumData2)
{
    const struct {
        const char* why;
        bool albumData2;
        bool ownRow;
        bool loadFilters;
        QString name;
        std::vector<std::int64_t> photos;
        bool dateCondition;
    } rows[] = {
        {"with AlbumData2.xml", true, false, false, QStringLiteral("Last 12 Months"), {4, 1}, true},
        {"without AlbumData2.xml", false, false, false, QString(), {}, true},
        {"conditions read", true, false, true, QStringLiteral("Last 12 Months"), {}, true},
        {"a row of its own with stored conditions", true, true, true, QStringLiteral("Last 12 Months"), {}, false},
    };
    for (const auto& row : rows) {
        fixtures::LibraryDescription description = library();
        if (row.albumData2) {
            description.iPhoto8.albumData2Albums = {{.id = SpecialAlbum::LastMonths,
                                                     .albumType = QStringLiteral("Special Month"),
                                                     .name = QStringLiteral("Last 12 Months"),
                                                     .comments = QStringLiteral("recent"), .photos = {4, 1}}};
        } else {
            description.iPhoto8.albumData2 = fixtures::AlbumData2Location::None;
        }
        if (row.ownRow) {
            description.albums.push_back(
                {.id = SpecialAlbum::LastMonths, .className = QStringLiteral("FilterAlbum"),
                 .name = QStringLiteral("Own"),
                 .conditions = fixtures::SmartConditions{.filterArrayData = fixtures::archivedSmartConditions(
                                                             {condition(2, 6, "Arg1", Value(QStringLiteral("z")))})}});
        }
        const Read read = readLibrary(description, [&](VLSQLiteLoadOperation& reader) {
            reader.setLoadSmartAlbumFilters(row.loadFilters);
        });
        ASSERT_FALSE(read.error) << row.why;
        VLSmartAlbum* months = smartAlbum(read, SpecialAlbum::LastMonths);
        ASSERT_TRUE(months) << row.why;
        EXPECT_EQ(months->containerType(), platform::FourCharCode("lstM")) << row.why;
        EXPECT_EQ(months->name(), row.name) << row.why;
        if (!row.loadFilters) {
            EXPECT_EQ(ip8IDs(months->photoIDList()), row.photos) << row.why;
        }
        const auto filters = months->filters().toVector();
        ASSERT_EQ(filters.size(), 1u) << row.why;
        auto* date = dynamic_cast<VLDateFilter*>(filters.front());
        EXPECT_EQ(static_cast<bool>(date), row.dateCondition) << row.why;
        if (date) {
            EXPECT_EQ(date->filterTypeValue(), 9);
            EXPECT_EQ(date->filterOperationValue(), 6);
            EXPECT_EQ(date->criteriaKeyPath(), QStringLiteral("date"));
            EXPECT_EQ(date->arg1(), Value(fixtures::utcDate(2011, 6, 15, 12))) << row.why;
            EXPECT_EQ(date->arg2(), Value(fixedNow())) << row.why;
        }
        EXPECT_EQ(groupOutline(*read.archive, 1).size(), 1) << row.why;
    }
}

TEST_F(IPhoto8ReaderAlbumsTest, SmartAlbumsWithConditionsReadGetTheirPhotosFromThem)
{
    fixtures::LibraryDescription description = library();
    description.albums.push_back(
        {.id = 30, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("Five stars"),
         .conditions = fixtures::SmartConditions{
             .filterArrayData = fixtures::archivedSmartConditions({condition(6, 5, "IntArg1", Value(5))})}});
    const Read read = readLibrary(description, [](VLSQLiteLoadOperation& reader) { reader.setLoadSmartAlbumFilters(true); });
    ASSERT_FALSE(read.error);
    VLSmartAlbum* rated = smartAlbum(read, 30);
    ASSERT_TRUE(rated);
    ASSERT_EQ(rated->filters().toVector().size(), 1u);
    std::vector<std::int64_t> ids;
    for (auto* photo : rated->orderedPhotos())
        ids.push_back(photo->idValue());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 4}));
}

} // namespace
