// The rebuild task item end to end, as the main window's rebuild command
// starts it: a catalogued fixture library whose databases and album data were
// deleted (its image folders left), read by the registry's reader and the
// damaged-library reader, the preview built by the real transfer, the commit
// creating the new library and driving the real iPhoto stand-in with the
// real loader and plug-in, and the new library read back by the registry's
// reader for it.
//
// What is checked, for an iPhoto 8.1.2 and an iPhoto 9.4.3 library:
//   - with scavenging, every image file arrives in the new library once, in
//     the events the scavenger made from its folders;
//   - without scavenging, the reader's error is shown and nothing is made;
//   - either way the library being rebuilt is left exactly as it was.

#include "Varnel/Commit/CommitEndToEndTestSupport.h"
#include "Varnel/Readers/ScavengerTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Transfer/PhotoTransferTestSupport.h"
#include "Varnel/Transfer/TransferItemEndToEndTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Transfer/VLRebuildListItem.h"

#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QDirIterator>

#include <algorithm>
#include <chrono>
#include <map>

namespace rebuildendtoend {

using namespace endtoendtest;
using platform::ErrorPtr;
using transferitemendtoend::TransferItemEndToEnd;
namespace Stage = phototransfertest::TransferStage;

constexpr auto LongPatience = std::chrono::minutes(4);

std::string describe(const ErrorPtr& error)
{
    return error ? QStringLiteral("%1: %2 (%3)")
                       .arg(error->code())
                       .arg(error->localizedDescription(), error->localizedRecoverySuggestion())
                       .toStdString()
                 : std::string("no error");
}

// The folders of the library's image files, as each format lays them out.
QStringList imageFolders(const QString& version)
{
    return isIPhoto8(version) ? QStringList{QStringLiteral("Originals"), QStringLiteral("Modified")}
                              : QStringList{QStringLiteral("Masters"), QStringLiteral("Previews")};
}

// One line per event, sorted: its name ("(no name)" for none; iPhoto dates
// such an event by its photos, so the date is no measure), ": ", its
// photos' names sorted; photos in no event under "(no event)".
QStringList photosByEvent(VLArchive& archive)
{
    std::map<std::int64_t, VLEvent*> eventOf;
    const std::vector<VLEvent*> events = archive.events().value_or(std::vector<VLEvent*>{});
    for (VLEvent* event : events)
        for (std::int64_t id : event->photoIDList()->ids())
            eventOf[id] = event;
    std::map<VLEvent*, QStringList> photos;
    QStringList lines;
    for (VLPhoto* photo : archive.photos().value_or(std::vector<VLPhoto*>{})) {
        const auto found = eventOf.find(photo->idValue());
        if (found == eventOf.end())
            lines << QStringLiteral("(no event): ") + photo->name();
        else
            photos[found->second] << photo->name();
    }
    for (auto& [event, names] : photos) {
        names.sort();
        lines << (event->name().isEmpty() ? QStringLiteral("(no name)") : event->name()) + QStringLiteral(": ")
                + names.join(QStringLiteral(", "));
    }
    lines.sort();
    return lines;
}

// What differs in the library since the fingerprint, but for the saved
// iPhoto preferences the catalogue leaves in the library iPhoto was switched
// away from (the test makes the library being rebuilt iPhoto's current one).
QString changesBesidesSavedPreferences(const QString& path, const readertest::LibraryFingerprint& before)
{
    QStringList lines = readertest::LibraryFingerprint::of(path).differencesFrom(before).split(u'\n', Qt::SkipEmptyParts);
    lines.removeAll(QStringLiteral("only after: com.apple.iPhoto.plist"));
    lines.removeAll(QStringLiteral("changed: com.apple.iPhoto.plist"));
    return lines.join(u'\n');
}

class RebuildEndToEnd : public TransferItemEndToEnd
{
protected:
    // The sample library of the test's version as Alpha, iPhoto's current
    // library in a new catalogue, then its databases and album data deleted
    // as a damaged disk might leave it: only the image folders and the
    // package's markers stay.
    void prepareDamagedAlpha()
    {
        fixtures::LibraryDescription description =
            isIPhoto8(version()) ? fixtures::sampleIPhoto8Library()
                                 : fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9, version());
        description.name = QStringLiteral("Alpha");
        prepare(description);
        if (HasFatalFailure())
            return;
        for (const QFileInfo& entry : QDir(alphaPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString name = entry.fileName();
            const bool data = name.endsWith(QLatin1String(".db")) || name.endsWith(QLatin1String(".xml"))
                || name == QLatin1String("Database");
            if (!data)
                continue;
            if (entry.isDir())
                ASSERT_TRUE(QDir(entry.filePath()).removeRecursively());
            else
                ASSERT_TRUE(QFile::remove(entry.filePath()));
        }
    }

