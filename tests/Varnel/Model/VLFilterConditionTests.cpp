// The specialised smart-album conditions: events, dates, photo attributes,
// any text (with the search of the properties database), albums, compound
// conditions and faces, and the row-id lists that name faces.
//
// The photo's event and albums are not key-value keys of the photo yet: their
// conditions are tested against dictionaries standing in for photos.

#include "VLFilterTestSupport.h"

#include "VLContainerTestSupport.h"

#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Varnel/Source/Model/VLKeyMgr.h"
#include "Varnel/Source/Model/VLRidList.h"
#include "Varnel/Source/VLManagedObject/VLAlbumFilter.h"
#include "Varnel/Source/VLManagedObject/VLAnyTextFilter.h"
#include "Varnel/Source/VLManagedObject/VLDateFilter.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLEventFilter.h"
#include "Varnel/Source/VLManagedObject/VLFaceFilter.h"
#include "Varnel/Source/VLManagedObject/VLFilterPredicateDelegate.h"
#include "Varnel/Source/VLManagedObject/VLMultiFilter.h"
#include "Varnel/Source/VLManagedObject/VLPhotoAttributeFilter.h"
#include "support/TestSupport.h"

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace vlfilterconditiontests {

template <class T>
T* insert(platform::ManagedObjectContext* context, int operation, Value arg1 = Value(), Value arg2 = Value())
{
    T* filter = T::insertInManagedObjectContext(context);
    filter->setFilterOperationValue(operation);
    filter->setArg1(std::move(arg1));
    filter->setArg2(std::move(arg2));
    return filter;
}

ValueDictionary photoInEvent(std::optional<int> eventID)
{
    if (!eventID)
        return {{QStringLiteral("event"), Value::null()}};
    return {{QStringLiteral("event"), Value(ValueDictionary{{QStringLiteral("id"), Value(*eventID)}})}};
}

// ---- events

TEST(VLEventFilterTest, TheLastEventsByIdentifier)
{
    const auto context = vlfiltertest::makeContext();
    for (int id = 1; id <= 10; ++id)
        VLEvent::insertInManagedObjectContext(context.get())->setIdValue(id);
    const struct {
        int operation;
        int count;
        std::set<int> expected;  // 0 stands for a photo without an event
    } cases[] = {
        {8, 3, {8, 9, 10}},
        {9, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
        {8, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {8, 20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        auto* filter = insert<VLEventFilter>(context.get(), c.operation, Value(c.count));
        const auto predicate = filter->predicateWithManagedObjectContext(context.get());
        ASSERT_TRUE(predicate);
        std::set<int> matched;
        for (int id = 0; id <= 10; ++id) {
            if (vlfiltertest::matches(predicate, photoInEvent(id ? std::optional<int>(id) : std::nullopt)))
                matched.insert(id);
        }
        EXPECT_EQ(matched, c.expected) << "operation " << c.operation << ", count " << c.count;
    }
    // Other operations compare as any condition does.
    auto* named = insert<VLEventFilter>(context.get(), 1, Value("Trip"));
    named->setCriteriaKeyPath(QStringLiteral("eventName"));
    EXPECT_EQ(named->predicateWithManagedObjectContext(context.get())->predicateFormat(),
              QStringLiteral("eventName ==[cd] \"Trip\""));
}

// ---- dates

class VLDateFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VLDateFilter::setClock([] { return platform::Date(500'000'000.0); });
    }
    void TearDown() override { VLDateFilter::setClock({}); }
};

TEST_F(VLDateFilterTest, WithinAndNotWithinTheLastSpan)
{
    const auto context = vlfiltertest::makeContext();
    constexpr double now = 500'000'000.0;
    constexpr double cutOff = now - 14 * 86400.0;
    std::vector<VLPhoto*> photos;
    const double dates[] = {now - 1, cutOff + 1, cutOff, cutOff - 1};
    for (std::size_t i = 0; i < std::size(dates); ++i) {
        photos.push_back(vlfiltertest::insertPhoto(context.get(), static_cast<std::int64_t>(i + 1)));
        photos.back()->setDate(platform::Date(dates[i]));
    }
    photos.push_back(vlfiltertest::insertPhoto(context.get(), 5));  // no date

    // Two weeks: count 2 of 7 days. A photo at the cut-off matches neither.
    const auto within = insert<VLDateFilter>(context.get(), 8, Value(2), Value(7));
    EXPECT_EQ(vlfiltertest::matchingIDs(within->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{1, 2}));
    const auto before = insert<VLDateFilter>(context.get(), 9, Value(2), Value(7));
    EXPECT_EQ(vlfiltertest::matchingIDs(before->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{4}));

    // Other operations: the dates themselves (the last-months album's range).
    auto* range = insert<VLDateFilter>(context.get(), 6, Value(platform::Date(cutOff)), Value(platform::Date(now)));
    range->setCriteriaKeyPath(QStringLiteral("date"));
    EXPECT_EQ(vlfiltertest::matchingIDs(range->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{1, 2, 3}));
}

// ---- photo attributes

TEST(VLPhotoAttributeFilterTest, TheArchivedIndexChoosesTheAttribute)
{
    const auto context = vlfiltertest::makeContext();
    const auto setUp = [&](int operation, int index) {
        auto* filter = VLPhotoAttributeFilter::insertInManagedObjectContext(context.get());
        ValueDictionary properties = VLFilter::predicateInfoForFilterType(17).value(QStringLiteral("properties")).dictionary();
        properties[QStringLiteral("filterOperation")] = Value(operation);
        filter->setupFilterFromCoderDict({{QStringLiteral("intArg1"), Value(index)}}, properties);
        return filter;
    };
    const char* expected[] = {"isEdited", "hidden", "isMovie", "isRAW", "flagged", "isTaggedWithGPS"};
    for (int index = 0; index < 6; ++index) {
        auto* filter = setUp(1, index);
        EXPECT_EQ(filter->criteriaKeyPath(), QString::fromLatin1(expected[index]));
        EXPECT_EQ(filter->arg1(), Value(true));
    }

    std::vector<VLPhoto*> photos;
    const std::optional<bool> flags[] = {true, false, std::nullopt};
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        photos.push_back(vlfiltertest::insertPhoto(context.get(), static_cast<std::int64_t>(i + 1)));
        photos.back()->setFlagged(flags[i]);
    }
    EXPECT_EQ(vlfiltertest::matchingIDs(setUp(1, 4)->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{1}));
    // "Is not": neither YES nor without a value.
    EXPECT_EQ(vlfiltertest::matchingIDs(setUp(0, 4)->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{2}));
    // Located (5), on the photo's own derived value.
    photos[1]->setLatitude(48.5f);
    photos[1]->setLongitude(2.25f);
    EXPECT_EQ(vlfiltertest::matchingIDs(setUp(1, 5)->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{2}));
    // An index beyond the table matches nothing, whatever the operation, and says why.
    for (const int index : {6, -1, 1000}) {
        for (const int operation : {0, 1}) {
            vlcontainertest::WarningCollector warnings("varnel.model.filters");
            const auto predicate = setUp(operation, index)->predicateWithManagedObjectContext(context.get());
            EXPECT_TRUE(vlfiltertest::matchingIDs(predicate, photos).empty()) << index;
            ASSERT_EQ(warnings.messages().size(), 1);
            EXPECT_TRUE(warnings.messages().front().contains(QString::number(index)));
        }
    }
}

// ---- any text

ValueDictionary anyTextQuery(int qualifier, const char* text)
{
    return {{QStringLiteral("queryClassName"), Value("RKSingleItemQuery")},
            {QStringLiteral("queryType"), Value(1)},
            {QStringLiteral("queryQualifier"), Value(qualifier)},
            {QStringLiteral("queryFirstValue"), Value(text)}};
}

class VLAnyTextFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context = vlfiltertest::makeContext();
        const auto add = [&](std::int64_t id, const char* name, const char* comment, const char* keyword) {
            VLPhoto* photo = vlfiltertest::insertPhoto(context.get(), id);
            photo->setName(QString::fromUtf8(name));
            photo->setComment(QString::fromUtf8(comment));
            if (keyword)
                photo->addKeywordsObject(vlfiltertest::keywordNamed(context.get(), QString::fromUtf8(keyword)));
            photos.push_back(photo);
        };
        add(1, "Sea front", "", nullptr);
        add(2, "Hills", "the sea at dusk", nullptr);
        add(3, "Town", "", "Seaside");
        add(4, "Forest", "walk", nullptr);
        add(5, "Garden", "50% off", nullptr);
    }

    std::shared_ptr<platform::ManagedObjectContext> context;
    std::vector<VLPhoto*> photos;
};

