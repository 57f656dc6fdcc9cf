// A library as a row of the source list: what the row shows, the drops it
// judges and accepts (one judgement for both, the transfer reached through a
// recording factory), and the library on the pasteboard.

#include "Varnel/Archive/ArchiveTestSupport.h"
#include "Varnel/Model/VLContainerTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperationDelegate.h"
#include "Varnel/Source/Catalogue/VLTransferItemFactory.h"
#include "Varnel/Source/Catalogue/VLVirtualLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Desktop/Pasteboard.h"
#include "support/TestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>

#include <gtest/gtest.h>

#include <unistd.h>

using platform::DragOperation;
using platform::ErrorPtr;
using Kind = VLPasteboardReference::Kind;

namespace vllibraryrowtests {

// A task item the recording factory makes.
class RecordedItem : public VLListItem
{
public:
    QString what;
    std::shared_ptr<VLLibrary> destination;
    std::vector<std::int64_t> objectIDs;
    QStringList paths;  // imported URLs' or merged libraries' paths
    std::vector<std::int64_t> stages;
    int starts = 0;
};

// Makes RecordedItems; a start answers startError.
class RecordingFactory : public VLTransferItemFactory
{
public:
    ErrorPtr startError;
    std::vector<std::shared_ptr<RecordedItem>> made;

    std::shared_ptr<VLListItem> photoTransferListItemToCopyAlbums(const std::vector<VLManagedObject*>& objects,
                                                                  const std::shared_ptr<VLLibrary>& library) override
    {
        auto item = make(QStringLiteral("copy albums"), library);
        for (VLManagedObject* object : objects) {
            if (auto* album = dynamic_cast<VLContainer*>(object))
                item->objectIDs.push_back(album->idValue());
        }
        return item;
    }
    std::shared_ptr<VLListItem> photoTransferListItemToCopyPhotos(const std::vector<VLPhoto*>& photos,
                                                                  const std::shared_ptr<VLLibrary>& library) override
    {
        auto item = make(QStringLiteral("copy photos"), library);
        for (VLPhoto* photo : photos)
            item->objectIDs.push_back(photo->idValue());
        return item;
    }
    std::shared_ptr<VLListItem> photoTransferListItemToImportURLs(const QList<QUrl>& urls,
                                                                  const std::shared_ptr<VLLibrary>& library) override
    {
        auto item = make(QStringLiteral("import"), library);
        for (const QUrl& url : urls)
            item->paths << QDir::cleanPath(url.toLocalFile());
        return item;
    }
    std::shared_ptr<VLListItem> mergeListItem(const std::vector<std::shared_ptr<VLLibrary>>& sources,
                                              const std::shared_ptr<VLLibrary>& destination) override
    {
        auto item = make(QStringLiteral("merge"), destination);
        for (const auto& source : sources)
            item->paths << QDir::cleanPath(source->path());
        return item;
    }
    ErrorPtr beginTransfer(const std::shared_ptr<VLListItem>& item) override
    {
        ++static_cast<RecordedItem&>(*item).starts;
        return startError;
    }
    void setCurrentStage(const std::shared_ptr<VLListItem>& item, std::int64_t stage) override
    {
        static_cast<RecordedItem&>(*item).stages.push_back(stage);
        if (stage == finishedStage)
            item->setListItemState(2);
    }

private:
    std::shared_ptr<RecordedItem> make(const QString& what, const std::shared_ptr<VLLibrary>& library)
    {
        auto item = std::make_shared<RecordedItem>();
        item->what = what;
        item->destination = library;
        made.push_back(item);
        return item;
    }
};

// Registers a factory while it lives.
class ScopedFactory
{
public:
    ScopedFactory() : factory(std::make_shared<RecordingFactory>())
    {
        VLTransferItemFactory::registerFactory(factory);
    }
    ~ScopedFactory() { VLTransferItemFactory::registerFactory(nullptr); }
    std::shared_ptr<RecordingFactory> factory;
};

// The row's delegate: counts what it is asked to show and answers nothing.
class ShownErrors : public VLListItemDelegate
{
public:
    std::vector<ErrorPtr> shown;
    void displayError(const ErrorPtr& error, const std::shared_ptr<VLListItem>&,
                      const VLErrorCompletionHandler& completionHandler) override
    {
        shown.push_back(error);
        if (completionHandler)
            completionHandler(nullptr);
    }
};

QByteArray reference(const std::shared_ptr<VLLibrary>& library, Kind kind, std::int64_t id)
{
    return VLPasteboardReference(library->GUID(), kind, id).data();
}

class LibraryRow : public archivetest::ArchiveTest
{
protected:
    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;
    std::unique_ptr<vlcontainertest::ScopedServices> services;
    std::shared_ptr<VLLibraryManager> manager;
    std::shared_ptr<VLArchive> homeArchive;
    std::shared_ptr<VLArchive> awayArchive;
    std::shared_ptr<VLLibrary> home;
    std::shared_ptr<VLLibrary> away;
    std::shared_ptr<ShownErrors> delegate = std::make_shared<ShownErrors>();

