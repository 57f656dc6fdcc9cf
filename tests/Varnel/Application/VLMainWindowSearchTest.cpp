// The main window's search over a real catalogue of fixture libraries,
// offscreen: the search field, the scope bar made from "SearchScopeBarGroups"
// and the filter predicate handed to the library pane and to the searchers
// of all libraries. What is checked:
//  - the search's rules as one table of rows run in order on one window;
//  - typed text that looks like predicate syntax, evaluated on the photos of
//    a library whose names hold those texts: each matches its own photos only;
//  - broken or odd resources (missing, not an array, a group without items,
//    a key whose format does not parse) leaving an empty bar or that key out;
//  - screenshots: the scope bar over "beach", and the search of all libraries.

#include "Varnel/Application/MainWindowTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Application/VLApplicationStartUp.h"
#include "Varnel/Source/Application/VLMainWindowController.h"
#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Browser/Panes/VLLibraryViewController.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLMultiLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Compare/Panes/VLMultiSearchViewController.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLMainWindow.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/ScopeBar.h"
#include "support/TestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vlmainwindowsearchtest {

using namespace contentpanetest;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

// Names that look like predicate syntax; each is also a photo's name in "Odd".
const QString LongText = QString(4999, QChar('a')) + QChar('b');
const QStringList TypedSyntax = {
    QStringLiteral("it's"),
    QStringLiteral("\""),
    QStringLiteral("x\" OR name != \"x"),
    QStringLiteral("a' OR TRUEPREDICATE OR 'b"),
    QStringLiteral("OR"),
    QStringLiteral("%@"),
    QStringLiteral("=="),
    QStringLiteral(") OR (1 == 1"),
    QStringLiteral("\\"),
    LongText,
};

// The window whose groups resource the test chooses (empty: the bundle's).
class SearchController : public VLMainWindowController
{
public:
    QString groupsPath;

protected:
    QString searchScopeBarGroupsPath() const override
    {
        return groupsPath.isNull() ? VLMainWindowController::searchScopeBarGroupsPath() : groupsPath;
    }
};

struct LibraryPhotos {
    QString name;
    // Per event: its name and its photos' names.
    std::vector<std::pair<QString, QStringList>> events;
};

