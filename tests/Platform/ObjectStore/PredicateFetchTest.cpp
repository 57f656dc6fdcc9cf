#include "ObjectStoreTestSupport.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/PredicateParser.h"
#include "Platform/Foundation/SortDescriptor.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "support/TestSupport.h"
#include "tests/Platform/ObjectStore/TestModel/TestEvent.h"
#include "tests/Platform/ObjectStore/TestModel/TestImageFile.h"
#include "tests/Platform/ObjectStore/TestModel/TestKeyword.h"
#include "tests/Platform/ObjectStore/TestModel/TestPhoto.h"

#include <gtest/gtest.h>

#include <map>

using platform::FetchRequest;
using platform::ManagedObject;
using platform::PredicatePtr;
using platform::SortDescriptor;
using platform::Value;
using platform::ValueArray;

namespace {

// Photos whose names, comments and keywords hold nils, empty strings, case,
// accents (precomposed and decomposed) and the characters SQL treats
// specially.
struct PredicatePhotoRow {
    int id;
    Value name;
    Value comment;
    Value rating;
    Value date;  // seconds since 2001, or none
    QStringList keywords;
    QStringList paths;  // image files
    int event;          // 0: none
};

const PredicatePhotoRow PredicatePhotoRows[] = {
    {1, Value("Café"), Value(), Value::integer(5), Value(100.0), {"x", "Sea"}, {"/a/1.jpg"}, 1},
    {2, Value("cafe"), Value(""), Value::integer(3), Value(200.0), {"X"}, {}, 1},
    {3, Value("CAFE\u0301"), Value("50% off"), Value::integer(1), Value(), {}, {"/a/3.jpg", "/b/3.raw"}, 2},
    {4, Value(), Value("a_b"), Value(), Value(300.0), {"y"}, {"/c/4_%.jpg"}, 0},
    {5, Value(""), Value("it's \"quoted\""), Value::integer(0), Value(50.0), {"x", "y"}, {}, 2},
    {6, Value("Photo 10"), Value("ab"), Value::integer(3), Value(250.0), {"Éa"}, {"/a/6.jpg"}, 0},
    {7, Value("photo 2"), Value("%"), Value::integer(4), Value(), {"", "x"}, {}, 1},
    {8, Value("straße"), Value("_"), Value::integer(2), Value(100.0), {"STRASSE"}, {"/a/8.jpg"}, 0},
};

class PredicateFetch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = folder.filePath("Predicates.varndb");
        ostest::StoreStack stack = ostest::openStore(path);
        auto& context = *stack.context;
        std::map<QString, TestKeyword*> keywords;
        TestPhoto* third = nullptr;
        TestEvent* events[3] = {nullptr, TestEvent::insertInManagedObjectContext(&context),
                                TestEvent::insertInManagedObjectContext(&context)};
        events[1]->setValue(Value("Summer"), "name");
        events[2]->setValue(Value("winter"), "name");
        for (const PredicatePhotoRow& row : PredicatePhotoRows) {
            auto* photo = TestPhoto::insertInManagedObjectContext(&context);
            photo->setIdValue(row.id);
            if (row.id == 3)
                third = photo;
            photo->setValue(row.name, "name");
            photo->setValue(row.comment, "comment");
            photo->setValue(row.rating, "rating");
            photo->setValue(row.date.hasValue() ? Value(platform::Date(row.date.toDouble())) : Value(), "date");
            photo->setValue(Value("guid-" + QString::number(row.id)), "guid");
            for (const QString& name : row.keywords) {
                TestKeyword*& keyword = keywords[name];
                if (!keyword) {
                    keyword = TestKeyword::insertInManagedObjectContext(&context);
                    keyword->setValue(Value(name), "name");
                }
                photo->addKeywordsObject(keyword);
            }
            for (const QString& file : row.paths) {
                auto* imageFile = TestImageFile::insertInManagedObjectContext(&context);
                imageFile->setPath(file);
                imageFile->setPhoto(photo);
            }
            if (row.event)
                photo->setValue(Value::fromObject(events[row.event]), "event");
        }
        // A keyword without a name belongs to photo 3.
        auto* unnamed = TestKeyword::insertInManagedObjectContext(&context);
        third->addKeywordsObject(unnamed);
        ASSERT_TRUE(ostest::saveOrFail(context));
        reopen();
    }

    void reopen()
    {
        store = ostest::openStore(path);
        store.coordinator->setTraceCallback([this](const QString& sql, const ValueArray& arguments) {
            trace.push_back({sql, arguments});
        });
    }

    // The ids of the photos the predicate selects: through the store and by
    // in-memory evaluation over every photo.
    std::vector<int> storeIDs(const PredicatePtr& predicate, const platform::SortDescriptors& order = {
                                                                 SortDescriptor("id")})
    {
        FetchRequest request("TestPhoto");
        request.setPredicate(predicate);
        request.setSortDescriptors(order);
        platform::ErrorPtr error;
        const auto objects = freshContext()->executeFetchRequest(request, &error);
        EXPECT_TRUE(objects) << ostest::describe(error);
        return ids(objects.value_or(std::vector<ManagedObject*>()));
    }

    std::vector<int> memoryIDs(const PredicatePtr& predicate, const platform::SortDescriptors& order = {
                                                                  SortDescriptor("id")})
    {
        ValueArray photos;
        for (ManagedObject* object : ostest::fetchAll(*freshContext(), "TestPhoto")) {
            if (!predicate || predicate->evaluateWithObject(Value::fromObject(object)))
                photos.push_back(Value::fromObject(object));
        }
        platform::sortValues(photos, order);
        std::vector<int> result;
        for (const Value& photo : photos)
            result.push_back(photo.object()->valueForKey("id").toInt());
        return result;
    }

    std::size_t fetchAllCount() { return ostest::fetchAll(*freshContext(), "TestPhoto").size(); }

    std::shared_ptr<platform::ManagedObjectContext> freshContext()
    {
        contexts.push_back(platform::ManagedObjectContext::create(store.coordinator));
        return contexts.back();
    }

    static std::vector<int> ids(const std::vector<ManagedObject*>& objects)
    {
        std::vector<int> result;
        for (ManagedObject* object : objects)
            result.push_back(object->valueForKey("id").toInt());
        return result;
    }

    // The photo ids of the object IDs the request fetches, in their order.
    static std::vector<int> idsOfObjectIDs(platform::ManagedObjectContext& context, const FetchRequest& request)
    {
        const auto objectIDs = context.executeFetchRequestForObjectIDs(request);
        EXPECT_TRUE(objectIDs);
        std::vector<int> result;
        for (const platform::ManagedObjectID& id : objectIDs.value_or(std::vector<platform::ManagedObjectID>()))
            result.push_back(context.objectWithID(id)->valueForKey("id").toInt());
        return result;
    }

    // The fetch statements of the trace (those reading the photo table with a condition).
    std::vector<std::pair<QString, ValueArray>> fetchStatements() const
    {
        std::vector<std::pair<QString, ValueArray>> result;
        for (const auto& entry : trace) {
            if (entry.first.startsWith("SELECT") && entry.first.contains("FROM \"TestPhoto\" AS \"t\""))
                result.push_back(entry);
        }
        return result;
    }

    testsupport::TemporaryFolder folder;
    QString path;
    ostest::StoreStack store;
    std::vector<std::shared_ptr<platform::ManagedObjectContext>> contexts;
    std::vector<std::pair<QString, ValueArray>> trace;
};

