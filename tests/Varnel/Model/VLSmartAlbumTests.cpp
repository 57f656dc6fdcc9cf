// Smart albums: combining their conditions, computing their photos, the
// bytes that describe them to the photo application, and the key lists of
// archived conditions.

#include "VLFilterTestSupport.h"

#include "VLContainerTestSupport.h"

#include "Platform/Foundation/ComparisonPredicate.h"
#include "Platform/Foundation/ConstantPredicate.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLKeyMgr.h"
#include "Varnel/Source/Model/VLRidList.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Varnel/Source/VLManagedObject/VLFilterPredicateDelegate.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "support/TestSupport.h"

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace vlsmartalbumtests {

VLFilter* attributeFilter(platform::ManagedObjectContext* context, const char* keyPath)
{
    VLFilter* filter = VLFilter::insertInManagedObjectContext(context);
    filter->setFilterOperationValue(1);
    filter->setCriteriaKeyPath(QString::fromLatin1(keyPath));
    filter->setArg1(Value(true));
    return filter;
}

std::vector<std::int64_t> idsOf(const std::shared_ptr<VLIDList>& list)
{
    return list ? list->ids() : std::vector<std::int64_t>{};
}

class VLSmartAlbumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = vlfiltertest::makeContext();
        // 1 flagged, 2 hidden, 3 flagged and hidden, 4 neither, 5 flagged but
        // not in the library, 6 flagged and invisible.
        const struct {
            std::int64_t id;
            bool flagged, hidden, shown, visible;
        } rows[] = {{1, true, false, true, true},  {2, false, true, true, true}, {3, true, true, true, true},
                    {4, false, false, true, true}, {5, true, false, false, true}, {6, true, false, true, false}};
        for (const auto& row : rows) {
            VLPhoto* photo = vlfiltertest::insertPhoto(context.get(), row.id);
            photo->setFlaggedValue(row.flagged);
            photo->setHiddenValue(row.hidden);
            photo->setShowInLibraryValue(row.shown);
            photo->setVisibleValue(row.visible);
        }
        album = VLSmartAlbum::insertInManagedObjectContext(context.get());
        album->addFiltersObject(attributeFilter(context.get(), "flagged"));
        album->addFiltersObject(attributeFilter(context.get(), "hidden"));
    }

    std::shared_ptr<platform::ManagedObjectContext> context;
    VLSmartAlbum* album = nullptr;
};

TEST_F(VLSmartAlbumTest, PhotosMatchAnyOrAllConditionsAndShowInTheLibrary)
{
    album->setMatchAllFiltersValue(false);
    EXPECT_FALSE(album->refreshFilteredPhotos());
    EXPECT_EQ(idsOf(album->photoIDList()), (std::vector<std::int64_t>{1, 2, 3, 6}));
    EXPECT_EQ(idsOf(album->visiblePhotoIDList()), (std::vector<std::int64_t>{1, 2, 3}));

    album->setMatchAllFiltersValue(true);
    EXPECT_FALSE(album->refreshFilteredPhotos());
    EXPECT_EQ(idsOf(album->photoIDList()), (std::vector<std::int64_t>{3}));
}

TEST_F(VLSmartAlbumTest, AnAlbumWithoutPredicatesKeepsItsPhotos)
{
    auto kept = std::make_shared<VLIDList>(ValueArray{Value(4)});
    album->setPhotoIDList(kept);
    album->setFilters({});
    EXPECT_FALSE(album->predicateWithFilterPredicates(album->filterPredicates()));
    EXPECT_FALSE(album->refreshFilteredPhotos());
    EXPECT_EQ(album->photoIDList(), kept);
    EXPECT_FALSE(album->refreshFilteredPhotosWithPredicate(nullptr));
    EXPECT_EQ(album->photoIDList(), kept);
}

TEST_F(VLSmartAlbumTest, TheAlbumPredicateRequiresShowInLibraryLast)
{
    album->setMatchAllFiltersValue(false);
    const auto predicate = album->predicateWithFilterPredicates(
        {platform::PredicateParser::parse(QStringLiteral("flagged == YES"), {}, nullptr)});
    EXPECT_EQ(predicate->predicateFormat(), QStringLiteral("(flagged == YES) AND showInLibrary == YES"));
    // Parsed once and shared.
    EXPECT_EQ(VLSmartAlbum::showInLibraryPredicate().get(), VLSmartAlbum::showInLibraryPredicate().get());
}

