// The info pane and its inspectors over real items: fixture libraries read
// into display snapshots, their albums, events and photos, and real
// find-duplicates and merge task items.
//
// What is checked: the registry's choice (counts, class chains, names of
// classes the shell does not link), the pane keeping or replacing its
// inspector and the title following it, the rows of every inspector as
// (label, value) pairs before any layout, the library's size row through
// its measurement, failure and a new snapshot, changes told on worker
// threads, the title bar's gradient, and the screenshots.

#include "ContentPaneTestSupport.h"

#include "Varnel/Source/Browser/VLBrowserClasses.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Shell/VLAlbumInspector.h"
#include "Varnel/Source/Shell/VLEventInspector.h"
#include "Varnel/Source/Shell/VLFindDuplicatesInspector.h"
#include "Varnel/Source/Shell/VLInfoPaneController.h"
#include "Varnel/Source/Shell/VLLibraryInspector.h"
#include "Varnel/Source/Shell/VLMergeInspector.h"
#include "Varnel/Source/Shell/VLMultipleInspector.h"
#include "Varnel/Source/Shell/VLNoSelectionInspector.h"
#include "Varnel/Source/Shell/VLPhotoInspector.h"
#include "Varnel/Source/Shell/VLSimpleInspector.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/Varnel/Shared/ReaderTestSupport.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtGui/QTextTable>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

namespace vlinfopanetest {

using namespace contentpanetest;
using platform::Value;
using platform::ValueArray;
using Rows = std::vector<std::pair<QString, QString>>;

// Camera-sized files, so that sizes read as a person would see them.
constexpr std::int64_t PhotoBytes = 3'400'000;

template <class T>
Value itemValue(const std::shared_ptr<T>& object)
{
    return Value(std::static_pointer_cast<platform::Object>(object));
}

template <class T>
Value itemValue(T* object)
{
    return Value::fromObject(static_cast<platform::Object*>(object));
}

// Answers the original library of copied photos from a table of paths, as
// the catalogue does.
class TableContainerServices : public VLContainerServices
{
public:
    std::map<QString, std::shared_ptr<VLLibrary>> libraries;
    std::shared_ptr<VLLibrary> libraryWithPath(const VLManagedObject&, const QString& path) const override
    {
        const auto found = libraries.find(path);
        return found == libraries.end() ? nullptr : found->second;
    }
};

// The pane in a window of the info pane's size, as the main window shows it.
class InfoWindow
{
public:
    InfoWindow()
        : window(new QWidget)
        , windowController(std::make_shared<ZRWindowController>(window))
        , pane(std::make_shared<VLInfoPaneController>(windowController))
    {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane->view());
        windowController->addSubcontroller(pane, QStringLiteral("infoPane"));
        window->resize(300, 230);
        window->show();
    }
    ~InfoWindow() { windowController->removeSubcontrollerForKey(QStringLiteral("infoPane")); }
    InfoWindow(const InfoWindow&) = delete;
    InfoWindow& operator=(const InfoWindow&) = delete;

    void select(const ValueArray& items) { pane->setSelectedItems(items); }
    std::shared_ptr<VLKeyValueInspector> inspector() const
    {
        return std::dynamic_pointer_cast<VLKeyValueInspector>(pane->currentInspector());
    }
    Rows rows() const { return inspector() ? inspector()->tableRows() : Rows(); }
    // The text the table shows now, cell by cell.
    QStringList shownCells() const
    {
        QStringList cells;
        const auto shown = inspector();
        QTextEdit* view = shown ? shown->infoTextView() : nullptr;
        if (!view)
            return cells;
        for (QTextFrame* frame : view->document()->rootFrame()->childFrames()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                for (int row = 0; row < table->rows(); ++row) {
                    for (int column = 0; column < table->columns(); ++column) {
                        const QTextTableCell cell = table->cellAt(row, column);
                        QTextCursor cursor = cell.firstCursorPosition();
                        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                        cells << cursor.selectedText();
                    }
                }
            }
        }
        return cells;
    }
    // The colour of the value cell of the row.
    QColor valueColor(int row) const
    {
        QTextTable* table = nullptr;
        for (QTextFrame* frame : inspector()->infoTextView()->document()->rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable*>(frame);
        if (!table)
            return {};
        QTextCursor cursor = table->cellAt(row, 1).firstCursorPosition();
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return cursor.charFormat().foreground().color();
    }
    QString title() const { return pane->titleTextField()->text(); }

    QWidget* window;
    std::shared_ptr<ZRWindowController> windowController;
    std::shared_ptr<VLInfoPaneController> pane;
};

