// Duplicate actions: the registry, the texts and badges of the action
// classes, and what each action changes in snapshots of fixture libraries
// (iPhoto 8 and iPhoto 9, with and without trash and flagged albums) read by
// the registry's readers; the group's mark query.

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Duplicates/VLAddToAlbumAction.h"
#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Duplicates/VLMarkPhotoDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/Model/VLManagedObjectContextAdditions.h"
#include "Varnel/Source/VLManagedObject/VLAlbum.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLKeyword.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "tests/fixtures/ExampleLibraries.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace duplicatetest;
using platform::Value;

namespace duplicateactiontest {

const QString KeywordDefault = QStringLiteral("duplicateKeywordName");

// A photo application's way of recording the library: iPhoto 8 or iPhoto 9.
enum class Kind { IPhoto8, Version9 };

struct SampleShape {
    bool trash = true;
    bool flagged = true;
    // A folder "Sorted" holding an album "Duplicates".
    bool duplicatesInFolder = false;
};

// The sample library of the kind, edited to the shape, under a name of its
// own. iPhoto 8: photos 1-3, photo 2 flagged; iPhoto 9: photos 1-4, photo 1
// flagged, photo 4 in the trash.
fixtures::LibraryDescription sampleLibrary(Kind kind, const SampleShape& shape, const QString& name)
{
    using fixtures::SpecialAlbum::Flagged;
    using fixtures::SpecialAlbum::Trash;
    fixtures::LibraryDescription library =
        kind == Kind::IPhoto8 ? fixtures::sampleIPhoto8Library() : fixtures::sampleVersion9Library();
    library.name = name;
    if (shape.trash)
        library.albums.push_back({.id = Trash, .name = QStringLiteral("Trash")});
    if (!shape.flagged) {
        const auto isFlagged = [](const auto& album) { return album.id == Flagged; };
        std::erase_if(library.albums, isFlagged);
        std::erase_if(library.iPhoto8.albumData2Albums, isFlagged);
    }
    if (shape.duplicatesInFolder) {
        library.albums.push_back({.id = 200, .className = QStringLiteral("FolderAlbum"), .name = QStringLiteral("Sorted"),
                                  .siblingOrder = 5});
        library.albums.push_back({.id = 201, .name = QStringLiteral("Duplicates"), .parent = 200, .photos = {2}});
    }
    return library;
}

// Sets a user default while it lives.
class ScopedDefault
{
public:
    ScopedDefault(const QString& key, const Value& value) : m_key(key)
    {
        platform::UserDefaults::standardUserDefaults()->setObject(value, key);
    }
    ~ScopedDefault() { platform::UserDefaults::standardUserDefaults()->removeObjectForKey(m_key); }

private:
    QString m_key;
};

class DuplicateActionTest : public DuplicateTest
{
protected:
    // Performs a new action of the class on the photo; its error.
    template <class Action>
    static platform::ErrorPtr perform(VLPhoto* photo)
    {
        Action action;
        action.setPhoto(photo);
        return action.performAction();
    }

    static std::vector<std::int64_t> ids(const std::shared_ptr<VLIDList>& list)
    {
        std::vector<std::int64_t> all;
        if (list) {
            for (std::uint64_t i = 0; i < list->count(); ++i)
                all.push_back(list->idAtIndex(i));
        }
        return all;
    }

    static std::vector<VLKeyword*> keywordsNamed(VLPhoto* photo, const QString& name)
    {
        std::vector<VLKeyword*> found;
        for (platform::ManagedObject* object :
             fetchAllObjectsForEntityName(*photo->managedObjectContext(), QStringLiteral("VLKeyword")).value_or(
                 std::vector<platform::ManagedObject*>{})) {
            auto* keyword = static_cast<VLKeyword*>(object);
            if (keyword->name() == name)
                found.push_back(keyword);
        }
        return found;
    }

    static std::vector<VLAlbum*> albumsNamed(const std::shared_ptr<VLArchive>& snapshot, const QString& name)
    {
        std::vector<VLAlbum*> found;
        for (platform::ManagedObject* object :
             fetchAllObjectsForEntityName(*snapshot->managedObjectContext(), QStringLiteral("VLAlbum")).value_or(
                 std::vector<platform::ManagedObject*>{})) {
            auto* album = static_cast<VLAlbum*>(object);
            if (album->name() == name)
                found.push_back(album);
        }
        return found;
    }
};

} // namespace duplicateactiontest

using namespace duplicateactiontest;