class FlaggedDelegate : public VLFilterPredicateDelegate
{
public:
    platform::PredicatePtr customPredicateForFilter(VLFilter* filter) override
    {
        asked.push_back(filter);
        return platform::PredicateParser::parse(QStringLiteral("flagged == YES"), {}, nullptr);
    }
    std::vector<VLFilter*> asked;
};

TEST_F(VLSmartAlbumTest, EqualPredicatesFromTheDelegateCountOnce)
{
    FlaggedDelegate delegate;
    album->setMatchAllFiltersValue(false);
    const auto predicate = album->predicateWithDelegate(&delegate);
    EXPECT_EQ(delegate.asked.size(), 2u);
    EXPECT_EQ(predicate->predicateFormat(), QStringLiteral("(flagged == YES) AND showInLibrary == YES"));
    EXPECT_FALSE(album->refreshFilteredPhotosWithPredicate(predicate));
    EXPECT_EQ(idsOf(album->photoIDList()), (std::vector<std::int64_t>{1, 3, 6}));
}

TEST(VLSmartAlbumStoreTest, AFailedFetchKeepsThePhotosAndReturnsTheError)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("snapshot.varndb"));
    auto coordinator = platform::PersistentStoreCoordinator::create(vlfiltertest::model());
    platform::ErrorPtr error;
    ASSERT_TRUE(coordinator->addPersistentStore(path, &error));
    auto context = platform::ManagedObjectContext::create(coordinator);
    vlfiltertest::insertPhoto(context.get(), 1)->setFlaggedValue(true);
    auto* album = VLSmartAlbum::insertInManagedObjectContext(context.get());
    album->addFiltersObject(attributeFilter(context.get(), "flagged"));
    const auto kept = std::make_shared<VLIDList>(ValueArray{Value(7), Value(8)});
    album->setPhotoIDList(kept);
    album->setVisiblePhotoIDList(kept);
    ASSERT_TRUE(context->save(&error));

    // Take the photos' table away under the snapshot.
    platform::SqliteDatabase database(path);
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error));
    auto tables = database.executeQuery(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '%VLPhoto%'"), {}, &error);
    ASSERT_TRUE(tables);
    QStringList names;
    while (tables->next(&error))
        names << tables->value(0).toString();
    tables->close();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names)
        ASSERT_TRUE(database.executeUpdate(QStringLiteral("DROP TABLE \"%1\"").arg(name), {}, &error));
    database.close();

    vlcontainertest::WarningCollector warnings("varnel.model.smartalbums");
    const platform::ErrorPtr refreshError = album->refreshFilteredPhotos();
    EXPECT_TRUE(refreshError);
    EXPECT_EQ(warnings.messages().size(), 1);
    EXPECT_EQ(album->photoIDList(), kept);
    EXPECT_EQ(album->visiblePhotoIDList(), kept);
}

TEST(VLSmartAlbumStoreTest, ConditionsAndTheirOperandsKeepInAStoreFile)
{
    testsupport::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("snapshot.varndb"));
    const ValueArray operands = {Value("beach"), Value(42), Value(platform::Date(1000.5)),
                                 Value(std::make_shared<VLKeyMgr>(QByteArray::fromHex("0000000100000007"))),
                                 Value(std::make_shared<VLRidList>(QByteArray::fromHex("000000000003")))};
    platform::ErrorPtr error;
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(vlfiltertest::model());
        ASSERT_TRUE(coordinator->addPersistentStore(path, &error));
        auto context = platform::ManagedObjectContext::create(coordinator);
        auto* album = VLSmartAlbum::insertInManagedObjectContext(context.get());
        album->setIdValue(1);
        for (std::size_t i = 0; i < operands.size(); ++i) {
            VLFilter* filter = VLFilter::insertInManagedObjectContext(context.get());
            filter->setIndexValue(static_cast<std::int32_t>(i));
            filter->setArg1(operands[i]);
            album->addFiltersObject(filter);
        }
        ASSERT_TRUE(context->save(&error)) << error->localizedDescription().toStdString();
    }
    auto coordinator = platform::PersistentStoreCoordinator::create(vlfiltertest::model());
    ASSERT_TRUE(coordinator->addPersistentStore(path, &error));
    auto context = platform::ManagedObjectContext::create(coordinator);
    const auto albums = context->executeFetchRequest(platform::FetchRequest(VLSmartAlbum::entityName()), &error);
    ASSERT_TRUE(albums && albums->size() == 1);
    const auto filters = static_cast<VLSmartAlbum*>(albums->front())->filters().toVector();
    ASSERT_EQ(filters.size(), operands.size());
    for (VLFilter* filter : filters) {
        const Value& expected = operands[static_cast<std::size_t>(filter->indexValue())];
        const Value read = filter->arg1();
        if (const auto keys = expected.objectAs<VLKeyMgr>()) {
            ASSERT_TRUE(read.objectAs<VLKeyMgr>());
            EXPECT_EQ(read.objectAs<VLKeyMgr>()->keyList(), keys->keyList());
        } else if (const auto rows = expected.objectAs<VLRidList>()) {
            ASSERT_TRUE(read.objectAs<VLRidList>());
            EXPECT_EQ(read.objectAs<VLRidList>()->rowId(), 1u);
        } else {
            EXPECT_EQ(read, expected);
        }
    }
}