QColor disabledTextColor()
{
    return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

class InfoPane : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        // The rating's stars are made by name; the key table is read once.
        VLRegisterBrowserClasses();
        // The merge item reads its duplicate rule through the finder's classes.
        registerDuplicateClasses();
        startShell();
        m_services = std::make_shared<TableContainerServices>();
        VLContainerServices::setShared(m_services);
    }
    void TearDown() override
    {
        VLContainerServices::setShared(nullptr);
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("showObjectIDs"));
        VLKeyValueInspector::discardBuiltKeyLists();
        ReaderTest::TearDown();
    }

    // Family: an iPhoto 8 library with an event of three photos and a hidden
    // fourth, an album "Beach" (1, 2, hidden 4), an album "Best" (2, 3) and a
    // smart album of rated photos; photo 1 has everything, photo 3 nothing
    // optional.
    fixtures::LibraryDescription familyLibrary(const QString& folderName = QStringLiteral("Family")) const
    {
        using namespace fixtures;
        LibraryDescription library = sampleIPhoto8Library();
        library.name = folderName;
        library.checksums.reset();
        library.iPhoto8.albumData2Albums.clear();
        library.keywords = {{.id = 1, .title = QStringLiteral("Beach")}, {.id = 2, .title = QStringLiteral("Sea")}};
        library.namedFaces = {{.faceKey = 7, .name = QStringLiteral("Dee"), .keyImage = 1}};
        library.places.clear();
        library.userPlaces.clear();
        library.events = {{.id = 1, .name = QStringLiteral("Summer"), .comment = QStringLiteral("At the coast"),
                           .date = utcDate(2011, 7, 1), .keyPhoto = 1}};
        library.photos.clear();
        for (Id id = 1; id <= 4; ++id) {
            Photo photo{.id = id, .name = QStringLiteral("Dunes %1").arg(id), .date = utcDate(2011, 7, 1, 10, int(id)),
                        .event = 1};
            const QString name = QStringLiteral("IMG_%1").arg(id, 4, 10, QLatin1Char('0'));
            photo.files = {ImageFile::original(QStringLiteral("Originals/2011/Summer/%1.JPG").arg(name)),
                           ImageFile::thumbnail(QStringLiteral("Data/2011/Summer/%1.jpg").arg(name))};
            photo.files[0].content.seed = int(id);
            photo.files[0].content.size = PhotoBytes + id * 100'000;
            library.photos.push_back(photo);
        }
        library.photos[0].rating = 4;
        library.photos[0].comment = QStringLiteral("Low tide");
        library.photos[0].keywords = {1, 2};
        library.photos[0].faces = {{.faceKey = 7, .x = 0.25, .y = 0.5, .width = 0.25, .height = 0.125}};
        library.photos[1].rating = 2;
        library.photos[3].hidden = true;
        library.photos[3].visible = false;
        Album smart{.id = 30, .name = QStringLiteral("Rated"), .siblingOrder = 3};
        smart.className = QStringLiteral("FilterAlbum");
        smart.conditions = SmartConditions{.filterArrayData = archivedSmartConditions(
                                               {{{QStringLiteral("Type"), Value(6)},
                                                 {QStringLiteral("Operation"), Value(5)},
                                                 {QStringLiteral("IntArg1"), Value(1)}}})};
        library.albums = {
            {.id = SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"),
             .photos = {1, 2, 3, 4}},
            {.id = 10, .name = QStringLiteral("Beach"), .siblingOrder = 1, .photos = {1, 2, 4}},
            {.id = 20, .name = QStringLiteral("Best"), .siblingOrder = 2, .photos = {2, 3}},
            smart,
        };
        return library;
    }

    // A catalogued library of the description, its display snapshot loaded.
    std::shared_ptr<VLLibrary> loadedLibrary(const fixtures::LibraryDescription& description,
                                             const QString& name = QStringLiteral("Family"))
    {
        const fixtures::BuiltLibrary built = buildLibrary(description);
        auto library = makeLibrary(built.path, name);
        library->createDisplayArchive();
        const auto archive = library->displayArchive();
        archive->loadWithDefaultOperationInBackground(true, false, true, {});
        EXPECT_TRUE(platform::runMainLoopUntil([&] { return archive->isLoaded() && !archive->isLoading(); }, Patience))
            << (archive->loadError() ? archive->loadError()->localizedDescription() : QString()).toStdString();
        pump();
        return library;
    }

    std::shared_ptr<TableContainerServices> m_services;
};

