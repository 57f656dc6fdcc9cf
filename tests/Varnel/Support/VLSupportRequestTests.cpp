// What is checked: the program's support request over catalogued fixture
// libraries (iPhoto 8 with a checksum database).
//   - what it starts with: task logs on, its names, the two file types;
//   - the file types' entries: data files of one library twice give one entry,
//     its AlbumData.xml a second; an AlbumData.xml entry stays listed when the
//     library has none; what each entry archives;
//   - the two preference files always attached, never the support
//     configuration with the storage settings;
//   - the file listing run before a library's data files: no digests, the
//     listed folders recorded but not entered;
//   - a library that leaves the catalogue after being added still gives its
//     data files to the copy the submission works on.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLFileListingOperation.h"
#include "Varnel/Source/Support/VLSupportRequest.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/StandardPaths.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace vlsupportrequesttests {

class VLSupportRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixtures::LibraryDescription description = fixtures::sampleIPhoto8Library();
        description.name = QStringLiteral("Family");
        description.looseFiles.push_back({.relativePath = QStringLiteral("iPod Photo Cache/cached.ithmb"),
                                          .content = {.kind = fixtures::ContentKind::Placeholder, .size = 64}});
        description.looseFiles.push_back({.relativePath = QStringLiteral("Database/Faces/face1.db"),
                                          .content = {.kind = fixtures::ContentKind::Placeholder, .size = 32}});
        built = fixtures::LibraryBuilder::build(description, folder.filePath(QStringLiteral("Pictures")));
        manager = std::make_shared<VLLibraryManager>();
        library = VLLibrary::create(built.path);
        ASSERT_TRUE(library);
        library->setName(QStringLiteral("Family"));
        manager->addLibrary(library);
    }

    QStringList specPaths(const ZRSupportRequest& request) const
    {
        QStringList paths;
        for (const auto& spec : request.fileSpecs())
            paths << spec->path();
        return paths;
    }

    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};
    fixtures::BuiltLibrary built;
    std::shared_ptr<VLLibraryManager> manager;
    std::shared_ptr<VLLibrary> library;
};

TEST_F(VLSupportRequestTest, StartsWithTaskLogsItsNamesAndTheTwoFileTypes)
{
    const auto request = VLSupportRequest::create();
    EXPECT_TRUE(request->includeOperationLogs());
    EXPECT_FALSE(request->includeCrashLog());
    EXPECT_FALSE(request->includeiAppCrashLog());
    EXPECT_EQ(request->appName(), QStringLiteral("Varnel"));
    EXPECT_EQ(request->iAppName(), QStringLiteral("iPhoto"));
    EXPECT_EQ(request->supportedFileTypes(),
              (QStringList{QStringLiteral("xmlFileType"), QStringLiteral("libraryDataFileType")}));
    const platform::ValueArray info = request->fileTypeInfo();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[1].value(QStringLiteral("localizedName")).toString(), QStringLiteral("Library Data Files"));
    EXPECT_TRUE(library->objectClass().conformsToProtocol(QStringLiteral("ZRSupportLibraryObject")));
}

TEST_F(VLSupportRequestTest, FileTypesListEachPathOnceAndArchiveWhatTheirTypeSays)
{
    const auto request = VLSupportRequest::create();
    request->setLibraries({library});
    ASSERT_EQ(request->countOfLibraries(), 1u);
    EXPECT_EQ(request->objectInLibrariesAtIndex(0)->name(), QStringLiteral("Family"));

    request->addFileOfType(QStringLiteral("libraryDataFileType"), library);
    request->addFileOfType(QStringLiteral("libraryDataFileType"), library);
    EXPECT_EQ(specPaths(*request), QStringList{library->path()}) << "the same library's data files twice: one entry";
    request->addFileOfType(QStringLiteral("xmlFileType"), library);
    request->addFileOfType(QStringLiteral("otherFileType"), library);
    EXPECT_EQ(specPaths(*request), (QStringList{library->path(), library->albumXMLPath()}))
        << "its AlbumData.xml is a second entry; an unknown type adds nothing";
    ASSERT_EQ(request->fileSpecs()[1]->fileType(), QStringLiteral("xmlFileType"));
    EXPECT_EQ(request->fileSpecs()[1]->library(), std::shared_ptr<ZRSupportLibraryObject>(library));

    request->setIncludeOperationLogs(false);
    EXPECT_EQ(request->collectFilesToCompress(), library->allDataFilePaths() + QStringList{library->albumXMLPath()});
}

