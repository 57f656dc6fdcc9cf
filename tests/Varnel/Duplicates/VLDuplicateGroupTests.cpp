// Duplicate groups over photos of two fixture libraries read by the
// registry's readers: "Alpha" sorts before "Beta" by library path. Photo
// labels are "<library>:<id>".

#include "Varnel/Duplicates/DuplicateTestSupport.h"
#include "Varnel/Shared/VarnTestSnapshot.h"

#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/PredicateParser.h"

#include <gtest/gtest.h>

using namespace duplicatetest;

namespace duplicategrouptest {

class DuplicateGroupTest : public DuplicateTest
{
protected:
    void SetUp() override
    {
        DuplicateTest::SetUp();
        alpha = loadSnapshot(named(plainLibrary(QStringLiteral("Alpha"), 3), QStringLiteral("Alpha")));
        beta = loadSnapshot(named(plainLibrary(QStringLiteral("Beta"), 3), QStringLiteral("Beta")));
    }

    // Photos named "<prefix> <id>".
    static fixtures::LibraryDescription named(fixtures::LibraryDescription description, const QString& prefix)
    {
        for (auto& photo : description.photos)
            photo.name = QStringLiteral("%1 %2").arg(prefix).arg(photo.id);
        return description;
    }

    // "a1" .. "b3".
    VLPhoto* byLabel(const QString& label)
    {
        return photo(label.startsWith(QLatin1Char('a')) ? alpha : beta, label.mid(1).toLongLong());
    }
    std::vector<VLPhoto*> byLabels(const QStringList& list)
    {
        std::vector<VLPhoto*> photos;
        for (const QString& label : list)
            photos.push_back(byLabel(label));
        return photos;
    }

    std::shared_ptr<VLArchive> alpha;
    std::shared_ptr<VLArchive> beta;
};

} // namespace duplicategrouptest

using namespace duplicategrouptest;

TEST_F(DuplicateGroupTest, PhotosStandInLibraryPathOrderAndTheGroupIsNamedFromThem)
{
    struct Case {
        const char* what;
        QStringList given;        // setDuplicatePhotos
        QStringList added;        // then addDuplicatePhotos, when not empty
        QStringList replacement;  // then setDuplicatePhotos again, when not empty
        QStringList unnamed;      // photos whose name is empty in this case
        QStringList order;
        QString name;
    };
    const std::vector<Case> cases = {
        {"library paths ascending, whatever the given order", {"b2", "a1", "b1"}, {}, {}, {}, {"a1", "b2", "b1"},
         "Alpha 1"},
        {"a list given whole keeps its order among equal paths", {"a3", "a1"}, {}, {}, {}, {"a3", "a1"}, "Alpha 3"},
        {"an added photo goes in front of its library's photos", {"a1", "b1"}, {"b2"}, {}, {}, {"a1", "b2", "b1"},
         "Alpha 1"},
        {"an added photo of a library sorting first goes first; the name stays", {"b1", "b2"}, {"a2"}, {},
         {}, {"a2", "b1", "b2"}, "Beta 1"},
        {"adding photos already there changes nothing", {"a1", "b1"}, {"b1", "a1"}, {}, {}, {"a1", "b1"},
         "Alpha 1"},
        {"a photo listed twice is kept once", {"b1", "a1", "b1"}, {}, {}, {}, {"a1", "b1"}, "Alpha 1"},
        {"the first name that is not empty", {"a1", "a2"}, {}, {}, {"a1"}, {"a1", "a2"}, "Alpha 2"},
        {"file names when no photo has a name", {"b1", "a2"}, {}, {}, {"a2", "b1"}, {"a2", "b1"}, "IMG_0002.JPG"},
        {"replacing the photos names the group afresh", {"a1", "b1"}, {}, {"b2", "b3"}, {}, {"b2", "b3"}, "Beta 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString label : {"a1", "a2", "a3", "b1", "b2", "b3"}) {
            VLPhoto* photo = byLabel(label);
            photo->setName(c.unnamed.contains(label) ? QString()
                                                     : QStringLiteral("%1 %2").arg(label.startsWith(QLatin1Char('a'))
                                                                                       ? QStringLiteral("Alpha")
                                                                                       : QStringLiteral("Beta"))
                                                           .arg(label.mid(1)));
        }
        auto group = std::make_shared<VLDuplicateGroup>();
        group->setDuplicatePhotos(byLabels(c.given));
        if (!c.added.isEmpty())
            group->addDuplicatePhotos(byLabels(c.added));
        if (!c.replacement.isEmpty())
            group->setDuplicatePhotos(byLabels(c.replacement));
        EXPECT_EQ(group->orderedPhotos(), byLabels(c.order));
        EXPECT_EQ(group->duplicatePhotos(), group->orderedPhotos());
        EXPECT_EQ(group->visiblePhotos(), group->orderedPhotos());
        EXPECT_EQ(group->name(), c.name);
        EXPECT_EQ(group->displayName(), c.name);
    }
}

