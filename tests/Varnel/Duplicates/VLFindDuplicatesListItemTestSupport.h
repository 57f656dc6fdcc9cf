#pragma once

// What the find-duplicates item's tests share: fixture libraries whose
// photos show chosen pictures (photos showing the same picture have
// byte-identical files, so the checksum indexer groups them), catalogued
// with iPhoto's stand-in of the test's version installed and the first
// library iPhoto's current one; a notification server of the test's own on
// the test's private bus; a library list that shows the item's messages and
// answers them; a stored rule list; and the item run to the end of a stage.

#include "Varnel/Catalogue/VLOperationTestSupport.h"
#include "Varnel/Commit/CommitEndToEndTestSupport.h"
#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "support/NoticeRecorders.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Desktop/DesktopNotifier.h"
#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QMimeData>
#include <QtDBus/QDBusConnection>

#include <mutex>

namespace finddupstest {

using namespace endtoendtest;
using platform::ErrorPtr;

constexpr auto LongPatience = std::chrono::minutes(4);

inline std::string describe(const ErrorPtr& error)
{
    return error ? QStringLiteral("%1 (%2): %3")
                       .arg(error->domain())
                       .arg(error->code())
                       .arg(error->localizedDescription())
                       .toStdString()
                 : std::string("no error");
}

// A library of one event whose photo i (1-based) shows pictures[i - 1], taken
// on the given day; the library album and the flagged album.
inline fixtures::LibraryDescription libraryOf(const QString& name, fixtures::LibraryKind kind, const QString& version,
                                              const std::vector<int>& pictures, int day = 1)
{
    fixtures::LibraryDescription description;
    description.kind = kind;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = version;
    const platform::Date date = fixtures::utcDate(2013, 6, day);
    description.events = {{.id = 1, .name = QStringLiteral("Shore"), .date = date, .keyPhoto = 1}};
    const QString folder = kind == fixtures::LibraryKind::IPhoto8
        ? QStringLiteral("Originals/2013/Shore")
        : QStringLiteral("Masters/2013/06/%1/201306%1-100000").arg(day, 2, 10, QLatin1Char('0'));
    std::vector<fixtures::Id> all;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        const int id = int(index) + 1;
        fixtures::ImageFile original =
            fixtures::ImageFile::original(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(id, 4, 10, QLatin1Char('0')));
        original.content = {.kind = fixtures::ContentKind::Seeded, .size = 4096, .seed = pictures[index]};
        description.photos.push_back({.id = id, .name = QStringLiteral("%1 %2").arg(name).arg(id),
                                      .date = fixtures::utcDate(2013, 6, day, 10, id), .event = 1, .files = {original}});
        all.push_back(id);
    }
    description.albums = {
        {.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"), .photos = all},
        {.id = fixtures::SpecialAlbum::Flagged, .name = QStringLiteral("Flagged")},
        {.id = fixtures::SpecialAlbum::Trash, .name = QStringLiteral("Trash")},
    };
    return description;
}

// The sample Aperture library with its photo "Harbour" showing the picture
// given, and without its second version of "Tree" (one photo a master).
inline fixtures::LibraryDescription apertureLibrary(const QString& name, int harbourPicture)
{
    fixtures::LibraryDescription description =
        fixtures::sampleVersion9Library(fixtures::LibraryKind::Aperture, QStringLiteral("3.4.5"));
    description.name = name;
    description.photos.pop_back();
    description.photos[1].files[0].content = {.kind = fixtures::ContentKind::Seeded, .size = 4096, .seed = harbourPicture};
    return description;
}

// A stored rule list of one rule without criteria: every photo of a group
// gets each action of the classes given.
inline platform::ValueDictionary ruleListGiving(const std::vector<const platform::Class*>& actionClasses)
{
    auto rule = std::make_shared<VLDuplicateRule>();
    rule->setName(QStringLiteral("Every photo"));
    VLDuplicateRule::SpecList specs;
    for (const platform::Class* actionClass : actionClasses)
        specs.push_back(VLActionSpec::specWithClass(actionClass, 0));
    rule->setActionSpecs(specs);
    VLDuplicateRuleList list;
    list.setDuplicateRules({rule});
    return list.infoDictionary();
}

class FindDuplicatesTest : public EndToEndTest
{
protected:
    static inline const QString ServerConnection = QStringLiteral("find-duplicates-notice-server");

    void SetUp() override
    {
        EndToEndTest::SetUp();
        static const bool registered = [] {
            registerDuplicateClasses();
            return true;
        }();
        (void)registered;
        ErrorPtr error;
        ASSERT_TRUE(defaults()->registerDefaultsFromBundle(*platform::Bundle::main(), &error)) << describe(error);
        setDefault(QStringLiteral("iPhotoTimeout"), platform::Value(std::int64_t(60)));
        // The program's notifier on the test's bus, heard by a server of our own.
        platform::DesktopNotifier::setShared(nullptr);
        QString problem;
        ASSERT_TRUE(m_server.serve(&problem)) << problem.toStdString();
        m_listDelegate = std::make_shared<vloperationtest::FakeListItemDelegate>([](const ErrorPtr& shown) {
            // Completion messages are read and closed; questions stay open.
            return shown->localizedRecoveryOptions().contains(QStringLiteral("OK")) ? QStringLiteral("OK") : QString();
        });
    }