struct PredicateAgreementCase {
    const char* format;
    ValueArray arguments;
    bool inSql;  // whether the store answers it in SQL whole
};

} // namespace

TEST_F(PredicateFetch, storeAndMemoryAgreeRowByRow)
{
    const platform::Date date150(150.0);
    const PredicateAgreementCase cases[] = {
        // Equality and nulls.
        {"name == nil", {}, true},
        {"name != nil", {}, true},
        {"name == ''", {}, true},
        {"comment == ''", {}, true},
        {"comment != %@", {Value("ab")}, true},
        {"rating == 3", {}, true},
        {"rating != 3", {}, true},
        {"rating == nil", {}, true},
        {"NOT (rating < 3)", {}, true},
        {"NOT (rating == 3) OR name == nil", {}, true},
        {"rating == '3'", {}, false},
        {"rating >= 3", {}, true},
        {"rating < nil", {}, true},
        {"rating BETWEEN {1, 3}", {}, true},
        {"date > %@", {Value(date150)}, true},
        {"date == nil", {}, true},
        {"NOT (date <= %@)", {Value(date150)}, true},
        // IN.
        {"rating IN {}", {}, true},
        {"rating IN %@", {Value(ValueArray{})}, true},
        {"rating IN {1, 3, nil}", {}, true},
        {"NOT (rating IN {1, 3})", {}, true},
        {"name IN {'cafe', 'Café'}", {}, true},
        {"name IN[cd] {'CAFE'}", {}, true},
        {"name IN 'a cafe here'", {}, true},
        // Text operators and options.
        {"name ==[c] 'CAFÉ'", {}, true},
        {"name ==[d] 'cafe'", {}, true},
        {"name ==[cd] 'cafe'", {}, true},
        {"name ==[cd] 'STRASSE'", {}, true},
        {"name !=[cd] 'cafe'", {}, true},
        {"name BEGINSWITH[c] 'photo'", {}, true},
        {"name ENDSWITH 'e'", {}, true},
        {"name CONTAINS[cd] 'É'", {}, true},
        {"name CONTAINS ''", {}, true},
        {"name LIKE[c] 'photo ?*'", {}, true},
        {"name MATCHES 'Photo [0-9]+'", {}, true},
        {"name < 'cafe'", {}, true},
        {"name >=[c] 'photo'", {}, true},
        {"comment CONTAINS '%'", {}, true},
        {"comment LIKE '%'", {}, true},
        {"comment LIKE '*_*'", {}, true},
        {"comment == %@", {Value("it's \"quoted\"")}, true},
        {"comment BEGINSWITH %@", {Value("it's")}, true},
        // To-many modifiers, through the join table and the foreign key.
        {"ANY keywords.name == 'x'", {}, true},
        {"ANY keywords.name ==[cd] 'X'", {}, true},
        {"ALL keywords.name ==[c] 'x'", {}, true},
        {"NONE keywords.name == 'x'", {}, true},
        {"ANY keywords.name == nil", {}, true},
        {"ALL keywords.name != nil", {}, true},
        {"ANY keywords.name == ''", {}, true},
        {"ANY keywords.name ==[cd] 'strasse'", {}, true},
        {"ANY keywords.name IN {'Sea', 'y'}", {}, true},
        {"ANY imageFiles.path BEGINSWITH '/a/'", {}, true},
        {"ALL imageFiles.path ENDSWITH '.jpg'", {}, true},
        {"ANY imageFiles.path CONTAINS '_%'", {}, true},
        {"rating >= 3 AND ANY keywords.name ==[cd] 'x'", {}, true},
        // To-one key paths.
        {"event.name ==[c] 'summer'", {}, true},
        {"event.name == nil", {}, true},
        {"event.name != 'winter'", {}, true},
        // Constants and compounds.
        {"TRUEPREDICATE", {}, true},
        {"FALSEPREDICATE", {}, true},
        {"rating > 1 AND (name == nil OR comment == nil)", {}, true},
        // Left to memory, whole or in part.
        {"keywords.@count == 2", {}, false},
        {"ANY keywords.photos.id == 1", {}, false},
        {"SELF == nil OR rating == 1", {}, false},
        {"rating > 1 AND keywords.@count > 0", {}, false},
        {"NOT (keywords.@count > 1)", {}, false},
        {"date == 100", {}, false},
    };
    for (const PredicateAgreementCase& c : cases) {
        SCOPED_TRACE(c.format);
        const PredicatePtr predicate = platform::predicateWithFormatArguments(QString::fromUtf8(c.format), c.arguments);
        ASSERT_TRUE(predicate);
        const std::vector<int> inMemory = memoryIDs(predicate);
        trace.clear();
        EXPECT_EQ(storeIDs(predicate), inMemory);
        // A predicate the store answers whole adds a condition to the fetch.
        const auto statements = fetchStatements();
        ASSERT_FALSE(statements.empty());
        const QString& sql = statements.front().first;
        const bool conditioned = sql.mid(sql.indexOf("FROM \"TestPhoto\" AS \"t\"")).contains(" WHERE ");
        EXPECT_EQ(conditioned, c.inSql || QString::fromUtf8(c.format).contains(" AND "))
            << statements.front().first.toStdString();
    }
}