TEST_F(DuplicateGroupTest, PhotosWithoutNameOrFileNameOrLibraryLeaveTheGroupUnnamed)
{
    VarnTestSnapshot bare;
    VLPhoto* first = bare.insertPhoto(1);
    VLPhoto* second = bare.insertPhoto(2);
    auto group = std::make_shared<VLDuplicateGroup>();
    byLabel("b1")->setName(QString());
    byLabel("b1")->setFilename(QString());
    group->setDuplicatePhotos({byLabel("b1"), second, first});
    // No library sorts first.
    EXPECT_EQ(group->orderedPhotos(), (std::vector<VLPhoto*>{second, first, byLabel("b1")}));
    EXPECT_TRUE(group->name().isEmpty());
    // Still unnamed, so a named photo added later names it.
    group->addDuplicatePhotos({byLabel("a1")});
    EXPECT_EQ(group->name(), QStringLiteral("Alpha 1"));
}

TEST_F(DuplicateGroupTest, ActionsAreFoundByPhotoAndByClassThroughTheirBaseClass)
{
    auto group = std::make_shared<VLDuplicateGroup>();
    group->setDuplicatePhotos(byLabels({"a1", "a2", "a3"}));
    const auto trash = std::make_shared<TestTrashAction>();
    const auto flag = std::make_shared<TestFlagAction>();
    group->addDuplicateAction(trash, byLabel("a2"));
    group->addDuplicateAction(flag, byLabel("a2"));

    // Two actions on one photo of three.
    EXPECT_EQ(group->photosWithAction().photos(), byLabels({"a2"}));
    EXPECT_EQ(group->photosWithNoAction().photos(), byLabels({"a1", "a3"}));

    const auto firm = std::make_shared<TestFirmTrashAction>();
    group->addDuplicateAction(firm, byLabel("a3"));
    EXPECT_EQ(group->photosWithAction().photos(), byLabels({"a2", "a3"}));
    EXPECT_EQ(group->photosWithNoAction().photos(), byLabels({"a1"}));

    struct Case {
        const char* what;
        const platform::Class& actionClass;
        QString photo;
        std::shared_ptr<VLDuplicateAction> expected;
    };
    const std::vector<Case> cases = {
        {"the class itself", TestTrashAction::staticClass(), "a2", trash},
        {"the second action of the photo", TestFlagAction::staticClass(), "a2", flag},
        {"the base class finds the first action", VLDuplicateAction::staticClass(), "a2", trash},
        {"a subclass found through its base", TestTrashAction::staticClass(), "a3", firm},
        {"a base action is no subclass", TestFirmTrashAction::staticClass(), "a2", nullptr},
        {"a photo without actions", TestTrashAction::staticClass(), "a1", nullptr},
        {"a photo of another group", TestTrashAction::staticClass(), "b2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(group->duplicateActionOfClass(c.actionClass, byLabel(c.photo)), c.expected);
    }
    EXPECT_EQ(group->duplicateActionsForPhoto(byLabel("a2")), (VLDuplicateGroup::ActionList{trash, flag}));
    EXPECT_TRUE(group->duplicateActionsForPhoto(byLabel("a1")).empty());
    EXPECT_EQ(group->duplicateActions(), (VLDuplicateGroup::ActionList{trash, flag, firm}));
    EXPECT_FALSE(group->hasMarkedPhoto()) << "no action marks a photo";

    // Bound on the way in, cleared on the way out.
    EXPECT_EQ(flag->duplicateGroup(), group);
    EXPECT_EQ(flag->photo(), byLabel("a2"));
    group->removeDuplicateAction(flag);
    EXPECT_FALSE(flag->duplicateGroup());
    EXPECT_FALSE(flag->photo());
    EXPECT_EQ(group->duplicateActions(), (VLDuplicateGroup::ActionList{trash, firm}));
}

TEST_F(DuplicateGroupTest, ObserversSeeActionsInsertedAndRemovedAtTheirIndexes)
{
    auto group = std::make_shared<VLDuplicateGroup>();
    group->setDuplicatePhotos(byLabels({"a1", "b1"}));
    const auto first = std::make_shared<TestTrashAction>();
    const auto second = std::make_shared<TestFlagAction>();
    std::vector<std::pair<platform::KeyValueChangeKind, std::vector<std::size_t>>> changes;
    const auto token = platform::observe(*group, QStringLiteral("duplicateActions"), {},
                                         [&](platform::Object&, const platform::KeyValueChange& change) {
                                             changes.emplace_back(change.kind, change.indexes);
                                         });
    group->addDuplicateAction(first, byLabel("a1"));
    group->addDuplicateAction(second, byLabel("b1"));
    group->removeDuplicateAction(first);
    using Kind = platform::KeyValueChangeKind;
    const std::vector<std::pair<Kind, std::vector<std::size_t>>> expected = {
        {Kind::Insertion, {0}}, {Kind::Insertion, {1}}, {Kind::Removal, {0}}};
    EXPECT_EQ(changes, expected);
}

TEST_F(DuplicateGroupTest, RemovingAnActionTheGroupDoesNotHoldIsABrokenInvariant)
{
    auto group = std::make_shared<VLDuplicateGroup>();
    group->setDuplicatePhotos(byLabels({"a1", "b1"}));
    const auto held = std::make_shared<TestTrashAction>();
    group->addDuplicateAction(held, byLabel("a1"));
    // An equal-looking action of the same class is another action.
    const auto stranger = std::make_shared<TestTrashAction>();
    try {
        group->removeDuplicateAction(stranger);
        FAIL() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.name(), platform::Exception::InternalInconsistency);
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("Duplicate group Alpha 1 tried to remove action TestTrashAction that it doesn't contain"));
    }
    EXPECT_EQ(group->duplicateActions(), (VLDuplicateGroup::ActionList{held}));
    EXPECT_EQ(held->duplicateGroup(), group);
}

