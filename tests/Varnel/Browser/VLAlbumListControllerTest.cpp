// The album outline over display snapshots of fixture libraries (iPhoto 8,
// iPhoto 9 and Aperture) read by the registry's readers, offscreen.
//
// Every fixture is the suite's sample library with, added by this test:
//   folder "Travel" [300] holding the albums "Paris" [301] and "Rome" [302],
//   and the book "Holiday Book" [303] (a book: never copied).
// What is checked: the rows and their defaults, the state saved as value
// paths and restored after a reload (deleted rows dropped, the rest
// applied), the selection rules, dragging out (copiable rows only), drops
// (file URLs only, retargeted to the whole outline, passed to the delegate),
// stored states of the wrong kind, and the icons the version table names.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Source/Browser/Panes/VLAlbumCell.h"
#include "Varnel/Source/Browser/Panes/VLAlbumListController.h"
#include "Varnel/Source/Browser/Panes/VLAlbumOutlineView.h"
#include "Varnel/Source/Browser/Panes/VLDragScrollView.h"
#include "Varnel/Source/Browser/VLDragDestination.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/Shell/VLInterfaceStartUp.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ZROutlineViewAdditions.h"
#include "ZRAppKit/ZRTreeControllerAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/TreeController.h"
#include "Platform/UI/TreeModel.h"

#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QUuid>
#include <QtGui/QDragMoveEvent>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>

namespace vlalbumlistcontrollertest {

using fixtures::LibraryKind;

constexpr std::int64_t TravelID = 300;
constexpr std::int64_t ParisID = 301;
constexpr std::int64_t RomeID = 302;
constexpr std::int64_t BookID = 303;

fixtures::LibraryDescription outlineLibrary(LibraryKind kind, bool withTravel = true)
{
    fixtures::LibraryDescription library =
        kind == LibraryKind::IPhoto8 ? fixtures::sampleIPhoto8Library() : fixtures::sampleVersion9Library(kind);
    if (withTravel) {
        library.albums.push_back({.id = TravelID, .className = QStringLiteral("FolderAlbum"),
                                  .name = QStringLiteral("Travel"), .siblingOrder = 3});
        library.albums.push_back({.id = ParisID, .name = QStringLiteral("Paris"), .siblingOrder = 1, .parent = TravelID,
                                  .photos = {1}});
        library.albums.push_back({.id = RomeID, .name = QStringLiteral("Rome"), .siblingOrder = 2, .parent = TravelID,
                                  .photos = {2}});
    }
    library.albums.push_back({.id = BookID, .className = QStringLiteral("BookAlbum"),
                              .name = QStringLiteral("Holiday Book"), .siblingOrder = 4, .photos = {1}});
    return library;
}

QString kindName(LibraryKind kind)
{
    switch (kind) {
    case LibraryKind::IPhoto8:
        return QStringLiteral("iPhoto8");
    case LibraryKind::IPhoto9:
        return QStringLiteral("iPhoto9");
    default:
        return QStringLiteral("Aperture");
    }
}

// The library browser's part: it records what reaches it and answers as told.
class Destination : public VLDragDestination
{
public:
    platform::DragOperation viewControllerValidateDrop(ZRViewController& pane, const platform::DraggingInfo&) override
    {
        ++validated;
        askedBy = &pane;
        return answer;
    }
    bool viewControllerAcceptDrop(ZRViewController& pane, const platform::DraggingInfo&, platform::ErrorPtr*) override
    {
        ++accepted;
        askedBy = &pane;
        return answer != platform::DragOperation::None;
    }

    platform::DragOperation answer = platform::DragOperation::Copy;
    int validated = 0;
    int accepted = 0;
    ZRViewController* askedBy = nullptr;
};

// The catalogue's part in writing references: a snapshot's library is catalogued.
class CataloguedServices : public VLContainerServices
{
public:
    QString libraryGUIDForObject(const VLManagedObject& object) const override
    {
        const auto archive = object.archive();
        return archive && archive->library() ? archive->library()->GUID() : QString();
    }
};

platform::Value path(std::initializer_list<platform::Value> ids)
{
    return platform::Value(platform::ValueArray(ids));
}

platform::Value paths(std::initializer_list<platform::Value> list)
{
    return platform::Value(platform::ValueArray(list));
}

platform::ValueDictionary stateWith(const platform::Value& selected, const platform::Value& expanded)
{
    platform::ValueDictionary properties;
    if (!selected.isNone())
        properties[QStringLiteral("selectedPaths")] = selected;
    if (!expanded.isNone())
        properties[QStringLiteral("expandedPaths")] = expanded;
    return {{ZRViewController::viewStatePropertiesKey(), platform::Value(properties)}};
}

class VLAlbumListControllerTest : public readertest::ReaderTest, public ::testing::WithParamInterface<LibraryKind>
{
public:
    static void SetUpTestSuite() { VLInterfaceStartUp(); }