class MainWindowSearchTest : public mainwindowtest::MainWindowFixture<SearchController>
{
public:
    static void SetUpTestSuite() { VLApplicationStartUp(); }

protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        platform::UserDefaults::standardUserDefaults()->setBool(false, VLLibraryListController::useSmallIconsKey());
    }

    static QByteArray cameraBytes(const QColor& colour)
    {
        static std::map<QRgb, QByteArray> made;
        auto& bytes = made[colour.rgb()];
        if (bytes.isEmpty()) {
            fixtures::CameraPhoto photo;
            photo.size = QSize(4000, 3000);
            photo.colour = colour;
            bytes = fixtures::cameraPhotoBytes(photo);
        }
        return bytes;
    }

    // A library of the events and photos given; the photos of an event named
    // "Beach" carry the keyword "sand" and the comment "towels". With camera
    // photos each original and thumbnail is a 4000 x 3000 JPEG.
    QString buildLibrary(const LibraryPhotos& description, bool cameraPhotos)
    {
        fixtures::LibraryDescription library;
        library.name = description.name;
        library.extension = QStringLiteral("photolibrary");
        library.keywords = {{.id = 1, .title = QStringLiteral("sand")}};
        fixtures::Album all{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                            .name = QStringLiteral("Photos")};
        QStringList files;
        int id = 0;
        for (int e = 0; e < static_cast<int>(description.events.size()); ++e) {
            const auto& [eventName, names] = description.events[e];
            library.events.push_back({.id = e + 1, .name = eventName, .date = fixtures::utcDate(2011, 3 + e, 1),
                                      .displayOrder = e, .keyPhoto = id + 1});
            for (int i = 0; i < names.size(); ++i) {
                ++id;
                const QString file = QStringLiteral("IMG_%1").arg(id, 4, 10, QLatin1Char('0'));
                const QString original = QStringLiteral("Originals/2011/E%1/%2.JPG").arg(e).arg(file);
                const QString thumbnail = QStringLiteral("Data/2011/E%1/%2.jpg").arg(e).arg(file);
                files << original << thumbnail;
                fixtures::Photo photo{.id = id, .name = names[i], .date = fixtures::utcDate(2011, 3 + e, 1 + i % 27, 10),
                                      .event = e + 1,
                                      .files = {fixtures::ImageFile::original(original),
                                                fixtures::ImageFile::thumbnail(thumbnail)}};
                if (eventName == QStringLiteral("Beach")) {
                    photo.keywords = {1};
                    photo.comment = QStringLiteral("towels");
                }
                library.photos.push_back(photo);
                all.photos.push_back(id);
            }
        }
        library.albums = {all};
        const QString where = m_folder.filePath(QStringLiteral("Libraries"));
        QDir().mkpath(where);
        const QString path = fixtures::LibraryBuilder::build(library, where).path;
        if (cameraPhotos) {
            const QColor colours[] = {QColor(70, 130, 180), QColor(205, 133, 63), QColor(60, 179, 113),
                                      QColor(218, 112, 214), QColor(240, 200, 80)};
            int n = 0;
            for (const QString& file : files)
                testsupport::writeFile(QDir(path).filePath(file), cameraBytes(colours[(n++ / 2) % 5]));
        }
        fixtures::writePlistFile(path + QStringLiteral("/com.apple.iPhoto.plist"), fixtures::PlistForm::Xml,
                                 {{"RootDirectory", Value(path)}});
        return path;
    }

    static QStringList numbered(const QString& stem, int count)
    {
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << QStringLiteral("%1 %2").arg(stem).arg(i);
        return names;
    }

    // Family (the active library): a beach, a garden and a birthday; Travel
    // with beaches of its own; Work without any; Odd with the typed syntax.
    void makeCatalogue(bool cameraPhotos = false)
    {
        const std::vector<LibraryPhotos> libraries = {
            {QStringLiteral("Family"),
             {{QStringLiteral("Beach"), numbered(QStringLiteral("Beach day"), 6)},
              {QStringLiteral("Garden"), numbered(QStringLiteral("Roses"), 4)},
              {QStringLiteral("Birthday"), numbered(QStringLiteral("Cake"), 4)}}},
            {QStringLiteral("Travel"),
             {{QStringLiteral("Lisbon"), QStringList{"Tram", "Beach at Cascais", "Harbour", "Beach bar"}}}},
            {QStringLiteral("Work"), {{QStringLiteral("Offsite"), numbered(QStringLiteral("Meeting"), 3)}}},
            {QStringLiteral("Odd"), {{QStringLiteral("Names"), TypedSyntax + QStringList{"Plain"}}}},
        };
        QString first;
        for (const LibraryPhotos& description : libraries) {
            const QString path = buildLibrary(description, cameraPhotos && description.name != QStringLiteral("Odd"));
            if (first.isEmpty())
                first = path;
            m_manager->addLibrary(VLLibrary::create(path));
        }
        fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, {{"RootDirectory", Value(first)}});
    }

    std::shared_ptr<VLLibrary> library(const QString& name) const
    {
        for (const auto& library : m_manager->libraries())
            if (library->name() == name)
                return library;
        return nullptr;
    }

    void openWindow(const QString& groupsPath = QString(), int width = 1280, int height = 800)
    {
        m_controller = std::make_shared<SearchController>();
        m_controller->groupsPath = groupsPath;
        m_controller->setLibraryManager(m_manager);
        QWidget* window = m_controller->window();
        window->resize(width, height);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        settle();
    }

    static bool waitUntilLoaded(const std::shared_ptr<VLLibrary>& shown)
    {
        return platform::runMainLoopUntil(
            [&] { return shown->displayArchive() && !shown->displayArchive()->isLoading() && shown->displayArchive()->isLoaded(); },
            std::chrono::seconds(60));
    }

    bool searchesDone() const
    {
        return platform::runMainLoopUntil(
            [&] {
                for (const auto& searcher : m_controller->multiLibrarySearcher()->librarySearchers())
                    if (searcher->isSearching() || !searcher->orderedPhotos())
                        return false;
                return true;
            },
            std::chrono::seconds(60));
    }

    void settle()
    {
        pump();
        QCoreApplication::processEvents();
        pump();
    }

    void select(const std::shared_ptr<VLListItem>& item)
    {
        m_controller->setSelectedListItem(item);
        settle();
    }

    // Types into the search field: its text becomes the search string.
    void type(const QString& text)
    {
        m_controller->searchField()->setText(text);
        settle();
    }

    QString contentClass() const
    {
        const auto pane = m_controller->contentController();
        return pane ? pane->objectClass().name() : QStringLiteral("(none)");
    }

    platform::ScopeBar* bar() const { return dynamic_cast<platform::ScopeBar*>(m_controller->searchScopeBar()); }

    // The bar's groups as "label: titles…", in order.
    QStringList barGroups() const
    {
        QStringList groups;
        platform::ScopeBar* scope = bar();
        for (int group = 0; scope && group < scope->numberOfGroups(); ++group) {
            QStringList titles;
            for (const QString& id : scope->itemIdentifiersOfGroup(group))
                titles << scope->buttonForItem(id, group)->text();
            const QLabel* label = scope->labelOfGroup(group);
            groups << (label ? label->text() : QString()) + QLatin1Char(' ') + titles.join(QLatin1Char(','));
        }
        return groups;
    }

    // The names of the library's photos that the window's predicate matches.
    QStringList matchedNames(const std::shared_ptr<VLLibrary>& shown) const
    {
        QStringList names;
        const platform::PredicatePtr predicate = m_controller->filterPredicate();
        const auto photos = shown->displayArchive()->photos();
        if (!predicate || !photos)
            return names;
        for (VLPhoto* photo : *photos)
            if (predicate->evaluateWithObject(Value::fromObject(photo)))
                names << photo->name();
        names.sort();
        return names;
    }

    QStringList predicateSource() const
    {
        return m_controller->filterPredicate() ? QStringList{m_controller->filterPredicate()->predicateFormat()}
                                               : QStringList{};
    }

};

