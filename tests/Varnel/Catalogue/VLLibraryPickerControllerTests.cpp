// The library picker bound to a merge-setup-like owner and fed by the real
// catalogue over fixture libraries: drags built as the library list and the
// file manager build them, judged and dropped, through the picker's calls
// and through drag events on its list; its layout, its dimming, its empty
// message, and screenshots for a person to check.

#include "Varnel/Archive/ArchiveTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Model/VLPasteboardReference.h"
#include "Varnel/Source/Shell/VLLibraryPickerCollectionView.h"
#include "Varnel/Source/Shell/VLLibraryPickerController.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/ModalTestHook.h"
#include "Platform/Desktop/Pasteboard.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

using namespace std::chrono_literals;
using platform::DragOperation;
using platform::Value;
using platform::ValueArray;
using DropOperation = VLLibraryPickerCollectionView::DropOperation;

namespace vllibrarypickertests {

// What a merge setup keeps: its source libraries, edited through indexed
// accessors that count the edits.
class MergeSettings : public platform::Object
{
    PLATFORM_OBJECT(MergeSettings, platform::Object)

public:
    ValueArray sourceLibraries() const { return m_sources; }
    void setSourceLibraries(const ValueArray& sources) { m_sources = sources; }
    std::size_t countOfSourceLibraries() const { return m_sources.size(); }
    Value objectInSourceLibrariesAtIndex(std::size_t index) const { return m_sources.at(index); }
    void insertObjectInSourceLibrariesAtIndex(const Value& library, std::size_t index)
    {
        ++indexedEdits;
        m_sources.insert(m_sources.begin() + static_cast<std::ptrdiff_t>(index), library);
    }
    void removeObjectFromSourceLibrariesAtIndex(std::size_t index)
    {
        ++indexedEdits;
        m_sources.erase(m_sources.begin() + static_cast<std::ptrdiff_t>(index));
    }

    bool pickingAllowed() const { return m_pickingAllowed; }
    void setPickingAllowed(bool allowed)
    {
        assignObserved(m_pickingAllowed, allowed, QStringLiteral("pickingAllowed"));
    }

    int indexedEdits = 0;

private:
    ValueArray m_sources;
    bool m_pickingAllowed = true;
};

// The setup's pane: its represented object is the settings, and it binds its
// picker to "representedObject.sourceLibraries".
class MergeSetupPane : public ZRViewController
{
    PLATFORM_OBJECT(MergeSetupPane, ZRViewController)

public:
    using ZRViewController::ZRViewController;
};

const platform::Class& MergeSettings::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<MergeSettings>(QStringLiteral("LibraryPickerTestMergeSettings"))
            .orderedToMany<&MergeSettings::sourceLibraries, &MergeSettings::setSourceLibraries>(
                QStringLiteral("sourceLibraries"))
            .arrayAccessors<&MergeSettings::countOfSourceLibraries, &MergeSettings::objectInSourceLibrariesAtIndex,
                            &MergeSettings::insertObjectInSourceLibrariesAtIndex,
                            &MergeSettings::removeObjectFromSourceLibrariesAtIndex>()
            .attribute<&MergeSettings::pickingAllowed, &MergeSettings::setPickingAllowed>(
                QStringLiteral("pickingAllowed")));
    return cls;
}
const platform::Class& MergeSetupPane::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<MergeSetupPane>(QStringLiteral("LibraryPickerTestSetupPane")));
    return cls;
}

// A drag from the library list: one reference per library under the
// library type.
std::unique_ptr<QMimeData> libraryListDrag(const std::vector<std::shared_ptr<VLLibrary>>& libraries)
{
    auto drag = std::make_unique<QMimeData>();
    QList<QByteArray> items;
    for (const auto& library : libraries)
        items << library->pasteboardPropertyListForType(VLLibrary::pasteboardType());
    EXPECT_TRUE(platform::Pasteboard::writeItems(*drag, VLLibrary::pasteboardType(), items));
    return drag;
}

// A drag from the file manager: a URI list, encoded, one URI a line ending
// in CR LF, and the paths as plain text.
std::unique_ptr<QMimeData> fileManagerDrag(const QStringList& paths)
{
    auto drag = std::make_unique<QMimeData>();
    QByteArray uris;
    QStringList text;
    for (const QString& path : paths) {
        uris += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        text << path;
    }
    drag->setData(QStringLiteral("text/uri-list"), uris);
    drag->setData(QStringLiteral("text/plain;charset=utf-8"), text.join(u'\n').toUtf8());
    return drag;
}

