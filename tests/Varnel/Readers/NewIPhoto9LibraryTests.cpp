// A new iPhoto 9.6.1 library holds what iPhoto 9.6.1 puts into one, wherever
// a reader or Varnel decides by it: the built-in albums with their ids, uuids
// and kinds; AlbumData.xml's version, lists and named faces;
// ProjectDBVersion.plist, Database/DataModelVersion.plist and
// Database/tmSync.plist; and the notes table that keeps event comments.
// The stand-in's new library, the fixture builder's and the empty-library
// archive's hold the same values (the archive serves 9.5 and later and
// names 9.5: its database and project minor versions are 9.5's, which the
// table gives apart).
//
// Once the stand-in has changed a library, the files it rewrote hold what
// iPhoto's do: tmSync.plist counted on, the counts of masters and versions,
// the flagged photo in Flagged, a trashed version nowhere in AlbumData.xml,
// each event among the albums, and the event's comment as its project's
// note, still there after the stand-in let the library go.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "tests/fixtures/LibraryBuilder.h"

#include "StandIns/Library/RedRockLibrary.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace readertest;
using platform::Value;

namespace newiphoto9librarytest {

QString libraryDatabase(const QString& library)
{
    return library + QStringLiteral("/Database/apdb/Library.apdb");
}

std::vector<platform::ValueArray> rowsOf(const QString& database, const QString& sql, const platform::ValueArray& arguments = {})
{
    std::vector<platform::ValueArray> rows;
    platform::SqliteDatabase connection(database);
    platform::ErrorPtr error;
    if (!connection.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        ADD_FAILURE() << database.toStdString() << ": " << error->localizedDescription().toStdString();
        return rows;
    }
    auto results = connection.executeQuery(sql, arguments, &error);
    while (results && results->next(&error)) {
        platform::ValueArray row;
        for (int column = 0; column < results->columnCount(); ++column)
            row.push_back(results->value(column));
        rows.push_back(std::move(row));
    }
    EXPECT_EQ(error, nullptr) << sql.toStdString() << ": " << error->localizedDescription().toStdString();
    return rows;
}

Value plist(const QString& path)
{
    return platform::readPropertyListFile(path, nullptr, nullptr);
}

bool isIPhotoUuid(const Value& value)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9+%]{22}$"));
    return value.isString() && form.match(value.string()).hasMatch();
}

QString kindOf(const Value& value)
{
    if (value.isDictionary())
        return value.dictionary().empty() ? QStringLiteral("empty dictionary") : QStringLiteral("dictionary");
    if (value.isString())
        return QStringLiteral("string");
    if (value.kind() == Value::Kind::Boolean)
        return QStringLiteral("boolean");
    if (value.isNumber())
        return QStringLiteral("number");
    return value.hasValue() ? QStringLiteral("other") : QStringLiteral("absent");
}

