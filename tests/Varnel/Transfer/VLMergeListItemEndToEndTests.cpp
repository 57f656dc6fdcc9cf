// The merge task item end to end: an iPhoto 8.1.2 library and an iPhoto
// 9.4.3 library that share copies of some photos merged, with duplicate
// elimination and a preview, into an existing 9.4.3 library that holds some
// of them already, and into a new library; the commit drives the real
// iPhoto stand-in with the real loader and plug-in, and the destination is
// read back afterwards by the registry's reader for it.
//
// What is checked, for each destination with the albums combined and with
// them kept apart beside one library album per source ("Photos (Beta)"):
//   - every photo arrives once: the first source's copy of a photo both
//     sources hold, nothing of a photo the destination holds already;
//   - the destination's own photos read as they did, over the same files;
//   - the albums and folders, combined or side by side;
//   - the completion message and the new library in the catalogue;
//   - both sources unchanged but for the checksums the duplicate step keeps.
// A new library whose parent folder cannot be written (the commit's thread
// judged as "nobody" when the tests run as root): error 1104, the preview
// stays, nothing is made and iPhoto is never launched.

#include "Varnel/Transfer/TransferItemEndToEndTestSupport.h"

#include "Varnel/Source/Transfer/VLMergeListItem.h"

#include "support/UnprivilegedThread.h"

#include <QtCore/QFile>

namespace transferitemendtoend {

// The names of the photos an album or folder holds, sorted; "-" for a folder.
QString albumLine(VLArchive& archive, VLAlbum& album)
{
    QStringList names;
    if (album.containerType() != fourCC("fldr")) {
        for (std::int64_t id : album.photoIDList() ? album.photoIDList()->ids() : std::vector<std::int64_t>{})
            if (VLPhoto* photo = archive.photoWithID(id))
                names << photo->name();
            else
                names << QStringLiteral("?%1").arg(id);
        names.sort();
    }
    const QString parent = album.parentAlbum() ? album.parentAlbum()->name() + QLatin1Char('/') : QString();
    return QStringLiteral("%1%2 [%3]: %4")
        .arg(parent, album.name(), album.containerType().toString(), names.isEmpty() ? QStringLiteral("-") : names.join(u','));
}

// The user's albums and folders and the copies of library albums, one line
// each, sorted.
QStringList albumLines(VLArchive& archive)
{
    QStringList lines;
    for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>{}))
        if (album->containerType() == fourCC("albm") || album->containerType() == fourCC("fldr"))
            lines << albumLine(archive, *album);
    lines.sort();
    return lines;
}

// A photo as the reader gives it: name, date, rating and its original's
// file name with the digest of its bytes.
QString photoLine(const QString& libraryPath, VLPhoto& photo)
{
    const VLImageFile* master = photo.sourceImage();
    const QString path = !master ? QString()
        : QFileInfo(master->path()).isAbsolute() ? master->path()
                                                 : libraryPath + QLatin1Char('/') + master->path();
    const QByteArray digest = QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("%1 | %2 | rating %3 | %4 %5")
        .arg(photo.name(), dateText(photo.date()))
        .arg(photo.ratingValue())
        .arg(QFileInfo(path).fileName(), QString::fromLatin1(digest.left(12)));
}

// The lines of the photos whose names begin with `prefix`, sorted.
QStringList photoLines(const QString& libraryPath, VLArchive& archive, const QString& prefix)
{
    QStringList lines;
    for (VLPhoto* photo : archive.photos().value_or(std::vector<VLPhoto*>{}))
        if (photo->name().startsWith(prefix))
            lines << photoLine(libraryPath, *photo);
    lines.sort();
    return lines;
}

// What a duplicate step leaves in a library it only reads.
bool onlyChecksumsAdded(const QString& differences)
{
    return differences.isEmpty() || differences == QStringLiteral("only after: com.quillfen.varn.checksums.db");
}