TEST_F(VLAnyTextFilterTest, QueriesSearchEveryTextFieldAndTheNegationRequiresAbsenceFromAll)
{
    // Qualifier 3 contains, 4 does not contain.
    auto* contains = dynamic_cast<VLAnyTextFilter*>(VLFilter::makeWithQueryDict(anyTextQuery(3, "SEA"), context.get()));
    ASSERT_TRUE(contains);
    EXPECT_EQ(contains->textFilters().size(), 5u);
    EXPECT_EQ(vlfiltertest::matchingIDs(contains->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{1, 2, 3}));

    auto* lacks = dynamic_cast<VLAnyTextFilter*>(VLFilter::makeWithQueryDict(anyTextQuery(4, "sea"), context.get()));
    ASSERT_TRUE(lacks);
    EXPECT_EQ(lacks->filterOperationValue(), 7);
    EXPECT_EQ(lacks->textFilters().size(), 5u);
    EXPECT_EQ(vlfiltertest::matchingIDs(lacks->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{4, 5}));

    // Changing the operation changes it on every field.
    lacks->setFilterOperationValue(6);
    for (VLFilter* sub : lacks->textFilters().toVector())
        EXPECT_EQ(sub->filterOperationValue(), 6);
}

TEST_F(VLAnyTextFilterTest, WithoutSubConditionsTheConstantOfTheOperation)
{
    for (const auto& [operation, expected] : {std::pair{6, true}, {7, false}, {0, false}, {1, true}}) {
        auto* filter = insert<VLAnyTextFilter>(context.get(), operation, Value("x"));
        EXPECT_EQ(filter->predicateWithManagedObjectContext(context.get())->evaluateWithObject(Value()), expected)
            << operation;
    }
}