    void TearDown() override
    {
        m_panes.clear();
        readertest::ReaderTest::TearDown();
    }

    std::shared_ptr<VLArchive> loadLibrary(const fixtures::LibraryDescription& description, const QString& name)
    {
        m_built = buildLibrary(description);
        m_library = makeLibrary(m_built.path, name);
        // Albums go on the pasteboard as references into a library with a real GUID.
        m_library->setGUID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        m_library->createDisplayArchive();
        const auto archive = m_library->displayArchive();
        EXPECT_TRUE(archive);
        if (!archive)
            return nullptr;
        m_library->loadDisplayArchiveIfNecessary();
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return archive->isLoaded(); }, std::chrono::seconds(60)));
        return archive;
    }

    void load()
    {
        m_archive = loadLibrary(outlineLibrary(GetParam()), QStringLiteral("Outline"));
        ASSERT_TRUE(m_archive && m_archive->libraryAlbum());
    }

    // A pane with its view loaded and shown, over the snapshot when given.
    std::shared_ptr<VLAlbumListController> makePane(const std::shared_ptr<VLArchive>& archive,
                                                    const platform::ValueDictionary& saved = {})
    {
        auto pane = std::make_shared<VLAlbumListController>(nullptr);
        m_panes.push_back(pane);
        QWidget* view = pane->view();
        view->resize(220, 520);
        view->show();
        if (!saved.empty())
            pane->loadViewState(saved);
        if (archive)
            pane->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(archive)));
        return pane;
    }

    static platform::TreeModel& model(VLAlbumListController& pane)
    {
        return *static_cast<platform::TreeModel*>(pane.albumListOutlineView()->model());
    }

    static QModelIndex itemFor(VLAlbumListController& pane, platform::ManagedObject* object)
    {
        const auto found = indexPathToObject(pane.albumTreeController(), platform::Value::fromObject(object));
        const platform::TreeController::Node* node = found ? pane.albumTreeController().nodeAtIndexPath(*found) : nullptr;
        return node ? model(pane).indexForNode(node) : QModelIndex();
    }

    static int rowOf(VLAlbumListController& pane, platform::ManagedObject* object)
    {
        return pane.albumListOutlineView()->rowForItem(itemFor(pane, object));
    }

    // The shown rows, a level's indent two blanks.
    static QStringList rows(VLAlbumListController& pane)
    {
        QStringList shown;
        for (const QModelIndex& item : allItems(*pane.albumListOutlineView())) {
            int level = 0;
            for (QModelIndex up = item.parent(); up.isValid(); up = up.parent())
                ++level;
            shown << QString(level * 2, QLatin1Char(' ')) + item.data().toString();
        }
        return shown;
    }

    static std::vector<std::int64_t> selectedIDs(const VLAlbumListController& pane)
    {
        std::vector<std::int64_t> ids;
        for (VLContainer* album : pane.selectedAlbums())
            ids.push_back(album->idValue());
        return ids;
    }

    static std::vector<std::int64_t> groupIDs(const VLAlbumListController& pane)
    {
        std::vector<std::int64_t> ids;
        for (const platform::Value& group : pane.children())
            ids.push_back(static_cast<VLAlbumGroup*>(group.object().get())->idValue());
        return ids;
    }

    void click(VLAlbumListController& pane, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        VLAlbumOutlineView* outline = pane.albumListOutlineView();
        const QRect rect = outline->visualRect(outline->itemAtRow(row));
        ASSERT_TRUE(rect.isValid()) << "row " << row;
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    std::int64_t libraryID() const { return m_archive->libraryAlbum()->idValue(); }
    VLAlbum* album(std::int64_t id) const { return m_archive->albumWithID(id); }

    fixtures::BuiltLibrary m_built;
    std::shared_ptr<VLLibrary> m_library;
    std::shared_ptr<VLArchive> m_archive;
    std::vector<std::shared_ptr<VLAlbumListController>> m_panes;
};