QStringList namesOf(const std::vector<std::shared_ptr<VLLibrary>>& libraries)
{
    QStringList names;
    for (const auto& library : libraries)
        names << library->name();
    return names;
}

QStringList namesOf(const ValueArray& objects)
{
    QStringList names;
    for (const Value& object : objects) {
        const auto library = object.objectAs<VLLibrary>();
        names << (library ? library->name() : QStringLiteral("?"));
    }
    return names;
}

class LibraryPickerTest : public archivetest::ArchiveTest
{
protected:
    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;
    std::shared_ptr<VLLibraryManager> manager;
    std::shared_ptr<ZRWindowController> windowController;
    std::shared_ptr<MergeSettings> settings;
    std::shared_ptr<MergeSetupPane> setup;
    std::shared_ptr<VLLibraryPickerController> picker;
    QWidget* window = nullptr;

    void SetUp() override
    {
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        ArchiveTest::SetUp();
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelLibraryPickerTest"));
        window = new QWidget;
        new QVBoxLayout(window);
        window->resize(420, 300);
        windowController = std::make_shared<ZRWindowController>(window);
        window->show();
    }

    void TearDown() override
    {
        picker.reset();
        setup.reset();
        windowController.reset();
        manager.reset();
        ArchiveTest::TearDown();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        userFolders.reset();
    }

    QString home() const { return platform::StandardPaths::homeFolder(); }

    // An iPhoto 9 library package `name` in `folder` (below home when relative).
    QString library(const QString& name, const QString& folder = QStringLiteral("Libraries"))
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::IPhoto9;
        description.version = QStringLiteral("9.4.3");
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        const QString where = folder.startsWith(u'/') ? folder : home() + u'/' + folder;
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    // A fresh catalogue holding `names`, each a library below ~/Libraries.
    void makeCatalogue(const QStringList& names)
    {
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        for (const QString& name : names)
            manager->addLibrary(VLLibrary::create(library(name)));
    }

    std::shared_ptr<VLLibrary> catalogued(const QString& name) const
    {
        for (const auto& library : manager->libraries()) {
            if (library->name() == name)
                return library;
        }
        ADD_FAILURE() << "no catalogued library " << name.toStdString();
        return nullptr;
    }

    // The picker as a setup makes it: settings first, the view loaded and
    // placed, "libraries" bound, the message set, the picker its child.
    void makePicker(bool vertical = true, bool acceptsFileDrops = true, bool withManager = true)
    {
        picker.reset();
        setup.reset();
        settings = std::make_shared<MergeSettings>();
        setup = std::make_shared<MergeSetupPane>(windowController);
        setup->setRepresentedObject(Value(settings));
        picker = std::make_shared<VLLibraryPickerController>(windowController);
        picker->setIsVertical(vertical);
        picker->setAcceptsFileDrops(acceptsFileDrops);
        if (withManager)
            picker->setLibraryManager(manager);
        window->layout()->addWidget(picker->view());
        picker->bind(QStringLiteral("libraries"), *setup, QStringLiteral("representedObject.sourceLibraries"));
        picker->setEmptyDisplayMessage(QStringLiteral("Drop the destination library here"));
        setup->addSubcontroller(picker, QStringLiteral("sourcePicker"));
    }

    void pick(const QStringList& names)
    {
        ValueArray sources;
        for (const QString& name : names)
            sources.push_back(Value(catalogued(name)));
        settings->setValue(Value(sources), QStringLiteral("sourceLibraries"));
    }

    QStringList picked() const { return namesOf(settings->sourceLibraries()); }
    QStringList cataloguedNames() const { return namesOf(manager->libraries()); }

    DragOperation validate(const QMimeData& drag, std::size_t index = 0, DropOperation* operation = nullptr)
    {
        DropOperation proposed = DropOperation::On;
        const DragOperation answer = picker->collectionViewValidateDropProposedIndexDropOperation(
            *picker->libraryCollectionView(), platform::DraggingInfo(drag), &index, &proposed);
        if (operation)
            *operation = proposed;
        return answer;
    }
    bool accept(const QMimeData& drag, std::size_t index)
    {
        return picker->collectionViewAcceptDropIndexDropOperation(
            *picker->libraryCollectionView(), platform::DraggingInfo(drag), index, DropOperation::Before);
    }