// Every value that decides, by name; values that belong to one library (its
// identity, its dates) by their form.
std::map<QString, QString> valuesOf(const QString& library)
{
    std::map<QString, QString> values;
    for (const auto& row : rowsOf(libraryDatabase(library),
                                  QStringLiteral("SELECT uuid, modelId, name, albumType, albumSubclass, folderUuid FROM RKAlbum "
                                                 "WHERE uuid IN ('allProjectsAlbum', 'trashAlbum', 'allPhotosAlbum', "
                                                 "'lastNMonthsAlbum', 'lastImportAlbum', 'flaggedAlbum')")))
        values[QStringLiteral("RKAlbum ") + row[0].toString()] = QStringLiteral("%1 %2 %3/%4 in %5")
                                                                    .arg(row[1].toString(), row[2].toString(), row[3].toString(),
                                                                         row[4].toString(), row[5].toString());
    QStringList noteColumns;
    for (const auto& row : rowsOf(libraryDatabase(library), QStringLiteral("SELECT name FROM pragma_table_info('RKNote')")))
        noteColumns << row[0].toString();
    values[QStringLiteral("RKNote columns")] = noteColumns.join(QLatin1Char(','));

    const Value model = plist(library + QStringLiteral("/Database/DataModelVersion.plist"));
    for (const char* key : {"DatabaseVersion", "DatabaseMinorVersion", "DatabaseCompatibleBackToMinorVersion", "projectVersion",
                            "masterCount", "versionCount"})
        values[QStringLiteral("DataModelVersion ") + QLatin1String(key)] = model.value(QLatin1String(key)).toString();
    values[QStringLiteral("DataModelVersion isIPhotoLibrary")] = kindOf(model.value(QStringLiteral("isIPhotoLibrary")))
        + (model.value(QStringLiteral("isIPhotoLibrary")).toBool() ? QStringLiteral(" yes") : QStringLiteral(" no"));
    values[QStringLiteral("DataModelVersion adminProperties")] = kindOf(model.value(QStringLiteral("adminProperties")));
    values[QStringLiteral("DataModelVersion databaseUuid")] =
        isIPhotoUuid(model.value(QStringLiteral("databaseUuid"))) ? QStringLiteral("22 characters") : model.value(QStringLiteral("databaseUuid")).toString();
    values[QStringLiteral("DataModelVersion createDate")] = model.value(QStringLiteral("createDate")).isDate() ? QStringLiteral("date") : QStringLiteral("-");

    const Value project = plist(library + QStringLiteral("/ProjectDBVersion.plist"));
    for (const char* key : {"MajorVersion", "MinorVersion"})
        values[QStringLiteral("ProjectDBVersion ") + QLatin1String(key)] = project.value(QLatin1String(key)).toString();
    const Value sync = plist(library + QStringLiteral("/Database/tmSync.plist"));
    values[QStringLiteral("tmSync tmSyncCounter")] = kindOf(sync.value(QStringLiteral("tmSyncCounter")));
    values[QStringLiteral("tmSync tmSyncUuid")] = kindOf(sync.value(QStringLiteral("tmSyncUuid")));

    const Value albumData = plist(library + QStringLiteral("/AlbumData.xml"));
    values[QStringLiteral("AlbumData Application Version")] = albumData.value(QStringLiteral("Application Version")).toString();
    values[QStringLiteral("AlbumData List of Faces")] = kindOf(albumData.value(QStringLiteral("List of Faces")));
    for (const Value& album : albumData.value(QStringLiteral("List of Albums")).array()) {
        const QString guid = album.value(QStringLiteral("GUID")).toString();
        if (!QStringList{QStringLiteral("allPhotosAlbum"), QStringLiteral("lastNMonthsAlbum"), QStringLiteral("lastImportAlbum"),
                         QStringLiteral("flaggedAlbum")}
                 .contains(guid))
            continue;
        values[QStringLiteral("AlbumData ") + guid] =
            QStringLiteral("%1 %2 \"%3\"%4")
                .arg(album.value(QStringLiteral("AlbumId")).toString(), album.value(QStringLiteral("AlbumName")).toString(),
                     album.value(QStringLiteral("Album Type")).toString(),
                     album.contains(QStringLiteral("Master")) ? QStringLiteral(" master") : QString());
    }
    return values;
}

// What iPhoto 9.6.1 writes into a new library.
const std::map<QString, QString>& expected961()
{
    static const std::map<QString, QString> values{
        {"RKAlbum allProjectsAlbum", "1 Projects 1/1 in AllProjectsItem"},
        {"RKAlbum trashAlbum", "2 Trash 1/1 in TrashFolder"},
        {"RKAlbum allPhotosAlbum", "4 Photos 1/1 in LibraryFolder"},
        {"RKAlbum lastNMonthsAlbum", "7 Last 12 Months 2/1 in LibraryFolder"},
        {"RKAlbum lastImportAlbum", "8 Last Import 2/1 in LibraryFolder"},
        {"RKAlbum flaggedAlbum", "10 Flagged 2/1 in LibraryFolder"},
        {"RKNote columns", "modelId,uuid,attachedToUuid,propertyKey,note,data"},
        {"DataModelVersion DatabaseVersion", "110"},
        {"DataModelVersion DatabaseMinorVersion", "226"},
        {"DataModelVersion DatabaseCompatibleBackToMinorVersion", "220"},
        {"DataModelVersion projectVersion", "8"},
        {"DataModelVersion masterCount", "0"},
        {"DataModelVersion versionCount", "0"},
        {"DataModelVersion isIPhotoLibrary", "boolean yes"},
        {"DataModelVersion adminProperties", "empty dictionary"},
        {"DataModelVersion databaseUuid", "22 characters"},
        {"DataModelVersion createDate", "date"},
        {"ProjectDBVersion MajorVersion", "1"},
        {"ProjectDBVersion MinorVersion", "28"},
        {"tmSync tmSyncCounter", "number"},
        {"tmSync tmSyncUuid", "string"},
        {"AlbumData Application Version", "9.4"},
        {"AlbumData List of Faces", "empty dictionary"},
        {"AlbumData allPhotosAlbum", "4 Photos \"99\" master"},
        {"AlbumData lastNMonthsAlbum", "7 Last 12 Months \"Special Month\""},
        {"AlbumData lastImportAlbum", "8 Last Import \"Regular\""},
        {"AlbumData flaggedAlbum", "10 Flagged \"Flagged\""},
    };
    return values;
}

