#include "Varnel/Source/Catalogue/VLTestSmartAlbumsOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLTestSmartAlbumsListItem.h"
#include "Varnel/Source/Model/VLModelValueTransformers.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"
#include "Varnel/Source/VLManagedObject/VLSmartAlbum.h"
#include "VarnEntityClasses.h"

#include "SharedParts/ValueTransformers/ZRValueTransformerClasses.h"

#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRPassAllLogFilter.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/KeyedArchiveWriter.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>

namespace vltestsmartalbumstests {

using namespace std::chrono_literals;
using fixtures::Album;
using fixtures::ArchivedValue;
using fixtures::Id;
using fixtures::ImageFile;
using fixtures::LibraryDescription;
using fixtures::Photo;
using fixtures::utcDate;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

constexpr auto Patience = std::chrono::milliseconds(60s);

class TaskLog : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel level) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back((level == ZRLogLevel::Error ? QStringLiteral("error: ") : QStringLiteral("info: ")) + line);
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    QStringList linesStartingWith(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix))
                found.push_back(line);
        }
        return found;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

ArchivedValue subquery(std::vector<std::pair<QString, ArchivedValue>> entries, bool enabled = true)
{
    entries.insert(entries.begin(), {QStringLiteral("queryIsEnabled"), ArchivedValue::fromBool(enabled)});
    return ArchivedValue::dictionary(std::move(entries));
}

// Rating at least `rating`, as the photo application archives it.
ArchivedValue ratingAtLeast(int rating, bool enabled = true)
{
    return subquery({{QStringLiteral("queryClassName"), ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
                     {QStringLiteral("queryType"), ArchivedValue::fromInteger(6)},
                     {QStringLiteral("queryQualifier"), ArchivedValue::fromInteger(10)},
                     {QStringLiteral("queryFirstValue"), ArchivedValue::fromInteger(rating)}},
                    enabled);
}

// The same condition as the log prints it once decoded.
Value ratingAtLeastValue(int rating)
{
    return Value(ValueDictionary{{QStringLiteral("queryClassName"), Value(QStringLiteral("RKSingleItemQuery"))},
                                 {QStringLiteral("queryFirstValue"), Value(std::int64_t(rating))},
                                 {QStringLiteral("queryIsEnabled"), Value(true)},
                                 {QStringLiteral("queryQualifier"), Value(std::int64_t(10))},
                                 {QStringLiteral("queryType"), Value(std::int64_t(6))}});
}

Value queryValue(std::vector<Value> subqueries)
{
    return Value(ValueDictionary{{QStringLiteral("queryIsEnabled"), Value(std::int64_t(1))},
                                 {QStringLiteral("queryMatchType"), Value(std::int64_t(1))},
                                 {QStringLiteral("querySubqueries"), Value(ValueArray(std::move(subqueries)))}});
}

// An iPhoto 9 library: photos 1 (rating 5), 2 (rating 4), 3 (rating 3), 4
// (rating 5, hidden), 5 (unrated); the smart albums 60 "A" (rating at least
// 5) and 61 "B" (rating at least 4), each listing what the photo application
// computed, and the flagged album, empty as no photo is flagged.
LibraryDescription smartAlbumLibrary()
{
    LibraryDescription library;
    library.kind = fixtures::LibraryKind::IPhoto9;
    library.version = QStringLiteral("9.4.3");
    library.extension = QStringLiteral("photolibrary");
    library.name = QStringLiteral("Smart");
    library.events = {{.id = 1, .name = QStringLiteral("Day"), .date = utcDate(2012, 3, 1), .displayOrder = 1,
                       .keyPhoto = 1}};
    const auto photo = [](Id id, int rating) {
        const QString stem = QStringLiteral("IMG_%1").arg(id, 4, 10, QLatin1Char('0'));
        Photo p{.id = id, .name = stem, .date = utcDate(2012, 3, 1, 8 + static_cast<int>(id)), .rating = rating,
                .event = 1,
                .files = {ImageFile::original(QStringLiteral("Masters/2012/03/01/20120301-080000/%1.JPG").arg(stem)),
                          ImageFile::thumbnail(QStringLiteral("Thumbnails/2012/03/01/20120301-080000/%1.jpg").arg(stem))}};
        p.version9.importDate = utcDate(2012, 3, 1, 8);
        return p;
    };
    Photo hidden = photo(4, 5);
    hidden.hidden = true;
    library.photos = {photo(1, 5), photo(2, 4), photo(3, 3), hidden, photo(5, 0)};
    library.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
         .name = QStringLiteral("Photos")},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
        {.id = 60, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("A"), .siblingOrder = 1,
         .photos = {1}},
        {.id = 61, .className = QStringLiteral("FilterAlbum"), .name = QStringLiteral("B"), .siblingOrder = 2,
         .photos = {1, 2}},
    };
    library.albums[2].version9.queryData = fixtures::keyedArchive(fixtures::smartAlbumQuery(true, 1, {ratingAtLeast(5)}));
    library.albums[3].version9.queryData = fixtures::keyedArchive(fixtures::smartAlbumQuery(true, 1, {ratingAtLeast(4)}));
    return library;
}