    static void pump(std::chrono::milliseconds time = 50ms)
    {
        platform::runMainLoopUntil([] { return false; }, time);
    }
};

// Reaches the list's drop handler.
struct DropAccess : VLLibraryPickerCollectionView
{
    using VLLibraryPickerCollectionView::dropEvent;
};

// A drag event sent to the list's viewport as the window system would.
struct SentDrag
{
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

SentDrag sendDrag(VLLibraryPickerCollectionView& view, QEvent::Type type, const QPoint& position, const QMimeData& drag,
                  Qt::DropActions actions)
{
    SentDrag result;
    if (type == QEvent::Drop) {
        // The application passes a drop only to the target of a drag it runs
        // itself: the drop goes to the list's handler as the window hands it on.
        QDropEvent event(QPointF(position), actions, &drag, Qt::LeftButton, Qt::NoModifier);
        void (VLLibraryPickerCollectionView::*handler)(QDropEvent*) = &DropAccess::dropEvent;
        (view.*handler)(&event);
        result.accepted = event.isAccepted();
        result.action = event.dropAction();
    } else if (type == QEvent::DragEnter) {
        QDragEnterEvent event(position, actions, &drag, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
        result.accepted = event.isAccepted();
        result.action = event.dropAction();
    } else {
        QDragMoveEvent event(position, actions, &drag, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
        result.accepted = event.isAccepted();
        result.action = event.dropAction();
    }
    return result;
}

} // namespace vllibrarypickertests

using namespace vllibrarypickertests;

// Each drop judged and taken by a picker over a fresh catalogue of Family,
// Trips, Work and Home, picking the libraries of the row first.
TEST_F(LibraryPickerTest, dropsAreJudgedAndTakenByWhatTheyCarry)
{
    enum class Source { List, Files, Foreign };
    struct Row
    {
        const char* what;
        QStringList picked;         // before the drop
        Source source;
        QStringList dragged;        // library names (list), or paths below home (files)
        std::size_t index;
        DragOperation judged;
        bool taken;
        QStringList pickedAfter;
        QStringList cataloguedAfter;  // empty: as before
        bool enabled = true;
        bool acceptsFileDrops = true;
        bool withManager = true;
    } rows[] = {
        {"a picked library dropped again does nothing", {"Family"}, Source::List, {"Family"}, 1, DragOperation::Link,
         false, {"Family"}, {}},
        {"a picked library dropped with a new one inserts only the new one", {"Family"}, Source::List,
         {"Family", "Trips"}, 0, DragOperation::Link, true, {"Trips", "Family"}, {}},
        {"two new libraries go in, in drag order, at the drop gap", {"Family", "Trips"}, Source::List,
         {"Work", "Home"}, 1, DragOperation::Link, true, {"Family", "Work", "Home", "Trips"}, {}},
        {"a library repeated within one drag goes in once", {}, Source::List, {"Work", "Work"}, 0,
         DragOperation::Link, true, {"Work"}, {}},
        {"a gap past the end appends", {"Family"}, Source::List, {"Home"}, 7, DragOperation::Link, true,
         {"Family", "Home"}, {}},
        {"list drags are refused while disabled", {}, Source::List, {"Work"}, 0, DragOperation::None, false, {}, {},
         false},
        {"list drags need no file drops", {}, Source::List, {"Trips"}, 0, DragOperation::Link, true, {"Trips"}, {},
         true, false},
        {"a folder that is no library is refused", {}, Source::Files, {"Documents"}, 0, DragOperation::None, false,
         {}, {}},
        {"a new library package is catalogued and picked", {"Family"}, Source::Files, {"Incoming/Summer.photolibrary"},
         0, DragOperation::Copy, true, {"Summer", "Family"}, {"Family", "Trips", "Work", "Home", "Summer"}},
        {"a plain library folder is catalogued and picked", {}, Source::Files, {"Incoming/Scans"}, 0,
         DragOperation::Copy, true, {"Scans"}, {"Family", "Trips", "Work", "Home", "Scans"}},
        {"a picked library dropped from the file manager with a new one is not picked twice", {"Family"},
         Source::Files, {"Libraries/Family.photolibrary", "Incoming/Summer.photolibrary"}, 1, DragOperation::Copy,
         true, {"Family", "Summer"}, {"Family", "Trips", "Work", "Home", "Summer"}},
        {"a link to a picked library is not picked twice", {"Family"}, Source::Files,
         {"Links/Family link.photolibrary"}, 0, DragOperation::Copy, false, {"Family"}, {}},
        {"a catalogued library from the file manager that is picked already does nothing", {"Work"}, Source::Files,
         {"Libraries/Work.photolibrary"}, 0, DragOperation::Copy, false, {"Work"}, {}},
        {"a document dropped with a library: only the library is catalogued", {}, Source::Files,
         {"Incoming/notes.txt", "Incoming/Summer.photolibrary", "Documents"}, 0, DragOperation::Copy, true,
         {"Summer"}, {"Family", "Trips", "Work", "Home", "Summer"}},
        {"file drops are refused unless the picker takes them", {}, Source::Files, {"Incoming/Summer.photolibrary"}, 0,
         DragOperation::None, false, {}, {}, true, false},
        {"file drops are refused without a catalogue", {}, Source::Files, {"Incoming/Summer.photolibrary"}, 0,
         DragOperation::None, false, {}, {}, true, true, false},
        {"file drops are refused while disabled", {}, Source::Files, {"Incoming/Summer.photolibrary"}, 0,
         DragOperation::None, false, {}, {}, false},
        {"foreign data is refused", {}, Source::Foreign, {}, 0, DragOperation::None, false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(home()).removeRecursively();
        makeCatalogue({"Family", "Trips", "Work", "Home"});
        const QStringList before = cataloguedNames();
        library(QStringLiteral("Summer"), QStringLiteral("Incoming"));
        fixtures::LibraryDescription scans;
        scans.kind = fixtures::LibraryKind::IPhoto8;
        scans.name = QStringLiteral("Scans");
        QDir().mkpath(home() + QStringLiteral("/Incoming"));
        fixtures::LibraryBuilder::build(scans, home() + QStringLiteral("/Incoming"));
        testsupport::writeFile(home() + QStringLiteral("/Incoming/notes.txt"), "shopping list");
        QDir().mkpath(home() + QStringLiteral("/Documents/Letters"));
        QDir().mkpath(home() + QStringLiteral("/Links"));
        ASSERT_TRUE(QFile::link(home() + QStringLiteral("/Libraries/Family.photolibrary"),
                                home() + QStringLiteral("/Links/Family link.photolibrary")));

        makePicker(true, row.acceptsFileDrops, row.withManager);
        pick(row.picked);
        picker->setEnabled(row.enabled);
        const int editsBefore = settings->indexedEdits;

        std::unique_ptr<QMimeData> drag;
        if (row.source == Source::List) {
            std::vector<std::shared_ptr<VLLibrary>> libraries;
            for (const QString& name : row.dragged)
                libraries.push_back(catalogued(name));
            drag = libraryListDrag(libraries);
        } else if (row.source == Source::Files) {
            QStringList paths;
            for (const QString& path : row.dragged)
                paths << home() + u'/' + path;
            drag = fileManagerDrag(paths);
        } else {
            // Text, a broken reference, an album's reference and one to a
            // library nobody catalogued under the library type, a web link.
            drag = std::make_unique<QMimeData>();
            drag->setText(catalogued(QStringLiteral("Work"))->path());
            platform::Pasteboard::writeItems(
                *drag, VLLibrary::pasteboardType(),
                {QByteArray("VLpb\x01junk"),
                 VLPasteboardReference(catalogued(QStringLiteral("Work"))->GUID(), VLPasteboardReference::Kind::Album,
                                       4)
                     .data(),
                 VLPasteboardReference(QStringLiteral("NOT-CATALOGUED"), VLPasteboardReference::Kind::Library, 0)
                     .data()});
            drag->setUrls({QUrl(QStringLiteral("https://example.org/Work.photolibrary"))});
        }

        platform::ModalTestHook hook;
        DropOperation operation = DropOperation::On;
        EXPECT_EQ(validate(*drag, row.index, &operation), row.judged);
        if (row.judged != DragOperation::None) {
            EXPECT_EQ(operation, DropOperation::Before) << "drops land between items";
        }
        EXPECT_EQ(accept(*drag, row.index), row.taken);
        EXPECT_EQ(picked(), row.pickedAfter);
        EXPECT_EQ(picker->pickedLibraries().size(), static_cast<std::size_t>(row.pickedAfter.size()));
        EXPECT_EQ(cataloguedNames(), row.cataloguedAfter.isEmpty() ? before : row.cataloguedAfter);
        if (row.taken) {
            EXPECT_GT(settings->indexedEdits, editsBefore) << "the owner's accessors ran";
        } else {
            EXPECT_EQ(settings->indexedEdits, editsBefore);
        }
        pump(0ms);
        EXPECT_TRUE(hook.records().empty());
    }
}

// A library in the trash among dropped folders: 1106 is shown on the
// picker's window, the library dropped before it is picked, and the ones
// after it wait for the user's answer.
TEST_F(LibraryPickerTest, aLibraryInTheTrashIsShownOnThePickerAndTheOnesBeforeItAreKept)
{
    makeCatalogue({"Family"});
    const QString first = library(QStringLiteral("Summer"), QStringLiteral("Incoming"));
    const QString trashed =
        library(QStringLiteral("Old"), platform::StandardPaths::trashFolder() + QStringLiteral("/files"));
    const QString last = library(QStringLiteral("Winter"), QStringLiteral("Incoming"));
    makePicker();
    pick({QStringLiteral("Family")});

    platform::ModalTestHook hook(platform::ModalTestHook::Mode::RecordOnly);
    hook.enqueue(platform::ModalAnswer::button(QStringLiteral("OK")));
    const auto drag = fileManagerDrag({first, trashed, last});
    EXPECT_EQ(validate(*drag), DragOperation::Copy);
    EXPECT_TRUE(accept(*drag, 0));
    EXPECT_EQ(picked(), (QStringList{QStringLiteral("Summer"), QStringLiteral("Family")}));

    ASSERT_TRUE(
        platform::runMainLoopUntil([&] { return !hook.records().empty() && hook.records()[0].returnCode; }, 5s));
    const platform::ModalRecord shown = hook.records()[0];
    EXPECT_EQ(shown.kind, platform::ModalRecord::Kind::ErrorSheet);
    EXPECT_TRUE(shown.isSheet) << "on the picker's window";
    EXPECT_EQ(shown.messageText, QStringLiteral("Library in trash"));
    EXPECT_TRUE(shown.informativeText.contains(QStringLiteral("\u201cOld.photolibrary\u201d")));
    EXPECT_EQ(shown.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Reveal Library")}));
    // "OK" goes on with the rest: catalogued, not picked.
    EXPECT_EQ(cataloguedNames(),
              (QStringList{QStringLiteral("Family"), QStringLiteral("Summer"), QStringLiteral("Winter")}));
    EXPECT_EQ(picked(), (QStringList{QStringLiteral("Summer"), QStringLiteral("Family")}));
}

// Drag events on the list: the gap nearest the pointer along the flow is
// marked and receives the drop, in a column and in a row; a refused drag
// marks nothing; leaving clears the mark.
TEST_F(LibraryPickerTest, dragEventsLandInTheGapNearestThePointer)
{
    makeCatalogue({"Family", "Trips", "Work"});
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "column" : "row");
        makePicker(vertical);
        pick({QStringLiteral("Family"), QStringLiteral("Trips")});
        pump();
        VLLibraryPickerCollectionView& view = *picker->libraryCollectionView();
        const QRect first = view.visualRect(view.model()->index(0, 0));
        const QRect second = view.visualRect(view.model()->index(1, 0));
        ASSERT_TRUE(first.isValid() && second.isValid());
        // The second half of the first item, along the flow.
        const QPoint late = vertical ? QPoint(first.center().x(), first.bottom() - 3)
                                     : QPoint(first.right() - 3, first.center().y());
        const auto refused = fileManagerDrag({home() + QStringLiteral("/Libraries")});
        const auto list = libraryListDrag({catalogued(QStringLiteral("Work"))});
        const Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction;

        EXPECT_FALSE(sendDrag(view, QEvent::DragEnter, late, *refused, offered).accepted);
        EXPECT_FALSE(view.hasDropIndicator());

        const SentDrag entered = sendDrag(view, QEvent::DragEnter, late, *list, offered);
        EXPECT_TRUE(entered.accepted);
        EXPECT_EQ(entered.action, Qt::LinkAction);
        EXPECT_TRUE(view.hasDropIndicator());
        EXPECT_EQ(view.dropIndicatorIndex(), 1u);
        const QPoint early = vertical ? QPoint(second.center().x(), second.top() + 3)
                                      : QPoint(second.left() + 3, second.center().y());
        EXPECT_TRUE(sendDrag(view, QEvent::DragMove, early, *list, offered).accepted);
        EXPECT_EQ(view.dropIndicatorIndex(), 1u);
        const QPoint start = vertical ? QPoint(first.center().x(), first.top() + 2)
                                      : QPoint(first.left() + 2, first.center().y());
        EXPECT_TRUE(sendDrag(view, QEvent::DragMove, start, *list, offered).accepted);
        EXPECT_EQ(view.dropIndicatorIndex(), 0u);
        QDragLeaveEvent leave;
        QApplication::sendEvent(view.viewport(), &leave);
        EXPECT_FALSE(view.hasDropIndicator());

        // A source that offers no link still lands, with its own proposal.
        EXPECT_EQ(sendDrag(view, QEvent::DragMove, late, *list, Qt::CopyAction).action, Qt::CopyAction);
        const SentDrag dropped = sendDrag(view, QEvent::Drop, late, *list, offered);
        EXPECT_TRUE(dropped.accepted);
        EXPECT_EQ(dropped.action, Qt::LinkAction);
        EXPECT_FALSE(view.hasDropIndicator());
        EXPECT_EQ(picked(), (QStringList{QStringLiteral("Family"), QStringLiteral("Work"), QStringLiteral("Trips")}));
        EXPECT_FALSE(sendDrag(view, QEvent::Drop, late, *list, offered).accepted) << "picked already";
    }
}

// One column or one row, never wrapping, the scroller along the flow, the
// items within the picker's sizes; fields changed after loading wait for a
// refresh.
TEST_F(LibraryPickerTest, layoutFollowsTheOrientationAndItemSizes)
{
    makeCatalogue({"Family", "Trips", "Work"});
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "column" : "row");
        makePicker(vertical);
        pick({QStringLiteral("Family"), QStringLiteral("Trips"), QStringLiteral("Work")});
        pump();
        VLLibraryPickerCollectionView& view = *picker->libraryCollectionView();
        EXPECT_EQ(view.flow(), vertical ? QListView::TopToBottom : QListView::LeftToRight);
        EXPECT_FALSE(view.isWrapping());
        EXPECT_EQ(view.verticalScrollBarPolicy(), vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(view.horizontalScrollBarPolicy(), vertical ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        std::vector<QRect> items;
        for (int row = 0; row < 3; ++row)
            items.push_back(view.visualRect(view.model()->index(row, 0)));
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            const QRect& item = items[i];
            if (vertical) {
                EXPECT_EQ(item.width(), view.viewport()->width()) << "as wide as the list";
                EXPECT_GE(item.height(), 40);
                EXPECT_LE(item.height(), 60);
                if (i > 0) {
                    EXPECT_GE(item.top(), items[i - 1].bottom()) << "one column";
                }
            } else {
                EXPECT_GE(item.width(), 100);
                EXPECT_LE(item.width(), 200);
                EXPECT_EQ(item.height(), view.viewport()->height()) << "as high as the list";
                if (i > 0) {
                    EXPECT_GE(item.left(), items[i - 1].right()) << "one row";
                }
            }
        }
    }
    // The picker is a row now; a column only once refreshed.
    picker->setIsVertical(true);
    pump();
    EXPECT_EQ(picker->libraryCollectionView()->flow(), QListView::LeftToRight);
    picker->setMinItemHeight(70);
    picker->setMaxItemHeight(90);
    picker->refreshCollectionViewSettings();
    pump();
    VLLibraryPickerCollectionView& view = *picker->libraryCollectionView();
    EXPECT_EQ(view.flow(), QListView::TopToBottom);
    EXPECT_GE(view.visualRect(view.model()->index(0, 0)).height(), 70);
}

// Disabling dims the list to half opacity and refuses drops; enabling
// restores it. "enabled" can follow the owner through a binding.
TEST_F(LibraryPickerTest, disablingDimsAndRefuses)
{
    makeCatalogue({"Family"});
    makePicker();
    const auto drag = libraryListDrag({catalogued(QStringLiteral("Family"))});

    const auto shownOpacity = [&] { return picker->libraryCollectionView()->alphaValue(); };
    EXPECT_EQ(shownOpacity(), 1.0);
    picker->bind(QStringLiteral("enabled"), *settings, QStringLiteral("pickingAllowed"));
    settings->setPickingAllowed(false);
    EXPECT_FALSE(picker->enabled());
    EXPECT_EQ(shownOpacity(), 0.5);
    EXPECT_EQ(validate(*drag), DragOperation::None);
    EXPECT_FALSE(accept(*drag, 0));
    EXPECT_TRUE(picked().isEmpty());

    settings->setPickingAllowed(true);
    EXPECT_TRUE(picker->enabled());
    EXPECT_EQ(shownOpacity(), 1.0);
    EXPECT_TRUE(accept(*drag, 0));
    EXPECT_EQ(picked(), QStringList{QStringLiteral("Family")});
}

// The owner's array is the picker's: a new represented object is followed,
// and removing a library edits the owner's array.
TEST_F(LibraryPickerTest, thePickedLibrariesAreTheOwnersArray)
{
    makeCatalogue({"Family", "Trips"});
    makePicker();
    pick({QStringLiteral("Family"), QStringLiteral("Trips")});
    EXPECT_EQ(namesOf(picker->pickedLibraries()), (QStringList{QStringLiteral("Family"), QStringLiteral("Trips")}));
    EXPECT_EQ(picker->libraryCollectionView()->model()->rowCount(), 2);

    picker->removeLibrary(catalogued(QStringLiteral("Family")));
    EXPECT_EQ(picked(), QStringList{QStringLiteral("Trips")});
    EXPECT_EQ(settings->indexedEdits, 1);

    // The user takes a library out from its menu, unless the picker is disabled.
    pick({QStringLiteral("Family"), QStringLiteral("Trips")});
    pump();
    VLLibraryPickerCollectionView& view = *picker->libraryCollectionView();
    const QPoint onTrips = view.visualRect(view.model()->index(1, 0)).center();
    EXPECT_EQ(picker->contextMenuAt(QPoint(5, view.viewport()->height() - 3)), nullptr) << "off the items";
    for (const bool enabled : {false, true}) {
        picker->setEnabled(enabled);
        std::unique_ptr<QMenu> menu(picker->contextMenuAt(onTrips));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        QAction* remove = menu->actions().first();
        EXPECT_EQ(remove->text(), QStringLiteral("Remove \u201cTrips\u201d"));
        EXPECT_EQ(remove->isEnabled(), enabled);
        remove->trigger();
        EXPECT_EQ(picked(), enabled ? QStringList{QStringLiteral("Family")}
                                    : (QStringList{QStringLiteral("Family"), QStringLiteral("Trips")}));
    }
    pick({QStringLiteral("Trips")});

    auto other = std::make_shared<MergeSettings>();
    other->setSourceLibraries({Value(catalogued(QStringLiteral("Family")))});
    setup->setValue(Value(other), QStringLiteral("representedObject"));
    EXPECT_EQ(namesOf(picker->pickedLibraries()), QStringList{QStringLiteral("Family")});
    EXPECT_TRUE(accept(*libraryListDrag({catalogued(QStringLiteral("Trips"))}), 1));
    EXPECT_EQ(namesOf(other->sourceLibraries()), (QStringList{QStringLiteral("Family"), QStringLiteral("Trips")}));
    EXPECT_EQ(picked(), QStringList{QStringLiteral("Trips")}) << "the old settings are left alone";
}

// The empty picker draws its message grey and centred; the first picked
// library brings the items back.
TEST_F(LibraryPickerTest, anEmptyPickerShowsItsMessageCentredInGrey)
{
    testsupport::ScreenshotLook look;
    makeCatalogue({"Family"});
    window->resize(560, 260);
    makePicker();
    EXPECT_EQ(picker->emptyDisplayMessage(), QStringLiteral("Drop the destination library here"));
    pump();
    VLLibraryPickerCollectionView& view = *picker->libraryCollectionView();
    ASSERT_TRUE(view.showsEmptyDisplayMessage());
    const QImage empty = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb base = view.palette().color(QPalette::Base).rgb();

    QRect ink;
    int darkest = 255;
    bool allGrey = true;
    for (int y = 0; y < empty.height(); ++y) {
        for (int x = 0; x < empty.width(); ++x) {
            const QRgb pixel = empty.pixel(x, y);
            if (pixel == base)
                continue;
            ink = ink.united(QRect(x, y, 1, 1));
            darkest = std::min(darkest, qRed(pixel));
            allGrey = allGrey && qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
        }
    }
    ASSERT_TRUE(ink.isValid()) << "the message is drawn";
    EXPECT_TRUE(allGrey);
    EXPECT_NEAR(darkest, 128, 12) << "grey, not the text colour";
    EXPECT_NEAR(ink.center().x(), empty.width() / 2.0, 3.0);
    EXPECT_NEAR(ink.center().y(), empty.height() / 2.0, 6.0);
    // 18 points: one line of capitals and descenders is about 24 pixels high.
    EXPECT_GE(ink.height(), 16);
    EXPECT_LE(ink.height(), 32);
    testsupport::writeScreenshot(window, QStringLiteral("picker-empty"));

    pick({QStringLiteral("Family")});
    pump();
    EXPECT_FALSE(view.showsEmptyDisplayMessage());
    const QImage withItem = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect item = view.visualRect(view.model()->index(0, 0));
    int itemDarkest = 255;
    for (int y = item.top(); y <= item.bottom() && y < withItem.height(); ++y) {
        for (int x = item.left(); x <= item.right() && x < withItem.width(); ++x)
            itemDarkest = std::min(itemDarkest, qGray(withItem.pixel(x, y)));
    }
    EXPECT_LT(itemDarkest, 80) << "the library's name in the text colour";
    EXPECT_EQ(withItem.pixel(withItem.width() / 2, withItem.height() / 2), base) << "no message any more";
}

// Three libraries in a row, then the same picker disabled.
TEST_F(LibraryPickerTest, rowScreenshots)
{
    testsupport::ScreenshotLook look;
    makeCatalogue({"Family", "Trips", "Work"});
    window->resize(640, 120);
    makePicker(false);
    pick({QStringLiteral("Family"), QStringLiteral("Trips"), QStringLiteral("Work")});
    pump(100ms);
    VLLibraryPickerCollectionView& view = *picker->libraryCollectionView();
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = view.model()->index(row, 0);
        EXPECT_FALSE(view.model()->data(index, Qt::DecorationRole).value<QIcon>().isNull()) << "the library icon";
        EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(index))) << "all three in sight";
    }
    const QString rowPath = testsupport::writeScreenshot(window, QStringLiteral("picker-row"));
    ASSERT_FALSE(rowPath.isEmpty());

    picker->setEnabled(false);
    pump(100ms);
    const QString disabledPath = testsupport::writeScreenshot(window, QStringLiteral("picker-disabled"));
    ASSERT_FALSE(disabledPath.isEmpty());
    // Half opacity over the window: the names' darkest ink lies halfway
    // between what it was and the window's colour.
    const auto darkest = [](const QString& path) {
        const QImage image(path);
        int value = 255;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                value = std::min(value, qGray(image.pixel(x, y)));
        }
        return value;
    };
    const int windowGrey = qGray(view.palette().color(QPalette::Window).rgb());
    EXPECT_NEAR(darkest(disabledPath), (darkest(rowPath) + windowGrey) / 2.0, 12.0);
}