TEST_F(DuplicateActionTest, TheRegistryListsTheFiveOfferedActionsOnce)
{
    const auto names = [] {
        QStringList listed;
        for (const platform::Class* cls : VLDuplicateAction::registeredActionClasses())
            listed << cls->name();
        return listed;
    };
    const QStringList expected{"VLTrashAction", "VLAssignKeywordAction", "VLFlagAction", "VLHideAction",
                               "VLAddToAlbumAction"};
    EXPECT_EQ(names(), expected);
    // Registering again, one class or all of them, changes nothing.
    VLDuplicateAction::registerActionClass(VLFlagAction::staticClass());
    registerDuplicateClasses();
    EXPECT_EQ(names(), expected);
    // Only action classes below the base may register.
    EXPECT_THROW(VLDuplicateAction::registerActionClass(VLDuplicateAction::staticClass()), platform::Exception);
    EXPECT_THROW(VLDuplicateAction::registerActionClass(VLPhoto::staticClass()), platform::Exception);
    EXPECT_EQ(names(), expected);
    // The mark action exists by name, though no editor offers it.
    EXPECT_EQ(platform::Class::named(QStringLiteral("VLMarkPhotoDuplicateAction")),
              &VLMarkPhotoDuplicateAction::staticClass());
}

TEST_F(DuplicateActionTest, TextsComposeTheirKeysFromTheClassName)
{
    // A class the table does not know shows the composed keys themselves.
    const platform::Class& unknown = TestTrashAction::staticClass();
    struct Row {
        unsigned count;
        QString key;
    };
    for (const Row& row : {Row{0, "TestTrashAction.localizedConfirmationMessage.plural"},
                           Row{1, "TestTrashAction.localizedConfirmationMessage.singular"},
                           Row{2, "TestTrashAction.localizedConfirmationMessage.plural"}}) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(VLDuplicateAction::localizedConfirmationMessageForCount(unknown, row.count), row.key);
        EXPECT_EQ(VLDuplicateAction::localizedStringForKey(unknown, QStringLiteral("other"), row.count),
                  QString(row.key).replace(QStringLiteral("localizedConfirmationMessage"), QStringLiteral("other")));
    }
    EXPECT_EQ(VLDuplicateAction::localizedName(unknown), "TestTrashAction.localizedName");

    // The authored table names every offered action and gives it two
    // formats with one count each, returned unformatted. The confirmation
    // before applying lists every class an analysis holds, so the mark of
    // the photo kept has its formats too, though no editor offers it.
    QStringList names;
    std::vector<const platform::Class*> confirmed = VLDuplicateAction::registeredActionClasses();
    for (const platform::Class* cls : confirmed) {
        const QString name = VLDuplicateAction::localizedName(*cls);
        EXPECT_FALSE(name.startsWith(cls->name()));
        names << name;
    }
    EXPECT_EQ(names, (QStringList{"Move to Trash", "Assign Keyword", "Flag", "Hide", "Add to Album"}));
    confirmed.push_back(&VLMarkPhotoDuplicateAction::staticClass());
    for (const platform::Class* cls : confirmed) {
        SCOPED_TRACE(cls->name().toStdString());
        const QString one = VLDuplicateAction::localizedConfirmationMessageForCount(*cls, 1);
        const QString many = VLDuplicateAction::localizedConfirmationMessageForCount(*cls, 0);
        EXPECT_NE(one, many);
        EXPECT_EQ(VLDuplicateAction::localizedConfirmationMessageForCount(*cls, 7), many);
        for (const QString& format : {one, many}) {
            EXPECT_EQ(format.count(QStringLiteral("%lu")), 1) << format.toStdString();
            EXPECT_EQ(format.count(QLatin1Char('%')), 1) << format.toStdString();
        }
        EXPECT_TRUE(platform::format(many, 12ul).contains(QStringLiteral("12 photos")));
        EXPECT_TRUE(platform::format(one, 1ul).contains(QStringLiteral("1 photo ")));
    }
    // An instance names itself after its class.
    EXPECT_EQ(VLHideAction().localizedName(), "Hide");
    EXPECT_EQ(VLMarkPhotoDuplicateAction().localizedName(), "Keep");
}