std::string text(const std::map<QString, QString>& values)
{
    QStringList lines;
    for (const auto& [key, value] : values)
        lines << key + QStringLiteral(" = ") + value;
    return lines.join(QLatin1Char('\n')).toStdString();
}

class NewIPhoto9LibraryTest : public ReaderTest
{
protected:
    // JPEG files with their own dates, to import.
    QStringList photoFiles(int count)
    {
        fixtures::LibraryDescription drop;
        drop.kind = fixtures::LibraryKind::Files;
        drop.name = QStringLiteral("Import drop");
        for (int i = 0; i < count; ++i)
            drop.looseFiles.push_back({.relativePath = QStringLiteral("IMG_%1.jpg").arg(i),
                                       .content = {.kind = fixtures::ContentKind::Jpeg,
                                                   .exifDate = fixtures::utcDate(2013, 3 + i, 4, 10), .seed = i + 1}});
        const fixtures::BuiltLibrary files = buildLibrary(drop);
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << files.path + QStringLiteral("/IMG_%1.jpg").arg(i);
        return paths;
    }
};

} // namespace newiphoto9librarytest

using namespace newiphoto9librarytest;

TEST_F(NewIPhoto9LibraryTest, TheStandInTheFixturesAndTheArchiveMakeA961LibraryAsIPhotoDoes)
{
    const standin::LibraryVersion version{standin::LibraryFormat::IPhoto9, QStringLiteral("9.6.1")};
    const QString standIn = m_folder.filePath(QStringLiteral("Stand-in.photolibrary"));
    platform::ErrorPtr error;
    ASSERT_TRUE(standin::RedRockLibrary::create(standIn, version, &error)) << error;
    // The stand-in writes AlbumData.xml once it holds the library.
    ASSERT_TRUE(standin::RedRockLibrary::open(standIn, version, &error)) << error;

    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::IPhoto9;
    description.version = QStringLiteral("9.6.1");
    description.name = QStringLiteral("Fixture");
    using fixtures::SpecialAlbum::Flagged;
    using fixtures::SpecialAlbum::LastImport;
    using fixtures::SpecialAlbum::LastMonths;
    using fixtures::SpecialAlbum::Trash;
    description.albums = {{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos")},
                          {.id = Trash, .name = QStringLiteral("Trash")},
                          {.id = LastMonths, .name = QStringLiteral("Last 12 Months")},
                          {.id = LastImport, .name = QStringLiteral("Last Import")},
                          {.id = Flagged, .name = QStringLiteral("Flagged")}};
    const QString fixture = buildLibrary(description).path;

    const QString archive = platform::Bundle::main()->pathForResource(QStringLiteral("iPhoto95Library"), QStringLiteral("zip"));
    ASSERT_FALSE(archive.isEmpty());
    const QString unpacked = m_folder.filePath(QStringLiteral("Archive.photolibrary"));
    QDir().mkpath(unpacked);
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-qq"), archive, QStringLiteral("-d"), unpacked}), 0);
    // The archive names the first version it serves, 9.5.
    std::map<QString, QString> archiveExpected = expected961();
    archiveExpected[QStringLiteral("DataModelVersion DatabaseMinorVersion")] = QStringLiteral("224");
    archiveExpected[QStringLiteral("ProjectDBVersion MinorVersion")] = QStringLiteral("27");

    const struct
    {
        const char* what;
        QString path;
        const std::map<QString, QString>& expected;
    } libraries[] = {
        {"the stand-in's", standIn, expected961()},
        {"the fixture builder's", fixture, expected961()},
        {"the empty-library archive's", unpacked, archiveExpected},
    };
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.what);
        EXPECT_EQ(text(valuesOf(library.path)), text(library.expected));
    }
}