TEST_F(VLSupportRequestTest, AnAlbumDataEntryStaysListedWhenTheLibraryHasNone)
{
    ASSERT_TRUE(QFile::remove(library->albumXMLPath()));
    const auto request = VLSupportRequest::create();
    request->setIncludeOperationLogs(false);
    request->addFileOfType(QStringLiteral("xmlFileType"), library);
    EXPECT_EQ(specPaths(*request), QStringList{library->albumXMLPath()});
    EXPECT_EQ(request->collectFilesToCompress(), QStringList{library->albumXMLPath()})
        << "the submission drops missing files, not the request";
}

TEST_F(VLSupportRequestTest, ThePreferenceFilesAreAttachedButNeverTheSupportConfiguration)
{
    const auto request = VLSupportRequest::create();
    const QString preferences = platform::StandardPaths::preferencesFolder();
    EXPECT_EQ(request->requiredFilePaths(),
              (QStringList{preferences + QStringLiteral("/com.quillfen.Varnel.plist"),
                           preferences + QStringLiteral("/com.apple.iPhoto.plist")}));

    // The storage settings live in a file of their own, outside the preference folder.
    const QString configuration = ZRSupportRequest::supportConfigurationPath();
    EXPECT_FALSE(QFileInfo(configuration).absolutePath().startsWith(preferences));
    request->setIncludeCrashLog(true);
    request->setIncludeiAppCrashLog(true);
    for (const QString& path : request->collectFilesToAttach() + request->collectFilesToCompress())
        EXPECT_NE(QFileInfo(path).absoluteFilePath(), QFileInfo(configuration).absoluteFilePath());
}

TEST_F(VLSupportRequestTest, TheListingBeforeDataFilesRecordsTheLibraryWithoutDigests)
{
    const auto request = VLSupportRequest::create();
    request->addFileOfType(QStringLiteral("xmlFileType"), library);
    request->addFileOfType(QStringLiteral("libraryDataFileType"), library);
    QStringList further;
    EXPECT_TRUE(request->operationsForFileSpec(*request->fileSpecs()[0], &further).empty()) << "AlbumData.xml: none";
    const auto operations = request->operationsForFileSpec(*request->fileSpecs()[1], &further);
    EXPECT_TRUE(further.isEmpty());
    ASSERT_EQ(operations.size(), 1u);
    auto listing = std::dynamic_pointer_cast<VLFileListingOperation>(operations[0]);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->library(), library);
    EXPECT_FALSE(listing->shouldCalculateChecksumBlock()) << "no digests";
    QSet<QString> skipped;
    for (const QString& relative : VLSupportRequest::listingFoldersToSkip())
        skipped.insert(library->path() + QLatin1Char('/') + relative);
    EXPECT_EQ(listing->pathsToSkip(), skipped);
    EXPECT_EQ(skipped.size(), 10);

    // A file added since the last listing is recorded; skipped folders are not entered.
    testsupport::writeFile(library->path() + QStringLiteral("/Originals/new.jpg"), "new photo");
    platform::ErrorPtr error;
    listing->performOperationWithError(&error);
    ASSERT_FALSE(error) << error->localizedDescription().toStdString();
    auto database = VLChecksumDatabase::create(library->path());
    ASSERT_FALSE(database->openDatabase());
    auto added = database->checksumRecordForFilePath(library->path() + QStringLiteral("/Originals/new.jpg"), &error);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->fileSize(), 9);
    EXPECT_TRUE(added->checksum().isEmpty());
    EXPECT_TRUE(database->checksumRecordForFilePath(library->path() + QStringLiteral("/iPod Photo Cache"), &error));
    EXPECT_FALSE(database->checksumRecordForFilePath(library->path() + QStringLiteral("/iPod Photo Cache/cached.ithmb"),
                                                     &error));
    EXPECT_FALSE(database->checksumRecordForFilePath(library->path() + QStringLiteral("/Database/Faces/face1.db"), &error));
}

TEST_F(VLSupportRequestTest, ALibraryRemovedFromTheCatalogueStillGivesItsDataFilesToTheSubmission)
{
    const auto request = VLSupportRequest::create();
    request->setLibraries({library});
    request->setIncludeOperationLogs(false);
    request->addFileOfType(QStringLiteral("libraryDataFileType"), library);
    manager->removeObjectFromLibrariesAtIndex(0);
    ASSERT_FALSE(library->libraryManager());
    const QStringList dataFiles = library->allDataFilePaths();

    const auto copy = request->submissionCopy();
    ASSERT_TRUE(std::dynamic_pointer_cast<VLSupportRequest>(copy)) << "the copy keeps the program's hooks";
    EXPECT_EQ(copy->collectFilesToCompress(), dataFiles);
    EXPECT_EQ(copy->collectFilesToAttach(), request->requiredFilePaths());
    EXPECT_EQ(copy->operationsForFileSpec(*copy->fileSpecs()[0], nullptr).size(), 1u);
}

} // namespace vlsupportrequesttests