TEST_F(PredicateFetch, toManyFromTheJoinTablesOtherSide)
{
    // Keywords reach their photos from the join table's side A, photos their
    // keywords from side B.
    for (const char* format : {"ANY photos.rating >= 4", "ALL photos.name BEGINSWITH[cd] 'cafe'",
                               "NONE photos.comment == nil", "ANY photos.event.name == 'Summer'"}) {
        SCOPED_TRACE(format);
        const PredicatePtr predicate = platform::predicateWithFormat(format);
        FetchRequest request("TestKeyword");
        request.setPredicate(predicate);
        request.setSortDescriptors({SortDescriptor("name")});
        const auto keywords = freshContext()->executeFetchRequest(request);
        ASSERT_TRUE(keywords);
        QStringList fetched;
        for (ManagedObject* keyword : *keywords)
            fetched.push_back(keyword->valueForKey("name").toString());
        ValueArray all;
        for (ManagedObject* keyword : ostest::fetchAll(*freshContext(), "TestKeyword")) {
            if (predicate->evaluateWithObject(Value::fromObject(keyword)))
                all.push_back(Value::fromObject(keyword));
        }
        platform::sortValues(all, {SortDescriptor("name")});
        QStringList expected;
        for (const Value& keyword : all)
            expected.push_back(keyword.object()->valueForKey("name").toString());
        EXPECT_EQ(fetched, expected);
    }
}