    void SetUp() override
    {
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        ArchiveTest::SetUp();
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelRowTest"));
        homeArchive = loadedDisplayArchive(QStringLiteral("Home"), archivetest::sampleLibrary());
        awayArchive = loadedDisplayArchive(QStringLiteral("Away"), archivetest::sampleLibrary());
        home = homeArchive->library();
        away = awayArchive->library();
        ASSERT_TRUE(home && away);
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        manager->addLibrary(home);
        manager->addLibrary(away);
        home->setDelegate(delegate);
        // The catalogue's display snapshots, as the program's services give them.
        services = std::make_unique<vlcontainertest::ScopedServices>();
        (*services)->contexts[home->GUID()] = homeArchive->managedObjectContext().get();
        (*services)->contexts[away->GUID()] = awayArchive->managedObjectContext().get();
    }

    void TearDown() override
    {
        services.reset();
        manager.reset();
        home.reset();
        away.reset();
        homeArchive.reset();
        awayArchive.reset();
        ArchiveTest::TearDown();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        userFolders.reset();
    }

    static std::int64_t albumID(VLArchive& archive, const QString& name)
    {
        for (VLAlbum* album : archive.albums().value_or(std::vector<VLAlbum*>())) {
            if (album->name() == name)
                return album->idValue();
        }
        ADD_FAILURE() << "no album " << name.toStdString();
        return -1;
    }
};

} // namespace vllibraryrowtests

using namespace vllibraryrowtests;

TEST_F(LibraryRow, rowValues)
{
    EXPECT_EQ(home->groupIdentifier(), QStringLiteral("iPhoto Libraries"));
    EXPECT_FALSE(home->isGroup());
    EXPECT_EQ(home->resultItem(), nullptr);
    // Neither open nor being opened.
    EXPECT_TRUE(home->canEditName());
    EXPECT_TRUE(home->statusMessage().isNull());
    EXPECT_NE(home->nameColor(), QColor(Qt::red));
    EXPECT_FALSE(home->icon().isNull()) << "the bundle's image \"library\"";

    // A folder that went away turns the name red.
    ASSERT_TRUE(QDir(home->path()).removeRecursively());
    EXPECT_EQ(home->nameColor(), QColor(Qt::red));

    auto virtualLibrary = VLVirtualLibrary::create(m_folder.filePath(QStringLiteral("Library.varndb")));
    ASSERT_TRUE(virtualLibrary);
    EXPECT_EQ(virtualLibrary->statusMessage(), QStringLiteral("Virtual library"));
}