TEST_F(DuplicateActionTest, EachActionHasALightAndADarkBadge)
{
    std::vector<std::shared_ptr<VLDuplicateAction>> actions{
        std::make_shared<VLTrashAction>(), std::make_shared<VLAssignKeywordAction>(), std::make_shared<VLFlagAction>(),
        std::make_shared<VLHideAction>(),  std::make_shared<VLAddToAlbumAction>(),    std::make_shared<VLMarkPhotoDuplicateAction>()};
    QStringList stems;
    for (const auto& action : actions) {
        SCOPED_TRACE(action->className().toStdString());
        stems << action->imageName();
        const QImage light = action->lightImage();
        const QImage dark = action->darkImage();
        ASSERT_FALSE(light.isNull());
        ASSERT_FALSE(dark.isNull());
        EXPECT_EQ(light.size(), QSize(16, 16));
        EXPECT_NE(light, dark);
        // White on dark backgrounds, black on light ones: every drawn pixel of that colour.
        bool drawn = false;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QColor l = light.pixelColor(x, y);
                const QColor d = dark.pixelColor(x, y);
                if (l.alpha() > 0) {
                    drawn = true;
                    EXPECT_EQ(l.rgb(), QColor(Qt::white).rgb());
                }
                if (d.alpha() > 0) {
                    EXPECT_EQ(d.rgb(), QColor(Qt::black).rgb());
                }
            }
        }
        EXPECT_TRUE(drawn);
        // Kept: asked again, the same image.
        EXPECT_EQ(action->lightImage().cacheKey(), light.cacheKey());
    }
    EXPECT_EQ(stems, (QStringList{"move_to_trash", "keyword", "flag", "hidden", "album", "checkmark"}));
    EXPECT_TRUE(VLDuplicateAction::actionImageWithName(QStringLiteral("no_such_badge"), true).isNull());
    VLDuplicateAction plain;
    EXPECT_TRUE(plain.darkImage().isNull());
}