    // Every image file below the image folders, library-relative.
    QStringList imageFiles() const
    {
        QStringList files;
        for (const QString& folder : imageFolders(version())) {
            QDirIterator it(alphaPath + QLatin1Char('/') + folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next().mid(alphaPath.size() + 1);
        }
        files.sort();
        return files;
    }

    std::shared_ptr<VLRebuildListItem> rebuild(bool scavenge)
    {
        m_newPath = platform::StandardPaths::homeFolder()
            + QStringLiteral("/Rebuilt/%1/Alpha Rebuilt.photolibrary").arg(++m_rebuilds);
        QDir().mkpath(QFileInfo(m_newPath).path());
        return track(VLRebuildListItem::create(alpha, m_newPath, scavenge));
    }

    // Where the last item made is to make its library.
    QString newPath() const { return m_newPath; }

private:
    int m_rebuilds = 0;
    QString m_newPath;
};

TEST_P(RebuildEndToEnd, ADamagedLibraryIsRebuiltFromItsImageFilesOnlyWhenScavenging)
{
    for (const bool scavenge : {false, true}) {
        SCOPED_TRACE(scavenge ? "scavenging" : "not scavenging");
        answers->shown.clear();
        prepareDamagedAlpha();
        if (HasFatalFailure())
            return;
        const QStringList files = imageFiles();
        ASSERT_FALSE(files.isEmpty());
        const auto before = readertest::LibraryFingerprint::of(alphaPath);

        const auto item = rebuild(scavenge);
        ASSERT_EQ(item->beginTransfer(), nullptr);

        if (!scavenge) {
            // The reader's error, shown and dismissed; the item ends and
            // nothing was made.
            ASSERT_TRUE(platform::runMainLoopUntil([&] { return item->listItemState() == 2; }, LongPatience));
            ASSERT_EQ(answers->shown.size(), 1u);
            // The album-data reader's refusal: the library's data is gone.
            EXPECT_EQ(answers->shown.front()->code(), 1300) << describe(answers->shown.front());
            EXPECT_NE(item->currentStage(), Stage::PreviewStage);
            EXPECT_EQ(item->commitChangesOperation(), nullptr);
            EXPECT_EQ(item->destinationLibrary(), nullptr);
            EXPECT_FALSE(QFileInfo::exists(newPath()));
            EXPECT_EQ(manager->libraries().size(), 1u) << "only Alpha";
            EXPECT_FALSE(VLIPhotoIsRunning());
            EXPECT_EQ(readertest::LibraryFingerprint::of(alphaPath).differencesFrom(before), QString());
            continue;
        }

        ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << (answers->shown.empty() ? "" : describe(answers->shown.back()));
        // The scavenged source: every image file in exactly one photo, every
        // photo in one event; the preview holds each of those photos once.
        const auto source = item->sourceArchives().front();
        EXPECT_EQ(scavengertest::recoveryProblems(*source, alphaPath, files), QString());
        const QStringList scavenged = photosByEvent(*source);
        ASSERT_FALSE(scavenged.isEmpty());
        EXPECT_EQ(photosByEvent(*item->destinationArchive()), scavenged);
        EXPECT_FALSE(QFileInfo::exists(newPath())) << "made only at the commit";

        item->commitChanges();
        ASSERT_TRUE(waitForStage(item, Stage::FinishedStage)) << (answers->shown.empty() ? "" : describe(answers->shown.back()));
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !item->operation(); }, LongPatience));
        ASSERT_EQ(answers->shown.size(), 1u);
        EXPECT_EQ(answers->shown.front()->code(), 0) << describe(answers->shown.front());
        const auto created = item->destinationLibrary();
        ASSERT_TRUE(created);
        EXPECT_EQ(item->resultItem(), created);
        EXPECT_NE(created, alpha);