// Every drop through the judgement and then the acceptance: the acceptance
// makes an item exactly when the judgement says copy, and it is the right one.
TEST_F(LibraryRow, dropsAreJudgedOnceAndAcceptedAsJudged)
{
    ScopedFactory scoped;
    const std::int64_t pets = albumID(*awayArchive, QStringLiteral("Pets"));
    const std::int64_t ownPets = albumID(*homeArchive, QStringLiteral("Pets"));
    ASSERT_GE(pets, 0);

    const QString images = m_folder.filePath(QStringLiteral("images"));
    QDir().mkpath(images + QStringLiteral("/More"));
    testsupport::writeFile(images + QStringLiteral("/IMG_1.JPG"), "bytes");
    testsupport::writeFile(images + QStringLiteral("/notes.txt"), "text");
    const QString newLibrary = m_folder.filePath(QStringLiteral("New.photolibrary"));
    QDir().mkpath(newLibrary);
    const QString secondLibrary = m_folder.filePath(QStringLiteral("Second.photolibrary"));
    QDir().mkpath(secondLibrary);
    const auto file = [](const QString& path) { return QUrl::fromLocalFile(path); };
    // This row's folder reached through links, and another folder of its name.
    const QString ownThroughLink = m_folder.filePath(QStringLiteral("Home Link.photolibrary"));
    ASSERT_EQ(::symlink(QFile::encodeName(home->path()).constData(), QFile::encodeName(ownThroughLink).constData()), 0);
    const QString linkedParent = m_folder.filePath(QStringLiteral("Linked Parent"));
    ASSERT_EQ(::symlink(QFile::encodeName(QFileInfo(home->path()).path()).constData(),
                        QFile::encodeName(linkedParent).constData()),
              0);
    const QString ownThroughParent = linkedParent + u'/' + QFileInfo(home->path()).fileName();
    const QString sameName = m_folder.filePath(QStringLiteral("Elsewhere/")) + QFileInfo(home->path()).fileName();
    QDir().mkpath(sameName);
    // ".." after a link leads from the link's target, as the system follows
    // it: "Drops/Into/../<name>" is this row's folder when Into points at a
    // folder beside it, and "<parent>/Out/../<name>" is the other folder of
    // its name when Out points beside that one. Their texts cleaned name the
    // other way round.
    const QString homeParent = QFileInfo(home->path()).path();
    const QString homeName = QFileInfo(home->path()).fileName();
    QDir().mkpath(homeParent + QStringLiteral("/Beside"));
    QDir().mkpath(m_folder.filePath(QStringLiteral("Elsewhere/Beside")));
    QDir().mkpath(m_folder.filePath(QStringLiteral("Drops")));
    ASSERT_EQ(::symlink(QFile::encodeName(homeParent + QStringLiteral("/Beside")).constData(),
                        QFile::encodeName(m_folder.filePath(QStringLiteral("Drops/Into"))).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(m_folder.filePath(QStringLiteral("Elsewhere/Beside"))).constData(),
                        QFile::encodeName(homeParent + QStringLiteral("/Out")).constData()),
              0);
    const QString ownThroughLinkAndDotDot = m_folder.filePath(QStringLiteral("Drops/Into/../")) + homeName;
    const QString otherThroughLinkAndDotDot = homeParent + QStringLiteral("/Out/../") + homeName;
    ASSERT_NE(QDir::cleanPath(ownThroughLinkAndDotDot), home->path());
    ASSERT_EQ(QDir::cleanPath(otherThroughLinkAndDotDot), home->path());

    struct Case
    {
        const char* why;
        QMap<QString, QList<QByteArray>> items;
        QList<QUrl> urls;
        QString made;  // null: refused
        std::vector<std::int64_t> ids;
        QStringList paths;
    };
    const QString albumType = VLPasteboardReference::albumPasteboardType();
    const QString eventType = VLPasteboardReference::eventPasteboardType();
    const QString photoType = VLPasteboardReference::photoPasteboardType();
    const Case cases[] = {
        {"an album of this library", {{albumType, {reference(home, Kind::Album, ownPets)}}}, {}, {}, {}, {}},
        {"an album of another library", {{albumType, {reference(away, Kind::Album, pets)}}}, {},
         QStringLiteral("copy albums"), {pets}, {}},
        {"an album and an event of another library",
         {{albumType, {reference(away, Kind::Album, pets)}}, {eventType, {reference(away, Kind::Event, 30)}}}, {},
         QStringLiteral("copy albums"), {pets, 30}, {}},
        {"albums of both libraries",
         {{albumType, {reference(away, Kind::Album, pets), reference(home, Kind::Album, ownPets)}}}, {}, {}, {}, {}},
        {"an album no snapshot holds", {{albumType, {reference(away, Kind::Album, 999)}}}, {}, {}, {}, {}},
        {"album data that is no reference", {{albumType, {QByteArray("garbage")}}}, {}, {}, {}, {}},
        {"photos of another library",
         {{photoType, {reference(away, Kind::Photo, 10), reference(away, Kind::Photo, 12)}}}, {},
         QStringLiteral("copy photos"), {10, 12}, {}},
        {"a photo of this library", {{photoType, {reference(home, Kind::Photo, 10)}}}, {}, {}, {}, {}},
        {"one other library folder", {}, {file(newLibrary)}, QStringLiteral("merge"), {}, {newLibrary}},
        {"an already catalogued library folder", {}, {file(away->path())}, QStringLiteral("merge"), {},
         {QDir::cleanPath(away->path())}},
        {"this row's own folder", {}, {file(home->path())}, {}, {}, {}},
        {"this row's own folder through a link to it", {}, {file(ownThroughLink)}, {}, {}, {}},
        {"this row's own folder through a linked parent", {}, {file(ownThroughParent)}, {}, {}, {}},
        {"this row's own folder with a trailing slash", {}, {file(home->path() + u'/')}, {}, {}, {}},
        {"this row's own folder through a link and \"..\"", {}, {file(ownThroughLinkAndDotDot)}, {}, {}, {}},
        {"another folder of this row's name through a link and \"..\"", {}, {file(otherThroughLinkAndDotDot)},
         QStringLiteral("merge"), {}, {QFileInfo(sameName).canonicalFilePath()}},
        {"another folder of this row's name", {}, {file(sameName)}, QStringLiteral("merge"), {}, {sameName}},
        {"two library folders", {}, {file(newLibrary), file(secondLibrary)}, {}, {}, {}},
        {"a library folder and an image file", {}, {file(newLibrary), file(images + QStringLiteral("/IMG_1.JPG"))},
         {}, {}, {}},
        {"a folder and an image file", {}, {file(images + QStringLiteral("/More")), file(images + QStringLiteral("/IMG_1.JPG"))},
         QStringLiteral("import"), {}, {images + QStringLiteral("/More"), images + QStringLiteral("/IMG_1.JPG")}},
        {"an image file and a text file", {}, {file(images + QStringLiteral("/IMG_1.JPG")), file(images + QStringLiteral("/notes.txt"))},
         {}, {}, {}},
        {"a web address", {}, {QUrl(QStringLiteral("https://example.org/a.jpg"))}, {}, {}, {}},
        {"nothing known", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QMimeData pasteboard;
        for (auto it = c.items.begin(); it != c.items.end(); ++it)
            ASSERT_TRUE(platform::Pasteboard::writeItems(pasteboard, it.key(), it.value()));
        if (!c.urls.isEmpty())
            pasteboard.setUrls(c.urls);
        pasteboard.setText(QStringLiteral("plain text"));
        const platform::DraggingInfo info(pasteboard);
        const std::size_t before = scoped.factory->made.size();

        EXPECT_EQ(home->validateDrop(info), c.made.isNull() ? DragOperation::None : DragOperation::Copy);
        std::shared_ptr<VLListItem> item;
        ErrorPtr error = errorWithDescription(QStringLiteral("left over"));
        const bool accepted = home->acceptDrop(info, &item, &error);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(accepted, !c.made.isNull());
        if (c.made.isNull()) {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(scoped.factory->made.size(), before);
            continue;
        }
        ASSERT_EQ(scoped.factory->made.size(), before + 1);
        const auto recorded = scoped.factory->made.back();
        EXPECT_EQ(item, recorded);
        EXPECT_EQ(recorded->what, c.made);
        EXPECT_EQ(recorded->destination, home);
        EXPECT_EQ(recorded->objectIDs, c.ids);
        EXPECT_EQ(recorded->paths, c.paths);
    }
    // The merged library joined the catalogue; the drops' items started once
    // each from the main queue, the merge not at all (it waits for the user).
    EXPECT_TRUE(manager->libraryWithPath(newLibrary, false, false, false, nullptr));
    const auto started = [&] {
        for (const auto& recorded : scoped.factory->made) {
            if (recorded->what != QStringLiteral("merge") && recorded->starts == 0)
                return false;
        }
        return true;
    };
    pumpUntil(started);
    pump();
    for (const auto& recorded : scoped.factory->made) {
        SCOPED_TRACE(recorded->what.toStdString());
        EXPECT_EQ(recorded->starts, recorded->what == QStringLiteral("merge") ? 0 : 1);
        EXPECT_TRUE(recorded->stages.empty());
    }
    EXPECT_TRUE(delegate->shown.empty());
}

TEST_F(LibraryRow, aTransferThatCannotStartShowsItsErrorOnceAndFinishes)
{
    ScopedFactory scoped;
    scoped.factory->startError = errorWithDescription(QStringLiteral("The destination is busy."));
    QMimeData pasteboard;
    platform::Pasteboard::writeItems(pasteboard, VLPasteboardReference::photoPasteboardType(),
                                     {reference(away, Kind::Photo, 11)});
    std::shared_ptr<VLListItem> item;
    ASSERT_TRUE(home->acceptDrop(platform::DraggingInfo(pasteboard), &item, nullptr));
    // Not started while the drop is handled.
    EXPECT_TRUE(delegate->shown.empty());
    pump();
    auto recorded = std::static_pointer_cast<RecordedItem>(item);
    EXPECT_EQ(recorded->starts, 1);
    EXPECT_EQ(recorded->stages, std::vector<std::int64_t>{VLTransferItemFactory::finishedStage});
    EXPECT_EQ(recorded->listItemState(), 2);
    ASSERT_EQ(delegate->shown.size(), 1u);
    EXPECT_EQ(delegate->shown.front(), scoped.factory->startError);
}

// A dropped library the catalogue will not add: its error reaches the row's
// delegate once, and no merge is made.
TEST_F(LibraryRow, aDroppedLibraryThatCannotBeAddedShowsWhy)
{
    ScopedFactory scoped;
    const QString trashed = platform::StandardPaths::homeFolder() + QStringLiteral("/.Trash/Old.photolibrary");
    ASSERT_TRUE(QDir().mkpath(trashed));
    QMimeData pasteboard;
    pasteboard.setUrls({QUrl::fromLocalFile(trashed)});
    const platform::DraggingInfo info(pasteboard);
    EXPECT_EQ(home->validateDrop(info), DragOperation::Copy);
    std::shared_ptr<VLListItem> item;
    ErrorPtr error;
    EXPECT_FALSE(home->acceptDrop(info, &item, &error));
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(error, nullptr);  // already shown
    EXPECT_TRUE(scoped.factory->made.empty());
    ASSERT_EQ(delegate->shown.size(), 1u);
    EXPECT_EQ(delegate->shown.front()->code(), 1106);
    EXPECT_EQ(manager->countOfLibraries(), 2u);
}

TEST_F(LibraryRow, withoutTheTransferADropIsJudgedButMakesNothing)
{
    QMimeData pasteboard;
    platform::Pasteboard::writeItems(pasteboard, VLPasteboardReference::photoPasteboardType(),
                                     {reference(away, Kind::Photo, 11)});
    const platform::DraggingInfo info(pasteboard);
    EXPECT_EQ(home->validateDrop(info), DragOperation::Copy);
    std::shared_ptr<VLListItem> item;
    ErrorPtr error;
    EXPECT_FALSE(home->acceptDrop(info, &item, &error));
    EXPECT_EQ(item, nullptr);
    EXPECT_NE(error, nullptr);
}

TEST_F(LibraryRow, aVirtualLibraryTakesNoDrops)
{
    ScopedFactory scoped;
    auto virtualLibrary = VLVirtualLibrary::create(m_folder.filePath(QStringLiteral("Library.varndb")));
    ASSERT_TRUE(virtualLibrary);
    QMimeData pasteboard;
    platform::Pasteboard::writeItems(pasteboard, VLPasteboardReference::photoPasteboardType(),
                                     {reference(away, Kind::Photo, 11)});
    const platform::DraggingInfo info(pasteboard);
    EXPECT_EQ(virtualLibrary->validateDrop(info), DragOperation::None);
    auto untouched = std::make_shared<RecordedItem>();
    std::shared_ptr<VLListItem> item = untouched;
    ErrorPtr error = errorWithDescription(QStringLiteral("kept"));
    const ErrorPtr kept = error;
    EXPECT_FALSE(virtualLibrary->acceptDrop(info, &item, &error));
    EXPECT_EQ(item, untouched);
    EXPECT_EQ(error, kept);
    EXPECT_TRUE(scoped.factory->made.empty());
}

TEST_F(LibraryRow, aLibraryOnThePasteboardIsTheCataloguedOne)
{
    const QString type = QStringLiteral("com.quillfen.varn.library");
    EXPECT_EQ(VLLibrary::readableTypesForPasteboard(), QStringList{type});
    EXPECT_EQ(home->writableTypesForPasteboard(), QStringList{type});

    QMimeData pasteboard;
    ASSERT_TRUE(platform::Pasteboard::writeItems(pasteboard, type, {home->pasteboardPropertyListForType(type)}));
    const QList<QByteArray> items = platform::Pasteboard::readItems(pasteboard, type);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(VLLibrary::libraryFromPasteboardPropertyList(items.front(), type, manager), home);
    // Under another type, or as another kind of reference, it is nothing.
    EXPECT_EQ(VLLibrary::libraryFromPasteboardPropertyList(items.front(), VLPasteboardReference::albumPasteboardType(), manager),
              nullptr);
    EXPECT_EQ(VLLibrary::libraryFromPasteboardPropertyList(reference(home, Kind::Album, 0), type, manager), nullptr);
    EXPECT_TRUE(home->pasteboardPropertyListForType(VLPasteboardReference::albumPasteboardType()).isNull());

    // Garbage reads as nothing.
    for (const QByteArray& garbage : {QByteArray(), QByteArray("GUID-Home"), items.front().left(items.front().size() - 1),
                                      QByteArray("bplist00\xD4\x01\x02\x03", 12)})
        EXPECT_EQ(VLLibrary::libraryFromPasteboardPropertyList(garbage, type, manager), nullptr);

    // Once the library has left the catalogue the same data finds nothing.
    manager->removeObjectFromLibrariesAtIndex(0);
    ASSERT_EQ(manager->libraryWithGUID(home->GUID()), nullptr);
    EXPECT_EQ(VLLibrary::libraryFromPasteboardPropertyList(items.front(), type, manager), nullptr);
}

TEST(Pasteboard, itemListsAreReadOnlyWhenWhole)
{
    const QList<QByteArray> items{QByteArray("one"), QByteArray(), QByteArray(300, 'x')};
    const QByteArray data = platform::Pasteboard::encodeItems(items);
    EXPECT_EQ(platform::Pasteboard::decodeItems(data), items);
    for (const QByteArray& bad : {QByteArray(), data.left(data.size() - 1), data + 'x', QByteArray("PBi2") + data.mid(4),
                                  QByteArray("PBi1\0\0\0\0", 8), QByteArray("PBi1\xFF\xFF\xFF\xFF", 8),
                                  QByteArray("PBi1\0\0\0\x01\xFF\xFF\xFF\xFF", 12)}) {
        EXPECT_FALSE(platform::Pasteboard::decodeItems(bad)) << bad.toHex().toStdString();
    }
    QMimeData pasteboard;
    pasteboard.setData(QStringLiteral("com.quillfen.varn.library"), QByteArray("raw bytes"));
    EXPECT_TRUE(platform::Pasteboard::readItems(pasteboard, QStringLiteral("com.quillfen.varn.library")).isEmpty());
}