// A properties database with the three text tables the search reads.
QString writePropertiesDatabase(const testsupport::TemporaryFolder& folder)
{
    const QString path = folder.filePath(QStringLiteral("Properties.apdb"));
    platform::SqliteDatabase database(path);
    platform::ErrorPtr error;
    EXPECT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error));
    EXPECT_TRUE(database.executeScript(QStringLiteral(
        "CREATE TABLE RKUniqueString (modelId INTEGER PRIMARY KEY, stringProperty VARCHAR);"
        "CREATE TABLE RKExifStringProperty (modelId INTEGER PRIMARY KEY, versionId INTEGER, stringId INTEGER);"
        "CREATE TABLE RKIptcProperty (modelId INTEGER PRIMARY KEY, versionId INTEGER, stringId INTEGER);"
        "CREATE TABLE RKOtherProperty (modelId INTEGER PRIMARY KEY, versionId INTEGER, stringId INTEGER);"
        "INSERT INTO RKUniqueString VALUES (1, 'Canon EOS'), (2, 'Harbour SEAWALL'), (3, 'price 50% less'),"
        "  (4, 'price 500 less'), (5, 'file_1'), (6, 'file11');"
        "INSERT INTO RKExifStringProperty VALUES (1, 11, 1), (2, 14, 5), (3, 15, 6);"
        "INSERT INTO RKIptcProperty VALUES (1, 12, 2), (2, 11, 2);"
        "INSERT INTO RKOtherProperty VALUES (1, 13, 3), (2, 16, 4);"), &error));
    database.close();
    return path;
}

