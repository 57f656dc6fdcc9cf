// Panes over the real catalogue: a library pane whose tree keeps its view
// state with the library it shows, comes back as it was when the user
// returns to that library, and leaves no observation behind when it goes.

#include "Varnel/Archive/ArchiveTestSupport.h"
#include "Varnel/Catalogue/CatalogueStandIn.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using platform::Value;
using platform::ValueDictionary;

namespace cataloguepanestests {

// How often each pane's observation tasks ran, kept outside the panes so
// that it can be read after they are gone.
struct Counters
{
    int libraryNameChanges = 0;
    int listChanges = 0;
};

// The browser of a library: "zoomValue" is its view state; it follows the
// library's name and the catalogue's list.
class BrowserPane : public ZRViewController
{
    PLATFORM_OBJECT(BrowserPane, ZRViewController)

public:
    BrowserPane(const std::shared_ptr<ZRWindowController>& controller, std::shared_ptr<VLLibraryManager> manager,
                std::shared_ptr<Counters> counters)
        : ZRViewController(controller)
        , m_manager(std::move(manager))
        , m_counters(std::move(counters))
    {
    }
    double zoomValue() const { return m_zoomValue; }
    void setZoomValue(double zoom) { assignObserved(m_zoomValue, zoom, QStringLiteral("zoomValue")); }
    QStringList viewStatePropertyKeyPaths() const override { return {QStringLiteral("zoomValue")}; }

protected:
    void setupObservations() override
    {
        ZRViewController::setupObservations();
        const auto library = representedObject().objectAs<VLLibrary>();
        ASSERT_NE(library, nullptr) << "the represented object is set before the view loads";
        observationManager().addObserverOfObject(library.get(), QStringLiteral("name"),
                                                 [this](platform::Object&, const platform::KeyValueChange&) {
                                                     ++m_counters->libraryNameChanges;
                                                 });
        observationManager().addObserverOfObject(m_manager.get(), QStringLiteral("libraries"),
                                                 [this](platform::Object&, const platform::KeyValueChange&) {
                                                     ++m_counters->listChanges;
                                                 });
    }

private:
    std::shared_ptr<VLLibraryManager> m_manager;
    std::shared_ptr<Counters> m_counters;
    double m_zoomValue = 1.0;
};

// The top of a library's tree: shows a VLLibrary and stores its tree's state
// as the library's saved view state whenever the state changes.
class LibraryPane : public ZRViewController
{
    PLATFORM_OBJECT(LibraryPane, ZRViewController)

public:
    using ZRViewController::ZRViewController;
    const platform::Class* representedObjectRequiredClass() const override { return &VLLibrary::staticClass(); }
    void subcontrollerViewStateDidChange(ZRViewController& child) override
    {
        if (const auto library = representedObject().objectAs<VLLibrary>())
            library->setValue(Value(currentViewState()), QStringLiteral("savedViewState"));
        ZRViewController::subcontrollerViewStateDidChange(child);
    }
};

const platform::Class& BrowserPane::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<BrowserPane>(QStringLiteral("CataloguePanesBrowser"))
                                         .attribute<&BrowserPane::zoomValue, &BrowserPane::setZoomValue>(
                                             QStringLiteral("zoomValue")));
    return cls;
}
const platform::Class& LibraryPane::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<LibraryPane>(QStringLiteral("CataloguePanesLibrary")));
    return cls;
}

class CataloguePanes : public archivetest::ArchiveTest
{
protected:
    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;
    cataloguestandin::InstalledIPhoto iPhoto{QStringLiteral("9.4.3")};
    std::shared_ptr<VLLibraryManager> manager;
    std::shared_ptr<ZRWindowController> controller;
    std::shared_ptr<Counters> counters = std::make_shared<Counters>();

    void SetUp() override
    {
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        ArchiveTest::SetUp();
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelCataloguePanesTest"));
        (void)platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(*platform::Bundle::main());
        manager = VLLibraryManager::create();
        for (const char* name : {"Family", "Trips"})
            manager->addLibrary(VLLibrary::create(library(QString::fromLatin1(name))));
        auto* window = new QWidget;
        new QVBoxLayout(window);
        window->resize(600, 400);
        controller = std::make_shared<ZRWindowController>(window);
        window->show();
    }

    void TearDown() override
    {
        controller.reset();
        manager.reset();
        VLLibraryManager::resetSharedManagerForTesting();
        ArchiveTest::TearDown();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        (void)platform::UserDefaults::standardUserDefaults()->registerDefaultsFromBundle(*platform::Bundle::main());
        userFolders.reset();
    }

    QString library(const QString& name)
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::IPhoto8;
        description.name = name;
        description.version = QStringLiteral("8.1.2");
        description.extension = QStringLiteral("photolibrary");
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Libraries");
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    std::shared_ptr<VLLibrary> libraryNamed(const QString& name) const
    {
        for (const auto& library : manager->libraries()) {
            if (library->name() == name)
                return library;
        }
        return nullptr;
    }

    // Shows the library as its owner does: a new tree, the library's saved
    // state handed down and restored.
    std::shared_ptr<LibraryPane> show(const std::shared_ptr<VLLibrary>& library)
    {
        auto pane = std::make_shared<LibraryPane>(controller);
        pane->setRepresentedObject(Value(library));
        controller->window()->layout()->addWidget(pane->view());
        controller->addSubcontroller(pane, QStringLiteral("library"));
        auto browser = std::make_shared<BrowserPane>(controller, manager, counters);
        browser->setRepresentedObject(Value(library));
        pane->addSubcontroller(browser, QStringLiteral("browser"));
        if (!pane->view()->layout())
            new QVBoxLayout(pane->view());
        pane->view()->layout()->addWidget(browser->view());
        pane->setSavedViewState(library->savedViewState());
        pane->restoreViewState();
        if (!pane->undoManager()) {
            auto undo = std::make_shared<ZRUndoManager>();
            pane->setUndoManager(undo);
            browser->setUndoManager(undo);
        }
        return pane;
    }