TEST_F(DuplicateGroupTest, DateIsTheFirstPhotosAndAGroupHasNoIdentifier)
{
    auto group = std::make_shared<VLDuplicateGroup>();
    EXPECT_FALSE(group->date()) << "an empty group has no date";
    EXPECT_TRUE(group->id().isNone());
    group->setDuplicatePhotos(byLabels({"b3", "a2"}));
    ASSERT_TRUE(group->date());
    EXPECT_EQ(*group->date(), *byLabel("a2")->date());
    EXPECT_TRUE(group->id().isNone());
}

TEST_F(DuplicateGroupTest, TheLogDescriptionListsImagePathsWithTheirActionNames)
{
    auto group = std::make_shared<VLDuplicateGroup>();
    group->setDuplicatePhotos(byLabels({"b1", "a1"}));
    group->addDuplicateAction(std::make_shared<TestTrashAction>(), byLabel("b1"));
    group->addDuplicateAction(std::make_shared<TestFlagAction>(), byLabel("b1"));
    ASSERT_TRUE(byLabel("a1")->image() && byLabel("b1")->image());
    const QString a1 = byLabel("a1")->image()->path();
    const QString b1 = byLabel("b1")->image()->path();
    const QString expected = QStringLiteral("(\n    \"%1\",\n    \"%2 (Trash, Flag)\"\n)").arg(a1, b1);
    EXPECT_EQ(group->descriptionWithLocale(nullptr, 0), expected);
    EXPECT_EQ(group->description(), expected);
}

TEST_F(DuplicateGroupTest, TheChoosersFilterPartsCountPhotosWithActionsNotActions)
{
    struct Case {
        const char* what;
        std::vector<QStringList> actions;  // photo label, then action kinds ("trash", "flag")
        bool zero, one, multiple;
    };
    const std::vector<Case> cases = {
        {"no action", {}, true, false, false},
        {"one photo, one action", {{"a2", "trash"}}, false, true, false},
        {"one photo, two actions", {{"a2", "trash", "flag"}}, false, true, false},
        {"two photos", {{"a2", "trash"}, {"a3", "flag"}}, false, false, true},
    };
    const auto zero = platform::predicateWithFormat(QStringLiteral("photosWithAction[SIZE] == 0"));
    const auto one = platform::predicateWithFormat(QStringLiteral("photosWithAction[SIZE] == 1"));
    const auto multiple = platform::predicateWithFormat(QStringLiteral("photosWithAction[SIZE] > 1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto group = std::make_shared<VLDuplicateGroup>();
        group->setDuplicatePhotos(byLabels({"a1", "a2", "a3"}));
        for (const QStringList& entry : c.actions) {
            for (const QString& kind : entry.mid(1)) {
                std::shared_ptr<VLDuplicateAction> action;
                if (kind == QLatin1String("trash"))
                    action = std::make_shared<TestTrashAction>();
                else
                    action = std::make_shared<TestFlagAction>();
                group->addDuplicateAction(action, byLabel(entry.first()));
            }
        }
        const platform::Value value(std::static_pointer_cast<platform::Object>(group));
        EXPECT_EQ(zero->evaluateWithObject(value), c.zero);
        EXPECT_EQ(one->evaluateWithObject(value), c.one);
        EXPECT_EQ(multiple->evaluateWithObject(value), c.multiple);
    }
}

TEST_F(DuplicateGroupTest, PhotosWithActionIsObservedThroughTheActions)
{
    auto group = std::make_shared<VLDuplicateGroup>();
    group->setDuplicatePhotos(byLabels({"a1", "a2"}));
    int changes = 0;
    const auto token = platform::observe(*group, QStringLiteral("photosWithAction"), {},
                                         [&](platform::Object&, const platform::KeyValueChange&) { ++changes; });
    group->addDuplicateAction(std::make_shared<TestTrashAction>(), byLabel("a2"));
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(platform::predicateWithFormat(QStringLiteral("photosWithAction[SIZE] == 1"))
                    ->evaluateWithObject(platform::Value(std::static_pointer_cast<platform::Object>(group))));
}