std::int64_t sizeOf(VLPhoto* photo)
{
    return photo->fileSizeValue();
}

} // namespace vlinfopanetest

using namespace vlinfopanetest;

// The pane and the generic inspectors, one row each.
TEST_F(InfoPane, paneAndGenericInspectors)
{
    const auto family = loadedLibrary(familyLibrary());
    VLArchive& archive = *family->displayArchive();
    VLPhoto* first = archive.photoWithID(1);
    VLPhoto* second = archive.photoWithID(2);
    VLPhoto* third = archive.photoWithID(3);
    VLPhoto* hidden = archive.photoWithID(4);
    ASSERT_TRUE(first && second && third && hidden);
    ASSERT_FALSE(hidden->visibleValue());
    VLAlbum* beach = archive.albumWithID(10);
    VLAlbum* best = archive.albumWithID(20);
    VLAlbum* rated = archive.albumWithID(30);
    ASSERT_TRUE(beach && best && rated);
    const testsupport::ScreenshotLook look;

    const struct
    {
        const char* what;
        std::function<void()> check;
    } rows[] = {
        {"no selection: titled \"No Selection\", no rows, an empty table",
         [&] {
             InfoWindow window;
             window.select({});
             EXPECT_TRUE(std::dynamic_pointer_cast<VLNoSelectionInspector>(window.pane->currentInspector()));
             EXPECT_EQ(window.title(), QStringLiteral("No Selection"));
             EXPECT_EQ(window.rows(), Rows());
             EXPECT_TRUE(window.shownCells().isEmpty());
             EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("inspector-none")).isEmpty());
         }},
        {"two photos: the count and their summed size, titled with the empty type name",
         [&] {
             InfoWindow window;
             window.select({itemValue(first), itemValue(second)});
             EXPECT_TRUE(std::dynamic_pointer_cast<VLMultipleInspector>(window.pane->currentInspector()));
             EXPECT_EQ(window.title(), QStringLiteral(" Information"));
             // 3,500,000 + 3,600,000 bytes.
             EXPECT_EQ(sizeOf(first) + sizeOf(second), 7'100'000);
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("# items"), QStringLiteral("2")},
                                            {QStringLiteral("size"), QStringLiteral("7.10 MB")}}));
             EXPECT_EQ(window.shownCells(), (QStringList{QStringLiteral("# items"), QStringLiteral("2"),
                                                         QStringLiteral("size"), QStringLiteral("7.10 MB")}));
             EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("inspector-multiple")).isEmpty());
         }},
        {"two albums sharing a photo: it counts once, the hidden photo not at all",
         [&] {
             InfoWindow window;
             window.select({itemValue(beach), itemValue(best)});
             // Photos 1, 2 and 3: 3,500,000 + 3,600,000 + 3,700,000.
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("# items"), QStringLiteral("2")},
                                            {QStringLiteral("size"), QStringLiteral("10.80 MB")}}));
         }},
        {"a hidden photo with a visible one: only the visible one's size",
         [&] {
             InfoWindow window;
             window.select({itemValue(third), itemValue(hidden)});
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("# items"), QStringLiteral("2")},
                                            {QStringLiteral("size"), QStringLiteral("3.70 MB")}}));
         }},
        {"a plain task item: \"Information\" with its name",
         [&] {
             InfoWindow window;
             auto task = std::make_shared<VLListItem>();
             task->setName(QStringLiteral("Rebuilding Family"));
             window.select({itemValue(task)});
             EXPECT_TRUE(std::dynamic_pointer_cast<VLSimpleInspector>(window.pane->currentInspector()));
             EXPECT_EQ(window.title(), QStringLiteral("Information"));
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("Name"), QStringLiteral("Rebuilding Family")}}));
         }},
        {"a smart album is served by the album inspector; the same inspector stays from album to album",
         [&] {
             InfoWindow window;
             EXPECT_NE(rated->objectClass().name(), QStringLiteral("VLAlbum"));
             window.select({itemValue(beach)});
             const auto albumInspector = window.pane->currentInspector();
             EXPECT_TRUE(std::dynamic_pointer_cast<VLAlbumInspector>(albumInspector));
             EXPECT_EQ(window.title(), QStringLiteral("Album Information"));
             window.select({itemValue(rated)});
             EXPECT_EQ(window.pane->currentInspector(), albumInspector);
             EXPECT_EQ(window.pane->subcontrollerForKey(QStringLiteral("currentInspector")), albumInspector);
         }},
        {"an album then a photo: the inspector is replaced and the old one's observations end",
         [&] {
             InfoWindow window;
             window.select({itemValue(family)});
             std::weak_ptr<VLInspector> libraryInspector = window.pane->currentInspector();
             ASSERT_FALSE(libraryInspector.expired());
             EXPECT_FALSE(libraryInspector.lock()->observationManager().observationInfos().empty());
             window.select({itemValue(first)});
             EXPECT_TRUE(std::dynamic_pointer_cast<VLPhotoInspector>(window.pane->currentInspector()));
             EXPECT_EQ(window.title(), QStringLiteral("Photo Information"));
             EXPECT_TRUE(libraryInspector.expired());
             // The old view left the container: the new one is its only view.
             EXPECT_EQ(window.pane->infoContainerView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
             family->setName(QStringLiteral("Family renamed"));
             family->setName(QStringLiteral("Family"));
         }},
        {"a single item whose class has no inspector is a broken invariant",
         [&] {
             InfoWindow window;
             auto stranger = std::make_shared<VLDuplicateAnalysis>();
             try {
                 window.select({itemValue(stranger)});
                 ADD_FAILURE() << "no exception";
             } catch (const platform::Exception& exception) {
                 EXPECT_TRUE(exception.reason().startsWith(QStringLiteral("Could not find VLInspector class for items")))
                     << exception.reason().toStdString();
             }
         }},
        {"the registry serves names the shell does not link, and walks class chains",
         [&] {
             EXPECT_EQ(VLInspector::inspectorClassForItems({itemValue(VLFindDuplicatesListItem::create())}),
                       &VLFindDuplicatesInspector::staticClass());
             EXPECT_EQ(VLInspector::inspectorClassForItems({itemValue(VLMergeListItem::create())}),
                       &VLMergeInspector::staticClass());
             EXPECT_EQ(VLInspector::inspectorClassForItems({itemValue(rated)}), &VLAlbumInspector::staticClass());
             EXPECT_EQ(VLInspector::inspectorClassForItems({itemValue(archive.eventWithID(1))}),
                       &VLEventInspector::staticClass());
             EXPECT_EQ(VLInspector::inspectorClassForItems({itemValue(family), itemValue(first)}),
                       &VLMultipleInspector::staticClass());
         }},
        {"a change told on a worker thread is drawn on the main thread",
         [&] {
             InfoWindow window;
             window.select({itemValue(family)});
             ASSERT_EQ(window.shownCells().value(1), QStringLiteral("Family"));
             std::thread([&] { family->setName(QStringLiteral("Family Archive")); }).join();
             EXPECT_EQ(window.shownCells().value(1), QStringLiteral("Family")) << "not rebuilt off the main thread";
             pump();
             EXPECT_EQ(window.shownCells().value(1), QStringLiteral("Family Archive"));
             family->setName(QStringLiteral("Family"));
         }},
        {"the title bar's gradient follows the window's activation",
         [&] {
             InfoWindow window;
             window.select({});
             const auto greyAt = [&](bool top) {
                 const QImage image = window.pane->titleBackgroundView()->pixmap().toImage();
                 return qGray(image.pixel(image.width() / 2, top ? 0 : image.height() - 1));
             };
             QApplication::setActiveWindow(window.window);
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return window.window->isActiveWindow(); }, Patience));
             pump();
             EXPECT_NEAR(greyAt(false), 0.57 * 255, 3);
             EXPECT_NEAR(greyAt(true), 0.91 * 255, 3);
             QApplication::setActiveWindow(nullptr);
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return !window.window->isActiveWindow(); }, Patience));
             pump();
             EXPECT_NEAR(greyAt(false), 0.85 * 255, 3);
             EXPECT_NEAR(greyAt(true), 0.95 * 255, 3);
             EXPECT_EQ(window.pane->titleRect().height(), 22);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
    }
}