std::set<std::int64_t> idSet(const std::optional<platform::ValueSet>& ids)
{
    std::set<std::int64_t> result;
    if (ids) {
        for (const Value& id : ids->values())
            result.insert(id.toInt64());
    }
    return result;
}

TEST_F(VLAnyTextFilterTest, TheTextSearchFindsTheTextAsWritten)
{
    testsupport::TemporaryFolder folder;
    const QString path = writePropertiesDatabase(folder);
    const struct {
        const char* text;
        std::set<std::int64_t> expected;
    } cases[] = {
        {"sea", {11, 12}},        // case-insensitive, any of the three tables, each id once
        {"50%", {13}},            // not "500"
        {"file_1", {14}},         // not "file11"
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        auto* filter = insert<VLAnyTextFilter>(context.get(), 6, Value(c.text));
        platform::ErrorPtr error;
        const auto ids = filter->rkMatchingPhotoIDsInDatabaseAtPath(path, &error);
        EXPECT_FALSE(error);
        ASSERT_TRUE(ids) << c.text;
        EXPECT_EQ(idSet(ids), c.expected) << c.text;
    }

    platform::ErrorPtr error;
    auto* filter = insert<VLAnyTextFilter>(context.get(), 6, Value("sea"));
    EXPECT_FALSE(filter->rkMatchingPhotoIDsInDatabaseAtPath(folder.filePath(QStringLiteral("missing.apdb")), &error));
    EXPECT_TRUE(error);
    // A database without the tables fails the query.
    platform::SqliteDatabase empty(folder.filePath(QStringLiteral("empty.apdb")));
    ASSERT_TRUE(empty.open(platform::SqliteDatabase::OpenMode::ReadWriteCreate, &error));
    ASSERT_TRUE(empty.executeScript(QStringLiteral("CREATE TABLE t (a);"), &error));
    empty.close();
    error.reset();
    EXPECT_FALSE(filter->rkMatchingPhotoIDsInDatabaseAtPath(folder.filePath(QStringLiteral("empty.apdb")), &error));
    EXPECT_TRUE(error);
}

TEST_F(VLAnyTextFilterTest, MatchingIdentifiersCombineWithTheConditionsOwnPredicate)
{
    // Photo 4 has the text only in the properties database; photo 1 in its name.
    const platform::ValueSet found{Value(std::int64_t(4))};
    auto* contains = dynamic_cast<VLAnyTextFilter*>(VLFilter::makeWithQueryDict(anyTextQuery(3, "sea"), context.get()));
    EXPECT_EQ(vlfiltertest::matchingIDs(contains->predicateWithMatchingPhotoIDs(found, context.get()), photos),
              (std::vector<std::int64_t>{1, 2, 3, 4}));
    auto* lacks = dynamic_cast<VLAnyTextFilter*>(VLFilter::makeWithQueryDict(anyTextQuery(4, "sea"), context.get()));
    EXPECT_EQ(vlfiltertest::matchingIDs(lacks->predicateWithMatchingPhotoIDs(found, context.get()), photos),
              (std::vector<std::int64_t>{5}));
}

// ---- albums