TEST_F(PredicateFetch, valuesAreBoundNeverSpliced)
{
    const QString hostile = QStringLiteral("x' OR 1=1; DROP TABLE \"TestPhoto\"; --");
    const PredicatePtr predicate = platform::predicateWithFormat(
        "name ==[cd] %@ OR comment BEGINSWITH %@ OR ANY keywords.name == %@ OR rating IN %@", hostile, "50%",
        "sea_", ValueArray{Value(7), Value(9)});
    trace.clear();
    EXPECT_EQ(storeIDs(predicate), std::vector<int>{3});
    const auto statements = fetchStatements();
    ASSERT_FALSE(statements.empty());
    const auto& [sql, arguments] = statements.front();
    for (const char* literal : {"x'", "50%", "sea_", "DROP", "7", "9"})
        EXPECT_FALSE(sql.contains(QLatin1String(literal))) << sql.toStdString();
    for (const Value& value : {Value(hostile), Value("50%"), Value("sea_"), Value(7), Value(9)})
        EXPECT_NE(std::find(arguments.begin(), arguments.end(), value), arguments.end())
            << value.description().toStdString();
    EXPECT_EQ(fetchAllCount(), std::size(PredicatePhotoRows));
}

TEST_F(PredicateFetch, indexedEqualityUsesTheIndex)
{
    const PredicatePtr predicate = platform::predicateWithFormat("guid == %@", "guid-3");
    trace.clear();
    EXPECT_EQ(storeIDs(predicate), std::vector<int>{3});
    const auto statements = fetchStatements();
    ASSERT_FALSE(statements.empty());
    platform::SqliteDatabase database(path);
    platform::ErrorPtr error;
    ASSERT_TRUE(database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) << ostest::describe(error);
    auto plan = database.executeQuery("EXPLAIN QUERY PLAN " + statements.front().first, statements.front().second,
                                      &error);
    ASSERT_TRUE(plan) << ostest::describe(error);
    QString details;
    while (plan->next())
        details += plan->string(3) + '\n';
    EXPECT_TRUE(details.contains("USING INDEX TestPhoto_guid_index")
                || details.contains("USING INDEX \"TestPhoto_guid_index\""))
        << details.toStdString();
}

TEST_F(PredicateFetch, sortingInSqlAndInMemoryAgree)
{
    using platform::SortDescriptors;
    const SortDescriptors orders[] = {
        {SortDescriptor("rating"), SortDescriptor("id", false)},
        {SortDescriptor("rating", false)},
        {SortDescriptor("date")},
        {SortDescriptor("name")},
        {SortDescriptor("name", false, "caseInsensitiveCompare:")},
        {SortDescriptor("name", true, "localizedStandardCompare:")},
        {SortDescriptor("comment", true, "localizedCaseInsensitiveCompare:"), SortDescriptor("id")},
        {SortDescriptor("event.name"), SortDescriptor("id")},  // in memory
    };
    for (const SortDescriptors& order : orders) {
        SCOPED_TRACE(order.front().description().toStdString());
        EXPECT_EQ(storeIDs(nullptr, order), memoryIDs(nullptr, order));
        EXPECT_EQ(storeIDs(platform::predicateWithFormat("rating >= 2"), order),
                  memoryIDs(platform::predicateWithFormat("rating >= 2"), order));
    }
    // Offset and limit apply after filtering and sorting, in SQL or not.
    for (const char* format : {"rating >= 1", "rating >= 1 AND keywords.@count < 2"}) {
        SCOPED_TRACE(format);
        FetchRequest request("TestPhoto");
        request.setPredicate(platform::predicateWithFormat(format));
        request.setSortDescriptors({SortDescriptor("name", false, "localizedStandardCompare:")});
        request.setFetchOffset(1);
        request.setFetchLimit(2);
        std::vector<int> expected = memoryIDs(request.predicate(), request.sortDescriptors());
        expected = std::vector<int>(expected.begin() + 1, expected.begin() + 3);
        EXPECT_EQ(ids(*freshContext()->executeFetchRequest(request)), expected);
        EXPECT_EQ(freshContext()->countForFetchRequest(request), 2u);
        // IDs come in the same order, read as keys only or through objects.
        EXPECT_EQ(idsOfObjectIDs(*freshContext(), request), expected);
    }
}