using IDs = std::vector<std::int64_t>;

TEST_P(VLAlbumListControllerTest, EdgeCases)
{
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(album(TravelID) && album(ParisID) && album(BookID));
    ASSERT_EQ(album(BookID)->containerType(), platform::FourCharCode("book"));
    struct Case {
        const char* scenario;
        std::function<void(VLAlbumListControllerTest&)> check;
    };
    const Case cases[] = {
        {"a new library opens with groups 0 and 4 expanded and the library album selected",
         [](VLAlbumListControllerTest& t) {
             auto pane = t.makePane(t.m_archive);
             VLAlbumOutlineView* outline = pane->albumListOutlineView();
             EXPECT_EQ(pane->expandedPaths(), paths({path({0}), path({4})}));
             EXPECT_EQ(pane->selectedPaths(), paths({path({0, t.libraryID()})}));
             EXPECT_EQ(selectedIDs(*pane), IDs{t.libraryID()});
             EXPECT_EQ(outline->selectedRowIndexes(), platform::IndexSet(std::size_t(rowOf(*pane, t.m_archive->libraryAlbum()))));
             for (const platform::Value& group : pane->children()) {
                 auto* g = static_cast<VLAlbumGroup*>(group.object().get());
                 EXPECT_EQ(outline->isExpanded(itemFor(*pane, g)), g->idValue() == 0 || g->idValue() == 4) << g->idValue();
             }
             // The folder is shut: its albums have no rows.
             EXPECT_GE(rowOf(*pane, t.album(TravelID)), 0);
             EXPECT_EQ(rowOf(*pane, t.album(ParisID)), -1);
             EXPECT_EQ(pane->mainTabView()->currentIndex(), 0);
             EXPECT_EQ(pane->photos(), t.m_archive->libraryAlbum()->visiblePhotos());
             EXPECT_EQ(pane->selectedAlbumGroup()->idValue(), 0);
         }},
        {"groups without albums are absent; the first row has no disclosure control and stays open",
         [](VLAlbumListControllerTest& t) {
             std::vector<std::int64_t> expected;
             const auto groups = t.m_archive->albumGroups();
             ASSERT_TRUE(groups);
             for (VLAlbumGroup* g : *groups)
                 if (!g->childAlbums().empty())
                     expected.push_back(g->idValue());
             // A saved state that says the first group was shut.
             auto pane = t.makePane(t.m_archive, stateWith(platform::Value(), paths({path({4})})));
             EXPECT_EQ(groupIDs(*pane), expected);
             EXPECT_EQ(groupIDs(*pane).front(), 0);
             EXPECT_TRUE(std::find(expected.begin(), expected.end(), 8) != expected.end()) << "the book's group";
             VLAlbumOutlineView* outline = pane->albumListOutlineView();
             const QModelIndex first = outline->itemAtRow(0);
             EXPECT_TRUE(outline->isExpanded(first));
             EXPECT_TRUE(outline->frameOfOutlineCellAtRow(0).isEmpty());
             const int albumsRow = rowOf(*pane, t.album(TravelID)->rootAlbumGroup());
             EXPECT_FALSE(outline->frameOfOutlineCellAtRow(albumsRow).isEmpty());
             // Neither a click where the control would be, a double click
             // nor a key shuts it.
             const QRect rect = outline->visualRect(first);
             QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.left() - 5, rect.center().y()));
             QTest::mouseDClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
             outline->setCurrentIndex(first);
             QTest::keyClick(outline, Qt::Key_Left);
             EXPECT_TRUE(outline->isExpanded(first));
             // Another group row does shut, and the paths follow.
             QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier,
                               outline->frameOfOutlineCellAtRow(albumsRow).center());
             EXPECT_EQ(pane->expandedPaths(), paths({path({0})}));
         }},
        {"a group row click keeps the selection; the library album goes only with its own group",
         [](VLAlbumListControllerTest& t) {
             auto pane = t.makePane(t.m_archive);
             VLAlbumOutlineView* outline = pane->albumListOutlineView();
             const int libraryRow = rowOf(*pane, t.m_archive->libraryAlbum());
             const int travelRow = rowOf(*pane, t.album(TravelID));
             const int groupRow = rowOf(*pane, t.album(TravelID)->rootAlbumGroup());
             t.click(*pane, groupRow);
             EXPECT_EQ(selectedIDs(*pane), IDs{t.libraryID()});
             EXPECT_EQ(outline->selectedRowIndexes(), platform::IndexSet(std::size_t(libraryRow)));
             // Adding a regular album to the library album keeps the regular one.
             t.click(*pane, travelRow, Qt::ControlModifier);
             EXPECT_EQ(selectedIDs(*pane), IDs{TravelID});
             EXPECT_EQ(pane->selectedPaths(), paths({path({4, TravelID})}));
             EXPECT_EQ(outline->selectedRowIndexes(), platform::IndexSet(std::size_t(travelRow)));
             // The rule itself, on proposals: mixed, group rows only, empty.
             EXPECT_EQ(pane->outlineViewSelectionIndexesForProposedSelection(
                           *outline, platform::IndexSet{std::size_t(libraryRow), std::size_t(travelRow)}),
                       platform::IndexSet(std::size_t(travelRow)));
             EXPECT_EQ(pane->outlineViewSelectionIndexesForProposedSelection(*outline, platform::IndexSet(std::size_t(0))),
                       platform::IndexSet(std::size_t(travelRow)));
             EXPECT_EQ(pane->outlineViewSelectionIndexesForProposedSelection(*outline, platform::IndexSet()),
                       platform::IndexSet(std::size_t(travelRow)));
             // With nothing selected at all, the library album.
             outline->selectionModel()->clearSelection();
             EXPECT_EQ(pane->outlineViewSelectionIndexesForProposedSelection(*outline, platform::IndexSet(std::size_t(0))),
                       platform::IndexSet(std::size_t(libraryRow)));
         }},
        {"setSelectedAlbums with nothing or with non-containers selects the library album",
         [](VLAlbumListControllerTest& t) {
             auto pane = t.makePane(t.m_archive);
             pane->setSelectedAlbums(std::vector<VLContainer*>{t.album(TravelID), t.album(BookID)});
             EXPECT_EQ(selectedIDs(*pane), (IDs{TravelID, BookID}));
             EXPECT_EQ(pane->selectedAlbumGroup(), nullptr) << "albums of two groups";
             // The book's group is shut: its row is selected all the same.
             EXPECT_EQ(pane->albumTreeController().selectedObjects().size(), 2u);
             pane->setSelectedAlbums(platform::ValueArray{});
             EXPECT_EQ(selectedIDs(*pane), IDs{t.libraryID()});
             pane->setSelectedAlbums(std::vector<VLContainer*>{t.album(ParisID)});
             const auto photo = platform::Value::fromObject(t.m_archive->photoWithID(1));
             pane->setSelectedAlbums(platform::ValueArray{photo, platform::Value(QStringLiteral("text"))});
             EXPECT_EQ(selectedIDs(*pane), IDs{t.libraryID()});
             // A folder's album selected from outside: the tree holds it
             // even though the folder is shut.
             pane->setSelectedAlbums(std::vector<VLContainer*>{t.album(ParisID), t.album(RomeID)});
             EXPECT_EQ(selectedIDs(*pane), (IDs{ParisID, RomeID}));
             EXPECT_EQ(pane->albumTreeController().selectedObjects().size(), 2u);
             const std::vector<VLPhoto*> union_ = pane->photos();
             std::set<VLPhoto*> photos(union_.begin(), union_.end());
             EXPECT_EQ(photos, (std::set<VLPhoto*>{t.m_archive->photoWithID(1), t.m_archive->photoWithID(2)}));
         }},
        {"dragging writes copiable rows only: a book with an album, only books, dragging off",
         [](VLAlbumListControllerTest& t) {
             VLContainerServices::setShared(std::make_shared<CataloguedServices>());
             const std::shared_ptr<void> restore(nullptr, [](void*) { VLContainerServices::setShared(nullptr); });
             auto pane = t.makePane(t.m_archive);
             VLAlbumOutlineView* outline = pane->albumListOutlineView();
             const QModelIndex book = itemFor(*pane, t.album(BookID));
             const QModelIndex travel = itemFor(*pane, t.album(TravelID));
             ASSERT_TRUE(book.isValid() && travel.isValid());
             QMimeData both;
             ASSERT_TRUE(pane->outlineView(*outline, {book, travel}, both));
             const auto albums = platform::Pasteboard::readItems(both, VLPasteboardReference::albumPasteboardType());
             ASSERT_EQ(albums.size(), 1);
             const auto reference = VLPasteboardReference::fromData(albums.front());
             ASSERT_TRUE(reference);
             EXPECT_EQ(reference->id(), TravelID);
             EXPECT_EQ(reference->libraryGUID(), t.m_library->GUID());
             EXPECT_TRUE(platform::Pasteboard::readItems(both, VLPasteboardReference::eventPasteboardType()).isEmpty());
             // The drag image: one row high, the copiable one.
             const platform::IndexSet dragged{std::size_t(outline->rowForItem(book)), std::size_t(outline->rowForItem(travel))};
             QPoint offset;
             EXPECT_EQ(outline->dragImageForRowsWithIndexes(dragged, outline->rowForItem(travel), &offset).height(),
                       outline->visualRect(travel).height());
             QMimeData books;
             EXPECT_FALSE(pane->outlineView(*outline, {book}, books));
             EXPECT_TRUE(books.formats().isEmpty());
             EXPECT_TRUE(outline->dragImageForRowsWithIndexes(platform::IndexSet(std::size_t(outline->rowForItem(book))),
                                                              outline->rowForItem(book), nullptr).isNull());
             // Events go as events.
             const auto events = t.m_archive->orderedEvents();
             ASSERT_TRUE(events && !events->empty());
             pane->albumListOutlineView()->expand(itemFor(*pane, events->front()->rootAlbumGroup()));
             QMimeData event;
             ASSERT_TRUE(pane->outlineView(*outline, {itemFor(*pane, events->front())}, event));
             EXPECT_EQ(platform::Pasteboard::readItems(event, VLPasteboardReference::eventPasteboardType()).size(), 1);
             pane->setAllowDragging(false);
             QMimeData off;
             EXPECT_FALSE(pane->outlineView(*outline, {travel}, off));
         }},
        {"drops: files anywhere go to the delegate as a drop on the whole outline; nothing else is offered",
         [](VLAlbumListControllerTest& t) {
             auto pane = t.makePane(t.m_archive);
             auto destination = std::make_shared<Destination>();
             pane->setDelegate(destination);
             VLAlbumOutlineView* outline = pane->albumListOutlineView();
             const QPoint onTravel = outline->visualRect(itemFor(*pane, t.album(TravelID))).center();
             // A drag enters over Travel's row, then moves there or drops.
             const auto send = [&](QMimeData& data, QEvent::Type type) {
                 const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
                 QDragEnterEvent enter(onTravel, actions, &data, Qt::LeftButton, Qt::NoModifier);
                 QCoreApplication::sendEvent(outline->viewport(), &enter);
                 if (!enter.isAccepted())
                     return false;
                 QDragMoveEvent move(onTravel, actions, &data, Qt::LeftButton, Qt::NoModifier);
                 QDropEvent drop(QPointF(onTravel), actions, &data, Qt::LeftButton, Qt::NoModifier);
                 QDropEvent* event = type == QEvent::Drop ? &drop : static_cast<QDropEvent*>(&move);
                 QCoreApplication::sendEvent(outline->viewport(), event);
                 if (type != QEvent::Drop) {
                     QDragLeaveEvent leave;
                     QCoreApplication::sendEvent(outline->viewport(), &leave);
                 }
                 return event->isAccepted();
             };
             QMimeData files;
             files.setUrls({QUrl::fromLocalFile(QFileInfo(t.m_built.path).absolutePath() + QStringLiteral("/dropped.jpg"))});
             EXPECT_TRUE(send(files, QEvent::DragMove));
             EXPECT_EQ(destination->askedBy, pane.get());
             EXPECT_FALSE(outline->dropItem().isValid());
             EXPECT_EQ(outline->dropChildIndex(), -1);
             EXPECT_TRUE(send(files, QEvent::Drop));
             EXPECT_EQ(destination->accepted, 1);
             // Photos of another library (references, no files): not offered.
             QMimeData photos;
             platform::Pasteboard::writeItems(photos, VLPhoto::pasteboardType(), {QByteArray("ref")});
             const int asked = destination->validated;
             EXPECT_FALSE(send(photos, QEvent::DragMove));
             EXPECT_FALSE(send(photos, QEvent::Drop));
             EXPECT_EQ(destination->validated, asked);
             // The library refuses: refused.
             destination->answer = platform::DragOperation::None;
             EXPECT_FALSE(send(files, QEvent::DragMove));
             // No delegate (the transfer preview): every drop refused.
             auto preview = t.makePane(t.m_archive);
             EXPECT_EQ(preview->outlineViewValidateDropProposedItemProposedChildIndex(
                           *preview->albumListOutlineView(), platform::DraggingInfo(files), QModelIndex(), -1),
                       platform::DragOperation::None);
             EXPECT_FALSE(preview->outlineViewAcceptDropItemChildIndex(*preview->albumListOutlineView(),
                                                                       platform::DraggingInfo(files), QModelIndex(), -1));
         }},
        {"no thumb on this platform; a scroll offset of 0 is not stored, another one is restored",
         [](VLAlbumListControllerTest& t) {
             auto pane = t.makePane(t.m_archive, stateWith(platform::Value(), paths({path({0}), path({2}), path({4}), path({4, TravelID})})));
             EXPECT_TRUE(pane->dragThumbRect().isNull());
             EXPECT_EQ(pane->albumListScrollView()->dragView(), nullptr);
             EXPECT_FALSE(pane->currentViewState().contains(QStringLiteral("scrollPosition")));
             VLAlbumOutlineView* outline = pane->albumListOutlineView();
             pane->view()->resize(220, 90);
             QCoreApplication::processEvents();
             ASSERT_GT(outline->verticalScrollBar()->maximum(), 30);
             outline->verticalScrollBar()->setValue(30);
             const platform::ValueDictionary state = pane->currentViewState();
             ASSERT_TRUE(state.contains(QStringLiteral("scrollPosition")));
             EXPECT_EQ(state.at(QStringLiteral("scrollPosition")).toDouble(), 30.0);
             auto again = t.makePane(nullptr);
             again->view()->resize(220, 90);
             again->setRepresentedObject(platform::Value(std::static_pointer_cast<platform::Object>(t.m_archive)));
             again->loadViewState(state);
             EXPECT_EQ(again->albumListOutlineView()->verticalScrollBar()->value(), 30);
             EXPECT_EQ(rows(*again), rows(*pane));
         }},
        {"stored states of the wrong kinds and paths that no longer lead anywhere are skipped",
         [](VLAlbumListControllerTest& t) {
             // Text for a path, a number for the list, a null level, an
             // album's id under the events group, 50 levels that lead
             // nowhere; the good paths still apply.
             platform::ValueArray deep;
             for (int i = 0; i < 50; ++i)
                 deep.push_back(platform::Value(i == 0 ? 4 : TravelID));
             const platform::ValueDictionary state =
                 stateWith(paths({platform::Value(QStringLiteral("4/301")), path({4, platform::Value::null()}),
                                  path({2, ParisID}), platform::Value(deep), path({4, TravelID, RomeID})}),
                           platform::Value(7));
             auto pane = t.makePane(t.m_archive, state);
             EXPECT_EQ(selectedIDs(*pane), IDs{RomeID});
             // The list of the wrong kind was none: the defaults; the
             // selection inside the shut folder opens nothing.
             EXPECT_EQ(pane->expandedPaths(), paths({path({0}), path({4})}));
             EXPECT_TRUE(pane->albumListOutlineView()->isExpanded(itemFor(*pane, t.album(TravelID)->rootAlbumGroup())));
             // Nothing resolves: the library album.
             auto lost = t.makePane(t.m_archive, stateWith(paths({path({4, 999999}), platform::Value(deep)}), platform::Value()));
             EXPECT_EQ(selectedIDs(*lost), IDs{t.libraryID()});
         }},
        {"a folder's members changing in the snapshot change its rows",
         [](VLAlbumListControllerTest& t) {
             auto pane = t.makePane(t.m_archive, stateWith(platform::Value(), paths({path({0}), path({4, TravelID})})));
             const int folderRow = rowOf(*pane, t.album(TravelID));
             EXPECT_EQ(rowOf(*pane, t.album(ParisID)), folderRow + 1);
             EXPECT_EQ(rowOf(*pane, t.album(RomeID)), folderRow + 2);
             t.album(TravelID)->setOrderedAlbums({t.album(RomeID), t.album(ParisID)});
             EXPECT_EQ(rowOf(*pane, t.album(RomeID)), folderRow + 1);
             EXPECT_EQ(rowOf(*pane, t.album(ParisID)), folderRow + 2);
             t.album(TravelID)->setOrderedAlbums({t.album(ParisID), t.album(RomeID)});
         }},
        {"a snapshot unloaded while shown leaves an empty outline with no selection",
         [](VLAlbumListControllerTest& t) {
             auto pane = t.makePane(t.m_archive);
             const platform::Value saved = pane->selectedPaths();
             t.m_archive->discardContentIfPossible();
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !t.m_archive->isLoaded(); }, std::chrono::seconds(10)));
             EXPECT_TRUE(pane->children().empty());
             EXPECT_EQ(pane->albumListOutlineView()->numberOfRows(), 0);
             EXPECT_TRUE(pane->selectedAlbums().empty());
             EXPECT_EQ(pane->mainTabView()->currentIndex(), 1);
             // The saved paths stay for the next load.
             EXPECT_EQ(pane->selectedPaths(), saved);
             t.m_library->loadDisplayArchiveIfNecessary();
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return t.m_archive->isLoaded(); }, std::chrono::seconds(60)));
             EXPECT_EQ(selectedIDs(*pane), IDs{t.m_archive->libraryAlbum()->idValue()});
             EXPECT_EQ(pane->mainTabView()->currentIndex(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        c.check(*this);
        m_panes.clear();
    }
}