TEST(VLAlbumFilterTest, AnyAlbumCountsOnlyPlainAlbums)
{
    const auto context = vlfiltertest::makeContext();
    const auto photoInAlbums = [](std::vector<platform::FourCharCode> types) {
        ValueArray albums;
        for (const platform::FourCharCode type : types) {
            ValueDictionary album;
            album[QStringLiteral("type")] = Value(static_cast<std::int32_t>(type.value()));
            album[QStringLiteral("id")] = Value(7);
            albums.push_back(Value(album));
        }
        return ValueDictionary{{QStringLiteral("albums"), Value(albums)}};
    };
    const ValueDictionary inAlbum = photoInAlbums({platform::fourCC("albm")});
    const ValueDictionary inFolderAndSmartAlbum = photoInAlbums({platform::fourCC("fldr"), platform::fourCC("smrt")});
    const ValueDictionary inNone = photoInAlbums({});

    auto* is = insert<VLAlbumFilter>(context.get(), 1, Value(0));
    auto* isNot = insert<VLAlbumFilter>(context.get(), 0, Value(0));
    auto* other = insert<VLAlbumFilter>(context.get(), 6, Value(0));
    for (VLFilter* filter : {static_cast<VLFilter*>(is), static_cast<VLFilter*>(other)}) {
        const auto predicate = filter->predicateWithManagedObjectContext(context.get());
        EXPECT_TRUE(vlfiltertest::matches(predicate, inAlbum));
        EXPECT_FALSE(vlfiltertest::matches(predicate, inFolderAndSmartAlbum));
        EXPECT_FALSE(vlfiltertest::matches(predicate, inNone));
    }
    const auto negated = isNot->predicateWithManagedObjectContext(context.get());
    EXPECT_FALSE(vlfiltertest::matches(negated, inAlbum));
    EXPECT_TRUE(vlfiltertest::matches(negated, inFolderAndSmartAlbum));
    EXPECT_TRUE(vlfiltertest::matches(negated, inNone));

    // A particular album, or no value: the generic comparison.
    for (const Value& value : {Value(7), Value()}) {
        auto* particular = insert<VLAlbumFilter>(context.get(), 1, value);
        particular->setCriteriaKeyPath(QStringLiteral("albums.id"));
        particular->setIsToManyValue(true);
        EXPECT_TRUE(platform::predicatesEqual(
            particular->predicateWithManagedObjectContext(context.get()),
            VLFilter::predicateWithFilterOperation(1, QStringLiteral("albums.id"), value, Value(), true)));
    }
}

// ---- compound conditions

ValueDictionary titleQuery(int qualifier, const char* text, std::optional<bool> enabled)
{
    ValueDictionary query = {{QStringLiteral("queryClassName"), Value("RKSingleItemQuery")},
                             {QStringLiteral("queryType"), Value(2)},
                             {QStringLiteral("queryQualifier"), Value(qualifier)},
                             {QStringLiteral("queryFirstValue"), Value(text)}};
    if (enabled)
        query[QStringLiteral("queryIsEnabled")] = Value(*enabled);
    return query;
}

TEST(VLMultiFilterTest, SubqueriesFieldsAndPrototypes)
{
    const auto context = vlfiltertest::makeContext();
    std::vector<VLPhoto*> photos;
    const char* names[] = {"sea", "sky", "sand"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        photos.push_back(vlfiltertest::insertPhoto(context.get(), static_cast<std::int64_t>(i + 1)));
        photos.back()->setName(QString::fromLatin1(names[i]));
    }
    photos[0]->setComment(QStringLiteral("sky"));

    // Enabled subqueries only; match type 0 is OR, any other AND.
    for (const auto& [matchType, expected] :
         {std::pair{0, std::vector<std::int64_t>{1, 2}}, {1, std::vector<std::int64_t>{}}, {16, std::vector<std::int64_t>{}}}) {
        ValueDictionary query = {
            {QStringLiteral("queryClassName"), Value("RKMultiItemQuery")},
            {QStringLiteral("queryMatchType"), Value(matchType)},
            {QStringLiteral("querySubqueries"),
             Value(ValueArray{Value(titleQuery(1, "sea", true)), Value(titleQuery(1, "sand", false)),
                              Value(titleQuery(1, "sand", std::nullopt)), Value(titleQuery(1, "sky", true))})}};
        auto* compound = dynamic_cast<VLMultiFilter*>(VLFilter::makeWithQueryDict(query, context.get()));
        ASSERT_TRUE(compound);
        EXPECT_EQ(compound->subfilters().size(), 2u);
        EXPECT_EQ(vlfiltertest::matchingIDs(compound->predicateWithManagedObjectContext(context.get()), photos), expected)
            << "match type " << matchType;
    }

    // One condition over title, description and filename: "does not contain"
    // must hold for every field, "contains" for any.
    for (const auto& [qualifier, matchAll, expected] :
         {std::tuple{4, true, std::vector<std::int64_t>{3}}, {3, false, std::vector<std::int64_t>{1, 2}}}) {
        ValueDictionary query = {{QStringLiteral("queryClassName"), Value("RKSingleItemQuery")},
                                 {QStringLiteral("queryType"), Value(15)},
                                 {QStringLiteral("queryQualifier"), Value(qualifier)},
                                 {QStringLiteral("queryFirstValue"), Value("SKY")}};
        auto* compound = dynamic_cast<VLMultiFilter*>(VLFilter::makeWithQueryDict(query, context.get()));
        ASSERT_TRUE(compound);
        EXPECT_EQ(compound->subfilters().size(), 3u);
        EXPECT_EQ(compound->matchAllSubfiltersValue(), matchAll);
        EXPECT_EQ(vlfiltertest::matchingIDs(compound->predicateWithManagedObjectContext(context.get()), photos), expected);
    }

    // Neither subqueries nor several fields: no sub-conditions, the constant of the match mode.
    auto* empty = VLMultiFilter::insertInManagedObjectContext(context.get());
    empty->setupFilterFromQueryDict({{QStringLiteral("queryClassName"), Value("RKSingleItemQuery")}},
                                    std::make_unique<ValueDictionary>().get());
    EXPECT_EQ(empty->subfilters().size(), 0u);
    for (const bool matchAll : {true, false}) {
        empty->setMatchAllSubfiltersValue(matchAll);
        EXPECT_EQ(empty->predicateWithManagedObjectContext(context.get())->evaluateWithObject(Value()), matchAll);
    }
}