// ---- the bytes for the photo application

TEST(VLSmartAlbumArchiverDataTest, DescribesTheAlbumInATypedStreamThatReadsBack)
{
    const auto context = vlfiltertest::makeContext();
    auto* album = VLSmartAlbum::insertInManagedObjectContext(context.get());
    album->setMatchAllFiltersValue(true);
    album->setActiveFilterBarValue(false);
    album->setKeepRollsTogetherValue(true);
    album->setFilterArrayData(QByteArray::fromHex("0102"));

    platform::ErrorPtr error;
    const QByteArray bytes = album->archiverData(&error);
    ASSERT_FALSE(error);
    // A mutable dictionary of four entries, keys sorted, the booleans as
    // shared char numbers ("c"), the data as "[2c]".
    EXPECT_EQ(bytes.toHex(),
              QByteArray("040b73747265616d747970656481e803840140848484134e534d757461626c6544696374696f6e6172790084840c4e534469"
                         "6374696f6e617279008484084e534f626a65637400858401690492848484084e53537472696e67019584012b0f6163746976"
                         "6546696c7465724261728692848484084e534e756d626572008484074e5356616c7565009584012a848401639c0086928497"
                         "980f66696c7465724172726179446174618692848484064e53446174610095960284045b32635d01028692849798116b6565"
                         "70526f6c6c73546f676574686572869284999b849c9c0186928497980f6d61746368416c6c46696c746572738692a086"));
    const Value read = platform::TypedStreamUnarchiver::unarchiveObject(bytes, &error);
    ASSERT_FALSE(error) << error->localizedDescription().toStdString();
    EXPECT_EQ(read, Value(ValueDictionary{{QStringLiteral("matchAllFilters"), Value(true)},
                                          {QStringLiteral("activeFilterBar"), Value(false)},
                                          {QStringLiteral("keepRollsTogether"), Value(true)},
                                          {QStringLiteral("filterArrayData"), Value(QByteArray::fromHex("0102"))}}));

    // Without stored conditions only the three flags.
    album->setFilterArrayData(QByteArray());
    const Value flagsOnly = platform::TypedStreamUnarchiver::unarchiveObject(album->archiverData(), &error);
    EXPECT_EQ(flagsOnly.count(), 3u);
    EXPECT_FALSE(flagsOnly.contains(QStringLiteral("filterArrayData")));

    // Stored query data wins, unchanged.
    album->setFilterArrayData(QByteArray::fromHex("0102"));
    album->setQueryData(QByteArray("query bytes"));
    EXPECT_EQ(album->archiverData(), QByteArray("query bytes"));
}

// ---- key lists

TEST(VLKeyMgrTest, KeyNumbersAreReadAsFarAsCountAndBytesAllow)
{
    const struct {
        const char* hex;
        ValueArray keys;
    } cases[] = {
        {"000000020000000700000100", {Value(7u), Value(256u)}},
        {"0000000300000007", {Value(7u)}},
        {"000000", {}},
        {"00000001ffffffff0000", {Value(4294967295u)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLKeyMgr(QByteArray::fromHex(c.hex)).keyListNumbers(), c.keys) << c.hex;
}

TEST(VLKeyMgrTest, CodesOneDictionaryWithTheKeyList)
{
    VLKeyMgr list(QByteArray::fromHex("0000000100000009"));
    EXPECT_TRUE(list.debugDictionary().count(QStringLiteral("__self__")));
    EXPECT_EQ(list.debugDictionary().at(QStringLiteral("keyList")), Value(list.keyList()));
}

} // namespace vlsmartalbumtests