    void TearDown() override
    {
        for (const auto& item : m_items)
            finish(item);
        m_items.clear();
        m_libraries.clear();
        m_server.stop();
        platform::DesktopNotifier::setShared(nullptr);
        EndToEndTest::TearDown();
    }

    // The libraries built and catalogued (the first one iPhoto's current
    // library) with the stand-in of the test's version installed; each
    // named as described, its GUID "GUID-<position>-<name>".
    void catalogue(const std::vector<fixtures::LibraryDescription>& descriptions)
    {
        m_libraries.clear();
        prepare(descriptions.front());
        m_libraries.push_back(alpha);
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
        for (std::size_t index = 1; index < descriptions.size(); ++index) {
            const QString path = fixtures::LibraryBuilder::build(descriptions[index], where).path;
            ErrorPtr error;
            const auto library = manager->libraryWithPath(path, true, false, &error);
            ASSERT_TRUE(library) << describe(error);
            m_libraries.push_back(library);
        }
        for (std::size_t index = 0; index < m_libraries.size(); ++index) {
            m_libraries[index]->setName(descriptions[index].name);
            m_libraries[index]->setGUID(QStringLiteral("GUID-%1-%2").arg(index + 1).arg(descriptions[index].name));
        }
    }

    // The item as the main window makes it, over the libraries chosen
    // (indexes into the catalogued ones), shown by the test's library list.
    std::shared_ptr<VLFindDuplicatesListItem> makeItem(const std::vector<std::size_t>& chosen)
    {
        auto item = VLFindDuplicatesListItem::create();
        item->setDelegate(m_listDelegate);
        item->setLibraryManager(manager);
        VLFindDuplicatesListItem::LibraryList libraries;
        for (std::size_t index : chosen)
            libraries.push_back(m_libraries.at(index));
        item->setLibrariesToSearch(libraries);
        m_items.push_back(item);
        return item;
    }

    // Waits until the item has left the stage and the main queue is drained.
    static bool leaves(const std::shared_ptr<VLFindDuplicatesListItem>& item, std::int32_t stage)
    {
        const bool left = platform::runMainLoopUntil([&] { return item->currentStage() != stage; }, LongPatience);
        pumpMainQueue();
        return left;
    }

    // Starts a search and waits for its end: none once it ended, else the
    // start's error.
    static ErrorPtr search(const std::shared_ptr<VLFindDuplicatesListItem>& item)
    {
        if (ErrorPtr error = item->startFindingDuplicates())
            return error;
        EXPECT_EQ(item->currentStage(), 1);
        EXPECT_TRUE(leaves(item, 1));
        return nullptr;
    }

    // Lets a task that still runs end, so that nothing outlives the test.
    static void finish(const std::shared_ptr<VLFindDuplicatesListItem>& item)
    {
        if (const auto task = item->operation()) {
            if (!task->isFinished())
                task->cancel();
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return task->isFinished(); }, LongPatience));
        }
        pumpMainQueue();
    }

    // The messages the library list was given for the item since `from`.
    std::vector<ErrorPtr> shownSince(std::size_t from) const
    {
        std::vector<ErrorPtr> shown;
        const auto all = m_listDelegate->shown();
        for (std::size_t index = from; index < all.size(); ++index)
            shown.push_back(all[index].error);
        return shown;
    }

    // A drag of these libraries.
    static std::unique_ptr<QMimeData> dragOf(const std::vector<std::shared_ptr<VLLibrary>>& libraries)
    {
        auto pasteboard = std::make_unique<QMimeData>();
        QList<QByteArray> items;
        for (const auto& library : libraries)
            items << library->pasteboardPropertyListForType(VLLibrary::pasteboardType());
        EXPECT_TRUE(platform::Pasteboard::writeItems(*pasteboard, VLLibrary::pasteboardType(), items));
        return pasteboard;
    }

    void storeRuleList(const std::vector<const platform::Class*>& actionClasses)
    {
        setDefault(QStringLiteral("findDuplicatesRuleList"), platform::Value(ruleListGiving(actionClasses)));
    }

    // The five settings, all off unless named.
    void setSettings(const QStringList& on = {})
    {
        for (const QString& key : {QStringLiteral("findDuplicatesSkipHiddenPhotos"), QStringLiteral("findDuplicatesSkipTrashedPhotos"),
                                   QStringLiteral("findDuplicatesSkipDuplicateKeywordPhotos"), QStringLiteral("findDuplicatesAnalyzeOriginals"),
                                   QStringLiteral("findDuplicatesEnableFilenameDate")})
            setDefault(key, platform::Value(on.contains(key)));
    }

    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
    std::vector<std::shared_ptr<VLFindDuplicatesListItem>> m_items;
    std::shared_ptr<vloperationtest::FakeListItemDelegate> m_listDelegate;
    testsupport::RecordingNotificationServer m_server{ServerConnection};
};

} // namespace finddupstest