    // Takes the tree down as its owner does: its state stays with the library.
    void takeDown(std::shared_ptr<LibraryPane>& pane)
    {
        if (const auto library = pane->representedObject().objectAs<VLLibrary>())
            library->setValue(Value(pane->currentViewState()), QStringLiteral("savedViewState"));
        controller->removeSubcontrollerForKey(QStringLiteral("library"));
        pane.reset();
    }

    static std::shared_ptr<BrowserPane> browserOf(const std::shared_ptr<LibraryPane>& pane)
    {
        return std::dynamic_pointer_cast<BrowserPane>(pane->subcontrollerForKey(QStringLiteral("browser")));
    }
};

// Going from one library to another and back brings the browser back as it
// was left, with the same undo manager; the state climbs to the library as
// the user works.
TEST_F(CataloguePanes, aLibraryComesBackAsItWasLeft)
{
    const auto family = libraryNamed(QStringLiteral("Family"));
    const auto trips = libraryNamed(QStringLiteral("Trips"));
    ASSERT_TRUE(family && trips);

    auto pane = show(family);
    const auto undo = pane->undoManager();
    browserOf(pane)->setZoomValue(2.5);
    EXPECT_EQ(family->savedViewState().at(QStringLiteral("browser")).value(QStringLiteral("ZRViewStateProperties")),
              Value(ValueDictionary{{QStringLiteral("zoomValue"), Value(2.5)}}))
        << "the change reached the library at once";

    takeDown(pane);
    pane = show(trips);
    EXPECT_EQ(browserOf(pane)->zoomValue(), 1.0) << "another library, another state";
    EXPECT_NE(pane->undoManager(), undo);
    takeDown(pane);

    pane = show(family);
    EXPECT_EQ(browserOf(pane)->zoomValue(), 2.5);
    EXPECT_EQ(pane->undoManager(), undo);
    EXPECT_EQ(browserOf(pane)->undoManager(), undo);
}

// Once a tree is freed, changing the objects it observed runs none of its
// tasks, and its widgets are gone.
TEST_F(CataloguePanes, aFreedPaneHearsNothingAndLeavesNoWidget)
{
    const auto family = libraryNamed(QStringLiteral("Family"));
    auto pane = show(family);
    const QPointer<QWidget> paneView = pane->view();
    const QPointer<QWidget> browserView = browserOf(pane)->view();
    family->setName(QStringLiteral("Family 2024"));
    manager->addLibrary(VLLibrary::create(library(QStringLiteral("Work"))));
    EXPECT_EQ(counters->libraryNameChanges, 1);
    EXPECT_EQ(counters->listChanges, 1);

    const std::weak_ptr<ZRViewController> browser = browserOf(pane);
    takeDown(pane);
    ASSERT_TRUE(browser.expired());
    EXPECT_TRUE(paneView.isNull());
    EXPECT_TRUE(browserView.isNull());

    family->setName(QStringLiteral("Family"));
    manager->addLibrary(VLLibrary::create(library(QStringLiteral("Archive"))));
    manager->removeObjectFromLibrariesAtIndex(0);
    EXPECT_EQ(counters->libraryNameChanges, 1);
    EXPECT_EQ(counters->listChanges, 1);
}

// Whether the value holds a live object anywhere inside.
bool holdsObject(const Value& value)
{
    if (value.isObject())
        return true;
    for (const Value& element : value.array())
        if (holdsObject(element))
            return true;
    for (const auto& entry : value.dictionary())
        if (holdsObject(entry.second))
            return true;
    return false;
}

// A library's record carries its panes' state in a form the defaults can
// store, so that the catalogue is still saved after a pane stored its state
// (with the tree's undo manager in it).
TEST_F(CataloguePanes, theCatalogueIsStillSavedAfterAPaneStoredItsState)
{
    const auto family = libraryNamed(QStringLiteral("Family"));
    auto pane = show(family);
    browserOf(pane)->setZoomValue(3);
    ASSERT_TRUE(family->savedViewState().contains(QStringLiteral("ZRViewStateUndoManager")));
    EXPECT_FALSE(holdsObject(Value(family->infoDictionary()))) << "the stored record is a property list";
    family->setName(QStringLiteral("Family 2024"));
    const Value stored = platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("libraries"));
    bool found = false;
    for (const Value& record : stored.array()) {
        if (record.value(QStringLiteral("name")) == Value(QStringLiteral("Family 2024")))
            found = record.value(QStringLiteral("savedViewState")).isDictionary();
    }
    EXPECT_TRUE(found) << "the renamed library's record, with its state, was saved";
}

// The catalogue itself is no library: a library pane refuses it and keeps
// what it shows.
TEST_F(CataloguePanes, aLibraryPaneRefusesAnythingButALibrary)
{
    const auto family = libraryNamed(QStringLiteral("Family"));
    auto pane = std::make_shared<LibraryPane>(controller);
    pane->setRepresentedObject(Value(family));
    try {
        pane->setRepresentedObject(Value(manager));
        ADD_FAILURE() << "no assertion";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Tried to assign representedObject of class VLLibraryManager to view "
                                             "controller CataloguePanesLibrary (requires VLLibrary)"));
    }
    EXPECT_EQ(pane->representedObject().object(), family);
}

} // namespace cataloguepanestests
