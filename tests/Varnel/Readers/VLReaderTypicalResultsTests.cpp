// With every reader the program registers, the default reader of the usual
// kinds of library, built by the fixture builder: AlbumData.xml alone, an
// iPhoto 8 library, an iPhoto 8 library whose iPhotoMain.db is a stub of 8192
// bytes, an iPhoto 9 library before and after its display snapshot saved a
// store, and a virtual library. Each default reader then reads its library.
// The readers that only run where a caller installs them (folders, damaged
// libraries) never appear.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"

#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace readertest;
using namespace fixtures;

namespace readertypicalresultstest {

class VirtualTestLibrary : public VLLibrary
{
public:
    bool isVirtual() const override { return true; }
    QUrl sqlStoreURL() const override { return QUrl::fromLocalFile(path()); }
};

// The classes of a default reader: the reader's own, or its members'.
QStringList readerClasses(const std::shared_ptr<VLArchiveLoadOperation>& reader, bool* isChain)
{
    QStringList names;
    *isChain = false;
    if (!reader)
        return names;
    if (const auto chain = std::dynamic_pointer_cast<VLMultiLoadOperation>(reader)) {
        *isChain = true;
        EXPECT_EQ(chain->loadMode(), 0) << "a chain of the registry falls back";
        for (const auto& member : chain->loadOperations())
            names << member->className();
        return names;
    }
    names << reader->className();
    return names;
}

class ReaderTypicalResultsTest : public ReaderTest
{
};

} // namespace readertypicalresultstest

using namespace readertypicalresultstest;

TEST_F(ReaderTypicalResultsTest, EachKindOfLibraryGetsTheReadersItCanBeReadWith)
{
    struct Case {
        const char* what;
        std::function<LibraryDescription()> description;
        // Loads the display snapshot once first, so that it saves its store.
        bool loadedBefore;
        QStringList expected;
        bool chain;
    };
    const std::vector<Case> cases = {
        {"AlbumData.xml only",
         [] {
             LibraryDescription d = sampleIPhoto8Library();
             d.kind = LibraryKind::AlbumData;
             d.name = QStringLiteral("Album Data Only");
             return d;
         },
         false, {"VLXMLLoadOperation"}, false},
        {"an iPhoto 8 library",
         [] {
             LibraryDescription d = sampleIPhoto8Library();
             d.name = QStringLiteral("Eight");
             return d;
         },
         false, {"VLSQLiteLoadOperation", "VLXMLLoadOperation"}, true},
        {"an iPhoto 8 library whose iPhotoMain.db is a stub of 8192 bytes",
         [] {
             LibraryDescription d = sampleIPhoto8Library();
             d.name = QStringLiteral("Stub");
             d.damage.databaseSizes = {{Database::Main, 8192}};
             return d;
         },
         false, {"VLXMLLoadOperation"}, false},
        {"an iPhoto 9 library not loaded yet",
         [] {
             LibraryDescription d = sampleVersion9Library();
             d.name = QStringLiteral("Nine Fresh");
             return d;
         },
         false, {"VLRedRockLoadOperation", "VLXMLLoadOperation"}, true},
        {"an iPhoto 9 library whose display snapshot saved its store",
         [] {
             LibraryDescription d = sampleVersion9Library();
             d.name = QStringLiteral("Nine Saved");
             return d;
         },
         true, {"VLCachedLoadOperation", "VLRedRockLoadOperation", "VLXMLLoadOperation"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BuiltLibrary built = buildLibrary(c.description());
        const auto library = makeLibrary(built.path, QFileInfo(built.path).completeBaseName());
        const auto snapshot = makeArchive(library, VLArchiveTypeDisplay);
        if (c.loadedBefore) {
            snapshot->loadWithDefaultOperationInBackground(false, false, true, {});
            ASSERT_FALSE(snapshot->loadError()) << snapshot->loadError()->localizedDescription().toStdString();
            ASSERT_FALSE(library->sqlStoreURL().isEmpty()) << "the display snapshot published its store";
            ASSERT_TRUE(QFileInfo::exists(library->sqlStoreURL().toLocalFile()));
        }

        const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(snapshot);
        bool isChain = false;
        EXPECT_EQ(readerClasses(reader, &isChain), c.expected);
        EXPECT_EQ(isChain, c.chain);

        // The reader chosen reads the library.
        const LibraryFingerprint before = LibraryFingerprint::of(built.path);
        ASSERT_TRUE(reader);
        snapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
        EXPECT_FALSE(reader->operationError()) << reader->operationError()->localizedDescription().toStdString();
        ASSERT_TRUE(snapshot->photos());
        EXPECT_FALSE(snapshot->photos()->empty());
        EXPECT_TRUE(LibraryFingerprint::of(built.path) == before);
    }
}

TEST_F(ReaderTypicalResultsTest, AVirtualLibraryGetsTheCachedStoreReaderThenTheAlbumDataReader)
{
    auto library = std::make_shared<VirtualTestLibrary>();
    library->setPath(m_folder.filePath(QStringLiteral("Saved.varndb")));
    const auto snapshot = makeArchive(library, VLArchiveTypeDisplay);
    bool isChain = false;
    EXPECT_EQ(readerClasses(VLArchiveLoadOperation::defaultLoadOperationForArchive(snapshot), &isChain),
              (QStringList{"VLCachedLoadOperation", "VLXMLLoadOperation"}));
    EXPECT_TRUE(isChain);
}

TEST_F(ReaderTypicalResultsTest, TheFourReadersChosenByScoreAreRegistered)
{
    QStringList registered;
    for (const platform::Class* cls : VLReaderRegistry::sharedRegistry().registeredClasses())
        registered << cls->name();
    for (const char* name : {"VLCachedLoadOperation", "VLRedRockLoadOperation", "VLSQLiteLoadOperation",
                             "VLXMLLoadOperation"})
        EXPECT_TRUE(registered.contains(QString::fromLatin1(name))) << name;
}