// The object inspectors, one row each.
TEST_F(InfoPane, objectInspectors)
{
    const auto family = loadedLibrary(familyLibrary());
    VLArchive& archive = *family->displayArchive();
    VLPhoto* first = archive.photoWithID(1);
    VLPhoto* third = archive.photoWithID(3);
    ASSERT_TRUE(first && third);
    const testsupport::ScreenshotLook look;

    const struct
    {
        const char* what;
        std::function<void()> check;
    } rows[] = {
        {"a library: \"Calculating size…\" in grey at once, then the size without a new selection",
         [&] {
             const fixtures::BuiltLibrary built = buildLibrary(familyLibrary(QStringLiteral("Fresh")));
             const auto fresh = makeLibrary(built.path, QStringLiteral("Family"));
             InfoWindow window;
             window.select({itemValue(fresh)});
             EXPECT_TRUE(std::dynamic_pointer_cast<VLLibraryInspector>(window.pane->currentInspector()));
             EXPECT_EQ(window.title(), QStringLiteral("iPhoto Library Information"));
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("Name"), QStringLiteral("Family")},
                                            {QStringLiteral("Location"), built.path},
                                            {QStringLiteral("Version"), QString()},
                                            {QStringLiteral("Date Modified"), QString()},
                                            {QStringLiteral("Size"), QStringLiteral("Calculating size…")}}));
             EXPECT_EQ(window.valueColor(4), disabledTextColor());
             EXPECT_FALSE(
                 testsupport::writeScreenshot(window.window, QStringLiteral("inspector-library-calculating")).isEmpty());
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return fresh->size().has_value(); }, Patience));
             pump();
             const QString size = window.rows().back().second;
             EXPECT_TRUE(size.endsWith(QStringLiteral(" MB"))) << size.toStdString();
             EXPECT_EQ(window.shownCells().back(), size);
             EXPECT_NE(window.valueColor(4), disabledTextColor());
         }},
        {"a loaded library: version and date filled; both empty until its snapshot loads, then filled without a new selection",
         [&] {
             const fixtures::BuiltLibrary built = buildLibrary(familyLibrary(QStringLiteral("Later")));
             const auto later = makeLibrary(built.path, QStringLiteral("Family"));
             later->createDisplayArchive();
             InfoWindow window;
             window.select({itemValue(later)});
             EXPECT_EQ(window.rows()[2].second, QString());
             EXPECT_EQ(window.rows()[3].second, QString());
             later->displayArchive()->loadWithDefaultOperationInBackground(true, false, true, {});
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return later->displayArchive()->isLoaded(); }, Patience));
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return later->size().has_value(); }, Patience));
             pump();
             const Rows shown = window.rows();
             EXPECT_EQ(shown[2], (std::pair{QStringLiteral("Version"), QStringLiteral("8.1.2")}));
             EXPECT_FALSE(shown[3].second.isEmpty());
             EXPECT_EQ(window.shownCells()[5], QStringLiteral("8.1.2"));
             window.window->resize(340, 200);
             EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("inspector-library")).isEmpty());
         }},
        {"a narrow pane keeps its labels whole and wraps the values only between words",
         [&] {
             const fixtures::BuiltLibrary built = buildLibrary(familyLibrary(QStringLiteral("Narrow")));
             const auto narrow = makeLibrary(built.path, QStringLiteral("Family Photos"));
             InfoWindow window;
             window.select({itemValue(narrow)});
             window.window->resize(200, 300);
             pump();
             QTextEdit* view = window.inspector()->infoTextView();
             ASSERT_TRUE(view);
             // The inspector's table as it is now: the text is made again
             // whenever a value arrives (the size, measured on a worker).
             const auto shownTable = [view]() -> QTextTable* {
                 (void)view->document()->size();
                 for (QTextFrame* frame : view->document()->rootFrame()->childFrames())
                     if (auto* table = qobject_cast<QTextTable*>(frame))
                         return table;
                 return nullptr;
             };
             QTextTable* table = shownTable();
             ASSERT_TRUE(table);
             for (int row = 0; row < table->rows(); ++row) {
                 const QTextBlock label = table->cellAt(row, 0).firstCursorPosition().block();
                 EXPECT_EQ(label.layout()->lineCount(), 1) << label.text().toStdString();
                 const QTextBlock value = table->cellAt(row, 1).firstCursorPosition().block();
                 // Every break falls after a space, a "/" or a hyphen, unless a word is wider than the column.
                 for (int line = 0; line + 1 < value.layout()->lineCount(); ++line) {
                     const QTextLine shown = value.layout()->lineAt(line);
                     const QString text = value.text();
                     const int end = shown.textStart() + shown.textLength();
                     const auto separates = [](QChar c) { return c.isSpace() || c == u'/' || c == u'-'; };
                     // Only a word wider than a usable column (90 points) may be cut.
                     int wordStart = end;
                     while (wordStart > 0 && !separates(text.at(wordStart - 1)))
                         --wordStart;
                     int wordEnd = end;
                     while (wordEnd < text.size() && !separates(text.at(wordEnd)))
                         ++wordEnd;
                     const QFontMetricsF metrics(value.charFormat().font());
                     const bool tooWide =
                         metrics.horizontalAdvance(text.mid(wordStart, wordEnd - wordStart)) > 90;
                     EXPECT_TRUE(separates(text.at(end - 1)) || tooWide)
                         << value.text().toStdString() << " broken at \""
                         << value.text().mid(shown.textStart(), shown.textLength()).toStdString() << "\"";
                 }
             }
             EXPECT_FALSE(
                 testsupport::writeScreenshot(window.window, QStringLiteral("inspector-library-narrow")).isEmpty());
             // Wide again: the label column is as wide as ever.
             window.window->resize(400, 300);
             pump();
             table = shownTable();
             ASSERT_TRUE(table);
             EXPECT_EQ(table->format().columnWidthConstraints().front().rawValue(),
                       window.inspector()->keyColumnWidth());
         }},
        {"an Aperture library's title",
         [&] {
             auto aperture = makeLibrary(m_folder.filePath(QStringLiteral("Work.aplibrary")), QStringLiteral("Work"));
             aperture->setLibraryType(VLLibraryTypeAperture);
             InfoWindow window;
             window.select({itemValue(aperture)});
             EXPECT_EQ(aperture->libraryType(), VLLibraryTypeAperture);
             EXPECT_EQ(window.pane->infoPaneTitle(), QStringLiteral("Aperture Library Information"));
             EXPECT_EQ(window.title(), QStringLiteral("Aperture Library Information"));
             window.select({itemValue(family)});
             EXPECT_EQ(window.title(), QStringLiteral("iPhoto Library Information"));
         }},
        {"a library whose folder cannot be measured: \"Could not calculate size\" in grey, not measured again",
         [&] {
             const auto missing = makeLibrary(m_folder.filePath(QStringLiteral("Gone.photolibrary")), QStringLiteral("Gone"));
             InfoWindow window;
             window.select({itemValue(missing)});
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return missing->sizeError() != nullptr; }, Patience));
             pump();
             EXPECT_EQ(window.rows().back().second, QStringLiteral("Could not calculate size"));
             EXPECT_EQ(window.valueColor(4), disabledTextColor());
             window.select({itemValue(family)});
             window.select({itemValue(missing)});
             EXPECT_EQ(missing->sizeOperation(), nullptr);
             EXPECT_EQ(window.rows().back().second, QStringLiteral("Could not calculate size"));
         }},
        {"a library whose folder cannot be read (as nobody too)",
         [&] {
             const fixtures::BuiltLibrary built = buildLibrary(familyLibrary(QStringLiteral("Locked")));
             const QString locked = built.path + QStringLiteral("/Originals");
             ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
             const auto unreadable = makeLibrary(built.path, QStringLiteral("Locked"));
             InfoWindow window;
             window.select({itemValue(unreadable)});
             const bool finished = platform::runMainLoopUntil(
                 [&] { return unreadable->size().has_value() || unreadable->sizeError() != nullptr; }, Patience);
             QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
             ASSERT_TRUE(finished);
             pump();
             if (::geteuid() == 0) {
                 // Root reads every folder, and the measurement runs on a pool thread that keeps root's rights.
                 EXPECT_TRUE(unreadable->size().has_value());
                 return;
             }
             EXPECT_EQ(window.rows().back().second, QStringLiteral("Could not calculate size"));
         }},
        {"the selection changing while the size is measured: each library shows its own",
         [&] {
             const auto one = makeLibrary(buildLibrary(familyLibrary(QStringLiteral("One"))).path, QStringLiteral("One"));
             const auto other =
                 makeLibrary(buildLibrary(familyLibrary(QStringLiteral("Other"))).path, QStringLiteral("Other"));
             InfoWindow window;
             window.select({itemValue(one)});
             const auto inspector = window.pane->currentInspector();
             window.select({itemValue(other)});
             EXPECT_EQ(window.pane->currentInspector(), inspector);
             ASSERT_TRUE(platform::runMainLoopUntil(
                 [&] { return one->size().has_value() && other->size().has_value(); }, Patience));
             pump();
             EXPECT_EQ(window.rows().front().second, QStringLiteral("Other"));
             EXPECT_NE(window.rows().back().second, QStringLiteral("Calculating size…"));
         }},
        {"a new snapshot date told on a worker thread forgets the size and measures again on the main thread",
         [&] {
             InfoWindow window;
             window.select({itemValue(family)});
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return family->size().has_value(); }, Patience));
             pump();
             const std::int64_t before = *family->size();
             testsupport::writeFile(family->path() + QStringLiteral("/Originals/extra.bin"), QByteArray(2'000'000, 'x'));
             std::thread([&] { archive.setArchiveModificationDate(platform::Date::now()); }).join();
             EXPECT_TRUE(family->size().has_value()) << "not forgotten off the main thread";
             pump();
             EXPECT_EQ(window.rows().back().second, QStringLiteral("Calculating size…"));
             ASSERT_TRUE(platform::runMainLoopUntil([&] { return family->size().has_value(); }, Patience));
             EXPECT_GE(*family->size(), before + 2'000'000);
         }},
        {"a photo with every value: its rows in order, the stars, the path",
         [&] {
             InfoWindow window;
             window.select({itemValue(first)});
             const Rows shown = window.rows();
             QStringList labels;
             for (const auto& [label, value] : shown)
                 labels << label;
             EXPECT_EQ(labels, (QStringList{QStringLiteral("Name"), QStringLiteral("Rating"), QStringLiteral("Date"),
                                            QStringLiteral("Kind"), QStringLiteral("Keywords"), QStringLiteral("Faces"),
                                            QStringLiteral("Description"), QStringLiteral("Size"),
                                            QStringLiteral("Event"), QStringLiteral("Path")}));
             EXPECT_EQ(shown[0].second, QStringLiteral("Dunes 1"));
             EXPECT_EQ(shown[1].second.count(QChar(0x2605)), 4) << shown[1].second.toStdString();
             EXPECT_EQ(shown[4].second, QStringLiteral("Beach, Sea"));
             EXPECT_EQ(shown[5].second, QStringLiteral("Dee"));
             EXPECT_EQ(shown[6].second, QStringLiteral("Low tide"));
             EXPECT_EQ(shown[7].second, QStringLiteral("3.5 MB"));
             EXPECT_EQ(shown[8].second, QStringLiteral("Summer"));
             EXPECT_TRUE(shown[9].second.endsWith(QStringLiteral("/Originals/2011/Summer/IMG_0001.JPG")));
         }},
        {"a photo without optional values: no keywords, faces, comment, place or original; an empty rating",
         [&] {
             InfoWindow window;
             window.select({itemValue(third)});
             QStringList labels;
             for (const auto& [label, value] : window.rows())
                 labels << label;
             EXPECT_EQ(labels, (QStringList{QStringLiteral("Name"), QStringLiteral("Rating"), QStringLiteral("Date"),
                                            QStringLiteral("Kind"), QStringLiteral("Size"), QStringLiteral("Event"),
                                            QStringLiteral("Path")}));
             EXPECT_EQ(window.rows()[1].second.count(QChar(0x2605)), 0);
         }},
        {"a photo copied from another library names that library first",
         [&] {
             const auto origin = makeLibrary(m_folder.filePath(QStringLiteral("Travel.photolibrary")),
                                             QStringLiteral("Travel"));
             m_services->libraries[origin->path()] = origin;
             first->setOriginalLibraryPath(origin->path());
             InfoWindow window;
             window.window->resize(300, 300);
             window.select({itemValue(first)});
             EXPECT_EQ(window.rows().front(), (std::pair{QStringLiteral("Library"), QStringLiteral("Travel")}));
             EXPECT_EQ(window.rows()[1].first, QStringLiteral("Name"));
             EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("inspector-photo")).isEmpty());
             window.select({itemValue(third)});
             EXPECT_EQ(window.rows().front().first, QStringLiteral("Name"));
         }},
        {"\"showObjectIDs\" at launch: the id first, after the library name",
         [&] {
             platform::UserDefaults::standardUserDefaults()->setBool(true, QStringLiteral("showObjectIDs"));
             VLKeyValueInspector::discardBuiltKeyLists();
             InfoWindow window;
             window.select({itemValue(first)});
             EXPECT_EQ(window.rows()[0].first, QStringLiteral("Library"));
             EXPECT_EQ(window.rows()[1], (std::pair{QStringLiteral("ID"), QStringLiteral("1")}));
             window.select({itemValue(archive.albumWithID(10))});
             EXPECT_EQ(window.rows()[0], (std::pair{QStringLiteral("ID"), QStringLiteral("10")}));
             window.select({itemValue(archive.eventWithID(1))});
             EXPECT_EQ(window.rows()[0], (std::pair{QStringLiteral("ID"), QStringLiteral("1")}));
             // Kept for the life of the process: a later change waits for the next launch.
             platform::UserDefaults::standardUserDefaults()->setBool(false, QStringLiteral("showObjectIDs"));
             window.select({itemValue(archive.albumWithID(20))});
             EXPECT_EQ(window.rows()[0].first, QStringLiteral("ID"));
             VLKeyValueInspector::discardBuiltKeyLists();
         }},
        {"an album and a smart album: the album's labels, visible photos only",
         [&] {
             InfoWindow window;
             window.select({itemValue(archive.albumWithID(10))});
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("Name"), QStringLiteral("Beach")},
                                            {QStringLiteral("Photos"), QStringLiteral("2")},
                                            {QStringLiteral("Total Size"), QStringLiteral("7.1 MB")},
                                            {QStringLiteral("Description"), QString()}}));
             window.select({itemValue(archive.albumWithID(30))});
             QStringList labels;
             for (const auto& [label, value] : window.rows())
                 labels << label;
             EXPECT_EQ(labels, (QStringList{QStringLiteral("Name"), QStringLiteral("Photos"),
                                            QStringLiteral("Total Size"), QStringLiteral("Description")}));
             EXPECT_EQ(window.rows()[0].second, QStringLiteral("Rated"));
         }},
        {"an event: title, count, size, date and comment; no place row without a place",
         [&] {
             InfoWindow window;
             window.select({itemValue(archive.eventWithID(1))});
             EXPECT_EQ(window.title(), QStringLiteral("Event Information"));
             QStringList labels;
             for (const auto& [label, value] : window.rows())
                 labels << label;
             EXPECT_EQ(labels, (QStringList{QStringLiteral("Title"), QStringLiteral("Photos"),
                                            QStringLiteral("Total Size"), QStringLiteral("Date"),
                                            QStringLiteral("Description")}));
             EXPECT_EQ(window.rows()[1].second, QStringLiteral("3"));
             EXPECT_EQ(window.rows()[2].second, QStringLiteral("10.8 MB"));
             EXPECT_EQ(window.rows()[4].second, QStringLiteral("At the coast"));
         }},
        {"a find-duplicates task: only its name without actions; \"Moved to trash 3 photos\" with three",
         [&] {
             auto item = VLFindDuplicatesListItem::create();
             item->setName(QStringLiteral("Find Duplicates"));
             InfoWindow window;
             window.window->resize(380, 200);
             window.select({itemValue(item)});
             EXPECT_EQ(window.title(), QStringLiteral("Find Duplicates Information"));
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("Name"), QStringLiteral("Find Duplicates")}}));
             auto group = std::make_shared<VLDuplicateGroup>();
             group->setDuplicatePhotos({archive.photoWithID(1), archive.photoWithID(2), archive.photoWithID(3),
                                        archive.photoWithID(4)});
             for (std::int64_t id : {2, 3, 4})
                 group->addDuplicateAction(std::make_shared<VLTrashAction>(), archive.photoWithID(id));
             auto analysis = std::make_shared<VLDuplicateAnalysis>();
             analysis->setDuplicateGroups({group});
             item->setDuplicateAnalysis(analysis);
             // Read when the task is handed over, not followed.
             EXPECT_EQ(window.shownCells(), (QStringList{QStringLiteral("Name"), QStringLiteral("Find Duplicates")}));
             window.select({itemValue(item)});
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("Name"), QStringLiteral("Find Duplicates")},
                                            {QStringLiteral("Moved to trash"), QStringLiteral("3 photos")}}));
             EXPECT_FALSE(
                 testsupport::writeScreenshot(window.window, QStringLiteral("inspector-find-duplicates")).isEmpty());
         }},
        {"a merge task: \"Merge Information\" with its name",
         [&] {
             auto item = VLMergeListItem::create();
             item->setName(QStringLiteral("Merge Libraries"));
             InfoWindow window;
             window.select({itemValue(item)});
             EXPECT_EQ(window.title(), QStringLiteral("Merge Information"));
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("Name"), QStringLiteral("Merge Libraries")}}));
         }},
        {"10,000 selected photos: one sum, nothing observed",
         [&] {
             ValueArray many;
             many.reserve(10'000);
             for (int i = 0; i < 10'000; ++i)
                 many.push_back(itemValue(archive.photoWithID(1 + i % 3)));
             InfoWindow window;
             window.select(many);
             EXPECT_EQ(window.rows(), (Rows{{QStringLiteral("# items"), QStringLiteral("10,000")},
                                            {QStringLiteral("size"), QStringLiteral("10.80 MB")}}));
             EXPECT_TRUE(window.inspector()->observationManager().observationInfos().empty());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
    }
}