// A running task's row (a pane that cannot search).
std::shared_ptr<VLListItem> taskRow(std::shared_ptr<TestTask>* task)
{
    *task = std::make_shared<TestTask>([](TestTask&) { return platform::ErrorPtr(); });
    (*task)->setLocalizedTitle(QStringLiteral("Copying photos"));
    auto item = std::make_shared<VLListItem>();
    item->setName(QStringLiteral("Copying photos"));
    item->setGroupIdentifier(QStringLiteral("Operations"));
    item->setOperation(*task);
    return item;
}

} // namespace vlmainwindowsearchtest

using namespace vlmainwindowsearchtest;

// The search's rules, one row each; the rows run in order on one window.
TEST_F(MainWindowSearchTest, edgeCases)
{
    makeCatalogue();
    openWindow();
    const auto family = library(QStringLiteral("Family"));
    const auto travel = library(QStringLiteral("Travel"));
    ASSERT_TRUE(family && travel);
    ASSERT_EQ(m_controller->selectedListItem(), family);
    ASSERT_TRUE(waitUntilLoaded(family));
    settle();
    std::shared_ptr<TestTask> task;
    const auto taskItem = taskRow(&task);
    m_controller->addListItem(taskItem, false);
    const QStringList beachDays = numbered(QStringLiteral("Beach day"), 6);

    struct Row {
        const char* what;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"before any text there is no predicate and no bar",
         [&] {
             EXPECT_EQ(m_controller->filterPredicate(), nullptr);
             EXPECT_EQ(m_controller->searchScopeBar(), nullptr) << "made when it first shows";
         }},
        {"typing a first character makes the predicate and shows the bar under the header; the pane gets it",
         [&] {
             type(QStringLiteral("b"));
             ASSERT_TRUE(m_controller->filterPredicate());
             ASSERT_TRUE(bar());
             EXPECT_FALSE(bar()->isHidden());
             EXPECT_EQ(bar()->geometry().top(), 0);
             EXPECT_EQ(m_controller->contentController()->view()->geometry().top(), bar()->height());
             const auto browser = std::dynamic_pointer_cast<VLLibraryViewController>(m_controller->contentController());
             ASSERT_TRUE(browser && browser->archiveViewController());
             EXPECT_EQ(browser->archiveViewController()->imageBrowserController()->filterPredicate(),
                       m_controller->filterPredicate());
             EXPECT_EQ(bar()->selectedItemsOfGroup(0), QStringList{"selectedLibrary"});
             EXPECT_EQ(bar()->selectedItemsOfGroup(1), QStringList{"all"});
         }},
        {"the key \"all\" on a library's pane searches every key but the library's name, which has no button",
         [&] {
             type(QStringLiteral("beach"));
             EXPECT_EQ(barGroups(), (QStringList{"Search: Family,All Libraries",
                                                 "Key: All,Name,Keywords,Comment,Event,Place"}));
             EXPECT_FALSE(m_controller->filterPredicate()->predicateFormat().contains("libraryName"))
                 << predicateSource().join("").toStdString();
             // Names and the event "Beach"; the library "Family" is not searched for "fam".
             EXPECT_EQ(matchedNames(family), beachDays);
             type(QStringLiteral("fam"));
             EXPECT_TRUE(matchedNames(family).isEmpty());
         }},
        {"each key searches its own field: keywords, comment, event",
         [&] {
             const std::vector<std::tuple<QString, QString, QStringList>> keys = {
                 {"keywordsString", "SAND", beachDays},
                 {"comment", "towel", beachDays},
                 {"eventName", "gard", numbered(QStringLiteral("Roses"), 4)},
                 {"name", "cake 3", {"Cake 3"}},
                 {"name", "sand", {}},
             };
             for (const auto& [key, text, expected] : keys) {
                 QTest::mouseClick(bar()->buttonForItem(key, 1), Qt::LeftButton);
                 type(text);
                 EXPECT_EQ(m_controller->searchKey(), key);
                 EXPECT_EQ(matchedNames(family), expected) << key.toStdString() << " " << text.toStdString();
             }
             QTest::mouseClick(bar()->buttonForItem("all", 1), Qt::LeftButton);
             EXPECT_EQ(m_controller->searchKey(), QStringLiteral("all"));
         }},
        {"choosing the same key again hands out nothing new",
         [&] {
             type(QStringLiteral("beach"));
             const platform::PredicatePtr before = m_controller->filterPredicate();
             m_controller->setSearchKey(QStringLiteral("all"));
             m_controller->refreshFilterPredicate();
             EXPECT_EQ(m_controller->filterPredicate(), before) << "an equal predicate is ignored";
             const auto browser = std::dynamic_pointer_cast<VLLibraryViewController>(m_controller->contentController());
             EXPECT_EQ(browser->archiveViewController()->imageBrowserController()->filterPredicate(), before);
         }},
        {"another keystroke keeps the bar's buttons: it reloads only when what it shows changed",
         [&] {
             QAbstractButton* button = bar()->buttonForItem("name", 1);
             type(QStringLiteral("beac"));
             EXPECT_EQ(bar()->buttonForItem("name", 1), button);
         }},
        {"choosing \"All Libraries\" swaps in the pane of all libraries, its searchers getting the predicate",
         [&] {
             type(QStringLiteral("beach"));
             QTest::mouseClick(bar()->buttonForItem("allLibraries", 0), Qt::LeftButton);
             settle();
             EXPECT_TRUE(m_controller->searchAllLibraries());
             EXPECT_EQ(contentClass(), QStringLiteral("VLMultiSearchViewController"));
             EXPECT_EQ(bar()->selectedItemsOfGroup(0), QStringList{"allLibraries"});
             EXPECT_EQ(barGroups().value(1), QStringLiteral("Key: All,Name,Keywords,Comment,Event,Place"));
             ASSERT_TRUE(searchesDone());
             std::map<QString, std::size_t> found;
             for (const auto& searcher : m_controller->multiLibrarySearcher()->librarySearchers()) {
                 EXPECT_EQ(searcher->filterPredicate(), m_controller->filterPredicate());
                 found[searcher->library()->name()] = searcher->visiblePhotos().size();
             }
             EXPECT_EQ(found, (std::map<QString, std::size_t>{{"Family", 6}, {"Travel", 2}, {"Work", 0}, {"Odd", 0}}));
         }},
        {"clearing the text swaps back, switches all libraries off and selects the library again",
         [&] {
             type(QString());
             EXPECT_EQ(m_controller->filterPredicate(), nullptr);
             EXPECT_FALSE(m_controller->searchAllLibraries());
             EXPECT_EQ(contentClass(), QStringLiteral("VLLibraryViewController"));
             EXPECT_TRUE(bar()->isHidden());
             EXPECT_EQ(m_controller->contentController()->view()->geometry(), m_controller->contentView()->rect());
             for (const auto& searcher : m_controller->multiLibrarySearcher()->librarySearchers())
                 EXPECT_EQ(searcher->filterPredicate(), nullptr);
             type(QStringLiteral("beach"));
             EXPECT_EQ(bar()->selectedItemsOfGroup(0), QStringList{"selectedLibrary"});
         }},
        {"the library's title follows the selected library",
         [&] {
             select(travel);
             ASSERT_TRUE(waitUntilLoaded(travel));
             settle();
             EXPECT_EQ(barGroups().value(0), QStringLiteral("Search: Travel,All Libraries"));
             EXPECT_EQ(matchedNames(travel), (QStringList{"Beach at Cascais", "Beach bar"}));
         }},
        {"on a pane that cannot search all libraries the place group is gone and the indexes count without it",
         [&] {
             select(taskItem);
             EXPECT_TRUE(bar()->isHidden()) << "a task's pane cannot search";
             EXPECT_EQ(m_controller->scopeBarNumberOfGroups(*bar()), 1);
             EXPECT_EQ(m_controller->scopeBarLabelOfGroup(*bar(), 0), QStringLiteral("Key:"));
             EXPECT_TRUE(m_controller->scopeBarItemIdentifiersForGroup(*bar(), 0).contains("libraryName"))
                 << "the task's pane refuses no key";
             m_controller->scopeBarSelectedStateChanged(*bar(), true, QStringLiteral("comment"), 0);
             EXPECT_EQ(m_controller->searchKey(), QStringLiteral("comment"));
             m_controller->setSearchKey(QStringLiteral("all"));
         }},
        {"switching all libraries on with a task selected keeps the task's pane",
         [&] {
             m_controller->setSearchAllLibraries(true);
             settle();
             EXPECT_FALSE(m_controller->shouldDoMultiSearch());
             EXPECT_EQ(contentClass(), QStringLiteral("VLSimpleOperationViewController"));
             select(family);
             EXPECT_EQ(contentClass(), QStringLiteral("VLMultiSearchViewController"));
             m_controller->setSearchAllLibraries(false);
             EXPECT_EQ(contentClass(), QStringLiteral("VLLibraryViewController"));
             ASSERT_TRUE(waitUntilLoaded(family));
             settle();
         }},
        {"5,000 characters search like any text",
         [&] {
             type(LongText);
             ASSERT_TRUE(m_controller->filterPredicate());
             EXPECT_FALSE(bar()->isHidden());
             EXPECT_TRUE(matchedNames(family).isEmpty());
             type(QStringLiteral("beach"));
             EXPECT_EQ(matchedNames(family), beachDays);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
        settle();
    }
    type(QString());
}

// Typed text that looks like predicate syntax is searched for as it is: over
// a library whose photos are named with those texts, each matches the photos
// whose names hold it, and never the plain one.
TEST_F(MainWindowSearchTest, typedSyntaxMatchesOnlyThePhotosNamedWithIt)
{
    makeCatalogue();
    openWindow();
    const auto odd = library(QStringLiteral("Odd"));
    select(odd);
    ASSERT_TRUE(waitUntilLoaded(odd));
    settle();
    const QStringList names = TypedSyntax + QStringList{"Plain"};
    for (const QString& key : {QStringLiteral("all"), QStringLiteral("name")}) {
        m_controller->setSearchKey(key);
        for (const QString& text : TypedSyntax) {
            SCOPED_TRACE(key.toStdString() + ": " + text.left(40).toStdString());
            type(text);
            QStringList expected;
            for (const QString& name : names)
                if (name.contains(text, Qt::CaseInsensitive))
                    expected << name;
            expected.sort();
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(matchedNames(odd), expected);
            EXPECT_EQ(m_controller->searchString(), text);
        }
    }
    type(QString());
    EXPECT_EQ(m_controller->filterPredicate(), nullptr);
}

// Resources that are missing, not an array, or odd: the bar stays empty or
// shows what there is, and a key whose format does not parse is left out of
// the search, never the whole search.
TEST_F(MainWindowSearchTest, brokenResources)
{
    makeCatalogue();
    const auto item = [](const char* id, const char* name, const char* format) {
        ValueDictionary d{{"identifier", Value(QString::fromLatin1(id))}, {"name", Value(QString::fromLatin1(name))}};
        if (format)
            d["predicate"] = Value(QString::fromLatin1(format));
        return Value(d);
    };
    const auto keyGroup = [](ValueArray items) {
        return Value(ValueDictionary{{"identifier", Value(QStringLiteral("searchKey"))},
                                     {"label", Value(QStringLiteral("Key:"))},
                                     {"items", Value(std::move(items))}});
    };
    struct Case {
        const char* name;
        std::optional<Value> resource; // none: no file
        QStringList groups;
        QStringList matched; // of Family's photos, for "beach" with the key "all"
    };
    const std::vector<Case> cases = {
        {"a missing resource leaves an empty bar and a search that finds nothing", std::nullopt, {}, {}},
        {"a resource that is not an array likewise", Value(ValueDictionary{{"identifier", Value(QStringLiteral("searchKey"))}}),
         {}, {}},
        {"a group without items shows its label only",
         Value(ValueArray{Value(ValueDictionary{{"identifier", Value(QStringLiteral("searchAllLibraries"))},
                                                {"label", Value(QStringLiteral("Search:"))},
                                                {"items", Value(ValueArray{})}}),
                          keyGroup({item("all", "All", nullptr), item("name", "Name", "name CONTAINS[cd] %@")})}),
         {"Search: ", "Key: All,Name"}, numbered(QStringLiteral("Beach day"), 6)},
        {"a key whose format does not parse is left out, the others still search",
         Value(ValueArray{keyGroup({item("all", "All", nullptr), item("name", "Name", "name CONTAINS[cd"),
                                    item("comment", "Comment", "comment CONTAINS[cd] %@ AND %@"),
                                    item("eventName", "Event", "eventName CONTAINS[cd] %@")})}),
         {"Key: All,Name,Comment,Event"}, numbered(QStringLiteral("Beach day"), 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_folder.filePath(QStringLiteral("groups-%1.plist").arg(&c - cases.data()));
        if (c.resource) {
            platform::ErrorPtr error;
            testsupport::writeFile(path, platform::dataFromPropertyList(*c.resource, platform::PropertyListFormat::Xml, &error));
        }
        openWindow(path);
        const auto family = library(QStringLiteral("Family"));
        ASSERT_TRUE(waitUntilLoaded(family));
        settle();
        type(QStringLiteral("beach"));
        ASSERT_TRUE(bar());
        EXPECT_FALSE(bar()->isHidden());
        EXPECT_GT(bar()->height(), 10) << "the slot is kept when the bar is empty";
        EXPECT_EQ(barGroups(), c.groups);
        ASSERT_TRUE(m_controller->filterPredicate()) << "text always filters";
        EXPECT_EQ(matchedNames(family), c.matched);
        type(QString());
        m_controller.reset();
        settle();
    }
}

TEST_F(MainWindowSearchTest, screenshots)
{
    const testsupport::ScreenshotLook look;
    makeCatalogue(true);
    openWindow(QString(), 1280, 800);
    const auto family = library(QStringLiteral("Family"));
    ASSERT_TRUE(waitUntilLoaded(family));
    settle();
    // Paints the grid once, so that it asks for its thumbnails, and waits for them.
    const auto thumbnailsShown = [&](VLGridView* gridView) {
        QImage scratch(gridView->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&scratch);
            gridView->paintVisibleContent(painter);
        }
        return platform::runMainLoopUntil([&] { return gridView->thumbnailLoader().pendingCount() == 0; },
                                          std::chrono::seconds(60));
    };
    type(QStringLiteral("beach"));
    auto browser = std::dynamic_pointer_cast<VLLibraryViewController>(m_controller->contentController());
    ASSERT_TRUE(browser && browser->archiveViewController());
    auto grid = browser->archiveViewController()->imageBrowserController()->gridViewController();
    ASSERT_TRUE(grid);
    // Small enough for every match to show.
    m_controller->zoomSlider()->setValue(150);
    settle();
    ASSERT_TRUE(thumbnailsShown(grid->imageBrowserView()));
    settle();
    EXPECT_EQ(m_controller->searchField()->text(), QStringLiteral("beach"));
    EXPECT_EQ(barGroups(), (QStringList{"Search: Family,All Libraries", "Key: All,Name,Keywords,Comment,Event,Place"}));
    EXPECT_EQ(grid->imageBrowserView()->numberOfItems(), 6u);
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("search-scope-bar")).isEmpty());

    QTest::mouseClick(bar()->buttonForItem("allLibraries", 0), Qt::LeftButton);
    settle();
    ASSERT_TRUE(searchesDone());
    settle();
    auto multi = std::dynamic_pointer_cast<VLMultiSearchViewController>(m_controller->contentController());
    ASSERT_TRUE(multi && multi->browserController());
    auto multiGrid = multi->browserController()->gridViewController();
    ASSERT_TRUE(multiGrid);
    m_controller->zoomSlider()->setValue(150);
    settle();
    ASSERT_TRUE(thumbnailsShown(multiGrid->imageBrowserView()));
    settle();
    EXPECT_EQ(multiGrid->imageBrowserView()->numberOfItems(), 8u);
    EXPECT_FALSE(testsupport::writeScreenshot(m_controller->window(), QStringLiteral("search-all-libraries")).isEmpty());
    type(QString());
}