Album& albumWithID(LibraryDescription& library, Id id)
{
    return *std::find_if(library.albums.begin(), library.albums.end(), [&](const Album& a) { return a.id == id; });
}

class SmartAlbumTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};

    void SetUp() override
    {
        static const bool ready = [] {
            registerVarnEntityClasses();
            ZRRegisterValueTransformerClasses();
            VLRegisterModelValueTransformerClasses();
            VLInitializeModelValueTransformers();
            registerReaderClasses();
            platform::ErrorPtr error;
            EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(
                *platform::Bundle::main(), &error))
                << "Defaults.plist beside the tests";
            return true;
        }();
        (void)ready;
    }

    void TearDown() override
    {
        pump();
        m_libraries.clear();
        pump();
    }

    static void pump()
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        platform::MainQueue::async([ran] { ran->store(true); });
        EXPECT_TRUE(platform::runMainLoopUntil([ran] { return ran->load(); }, Patience));
    }

    std::shared_ptr<VLLibrary> build(const LibraryDescription& description, const QString& subfolder)
    {
        const QString parent = folder.filePath(subfolder);
        QDir().mkpath(parent);
        const auto library = VLLibrary::create(fixtures::LibraryBuilder::build(description, parent).path);
        EXPECT_NE(library, nullptr);
        m_libraries.push_back(library);
        return library;
    }

    // Runs the test over the library with its own task log, as the main window
    // starts it: on the shared task queue, with a task item as its delegate.
    struct Run
    {
        std::shared_ptr<VLTestSmartAlbumsOperation> test;
        std::shared_ptr<VLTestSmartAlbumsListItem> item;
        std::shared_ptr<TaskLog> log;
    };
    Run run(const std::shared_ptr<VLLibrary>& library)
    {
        Run result;
        result.log = std::make_shared<TaskLog>();
        result.test = std::make_shared<VLTestSmartAlbumsOperation>(library);
        result.test->setLogger(std::make_shared<ZRLogger>(result.log, nullptr, std::make_shared<ZRPassAllLogFilter>()));
        result.item = std::make_shared<VLTestSmartAlbumsListItem>();
        result.item->setOperation(result.test);
        result.test->startInBackground();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return result.test->isFinished(); }, Patience));
        pump();
        return result;
    }

    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
};


