// The transfer statistics: counting, adding, and the completion and
// search-hint messages built from texts the test gives; the refusal of an
// empty key; a missing text resource; and the texts the program ships.

#include "Varnel/Source/Commit/VLTransferStats.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>

namespace vltransferstatstests {

using platform::Value;
using platform::ValueDictionary;

// Texts of the test's own: "photosTransferred" has all three counts,
// "eventsCopied" only the plural, "albumsCopied" only the singular and a hint.
ValueDictionary testTexts()
{
    return {
        {QStringLiteral("photosTransferred-zero"), Value(QStringLiteral("Nothing copied"))},
        {QStringLiteral("photosTransferred-singular"), Value(QStringLiteral("%lu photo copied"))},
        {QStringLiteral("photosTransferred-plural"), Value(QStringLiteral("%lu photos copied"))},
        {QStringLiteral("photosTransferred-searchHint"), Value(QStringLiteral("Look for “copied”"))},
        {QStringLiteral("eventsCopied-plural"), Value(QStringLiteral("%lu events"))},
        {QStringLiteral("albumsCopied-singular"), Value(QStringLiteral("%lu album"))},
        {QStringLiteral("albumsCopied-searchHint"), Value(QStringLiteral("Look for “album”"))},
    };
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Each row counts on a new object with the test's texts, then reads the
// keys, the counts asked for, the completion message and the search hints
// for the ordering (none: the keys counted).
TEST(VLTransferStats, countsAndMessages)
{
    using Setup = std::function<void(VLTransferStats&)>;
    const auto other = [](std::initializer_list<std::pair<QString, std::uint64_t>> counts) {
        auto stats = std::make_shared<VLTransferStats>();
        for (const auto& [key, count] : counts)
            stats->setCount(count, key);
        return stats;
    };
    const struct
    {
        const char* what;
        Setup setup;
        std::optional<QStringList> ordering;
        QStringList keys;
        std::map<QString, std::uint64_t> counts;
        QString message;
        QString hints;
    } cases[] = {
        {"a new object has no keys, every count 0 and an empty message", [](VLTransferStats&) {}, std::nullopt, {},
         {{VLTransferStatsPhotosTransferred, 0}, {VLTransferStatsErrorsLogged, 0}}, QString(), QString()},
        {"two increments count 2", [](VLTransferStats& s) {
             s.incrementCountForKey(VLTransferStatsPhotosTransferred);
             s.incrementCountForKey(VLTransferStatsPhotosTransferred);
         },
         std::nullopt, {VLTransferStatsPhotosTransferred}, {{VLTransferStatsPhotosTransferred, 2}},
         QStringLiteral("2 photos copied"), QStringLiteral("Look for “copied”")},
        {"setting 0 afterwards removes the key", [](VLTransferStats& s) {
             s.incrementCountForKey(VLTransferStatsPhotosTransferred);
             s.incrementCountForKey(VLTransferStatsPhotosTransferred);
             s.setCount(0, VLTransferStatsPhotosTransferred);
         },
         std::nullopt, {}, {{VLTransferStatsPhotosTransferred, 0}}, QString(), QString()},
        {"adding another object's counts adds per key and keeps the rest", [&](VLTransferStats& s) {
             s.setCount(2, VLTransferStatsPhotosTransferred);
             s.setCount(1, VLTransferStatsEventsCopied);
             s.addCountsFromStats(*other({{VLTransferStatsPhotosTransferred, 3}}));
         },
         std::nullopt, {VLTransferStatsEventsCopied, VLTransferStatsPhotosTransferred},
         {{VLTransferStatsPhotosTransferred, 5}, {VLTransferStatsEventsCopied, 1}}, QStringLiteral("5 photos copied"),
         QStringLiteral("Look for “copied”")},
        {"0 picks the zero text when the key is asked for", [](VLTransferStats&) {}, QStringList{VLTransferStatsPhotosTransferred},
         {}, {}, QStringLiteral("Nothing copied"), QStringLiteral("Look for “copied”")},
        {"1 picks the singular", [](VLTransferStats& s) { s.setCount(1, VLTransferStatsPhotosTransferred); }, std::nullopt,
         {VLTransferStatsPhotosTransferred}, {}, QStringLiteral("1 photo copied"), QStringLiteral("Look for “copied”")},
        {"1000 picks the plural", [](VLTransferStats& s) { s.setCount(1000, VLTransferStatsPhotosTransferred); },
         std::nullopt, {VLTransferStatsPhotosTransferred}, {}, QStringLiteral("1000 photos copied"),
         QStringLiteral("Look for “copied”")},
        {"a middle key without a text for its count gives no line; the others keep the ordering",
         [](VLTransferStats& s) {
             s.setCount(3, VLTransferStatsPhotosTransferred);
             s.setCount(1, VLTransferStatsEventsCopied);
             s.setCount(1, VLTransferStatsAlbumsCopied);
         },
         QStringList{VLTransferStatsPhotosTransferred, VLTransferStatsEventsCopied, VLTransferStatsAlbumsCopied},
         {VLTransferStatsAlbumsCopied, VLTransferStatsEventsCopied, VLTransferStatsPhotosTransferred}, {},
         QStringLiteral("3 photos copied\n1 album"), QStringLiteral("Look for “copied”\nLook for “album”")},
        {"the ordering's order, not the counting's", [](VLTransferStats& s) {
             s.setCount(4, VLTransferStatsEventsCopied);
             s.setCount(1, VLTransferStatsAlbumsCopied);
             s.setCount(7, VLTransferStatsPhotosTransferred);
         },
         QStringList{VLTransferStatsPhotosTransferred, VLTransferStatsEventsCopied, VLTransferStatsErrorsLogged,
                     VLTransferStatsAlbumsCopied},
         {VLTransferStatsAlbumsCopied, VLTransferStatsEventsCopied, VLTransferStatsPhotosTransferred}, {},
         QStringLiteral("7 photos copied\n4 events\n1 album"), QStringLiteral("Look for “copied”\nLook for “album”")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        VLTransferStats stats;
        stats.setFormattingDictionary(testTexts());
        row.setup(stats);
        EXPECT_EQ(sorted(stats.allKeys()), sorted(row.keys));
        for (const auto& [key, count] : row.counts)
            EXPECT_EQ(stats.countForKey(key), count) << key.toStdString();
        EXPECT_EQ(stats.localizedCompletionMessageWithKeyOrdering(row.ordering), row.message);
        EXPECT_EQ(stats.localizedSearchHintMessageWithKeyOrdering(row.ordering), row.hints);
    }
}

// An empty key is a programming error; without texts every lookup yields
// nothing and no key gives a line.
TEST(VLTransferStats, refusesAnEmptyKeyAndDoesWithoutTexts)
{
    VLTransferStats stats;
    for (const auto& lookup : {std::function<void()>([&] { (void)stats.localizedFormatStringForKey(QString(), 1); }),
                               std::function<void()>([&] { (void)stats.localizedSearchHintForKey(QString()); })}) {
        try {
            lookup();
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& exception) {
            EXPECT_EQ(exception.reason(), QStringLiteral("VLTransferStats tried to lookup formatting string for nil key"));
        }
    }
    stats.setFormattingDictionary(std::nullopt);
    stats.setCount(3, VLTransferStatsPhotosImported);
    EXPECT_TRUE(stats.localizedFormatStringForKey(VLTransferStatsPhotosImported, 3).isNull());
    EXPECT_TRUE(stats.localizedSearchHintForKey(VLTransferStatsPhotosImported).isNull());
    EXPECT_EQ(stats.localizedCompletionMessageWithKeyOrdering(std::nullopt), QString());
    EXPECT_EQ(stats.countForKey(VLTransferStatsPhotosImported), 3u);
}

// The program's texts are read from its resources when an object is made:
// every key the tasks count has a line for one and for several, each
// filling the count once.
TEST(VLTransferStats, theShippedTextsGiveALineForEveryCountedKey)
{
    ASSERT_FALSE(platform::Bundle::main()->pathForResource(QStringLiteral("VLTransferStats"), QStringLiteral("strings")).isEmpty());
    VLTransferStats stats;
    ASSERT_TRUE(stats.formattingDictionary());
    // The counters' names as the texts and the tasks spell them.
    const QString keys[] = {
        QStringLiteral("photosImported"),    QStringLiteral("albumsCopied"),         QStringLiteral("eventsCopied"),
        QStringLiteral("duplicatesSkipped"), QStringLiteral("photosNotFound"),       QStringLiteral("photosNoData"),
        QStringLiteral("photosImportFailed"), QStringLiteral("errorsLogged"),        QStringLiteral("photosTransferred"),
        QStringLiteral("photosFlagged"),     QStringLiteral("photosTrashed"),        QStringLiteral("photosHidden"),
        QStringLiteral("photosAssignedKeyword"), QStringLiteral("photosAddedToAlbum"), QStringLiteral("changesNotWritten"),
    };
    const QString constants[] = {
        VLTransferStatsPhotosImported,    VLTransferStatsAlbumsCopied,        VLTransferStatsEventsCopied,
        VLTransferStatsDuplicatesSkipped, VLTransferStatsPhotosNotFound,      VLTransferStatsPhotosNoData,
        VLTransferStatsPhotosImportFailed, VLTransferStatsErrorsLogged,       VLTransferStatsPhotosTransferred,
        VLTransferStatsPhotosFlagged,     VLTransferStatsPhotosTrashed,       VLTransferStatsPhotosHidden,
        VLTransferStatsPhotosAssignedKeyword, VLTransferStatsPhotosAddedToAlbum, VLTransferStatsChangesNotWritten,
    };
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(constants[i], keys[i]);
    for (const QString& key : keys) {
        for (const std::uint64_t count : {1u, 2u}) {
            const QString format = stats.localizedFormatStringForKey(key, count);
            EXPECT_EQ(format.count(QStringLiteral("%lu")), 1) << key.toStdString() << " " << count;
            EXPECT_EQ(format.count(u'%'), 1) << key.toStdString() << " " << count;
        }
    }
    stats.setCount(2, VLTransferStatsPhotosImported);
    stats.setCount(1, VLTransferStatsPhotosImportFailed);
    const QString message = stats.localizedCompletionMessageWithKeyOrdering(
        QStringList{VLTransferStatsPhotosImported, VLTransferStatsPhotosImportFailed});
    EXPECT_EQ(message.count(u'\n'), 1) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("2 "))) << message.toStdString();
}

} // namespace vltransferstatstests