// What each action changes in a snapshot, on both kinds of library.
TEST_F(DuplicateActionTest, ActionsChangeOnlyWhatTheySayInTheSnapshot)
{
    const ScopedDefault keywordName(KeywordDefault, Value("Duplicate"));
    struct Row {
        const char* what;
        SampleShape shape;
        std::function<void(const std::shared_ptr<VLArchive>&, Kind)> check;
    };
    const std::vector<Row> rows = {
        {"trashing twice lists the photo once and hides it", {},
         [](const std::shared_ptr<VLArchive>& snapshot, Kind) {
             VLPhoto* harbour = photo(snapshot, 2);
             ASSERT_TRUE(harbour->visibleValue());
             EXPECT_FALSE(perform<VLTrashAction>(harbour));
             const auto listed = ids(snapshot->trashAlbum()->photoIDList());
             EXPECT_EQ(std::count(listed.begin(), listed.end(), 2), 1);
             EXPECT_FALSE(harbour->visibleValue());
             EXPECT_FALSE(perform<VLTrashAction>(harbour));
             EXPECT_EQ(ids(snapshot->trashAlbum()->photoIDList()), listed);
             EXPECT_EQ(ids(snapshot->trashAlbum()->visiblePhotoIDList()).size(), listed.size());
         }},
        {"without a trash album trashing fails and changes nothing", {.trash = false},
         [](const std::shared_ptr<VLArchive>& snapshot, Kind) {
             ASSERT_EQ(snapshot->trashAlbum(), nullptr);
             VLPhoto* harbour = photo(snapshot, 2);
             const platform::ErrorPtr error = perform<VLTrashAction>(harbour);
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code(), -1);
             EXPECT_EQ(error->localizedDescription(),
                       "The photo “Harbour” could not be moved to the trash because the trash album could not be found");
             EXPECT_TRUE(harbour->visibleValue());
         }},
        {"two keyword actions make one keyword; a photo that has it is left alone", {},
         [](const std::shared_ptr<VLArchive>& snapshot, Kind) {
             VLPhoto* cliffs = photo(snapshot, 1);
             VLPhoto* harbour = photo(snapshot, 2);
             ASSERT_TRUE(keywordsNamed(cliffs, QStringLiteral("Duplicate")).empty());
             EXPECT_FALSE(perform<VLAssignKeywordAction>(cliffs));
             EXPECT_FALSE(perform<VLAssignKeywordAction>(harbour));
             const auto made = keywordsNamed(cliffs, QStringLiteral("Duplicate"));
             ASSERT_EQ(made.size(), 1u);
             EXPECT_TRUE(cliffs->keywords().contains(made.front()));
             EXPECT_TRUE(harbour->keywords().contains(made.front()));
             EXPECT_EQ(cliffs->keywords().size(), 2u) << "Holiday kept";
             EXPECT_FALSE(perform<VLAssignKeywordAction>(cliffs));
             EXPECT_EQ(cliffs->keywords().size(), 2u);
             EXPECT_EQ(keywordsNamed(cliffs, QStringLiteral("Duplicate")).size(), 1u);
         }},
        {"the keyword action uses a keyword the library has", {},
         [](const std::shared_ptr<VLArchive>& snapshot, Kind) {
             const ScopedDefault holiday(KeywordDefault, Value("Holiday"));
             VLPhoto* harbour = photo(snapshot, 2);
             EXPECT_FALSE(perform<VLAssignKeywordAction>(harbour));
             const auto existing = keywordsNamed(harbour, QStringLiteral("Holiday"));
             ASSERT_EQ(existing.size(), 1u);
             EXPECT_TRUE(existing.front()->idValue() > 0) << "the library's own keyword";
             EXPECT_TRUE(harbour->keywords().contains(existing.front()));
         }},
        {"two album actions make one top-level album; the one in a folder is not used",
         {.duplicatesInFolder = true},
         [](const std::shared_ptr<VLArchive>& snapshot, Kind) {
             const auto before = albumsNamed(snapshot, QStringLiteral("Duplicates"));
             ASSERT_EQ(before.size(), 1u);
             VLAlbum* inFolder = before.front();
             ASSERT_TRUE(inFolder->parentAlbum());
             const auto folderList = ids(inFolder->photoIDList());
             // The snapshot's album lookups are filled before the album is made.
             ASSERT_TRUE(snapshot->albums());
             EXPECT_FALSE(perform<VLAddToAlbumAction>(photo(snapshot, 1)));
             EXPECT_FALSE(perform<VLAddToAlbumAction>(photo(snapshot, 2)));
             EXPECT_FALSE(perform<VLAddToAlbumAction>(photo(snapshot, 2)));
             const auto after = albumsNamed(snapshot, QStringLiteral("Duplicates"));
             ASSERT_EQ(after.size(), 2u);
             VLAlbum* made = after.front() == inFolder ? after.back() : after.front();
             EXPECT_EQ(made->parentAlbum(), nullptr);
             EXPECT_EQ(made->containerType(), platform::fourCC("albm"));
             EXPECT_LT(made->idValue(), 0) << "a temporary id";
             EXPECT_EQ(ids(made->photoIDList()), (std::vector<std::int64_t>{1, 2}));
             EXPECT_EQ(ids(made->visiblePhotoIDList()), (std::vector<std::int64_t>{1, 2}));
             EXPECT_EQ(ids(inFolder->photoIDList()), folderList);
             // It stands among the albums of its group.
             bool grouped = false;
             for (VLAlbumGroup* group : snapshot->albumGroups().value_or(std::vector<VLAlbumGroup*>{})) {
                 const auto& members = group->orderedAlbums();
                 grouped = grouped || std::find(members.begin(), members.end(), made) != members.end();
             }
             EXPECT_TRUE(grouped);
             // The snapshot's albums list it: the commit finds there the albums to add photos to.
             const auto listed = snapshot->albums().value_or(std::vector<VLAlbum*>{});
             EXPECT_NE(std::find(listed.begin(), listed.end(), made), listed.end());
         }},
        {"flagging a listed photo does not list it again", {},
         [](const std::shared_ptr<VLArchive>& snapshot, Kind kind) {
             const std::int64_t listedID = kind == Kind::IPhoto8 ? 2 : 1;
             const std::int64_t otherID = 3;
             VLAlbum* flagged = snapshot->flaggedAlbum();
             ASSERT_TRUE(flagged);
             const auto before = ids(flagged->photoIDList());
             ASSERT_EQ(std::count(before.begin(), before.end(), listedID), 1);
             EXPECT_FALSE(perform<VLFlagAction>(photo(snapshot, listedID)));
             EXPECT_FALSE(perform<VLFlagAction>(photo(snapshot, otherID)));
             EXPECT_FALSE(perform<VLFlagAction>(photo(snapshot, otherID)));
             const auto after = ids(flagged->photoIDList());
             EXPECT_EQ(std::count(after.begin(), after.end(), listedID), 1);
             EXPECT_EQ(std::count(after.begin(), after.end(), otherID), 1);
             EXPECT_EQ(after.size(), before.size() + 1);
             EXPECT_TRUE(photo(snapshot, listedID)->flaggedValue());
             EXPECT_TRUE(photo(snapshot, otherID)->flaggedValue());
         }},
        {"without a flagged album only the attribute changes", {.flagged = false},
         [](const std::shared_ptr<VLArchive>& snapshot, Kind) {
             ASSERT_EQ(snapshot->flaggedAlbum(), nullptr);
             EXPECT_FALSE(perform<VLFlagAction>(photo(snapshot, 3)));
             EXPECT_TRUE(photo(snapshot, 3)->flaggedValue());
         }},
        {"hiding sets the attribute; marking changes nothing", {},
         [](const std::shared_ptr<VLArchive>& snapshot, Kind) {
             VLPhoto* harbour = photo(snapshot, 2);
             EXPECT_FALSE(harbour->hiddenValue());
             const bool changedBefore = snapshot->managedObjectContext()->hasChanges();
             EXPECT_FALSE(perform<VLMarkPhotoDuplicateAction>(harbour));
             EXPECT_EQ(snapshot->managedObjectContext()->hasChanges(), changedBefore);
             EXPECT_FALSE(harbour->hiddenValue());
             EXPECT_FALSE(perform<VLHideAction>(harbour));
             EXPECT_TRUE(harbour->hiddenValue());
             EXPECT_TRUE(harbour->visibleValue());
         }},
    };
    int built = 0;
    for (Kind kind : {Kind::IPhoto8, Kind::Version9}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(kind == Kind::IPhoto8 ? "iPhoto 8: " : "iPhoto 9: ") + row.what);
            const auto snapshot = loadSnapshot(sampleLibrary(kind, row.shape, QStringLiteral("Sample%1").arg(++built)));
            ASSERT_TRUE(snapshot->photos());
            row.check(snapshot, kind);
        }
    }
}