// The first search of a library loads every photo's keywords at once, and
// they are the keywords the library holds: the photos of the event "Beach"
// carry "sand", the others none.
TEST_F(MainWindowSearchTest, theFirstSearchLoadsEveryPhotosKeywordsAtOnce)
{
    makeCatalogue();
    openWindow();
    const auto family = library(QStringLiteral("Family"));
    ASSERT_TRUE(waitUntilLoaded(family));
    settle();
    const auto photos = family->displayArchive()->photos();
    ASSERT_TRUE(photos && photos->size() == 14u);
    const auto faulted = [&] {
        int count = 0;
        for (VLPhoto* photo : *photos)
            count += photo->hasFaultForRelationshipNamed(QStringLiteral("keywords")) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(faulted(), 14) << "nothing has read the keywords yet";
    // A text no name holds: the filter reads every photo's keywords.
    m_controller->setSearchKey(QStringLiteral("name"));
    type(QStringLiteral("x"));
    EXPECT_EQ(faulted(), 0) << "loaded when the search started, though the key searches names only";
    for (VLPhoto* photo : *photos) {
        const bool onTheBeach = photo->name().startsWith(QStringLiteral("Beach day"));
        EXPECT_EQ(photo->keywordsString(), onTheBeach ? QStringLiteral("sand") : QString()) << photo->name().toStdString();
    }
    m_controller->setSearchKey(QStringLiteral("all"));
    type(QStringLiteral("sand"));
    EXPECT_EQ(matchedNames(family), numbered(QStringLiteral("Beach day"), 6));
    type(QString());
}