// A reload in which a folder and an album were deleted: their paths drop
// out, the rest of the state applies to the new objects.
TEST_P(VLAlbumListControllerTest, ReloadDropsDeletedRowsAndAppliesTheRest)
{
    ASSERT_NO_FATAL_FAILURE(load());
    auto pane = makePane(m_archive, stateWith(paths({path({4, TravelID, ParisID}), path({4, TravelID, RomeID})}),
                                              paths({path({0}), path({2}), path({4, TravelID})})));
    EXPECT_EQ(selectedIDs(*pane), (IDs{ParisID, RomeID}));
    const platform::Value expanded = pane->expandedPaths();

    // The same library without the folder and its albums, then a reload.
    ASSERT_TRUE(QDir(m_built.path).removeRecursively());
    fixtures::LibraryBuilder::build(outlineLibrary(GetParam(), false), QFileInfo(m_built.path).absolutePath());
    int reloads = 0;
    const auto token = platform::observe(*m_archive, QStringLiteral("isLoaded"), {},
                                         [&](platform::Object&, const platform::KeyValueChange&) { ++reloads; });
    m_library->loadDisplayArchiveIgnoringCache();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return reloads > 0 && !m_archive->isLoading(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(m_archive->isLoaded());
    ASSERT_EQ(m_archive->albumWithID(TravelID), nullptr);

    // Nothing selected resolves: the library album; the events group stays open.
    EXPECT_EQ(selectedIDs(*pane), IDs{m_archive->libraryAlbum()->idValue()});
    VLAlbumGroup* events = m_archive->orderedEvents() ? m_archive->eventWithID((*m_archive->orderedEvents()).front()->idValue())->rootAlbumGroup() : nullptr;
    ASSERT_TRUE(events);
    EXPECT_TRUE(pane->albumListOutlineView()->isExpanded(itemFor(*pane, events)));
    EXPECT_TRUE(pane->albumListOutlineView()->isExpanded(pane->albumListOutlineView()->itemAtRow(0)));
    // What was saved stays until the user changes something.
    EXPECT_EQ(pane->expandedPaths(), expanded);
    for (const QModelIndex& item : allItems(*pane->albumListOutlineView()))
        EXPECT_NE(item.data().toString(), QStringLiteral("Travel"));
}

// Every icon name the version table gives has its image, and rows show the
// icon of their container type (group rows none).
TEST_P(VLAlbumListControllerTest, RowsShowTheIconsTheVersionTableNames)
{
    const auto bundle = platform::Bundle::main();
    ASSERT_TRUE(bundle);
    const QString table = bundle->pathForResource(QStringLiteral("iPhotoVersionInfo"), QStringLiteral("plist"));
    const platform::Value info = platform::readPropertyListFile(table, nullptr, nullptr);
    ASSERT_TRUE(info.isDictionary() || info.isArray());
    std::set<QString> names;
    std::function<void(const platform::Value&, bool)> walk = [&](const platform::Value& value, bool icons) {
        if (value.isString() && icons)
            names.insert(value.string());
        if (value.isArray())
            for (const auto& element : value.array())
                walk(element, icons);
        if (value.isDictionary())
            for (const auto& [key, element] : value.dictionary())
                if (key != QStringLiteral("iconDeterminationKey"))
                    walk(element, icons || key == QStringLiteral("albumIcons"));
    };
    walk(info, false);
    EXPECT_EQ(names.size(), 22u);
    for (const QString& name : names) {
        const QString file = bundle->pathForResource(name, QStringLiteral("png"));
        EXPECT_FALSE(file.isEmpty()) << qPrintable(name);
        EXPECT_EQ(QImage(file).size(), QSize(16, 16)) << qPrintable(name);
    }

    ASSERT_NO_FATAL_FAILURE(load());
    auto pane = makePane(m_archive);
    VLAlbumOutlineView* outline = pane->albumListOutlineView();
    VLAlbumCell& cell = outline->cell();
    const auto iconOf = [&](platform::ManagedObject* object) {
        pane->outlineViewWillDisplayCellForTableColumnItem(*outline, cell, itemFor(*pane, object));
        return cell.image();
    };
    const auto resource = [&](const QString& name) { return QImage(bundle->pathForResource(name, QStringLiteral("png"))); };
    VLAlbum* library = m_archive->libraryAlbum();
    EXPECT_EQ(iconOf(album(TravelID)), resource(QStringLiteral("sl-icon-folder")));
    EXPECT_EQ(iconOf(album(BookID)), resource(QStringLiteral("sl-icon-book")));
    EXPECT_EQ(iconOf(library), resource(library->icon()));
    EXPECT_FALSE(library->icon().isEmpty());
    EXPECT_TRUE(iconOf(library->rootAlbumGroup()).isNull());
    EXPECT_TRUE(pane->outlineViewIsGroupItem(*outline, itemFor(*pane, library->rootAlbumGroup())));
    EXPECT_FALSE(pane->outlineViewIsGroupItem(*outline, itemFor(*pane, library)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, VLAlbumListControllerTest,
                         ::testing::Values(LibraryKind::IPhoto8, LibraryKind::IPhoto9, LibraryKind::Aperture),
                         [](const ::testing::TestParamInfo<LibraryKind>& info) { return kindName(info.param).toStdString(); });

// The screenshot: an iPhoto 9 library with the library album selected, the
// events and the albums group open, a folder holding two albums, a smart
// album.
class VLAlbumListScreenshotTest : public VLAlbumListControllerTest
{
};

TEST_F(VLAlbumListScreenshotTest, AlbumOutline)
{
    testsupport::ScreenshotLook look;
    fixtures::LibraryDescription description = outlineLibrary(LibraryKind::IPhoto9);
    m_archive = loadLibrary(description, QStringLiteral("Screenshot"));
    ASSERT_TRUE(m_archive && m_archive->libraryAlbum());
    auto pane = makePane(m_archive, stateWith(platform::Value(), paths({path({0}), path({2}), path({4}), path({4, TravelID})})));
    pane->view()->resize(220, 380);
    QCoreApplication::processEvents();
    EXPECT_EQ(selectedIDs(*pane), IDs{libraryID()});
    const QStringList shown = rows(*pane);
    EXPECT_TRUE(shown.contains(QStringLiteral("    Paris"))) << qPrintable(shown.join(QLatin1Char('|')));
    EXPECT_FALSE(testsupport::writeScreenshot(pane->view(), QStringLiteral("album-outline")).isEmpty());
}

} // namespace vlalbumlistcontrollertest