// A plain list item among the picked ones (a library still to be made)
// shows its own icon and name, with no path as its tool tip, and is no
// picked library.
TEST_F(LibraryPickerTest, aPlainListItemIsDrawnWithItsOwnIcon)
{
    makeCatalogue({"Family"});
    makePicker(false);
    auto planned = std::make_shared<VLListItem>();
    planned->setName(QStringLiteral("Merged Library"));
    QPixmap drawn(64, 64);
    drawn.fill(Qt::darkCyan);
    planned->setIcon(QIcon(drawn));
    settings->setValue(Value(ValueArray{Value(catalogued(QStringLiteral("Family"))), Value(planned)}),
                       QStringLiteral("sourceLibraries"));
    pump();
    QAbstractItemModel& model = *picker->libraryCollectionView()->model();
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex plain = model.index(1, 0);
    EXPECT_EQ(model.data(plain, Qt::DisplayRole).toString(), QStringLiteral("Merged Library"));
    const QIcon icon = model.data(plain, Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(icon.isNull()) << "the item's own icon";
    EXPECT_EQ(icon.pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::darkCyan));
    EXPECT_FALSE(model.data(plain, Qt::ToolTipRole).isValid()) << "no path to show";
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ToolTipRole).toString().isEmpty()) << "the library's path";
    EXPECT_EQ(namesOf(picker->pickedLibraries()), QStringList{QStringLiteral("Family")});
}