// No keyword name is no keyword: the action fails and makes nothing.
TEST_F(DuplicateActionTest, TheKeywordActionNeedsAKeywordName)
{
    const auto snapshot = loadSnapshot(sampleLibrary(Kind::IPhoto8, {}, QStringLiteral("Eight")));
    VLPhoto* harbour = photo(snapshot, 2);
    const auto keywordCount = [&] {
        return fetchAllObjectsForEntityName(*snapshot->managedObjectContext(), QStringLiteral("VLKeyword"))->size();
    };
    const std::size_t before = keywordCount();
    for (const Value& name : {Value(""), Value("   "), Value(platform::ValueArray{Value("Duplicate")})}) {
        SCOPED_TRACE(name.description().toStdString());
        const ScopedDefault keywordName(KeywordDefault, name);
        const platform::ErrorPtr error = perform<VLAssignKeywordAction>(harbour);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("“Harbour”")));
        EXPECT_EQ(keywordCount(), before);
        EXPECT_TRUE(harbour->keywords().empty());
    }

    // The program's own default names one.
    const auto bundle = platform::Bundle::main();
    ASSERT_TRUE(bundle);
    const Value defaults =
        platform::readPropertyListFile(bundle->pathForResource(QStringLiteral("Defaults"), QStringLiteral("plist")),
                                       nullptr, nullptr);
    EXPECT_EQ(defaults.value(KeywordDefault), Value("Duplicate"));
}

TEST_F(DuplicateActionTest, AGroupWithAMarkActionHasAMarkedPhoto)
{
    const auto snapshot = loadSnapshot(plainLibrary(QStringLiteral("Alpha"), 3));
    auto group = std::make_shared<VLDuplicateGroup>();
    group->setDuplicatePhotos({photo(snapshot, 1), photo(snapshot, 2), photo(snapshot, 3)});
    EXPECT_FALSE(group->hasMarkedPhoto()) << "no actions";
    group->addDuplicateAction(std::make_shared<VLTrashAction>(), photo(snapshot, 1));
    group->addDuplicateAction(std::make_shared<VLTrashAction>(), photo(snapshot, 2));
    EXPECT_FALSE(group->hasMarkedPhoto()) << "only trash actions";
    const auto mark = std::make_shared<VLMarkPhotoDuplicateAction>();
    group->addDuplicateAction(mark, photo(snapshot, 3));
    EXPECT_TRUE(group->hasMarkedPhoto());
    EXPECT_EQ(group->valueForKey(QStringLiteral("hasMarkedPhoto")), Value(true));
    group->removeDuplicateAction(mark);
    EXPECT_FALSE(group->hasMarkedPhoto());

    // The base class is no action of its own.
    VLDuplicateAction plain;
    plain.setPhoto(photo(snapshot, 1));
    EXPECT_THROW(plain.performAction(), platform::Exception);
}
