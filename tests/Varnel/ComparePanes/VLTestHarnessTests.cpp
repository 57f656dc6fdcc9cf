// The test harness over a real catalogue and settings files on disk: loading
// the libraries a settings file names (a relative path from the file's
// folder) without touching the stored catalogue, the chosen tests kept in
// the defaults, moving tests between the pane's tables by dragging, and
// running tests that provide no operation.

#include "Varnel/Shared/ReaderTestSupport.h"
#include "Varnel/Shell/ContentPaneTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Compare/TestHarness/VLRunTestsListItem.h"
#include "Varnel/Source/Compare/TestHarness/VLRunTestsOperation.h"
#include "Varnel/Source/Compare/TestHarness/VLTest.h"
#include "Varnel/Source/Compare/TestHarness/VLTestSetupListItem.h"
#include "Varnel/Source/Compare/TestHarness/VLTestViewController.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtWidgets/QAbstractItemView>

#include <gtest/gtest.h>

namespace testharnesstests {

using namespace contentpanetest;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

Value testInfo(const QString& name)
{
    return Value(ValueDictionary{{QStringLiteral("name"), Value(name)},
                                 {QStringLiteral("moduleName"), Value(QStringLiteral("SmartAlbums"))},
                                 {QStringLiteral("testSelector"), Value(QStringLiteral("runTest:"))},
                                 {QStringLiteral("verifySelector"), Value(QStringLiteral("verify:"))}});
}

QStringList namesOf(const VLTestSetupListItem::TestList& tests)
{
    QStringList names;
    for (const auto& test : tests)
        names << test->name();
    return names;
}

class TestHarnessTest : public readertest::ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        startShell();
        for (const char* key : {"testSettingsPath", "chosenTestNames", "libraries"})
            defaults()->removeObjectForKey(QString::fromLatin1(key));
        m_manager = std::make_shared<VLLibraryManager>();
    }
    void TearDown() override
    {
        for (const char* key : {"testSettingsPath", "chosenTestNames", "libraries"})
            defaults()->removeObjectForKey(QString::fromLatin1(key));
        m_manager.reset();
        ReaderTest::TearDown();
    }
    static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

    // A settings file in `folder` naming the library at `libraryPath` and the tests.
    QString writeSettings(const QString& folder, const QString& libraryPath, const QStringList& tests)
    {
        ValueArray infos;
        for (const QString& name : tests)
            infos.push_back(testInfo(name));
        ValueDictionary settings{
            {QStringLiteral("libraries"),
             Value(ValueArray{Value(ValueDictionary{{QStringLiteral("path"), Value(libraryPath)},
                                                    {QStringLiteral("name"), Value(QStringLiteral("Fixture"))}})})},
            {QStringLiteral("tests"), Value(infos)}};
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("TestSettings.plist"));
        EXPECT_TRUE(platform::writePropertyListFile(Value(settings), path, platform::PropertyListFormat::Xml, nullptr));
        return path;
    }

    std::shared_ptr<VLTestSetupListItem> makeItem()
    {
        auto item = std::make_shared<VLTestSetupListItem>();
        item->setLibraryManager(m_manager);
        return item;
    }

    std::shared_ptr<VLLibraryManager> m_manager;
};

} // namespace testharnesstests

using namespace testharnesstests;