class NameDelegate : public VLFilterPredicateDelegate
{
public:
    platform::PredicatePtr customPredicateForFilter(VLFilter* filter) override
    {
        if (filter->criteriaKeyPath() != QLatin1String("name"))
            return nullptr;
        return VLFilter::predicateWithFilterOperation(1, QStringLiteral("name"), Value("sand"), Value(), false);
    }
};

TEST(VLMultiFilterTest, TheDelegateAnswersForSubConditions)
{
    const auto context = vlfiltertest::makeContext();
    std::vector<VLPhoto*> photos = {vlfiltertest::insertPhoto(context.get(), 1), vlfiltertest::insertPhoto(context.get(), 2)};
    photos[0]->setName(QStringLiteral("sea"));
    photos[1]->setName(QStringLiteral("sand"));
    auto* compound = VLMultiFilter::insertInManagedObjectContext(context.get());
    auto* sub = insert<VLFilter>(context.get(), 1, Value("sea"));
    sub->setCriteriaKeyPath(QStringLiteral("name"));
    compound->addSubfiltersObject(sub);
    NameDelegate delegate;
    EXPECT_EQ(vlfiltertest::matchingIDs(compound->predicateWithDelegate(&delegate), photos),
              (std::vector<std::int64_t>{2}));
    EXPECT_EQ(vlfiltertest::matchingIDs(compound->predicateWithDelegate(nullptr), photos),
              (std::vector<std::int64_t>{1}));
}

// ---- faces