class MergeEndToEnd : public TransferItemEndToEnd
{
protected:
    // Beta (iPhoto 8.1.2) shows pictures 1, 2, 3 and Alpha's 50; Gamma
    // (the test's version) Beta's 2 and 3, a picture 4 of its own and
    // Alpha's 51. Each has a folder "Trips" holding "Coast" with its photos
    // 1 and 3: Beta 1 and Beta 3, Gamma 1 (Beta 2's picture) and Gamma 3.
    void buildSources()
    {
        const auto betaDescription = libraryOf(QStringLiteral("Beta"), QStringLiteral("8.1.2"), {1, 2, 3, 50}, true);
        const auto gammaDescription = libraryOf(QStringLiteral("Gamma"), version(), {2, 3, 4, 51}, true);
        beta = source(betaDescription);
        gamma = source(gammaDescription);
        ASSERT_TRUE(beta && gamma);
        sharePictures(beta->path(), betaDescription, gamma->path(), gammaDescription);
        betaPrint = readertest::LibraryFingerprint::of(beta->path());
        gammaPrint = readertest::LibraryFingerprint::of(gamma->path());
    }

    // A merge of Beta then Gamma, duplicates eliminated, with a preview.
    std::shared_ptr<VLMergeListItem> mergeItem(bool combine, bool libraryAlbum)
    {
        const auto item = track(VLMergeListItem::create());
        item->setLibraryManager(manager);
        item->setSourceLibraries({beta, gamma});
        item->setEliminateDuplicates(true);
        item->setCombineAlbumContents(combine);
        item->setCopyLibraryAlbum(libraryAlbum);
        item->setShowPreview(true);
        return item;
    }

    void expectSourcesUnchanged()
    {
        const QString betaDifferences = readertest::LibraryFingerprint::of(beta->path()).differencesFrom(betaPrint);
        EXPECT_TRUE(onlyChecksumsAdded(betaDifferences)) << betaDifferences.toStdString();
        const QString gammaDifferences = readertest::LibraryFingerprint::of(gamma->path()).differencesFrom(gammaPrint);
        EXPECT_TRUE(onlyChecksumsAdded(gammaDifferences)) << gammaDifferences.toStdString();
    }

    std::shared_ptr<VLLibrary> beta, gamma;
    readertest::LibraryFingerprint betaPrint, gammaPrint;
};