TEST(SmartAlbumQueries, disabledConditionsAreRemovedAtEveryDepth)
{
    const Value on(true);
    const Value off(false);
    const auto sub = [](Value enabled, const char* name, std::optional<ValueArray> inner = std::nullopt) {
        ValueDictionary d{{QStringLiteral("queryIsEnabled"), enabled}, {QStringLiteral("name"), Value(name)}};
        if (inner)
            d[QStringLiteral("querySubqueries")] = Value(*inner);
        return Value(d);
    };
    const struct
    {
        const char* why;
        ValueDictionary query;
        ValueDictionary expected;
    } cases[] = {
        {"no sub-queries: unchanged", ValueDictionary{{QStringLiteral("queryType"), Value(6)}},
         ValueDictionary{{QStringLiteral("queryType"), Value(6)}}},
        {"disabled ones go, order kept",
         ValueDictionary{{QStringLiteral("querySubqueries"), Value(ValueArray{sub(on, "a"), sub(off, "b"), sub(on, "c")})}},
         ValueDictionary{{QStringLiteral("querySubqueries"), Value(ValueArray{sub(on, "a"), sub(on, "c")})}}},
        {"an enabled one inside a disabled one goes with it",
         ValueDictionary{{QStringLiteral("querySubqueries"),
                          Value(ValueArray{sub(off, "outer", ValueArray{sub(on, "inner")}), sub(on, "kept")})}},
         ValueDictionary{{QStringLiteral("querySubqueries"), Value(ValueArray{sub(on, "kept")})}}},
        {"nested ones are cleaned too",
         ValueDictionary{{QStringLiteral("querySubqueries"),
                          Value(ValueArray{sub(on, "outer", ValueArray{sub(off, "gone"), sub(on, "inner")})})}},
         ValueDictionary{{QStringLiteral("querySubqueries"),
                          Value(ValueArray{sub(on, "outer", ValueArray{sub(on, "inner")})})}}},
        {"a missing flag counts as disabled",
         ValueDictionary{{QStringLiteral("querySubqueries"),
                          Value(ValueArray{Value(ValueDictionary{{QStringLiteral("name"), Value("x")}})})}},
         ValueDictionary{{QStringLiteral("querySubqueries"), Value(ValueArray{})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ValueDictionary query = c.query;
        VLTestSmartAlbumsOperation::removeDisabledQueriesFromDict(query);
        EXPECT_EQ(Value(query), Value(c.expected));
    }
}

TEST_F(SmartAlbumTest, everySmartAlbumIsComparedWithTheApplicationsList)
{
    const auto passed = [](const char* name, const Value& query) {
        return QStringLiteral("info: Smart album “%1” test passed, queryDict = %2")
            .arg(QString::fromUtf8(name), query.description());
    };
    const Value queryA = queryValue({ratingAtLeastValue(5)});
    const Value queryB = queryValue({ratingAtLeastValue(4)});
    const struct
    {
        const char* why;
        std::function<void(LibraryDescription&)> change;
        QString message;
        QStringList passedLines;
        QStringList failedPrefixes;  // each failed line starts with one of these, in order
    } cases[] = {
        {"all agree", [](LibraryDescription&) {}, QStringLiteral("All smart albums passed!"),
         {passed("Flagged", Value()), passed("A", queryA), passed("B", queryB)}, {}},
        {"two fail, A and B",
         [](LibraryDescription& library) {
             albumWithID(library, 60).photos = {1, 2};  // the application lists one more
             albumWithID(library, 61).photos = {1};     // and one fewer
         },
         QStringLiteral("2 smart albums failed (A, B)"), {passed("Flagged", Value())},
         {QStringLiteral("error: Smart album ”A” test failed: predicate = "),
          QStringLiteral("error: Smart album ”B” test failed: predicate = ")}},
        {"hidden photos are left out of both sides",
         [](LibraryDescription& library) { albumWithID(library, 60).photos = {1, 4}; },
         QStringLiteral("All smart albums passed!"),
         {passed("Flagged", Value()), passed("A", queryA), passed("B", queryB)}, {}},
        {"a disabled condition, and an enabled one inside it, leave the query",
         [](LibraryDescription& library) {
             ArchivedValue disabled = subquery({{QStringLiteral("queryClassName"),
                                                 ArchivedValue::fromString(QStringLiteral("RKMultiItemQuery"))},
                                                {QStringLiteral("querySubqueries"), ArchivedValue::array({ratingAtLeast(1)})}},
                                               false);
             albumWithID(library, 60).version9.queryData =
                 fixtures::keyedArchive(fixtures::smartAlbumQuery(true, 1, {ratingAtLeast(5), disabled}));
         },
         QStringLiteral("All smart albums passed!"),
         {passed("Flagged", Value()), passed("A", queryA), passed("B", queryB)}, {}},
        {"the flagged album is tested like any smart album",
         [](LibraryDescription& library) { albumWithID(library, fixtures::SpecialAlbum::Flagged).photos = {1, 3}; },
         QStringLiteral("1 smart albums failed (Flagged)"), {passed("A", queryA), passed("B", queryB)},
         {QStringLiteral("error: Smart album ”Flagged” test failed: predicate = ")}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LibraryDescription description = smartAlbumLibrary();
        c.change(description);
        const Run result = run(build(description, QStringLiteral("case%1").arg(index++)));
        ASSERT_EQ(result.test->operationError(), nullptr) << result.test->operationError();
        EXPECT_EQ(result.item->localizedCompletionMessage(), c.message);
        const QStringList passedLines = result.log->linesStartingWith(QStringLiteral("info: Smart album "));
        EXPECT_EQ(passedLines, c.passedLines) << result.log->lines().join(u'\n').toStdString();
        const QStringList failedLines = result.log->linesStartingWith(QStringLiteral("error: "));
        ASSERT_EQ(failedLines.size(), c.failedPrefixes.size()) << result.log->lines().join(u'\n').toStdString();
        for (qsizetype i = 0; i < failedLines.size(); ++i)
            EXPECT_TRUE(failedLines[i].startsWith(c.failedPrefixes[i])) << failedLines[i].toStdString();
        const auto failed = result.test->failedAlbums();
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->size(), c.failedPrefixes.size());
    }
}

TEST_F(SmartAlbumTest, aFailedLineNamesThePredicateCountsAndTheDifferences)
{
    LibraryDescription description = smartAlbumLibrary();
    // The application lists 2 and 3 and leaves 1 out: 1 is extra, 2 and 3 missing.
    albumWithID(description, 60).photos = {3, 2};
    const Run result = run(build(description, QStringLiteral("one")));
    const QStringList failedLines = result.log->linesStartingWith(QStringLiteral("error: "));
    ASSERT_EQ(failedLines.size(), 1) << result.log->lines().join(u'\n').toStdString();
    const auto album = result.test->failedAlbums()->front();
    const QString predicate = album->predicateWithFilterPredicates(album->filterPredicates())->predicateFormat();
    EXPECT_EQ(failedLines.front(),
              QStringLiteral("error: Smart album ”A” test failed: predicate = %1, 1 vs. 2 photos, queryDict = %2, "
                             "extraPhotoIDs = %3, missingPhotoIDs = %4")
                  .arg(predicate, queryValue({ratingAtLeastValue(5)}).description(),
                       Value(ValueArray{Value(std::int64_t(1))}).description(),
                       Value(ValueArray{Value(std::int64_t(2)), Value(std::int64_t(3))}).description()));
    EXPECT_TRUE(predicate.contains(QStringLiteral("rating"))) << predicate.toStdString();
    EXPECT_EQ(result.item->localizedCompletionMessage(), QStringLiteral("1 smart albums failed (A)"));
}

TEST_F(SmartAlbumTest, aQueryNoStrictReadingAcceptsGivesNoDictionary)
{
    LibraryDescription description = smartAlbumLibrary();
    // A query archived with a class that no strict reading accepts.
    ArchivedValue foreign = fixtures::smartAlbumQuery(true, 1, {ratingAtLeast(5)});
    foreign.className = QStringLiteral("NSUserDefaults");
    albumWithID(description, 60).version9.queryData = fixtures::keyedArchive(foreign);
    albumWithID(description, 60).photos = {};
    const Run result = run(build(description, QStringLiteral("foreign")));
    ASSERT_EQ(result.test->operationError(), nullptr);
    // The album is still tested; its line shows no dictionary, and nothing of
    // the archive was made into an object.
    EXPECT_TRUE(result.log->lines().contains(QStringLiteral("info: Smart album “A” test passed, queryDict = (null)")))
        << result.log->lines().join(u'\n').toStdString();
    EXPECT_TRUE(result.log->linesStartingWith(QStringLiteral("error: Smart album")).isEmpty());
}

TEST_F(SmartAlbumTest, aLibraryThatCannotBeReadEndsTheTaskWithTheError)
{
    const auto library = VLLibrary::create(folder.filePath(QStringLiteral("Missing.photolibrary")));
    ASSERT_NE(library, nullptr);
    m_libraries.push_back(library);
    const Run result = run(library);
    EXPECT_NE(result.test->operationError(), nullptr);
    EXPECT_FALSE(result.test->failedAlbums().has_value());
    EXPECT_TRUE(result.log->linesStartingWith(QStringLiteral("info: Smart album ")).isEmpty());
}

} // namespace vltestsmartalbumstests