TEST(VLFaceFilterTest, UnnamedFacesAndNamedPersons)
{
    const auto context = vlfiltertest::makeContext();
    const auto keys = [](const char* hex) { return Value(std::make_shared<VLKeyMgr>(QByteArray::fromHex(hex))); };
    const auto rows = [](const char* hex) { return Value(std::make_shared<VLRidList>(QByteArray::fromHex(hex))); };
    const struct {
        int operation;
        Value value;
        const char* format;
    } cases[] = {
        {1, Value(), "hasUnnamedFace == YES"},
        {0, Value(), "hasUnnamedFace == NO"},
        {1, keys("00000000"), "hasUnnamedFace == YES"},
        {0, rows("000000000003") /* row id 1 */, "NOT (ANY faces.namedFace.id ==[cd] 1)"},
        {1, rows("00000000"), "hasUnnamedFace == YES"},
        {1, rows("000000000001018104"), "ANY faces.namedFace.id ==[cd] 73"},
        {1, keys("000000020000004a00000001"), "ANY faces.namedFace.id ==[cd] 74"},
        {6, keys("000000020000004a00000001"), nullptr},
    };
    for (const auto& c : cases) {
        auto* filter = insert<VLFaceFilter>(context.get(), c.operation, c.value);
        filter->setCriteriaKeyPath(QStringLiteral("faces.namedFace.name"));
        filter->setIsToManyValue(true);
        const auto predicate = filter->predicateWithManagedObjectContext(context.get());
        if (c.format) {
            EXPECT_EQ(predicate->predicateFormat(), QString::fromLatin1(c.format));
        } else {  // other operations: the generic comparison
            EXPECT_TRUE(platform::predicatesEqual(
                predicate, VLFilter::predicateWithFilterOperation(c.operation, QStringLiteral("faces.namedFace.name"),
                                                                  c.value, Value(), true)));
        }
    }

    // The named person 73 on real faces; "is not" also matches photos without faces.
    auto* person = VLNamedFace::insertInManagedObjectContext(context.get());
    person->setIdValue(73);
    std::vector<VLPhoto*> photos = {vlfiltertest::insertPhoto(context.get(), 1), vlfiltertest::insertPhoto(context.get(), 2)};
    auto* face = VLDetectedFace::insertInManagedObjectContext(context.get());
    face->setNamedFace(person);
    photos[0]->addFacesObject(face);
    const Value row73 = rows("000000000001018104");
    EXPECT_EQ(vlfiltertest::matchingIDs(insert<VLFaceFilter>(context.get(), 1, row73)->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{1}));
    EXPECT_EQ(vlfiltertest::matchingIDs(insert<VLFaceFilter>(context.get(), 0, row73)->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{2}));

    // An unnamed face, on the photo's own derived value.
    photos.push_back(vlfiltertest::insertPhoto(context.get(), 3));
    photos[2]->addFacesObject(VLDetectedFace::insertInManagedObjectContext(context.get()));
    EXPECT_EQ(vlfiltertest::matchingIDs(insert<VLFaceFilter>(context.get(), 1)->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{3}));
    EXPECT_EQ(vlfiltertest::matchingIDs(insert<VLFaceFilter>(context.get(), 0)->predicateWithManagedObjectContext(context.get()), photos),
              (std::vector<std::int64_t>{1, 2}));
}

TEST(VLRidListTest, RowIdsFromTheBytes)
{
    const struct {
        const char* hex;
        std::uint64_t rowId;
    } cases[] = {
        {"000000000003", 1},
        {"000000000001018104", 73},
        {"0000008098020041", 3 * 1024 + 2 * 16384 + 6},
        {"00000080080009", 1024 + 3},
        {"0000000000", 0},
        {"", 0},
        {"000000000006", 0},  // 6 - 1 is no single bit
        {"000000000081", 7},  // a high byte, then the zero beyond the data
    };
    for (const auto& c : cases)
        EXPECT_EQ(VLRidList(QByteArray::fromHex(c.hex)).rowId(), c.rowId) << c.hex;
}

TEST(VLRidListTest, KeyedCodingUnderDataAndCopiesAreTheSameObject)
{
    auto list = std::make_shared<VLRidList>(QByteArray::fromHex("000000000003"));
    EXPECT_EQ(list->copy().get(), list.get());
    // Written under the photo application's class name, inside a query.
    platform::KeyedArchiver archiver;
    archiver.setClassName(QStringLiteral("HgRidList"), VLRidList::staticClass());
    archiver.encodeObject(Value(ValueDictionary{{QStringLiteral("queryFirstValue"), Value(list)}}),
                          QStringLiteral("root"));
    platform::ErrorPtr error;
    const QByteArray archive = archiver.encodedData(&error);
    ASSERT_FALSE(error);
    platform::KeyedUnarchiver unarchiver(archive);
    VLRidList::prepareDecoder(unarchiver);
    const Value root = unarchiver.decodeRootObject(&error);
    ASSERT_FALSE(error) << error->localizedDescription().toStdString();
    const auto read = root.value(QStringLiteral("queryFirstValue")).objectAs<VLRidList>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ridData(), list->ridData());
    EXPECT_EQ(read->rowId(), 1u);
}

} // namespace vlfilterconditiontests