TEST_F(PredicateFetch, unsavedChangesWinOverTheStore)
{
    auto context = freshContext();
    // Photo 1 (rating 5) drops to 0, photo 3 (rating 1) rises to 4; a new photo
    // rated 3; keyword "x" renamed, which changes no photo's own row.
    FetchRequest all("TestPhoto");
    all.setSortDescriptors({SortDescriptor("id")});
    const auto stored = context->executeFetchRequest(all);
    ASSERT_TRUE(stored);
    for (ManagedObject* photo : *stored) {
        const int id = photo->valueForKey("id").toInt();
        if (id == 1)
            photo->setValue(Value::integer(0), "rating");
        if (id == 3)
            photo->setValue(Value::integer(4), "rating");
    }
    for (ManagedObject* keyword : ostest::fetchAll(*context, "TestKeyword")) {
        if (keyword->valueForKey("name") == Value("x"))
            keyword->setValue(Value("renamed"), "name");
    }
    auto* added = TestPhoto::insertInManagedObjectContext(context.get());
    added->setIdValue(9);
    added->setValue(Value::integer(3), "rating");

    const auto fetchIDs = [&](const char* format, const platform::SortDescriptors& order) {
        FetchRequest request("TestPhoto");
        request.setPredicate(platform::predicateWithFormat(format));
        request.setSortDescriptors(order);
        return ids(*context->executeFetchRequest(request));
    };
    EXPECT_EQ(fetchIDs("rating >= 3", {SortDescriptor("id")}), (std::vector<int>{2, 3, 6, 7, 9}));
    EXPECT_EQ(fetchIDs("rating >= 3", {SortDescriptor("rating"), SortDescriptor("id")}),
              (std::vector<int>{2, 6, 9, 3, 7}));
    EXPECT_EQ(fetchIDs("ANY keywords.name == 'x'", {SortDescriptor("id")}), std::vector<int>{});
    // Counts and IDs see the same objects.
    FetchRequest rated("TestPhoto");
    rated.setPredicate(platform::predicateWithFormat("rating >= 3"));
    rated.setSortDescriptors({SortDescriptor("rating"), SortDescriptor("id")});
    EXPECT_EQ(context->countForFetchRequest(rated), 5u);
    EXPECT_EQ(idsOfObjectIDs(*context, rated), (std::vector<int>{2, 6, 9, 3, 7}));
    EXPECT_EQ(fetchIDs("ANY keywords.name == 'renamed'", {SortDescriptor("id")}), (std::vector<int>{1, 5, 7}));
}

TEST(PredicateFetchInMemory, contextWithoutStoreFiltersAndSorts)
{
    auto context = ostest::makeContext();
    const int ratings[] = {2, 5, 0, 5, 3};
    for (int i = 0; i < 5; ++i) {
        auto* photo = TestPhoto::insertInManagedObjectContext(context.get());
        photo->setIdValue(i + 1);
        photo->setRatingValue(static_cast<std::int16_t>(ratings[i]));
    }
    FetchRequest request("TestPhoto");
    request.setPredicate(platform::predicateWithFormat("rating >= %d", 2));
    request.setSortDescriptors({SortDescriptor("rating", false), SortDescriptor("id")});
    request.setFetchLimit(3);
    const auto fetched = context->executeFetchRequest(request);
    ASSERT_TRUE(fetched);
    std::vector<int> result;
    for (ManagedObject* object : *fetched)
        result.push_back(object->valueForKey("id").toInt());
    EXPECT_EQ(result, (std::vector<int>{2, 4, 5}));
}