        // The new library as the registry's reader for it reads it.
        openlibrarytest::endIPhoto();
        waitUntilThePluginWatcherSeesNoIPhoto();
        auto readBack = std::make_shared<VLArchive>(created);
        readBack->setUseSQLiteStore(true);
        const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(readBack);
        ASSERT_TRUE(reader);
        readBack->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        ASSERT_EQ(reader->operationError(), nullptr) << describe(reader->operationError());
        EXPECT_EQ(text(photosByEvent(*readBack)), text(scavenged));
        EXPECT_EQ(changesBesidesSavedPreferences(alphaPath, before), QString());
    }
}

// The sample iPhoto 9 library keeps a second version of a master in its
// trash. Rebuilt with scavenging and without the photos in the trash, from
// its AlbumData.xml (Library.apdb cut to 4 KB) as from its databases: every
// original arrives once, and the version in the trash does not come back.
TEST_P(RebuildEndToEnd, AVersionInTheTrashStaysOutOfARebuildFromEitherFile)
{
    if (isIPhoto8(version()))
        GTEST_SKIP() << "iPhoto 8 keeps no second versions of a master";
    const struct
    {
        const char* why;
        bool damaged;
    } rows[] = {{"Library.apdb cut to 4 KB", true}, {"undamaged", false}};
    std::map<bool, QStringList> results;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        answers->shown.clear();
        fixtures::LibraryDescription description =
            fixtures::sampleVersion9Library(fixtures::LibraryKind::IPhoto9, version());
        description.name = QStringLiteral("Alpha");
        ASSERT_TRUE(std::any_of(description.photos.begin(), description.photos.end(),
                                [](const fixtures::Photo& photo) { return photo.version9.inTrash; }));
        prepare(description);
        if (HasFatalFailure())
            return;
        if (row.damaged) {
            QFile apdb(alphaPath + QStringLiteral("/Database/apdb/Library.apdb"));
            ASSERT_TRUE(apdb.resize(4096));
        }
        const auto item = rebuild(true);
        item->setCopyPhotosInTrash(false);
        ASSERT_EQ(item->beginTransfer(), nullptr);
        ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << (answers->shown.empty() ? "" : describe(answers->shown.back()));
        item->commitChanges();
        ASSERT_TRUE(waitForStage(item, Stage::FinishedStage)) << (answers->shown.empty() ? "" : describe(answers->shown.back()));
        ASSERT_TRUE(platform::runMainLoopUntil([&] { return !item->operation(); }, LongPatience));
        ASSERT_EQ(answers->shown.size(), 1u);
        EXPECT_EQ(answers->shown.front()->code(), 0) << describe(answers->shown.front());
        const auto created = item->destinationLibrary();
        ASSERT_TRUE(created);

        // The originals the new library holds, by name.
        QStringList masters;
        QDirIterator it(created->path() + QStringLiteral("/Masters"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            masters << QFileInfo(it.next()).fileName();
        masters.sort();
        EXPECT_EQ(text(masters), text({QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG"),
                                       QStringLiteral("IMG_0003.JPG")}));

        const auto readBack = readByRegistry(created);
        QStringList photos;
        for (VLPhoto* photo : readBack->photos().value_or(std::vector<VLPhoto*>{}))
            photos << photo->name() + (photo->visibleValue() ? QString() : QStringLiteral(" (in the trash)"));
        photos.sort();
        EXPECT_EQ(text(photos), text({QStringLiteral("Cliffs"), QStringLiteral("Harbour"), QStringLiteral("Tree")}));
        results[row.damaged] = masters + photos;
    }
    EXPECT_EQ(text(results[true]), text(results[false]));
}

INSTANTIATE_TEST_SUITE_P(Versions, RebuildEndToEnd, ::testing::Values("8.1.2", "9.4.3"), versionName);

} // namespace rebuildendtoend
