// The album order journal the iPhoto 8 commit keeps beside a library's
// databases: what it writes reads back, its file goes with its last entry,
// and a file of any other form is refused whole and can be set aside.

#include "Varnel/Source/Commit/VLAlbumOrderJournal.h"

#include "Platform/Foundation/PropertyList.h"

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace vlcommitversion8albumorderjournaltests {

using platform::ErrorPtr;
using platform::Value;

TEST(VLCommitVersion8AlbumOrderJournal, entriesReadBackAndTheFileGoesWithTheLast)
{
    QTemporaryDir library;
    ASSERT_TRUE(library.isValid());
    VLAlbumOrderJournal journal(library.path());
    EXPECT_EQ(journal.path(), QDir(library.path()).filePath(QStringLiteral("AlbumOrder.varnjournal")));
    ErrorPtr error;
    ASSERT_TRUE(journal.read(&error)) << "no file is an empty journal";
    EXPECT_TRUE(journal.entries().empty());

    const VLAlbumOrderEntry trips{.albumID = 100, .photoIDs = {3, 1, 2}, .photoIDsBefore = {1, 2, 3}, .sortOrder = 1};
    const VLAlbumOrderEntry walks{.albumID = 101, .photoIDs = {}, .photoIDsBefore = {2}, .sortOrder = 0};
    const VLAlbumOrderEntry tripsAgain{.albumID = 100, .photoIDs = {2, 1}, .photoIDsBefore = {3, 1, 2}, .sortOrder = 4};
    ASSERT_TRUE(journal.put(trips, &error));
    ASSERT_TRUE(journal.put(walks, &error));
    ASSERT_TRUE(journal.put(tripsAgain, &error)) << "an album's new entry replaces its earlier one";
    EXPECT_EQ(QDir(library.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("AlbumOrder.varnjournal")})
        << "no temporary file left";

    VLAlbumOrderJournal again(library.path());
    ASSERT_TRUE(again.read(&error));
    EXPECT_EQ(again.entries(), (std::vector<VLAlbumOrderEntry>{walks, tripsAgain}));

    ASSERT_TRUE(again.remove(101, &error));
    ASSERT_TRUE(again.remove(55, &error)) << "an album without entry";
    ASSERT_TRUE(VLAlbumOrderJournal(library.path()).read(&error));
    ASSERT_TRUE(again.remove(100, &error));
    EXPECT_FALSE(QFileInfo::exists(journal.path()));
    EXPECT_EQ(QDir(library.path()).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "nothing left behind";
}

TEST(VLCommitVersion8AlbumOrderJournal, aFileOfAnyOtherFormIsRefusedWholeAndSetAside)
{
    const auto entry = [](Value album, Value photos, Value before, Value sortOrder) {
        platform::ValueDictionary fields;
        for (auto [key, value] : {std::pair{QStringLiteral("album"), album}, std::pair{QStringLiteral("photos"), photos},
                                  std::pair{QStringLiteral("photosBefore"), before},
                                  std::pair{QStringLiteral("sortOrder"), sortOrder}})
            if (value.hasValue())
                fields.emplace(key, value);
        return Value(fields);
    };
    const auto ids = [](std::initializer_list<Value> values) { return Value(platform::ValueArray(values)); };
    const auto file = [](std::vector<Value> entries) {
        return platform::dataFromPropertyList(
            Value(platform::ValueDictionary{{QStringLiteral("albums"), Value(platform::ValueArray(entries))}}),
            platform::PropertyListFormat::Xml, nullptr);
    };
    const Value good = entry(Value(100), ids({Value(3)}), ids({}), Value(1));
    const struct
    {
        const char* why;
        QByteArray contents;
    } rows[] = {
        {"not a property list", QByteArray("AlbumOrder")},
        {"cut short", file({good}).left(60)},
        {"a list at the top", platform::dataFromPropertyList(Value(platform::ValueArray{good}), platform::PropertyListFormat::Xml, nullptr)},
        {"no albums", platform::dataFromPropertyList(Value(platform::ValueDictionary{}), platform::PropertyListFormat::Xml, nullptr)},
        {"an album id as text", file({good, entry(Value("101"), ids({}), ids({}), Value(0))})},
        {"an album id of zero", file({entry(Value(0), ids({}), ids({}), Value(0))})},
        {"an album id beyond iPhoto's keys", file({entry(Value(std::int64_t(1) << 40), ids({}), ids({}), Value(0))})},
        {"an album twice", file({good, good})},
        {"a negative photo id", file({entry(Value(100), ids({Value(-3)}), ids({}), Value(1))})},
        {"a photo id as a path", file({entry(Value(100), ids({Value("../3")}), ids({}), Value(1))})},
        {"a real photo id", file({entry(Value(100), ids({Value(3.5)}), ids({}), Value(1))})},
        {"no photos before", file({entry(Value(100), ids({Value(3)}), Value(), Value(1))})},
        {"no sort order", file({entry(Value(100), ids({Value(3)}), ids({}), Value())})},
        {"a sort order as text", file({entry(Value(100), ids({Value(3)}), ids({}), Value("1"))})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        QTemporaryDir library;
        ASSERT_TRUE(library.isValid());
        VLAlbumOrderJournal journal(library.path());
        testsupport::writeFile(journal.path(), row.contents);
        ErrorPtr error;
        EXPECT_FALSE(journal.read(&error));
        EXPECT_TRUE(error);
        EXPECT_TRUE(journal.entries().empty()) << "never trusted in part";
        const QString setAside = journal.setAside(&error);
        EXPECT_EQ(setAside, journal.path() + QStringLiteral(".malformed"));
        EXPECT_FALSE(QFileInfo::exists(journal.path()));
        EXPECT_EQ(testsupport::readFile(setAside), row.contents);
    }
}

} // namespace vlcommitversion8albumorderjournaltests