TEST_F(NewIPhoto9LibraryTest, TheFilesTheStandInRewritesHoldWhatIPhotosDo)
{
    const QStringList files = photoFiles(3);
    const standin::LibraryVersion version{standin::LibraryFormat::IPhoto9, QStringLiteral("9.6.1")};
    const QString path = m_folder.filePath(QStringLiteral("Changed.photolibrary"));
    platform::ErrorPtr error;
    ASSERT_TRUE(standin::RedRockLibrary::create(path, version, &error)) << error;
    const QString syncPath = path + QStringLiteral("/Database/tmSync.plist");
    const std::int64_t counterBefore = plist(syncPath).value(QStringLiteral("tmSyncCounter")).toInt64();

    standin::Id flagged = 0, trashed = 0, kept = 0, event = 0;
    {
        auto library = standin::RedRockLibrary::open(path, version, &error);
        ASSERT_NE(library, nullptr) << error;
        const auto imported = library->importFiles({files, QStringLiteral("Low tide")}, {}, &error);
        ASSERT_TRUE(imported) << error;
        ASSERT_EQ(imported->photos.size(), 3u);
        flagged = imported->photos[0].photo;
        kept = imported->photos[1].photo;
        trashed = imported->photos[2].photo;
        event = imported->events.at(0);
        ASSERT_TRUE(library->changePhoto(flagged, {.flagged = true}, &error)) << error;
        ASSERT_TRUE(library->movePhotosToTrash({trashed}, &error)) << error;
        ASSERT_TRUE(library->changeEvent(event, {.comment = QStringLiteral("Shells & <crabs>"), .keyPhoto = kept}, &error)) << error;
        ASSERT_TRUE(library->flushAlbumData(&error)) << error;
    }

    // Database/tmSync.plist counted on; the counts in DataModelVersion.plist.
    EXPECT_GT(plist(syncPath).value(QStringLiteral("tmSyncCounter")).toInt64(), counterBefore);
    const Value model = plist(path + QStringLiteral("/Database/DataModelVersion.plist"));
    EXPECT_EQ(model.value(QStringLiteral("masterCount")).toInt64(), 3);
    EXPECT_EQ(model.value(QStringLiteral("versionCount")).toInt64(), 3);

    const Value albumData = plist(path + QStringLiteral("/AlbumData.xml"));
    const auto ids = [](const Value& list) {
        std::set<QString> found;
        for (const Value& id : list.array())
            found.insert(id.toString());
        return found;
    };
    const QString trashedKey = QString::number(trashed);
    EXPECT_FALSE(albumData.value(QStringLiteral("Master Image List")).contains(trashedKey));
    EXPECT_TRUE(albumData.value(QStringLiteral("Master Image List")).contains(QString::number(kept)));
    const auto projects = rowsOf(libraryDatabase(path), QStringLiteral("SELECT uuid, minImageDate FROM RKFolder WHERE modelId = ?"),
                                 {Value(static_cast<long long>(event))});
    ASSERT_EQ(projects.size(), 1u);
    int eventEntries = 0;
    for (const Value& album : albumData.value(QStringLiteral("List of Albums")).array()) {
        const QString name = album.value(QStringLiteral("AlbumName")).toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(ids(album.value(QStringLiteral("KeyList"))).count(trashedKey));
        if (album.value(QStringLiteral("GUID")) == Value(QStringLiteral("flaggedAlbum"))) {
            EXPECT_EQ(ids(album.value(QStringLiteral("KeyList"))), std::set<QString>{QString::number(flagged)});
        }
        if (album.value(QStringLiteral("Album Type")) != Value(QStringLiteral("Event")))
            continue;
        ++eventEntries;
        EXPECT_EQ(album.value(QStringLiteral("AlbumId")).toInt64(), event);
        EXPECT_EQ(album.value(QStringLiteral("GUID")), projects[0][0]);
        EXPECT_EQ(album.value(QStringLiteral("KeyPhotoKey")), Value(QString::number(kept)));
        EXPECT_EQ(album.value(QStringLiteral("ProjectEarliestDateAsTimerInterval")).toDouble(), projects[0][1].toDouble());
        EXPECT_EQ(ids(album.value(QStringLiteral("KeyList"))), (std::set<QString>{QString::number(flagged), QString::number(kept)}));
    }
    EXPECT_EQ(eventEntries, 1);
    const auto rolls = albumData.value(QStringLiteral("List of Rolls")).array();
    ASSERT_EQ(rolls.size(), 1u);
    EXPECT_FALSE(ids(rolls[0].value(QStringLiteral("KeyList"))).count(trashedKey));

    // The comment is the project's note, kept after the stand-in let the library go.
    const auto notes = rowsOf(libraryDatabase(path), QStringLiteral("SELECT note, attachedToUuid, propertyKey FROM RKNote"));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0][0], Value(QStringLiteral("Shells & <crabs>")));
    EXPECT_EQ(notes[0][1], projects[0][0]);
    EXPECT_EQ(notes[0][2], Value(QStringLiteral("comment")));
    auto reopened = standin::RedRockLibrary::open(path, version, &error);
    ASSERT_NE(reopened, nullptr) << error;
    EXPECT_EQ(reopened->eventComment(event), QStringLiteral("Shells & <crabs>"));
}