// Into Alpha (which shows pictures 50 and 51) and into a new library, the
// albums combined or kept apart with a library album per source.
TEST_P(MergeEndToEnd, EveryPhotoArrivesOnceAndTheAlbumsFollowTheOptions)
{
    struct Row
    {
        const char* why;
        bool newLibrary, combine, libraryAlbum;
        QStringList photos;  // the destination's photos afterwards
        std::uint64_t skipped;
        QStringList albums;  // albumLines() afterwards
    };
    const QStringList intoAlpha{QStringLiteral("Alpha 1"), QStringLiteral("Alpha 2"), QStringLiteral("Beta 1"),
                                QStringLiteral("Beta 2"),  QStringLiteral("Beta 3"),  QStringLiteral("Gamma 3")};
    const QStringList intoNew{QStringLiteral("Beta 1"), QStringLiteral("Beta 2"),  QStringLiteral("Beta 3"),
                              QStringLiteral("Beta 4"), QStringLiteral("Gamma 3"), QStringLiteral("Gamma 4")};
    const QString combined = QStringLiteral("Trips/Coast [albm]: Beta 1,Beta 2,Beta 3,Gamma 3");
    const QString trips = QStringLiteral("Trips [fldr]: -");
    const QStringList apart{QStringLiteral("Trips/Coast [albm]: Beta 1,Beta 3"),
                            QStringLiteral("Trips/Coast [albm]: Beta 2,Gamma 3"), trips, trips};
    const Row rows[] = {
        {"into Alpha, albums combined", false, true, false, intoAlpha, 4, {combined, trips}},
        {"into Alpha, albums apart, a library album per source", false, false, true, intoAlpha, 4,
         apart + QStringList{QStringLiteral("Photos (Beta) [albm]: Beta 1,Beta 2,Beta 3"),
                             QStringLiteral("Photos (Gamma) [albm]: Gamma 3")}},
        {"into a new library, albums combined", true, true, false, intoNew, 2, {combined, trips}},
        {"into a new library, albums apart, a library album per source", true, false, true, intoNew, 2,
         apart + QStringList{QStringLiteral("Photos (Beta) [albm]: Beta 1,Beta 2,Beta 3,Beta 4"),
                             QStringLiteral("Photos (Gamma) [albm]: Gamma 3,Gamma 4")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        answers->shown.clear();
        prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
        ASSERT_NO_FATAL_FAILURE(buildSources());
        const auto alphaBefore = readByRegistry(alpha);
        const QStringList alphaPhotos = photoLines(alphaPath, *alphaBefore, QStringLiteral("Alpha"));
        ASSERT_EQ(alphaPhotos.size(), 2);

        const auto item = mergeItem(row.combine, row.libraryAlbum);
        const QString newPath = scratchFolder(QStringLiteral("Merged")) + QStringLiteral("/Merged.photolibrary");
        if (row.newLibrary) {
            item->setDestinationType(VLMergeListItem::NewDestination);
            item->setDestinationLibraryPath(newPath);
        } else {
            item->setDestinationLibrary(alpha);
        }
        runToEnd(item);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(answers->codes(), std::vector<std::int64_t>{0}) << lastMessage().toStdString();
        EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Merge complete"))) << lastMessage().toStdString();
        EXPECT_EQ(item->transferStats()->countForKey(VLTransferStatsPhotosImported), std::uint64_t(row.photos.size() - (row.newLibrary ? 0 : 2)));
        EXPECT_EQ(item->transferStats()->countForKey(VLTransferStatsDuplicatesSkipped), row.skipped);

        const auto destination = item->destinationLibrary();
        ASSERT_TRUE(destination);
        EXPECT_EQ(item->resultItem(), destination);
        if (row.newLibrary) {
            EXPECT_EQ(canonical(destination->path()), canonical(newPath));
            EXPECT_EQ(manager->libraryWithPath(newPath, false, false, nullptr), destination) << "catalogued";
        } else {
            EXPECT_EQ(destination, alpha);
        }
        EXPECT_EQ(text(photoNamesRead(destination)), text(row.photos));
        const auto read = m_lastRead;
        QStringList albums = row.albums;
        albums.sort();
        EXPECT_EQ(text(albumLines(*read)), text(albums));
        if (!row.newLibrary) {
            EXPECT_EQ(text(photoLines(alphaPath, *read, QStringLiteral("Alpha"))), text(alphaPhotos))
                << "Alpha's own photos as they were";
        }
        expectSourcesUnchanged();
    }
}

// A new library whose parent folder cannot be written: the commit's start
// answers 1104 and leaves the preview; no folder, no library, no iPhoto.
TEST_P(MergeEndToEnd, ANewLibraryThatCannotBeCreatedLeavesThePreview)
{
    prepareAlpha(libraryOf(QStringLiteral("Alpha"), version(), {50, 51}));
    ASSERT_NO_FATAL_FAILURE(buildSources());
    const QString parent = scratchFolder(QStringLiteral("Locked"));
    const QString path = parent + QStringLiteral("/Merged.photolibrary");
    const auto item = mergeItem(true, true);
    item->setDestinationType(VLMergeListItem::NewDestination);
    item->setDestinationLibraryPath(path);
    ASSERT_EQ(item->beginTransfer(), nullptr);
    ASSERT_TRUE(waitForStage(item, Stage::PreviewStage)) << lastMessage().toStdString();
    const auto preview = item->destinationArchive();
    const auto librariesBefore = manager->libraries();
    answers->shown.clear();

    ASSERT_TRUE(QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther));
    ErrorPtr error;
    {
        // As root the commit's start is judged as "nobody" would be (root
        // writes through any mode); nobody reaches the parent, owns it, and
        // may not write in it either.
        unprivilegedthread::UnprivilegedThread nobody;
        if (!nobody.usable()) {
            (void)QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            GTEST_SKIP() << nobody.reasonUnusable().toStdString();
        }
        nobody.reachable(parent, folder.path());
        error = item->startCommitChanges();
    }
    (void)QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("com.quillfen.Varnel"));
    EXPECT_EQ(error->code(), 1104);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("Merge destination could not be created")))
        << describe(error);
    EXPECT_TRUE(error->underlyingError()) << "the catalogue's reason";
    EXPECT_TRUE(answers->shown.empty());
    EXPECT_EQ(item->currentStage(), Stage::PreviewStage);
    EXPECT_EQ(item->destinationArchive(), preview);
    EXPECT_EQ(preview->library(), nullptr);
    EXPECT_EQ(item->destinationLibrary(), nullptr);
    EXPECT_EQ(item->destinationLibraryPath(), path);
    EXPECT_EQ(item->commitChangesOperation(), nullptr);
    EXPECT_EQ(manager->libraries(), librariesBefore);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(VLIPhotoIsRunning());
    expectSourcesUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Versions, MergeEndToEnd, ::testing::Values("9.4.3"), versionName);

} // namespace transferitemendtoend