// The edge cases of loading, one row each.
TEST_F(TestHarnessTest, LoadingSettings)
{
    // F/L: the library lies in a folder beside the settings.
    const QString folder = m_folder.filePath(QStringLiteral("F"));
    fixtures::LibraryDescription description = fixtures::sampleVersion9Library();
    description.name = QStringLiteral("L");
    QDir().mkpath(folder + QStringLiteral("/sub"));
    const fixtures::BuiltLibrary built = fixtures::LibraryBuilder::build(description, folder + QStringLiteral("/sub"));
    const QString relative = QDir(folder).relativeFilePath(built.path);
    ASSERT_FALSE(relative.startsWith(QLatin1Char('/')));
    const Value storedCatalogue(ValueArray{Value(ValueDictionary{{QStringLiteral("path"), Value(QStringLiteral("/elsewhere"))}})});
    defaults()->setObject(storedCatalogue, QStringLiteral("libraries"));

    const struct
    {
        const char* what;
        std::function<void()> check;
    } rows[] = {
        {"a relative library path is taken from the settings' folder; the catalogue is not saved",
         [&] {
             defaults()->setObject(Value(ValueArray{Value(QStringLiteral("Second"))}), QStringLiteral("chosenTestNames"));
             const QString settings = writeSettings(folder, relative, {"First", "Second", "Third"});
             const auto item = makeItem();
             item->setTestSettingsURL(QUrl::fromLocalFile(settings));
             ASSERT_EQ(m_manager->countOfLibraries(), 1u);
             EXPECT_EQ(QDir(m_manager->objectInLibrariesAtIndex(0)->path()).canonicalPath(),
                       QDir(built.path).canonicalPath());
             EXPECT_FALSE(m_manager->autosave());
             m_manager->libraryChanged();
             EXPECT_EQ(defaults()->objectForKey(QStringLiteral("libraries")), storedCatalogue)
                 << "the user's stored catalogue is untouched";
             EXPECT_EQ(namesOf(item->availableTests()), (QStringList{"First", "Third"}));
             EXPECT_EQ(namesOf(item->chosenTests()), QStringList{"Second"});
             EXPECT_EQ(item->chosenTests().front()->moduleName(), QStringLiteral("SmartAlbums"));
             EXPECT_EQ(item->chosenTests().front()->testSelector(), QStringLiteral("runTest:"));
             EXPECT_EQ(defaults()->stringForKey(QStringLiteral("testSettingsPath")),
                       QUrl::fromLocalFile(settings).toString());
             // A new item starts from the stored URL.
             EXPECT_EQ(makeItem()->testSettingsURL(), QUrl::fromLocalFile(settings));
         }},
        {"an absolute library path is kept",
         [&] {
             const QString settings = writeSettings(m_folder.filePath(QStringLiteral("G")), built.path, {"First"});
             const auto item = makeItem();
             item->setTestSettingsURL(QUrl::fromLocalFile(settings));
             ASSERT_EQ(m_manager->countOfLibraries(), 1u);
             EXPECT_EQ(m_manager->objectInLibrariesAtIndex(0)->path(), built.path);
         }},
        {"a settings file that cannot be read changes nothing",
         [&] {
             const auto before = m_manager->libraries();
             const QString broken = m_folder.filePath(QStringLiteral("broken.plist"));
             testsupport::writeFile(broken, QByteArray("<plist><dict><key>libraries"));
             for (const QString& path : {broken, m_folder.filePath(QStringLiteral("missing.plist"))}) {
                 const auto item = makeItem();
                 m_manager->setAutosave(true);
                 item->setTestSettingsURL(QUrl::fromLocalFile(path));
                 EXPECT_EQ(m_manager->libraries(), before);
                 EXPECT_TRUE(m_manager->autosave());
                 EXPECT_TRUE(item->availableTests().empty() && item->chosenTests().empty());
             }
             m_manager->setAutosave(false);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
    }
}

// Dragging a chosen test back to the available table removes its name from
// "chosenTestNames" at once; a drag within one table reorders it.
TEST_F(TestHarnessTest, DraggingTestsBetweenTheTables)
{
    defaults()->setObject(Value(ValueArray{Value(QStringLiteral("B")), Value(QStringLiteral("C"))}),
                          QStringLiteral("chosenTestNames"));
    const auto item = makeItem();
    const QString settings = writeSettings(m_folder.filePath(QStringLiteral("H")), QStringLiteral("/nowhere"),
                                           {"A", "B", "C", "D"});
    item->setTestSettingsURL(QUrl::fromLocalFile(settings));
    ASSERT_EQ(namesOf(item->chosenTests()), (QStringList{"B", "C"}));
    PaneWindow window(600, 380);
    auto pane = std::make_shared<VLTestViewController>(window.windowController);
    window.show(pane, item);
    pump();
    ASSERT_TRUE(pane->availableTestsTableView() && pane->chosenTestsTableView());
    EXPECT_EQ(pane->chosenTestsTableView()->model()->rowCount(), 2);
    EXPECT_EQ(pane->availableTestsTableView()->model()->rowCount(), 2);

    const auto drag = [&](QAbstractItemView* from, std::vector<int> rows, QAbstractItemView* to, int row) {
        QMimeData data;
        if (!pane->tableViewWriteRowsWithIndexes(from, rows, data))
            return false;
        EXPECT_EQ(pane->tableViewValidateDrop(to, data, row), platform::DragOperation::Copy);
        return pane->tableViewAcceptDrop(to, data, row);
    };
    const auto chosenNames = [&] {
        QStringList names;
        for (const Value& name : defaults()->arrayForKey(QStringLiteral("chosenTestNames")))
            names << name.toString();
        return names;
    };
    const struct
    {
        const char* what;
        std::function<bool()> act;
        QStringList available;
        QStringList chosen;
    } rows[] = {
        {"C dragged back to the top of the available table",
         [&] { return drag(pane->chosenTestsTableView(), {1}, pane->availableTestsTableView(), 0); },
         {"C", "A", "D"}, {"B"}},
        {"A and D dragged to the end of the chosen table",
         [&] { return drag(pane->availableTestsTableView(), {1, 2}, pane->chosenTestsTableView(), 1); },
         {"C"}, {"B", "A", "D"}},
        {"D dragged within the chosen table to its top",
         [&] { return drag(pane->chosenTestsTableView(), {2}, pane->chosenTestsTableView(), 0); },
         {"C"}, {"D", "B", "A"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(row.act());
        pump();
        EXPECT_EQ(namesOf(item->availableTests()), row.available);
        EXPECT_EQ(namesOf(item->chosenTests()), row.chosen);
        EXPECT_EQ(chosenNames(), row.chosen) << "saved at once";
        EXPECT_EQ(pane->chosenTestsTableView()->model()->rowCount(), row.chosen.size());
    }
    // Anything but tests is refused.
    QMimeData text;
    text.setText(QStringLiteral("A"));
    EXPECT_EQ(pane->tableViewValidateDrop(pane->chosenTestsTableView(), text, 0), platform::DragOperation::None);
    EXPECT_FALSE(pane->tableViewAcceptDrop(pane->chosenTestsTableView(), text, 0));
    EXPECT_FALSE(testsupport::writeScreenshot(window.window, QStringLiteral("test-harness")).isEmpty());
}

// Tests that name methods provide no operation: running them runs nothing and
// ends without error; the pane's Run Tests does nothing.
TEST_F(TestHarnessTest, RunningTestsWithoutOperations)
{
    const auto tests = objectsFromInfoDictionaries<VLTest>(Value(ValueArray{testInfo("A"), testInfo("B")}));
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(tests[0]->createTestOperation(), nullptr);
    EXPECT_EQ(tests[0]->createVerifyOperation(), nullptr);
    const auto item = VLRunTestsListItem::create(tests);
    EXPECT_EQ(item->name(), QStringLiteral("Running Tests"));
    const auto run = std::dynamic_pointer_cast<VLRunTestsOperation>(item->operation());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->tests().size(), 2u);
    run->start();
    EXPECT_TRUE(run->isFinished());
    EXPECT_EQ(run->operationError(), nullptr);
    EXPECT_TRUE(run->operationResult().isNone());
}
