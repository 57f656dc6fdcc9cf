// A rule's action entries: which photos of a group receive an action, the
// scope names, stored entries (good, bad and of the wrong type) and the
// authored prototypes.

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

using namespace duplicatetest;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace actionentrytest {

class ActionEntryTest : public DuplicateTest
{
protected:
    // A group of the first `count` photos of a plain library, with each
    // action class written as its class name: "1:VLTrashAction".
    std::shared_ptr<VLDuplicateGroup> groupOf(int count)
    {
        if (!snapshot)
            snapshot = loadSnapshot(plainLibrary(QStringLiteral("Alpha"), 4));
        auto group = std::make_shared<VLDuplicateGroup>();
        std::vector<VLPhoto*> photos;
        for (int id = 1; id <= count; ++id)
            photos.push_back(photo(snapshot, id));
        group->setDuplicatePhotos(photos);
        return group;
    }

    static QStringList actionLabels(const VLDuplicateGroup& group)
    {
        QStringList labels;
        for (const auto& action : group.duplicateActions())
            labels << action->photo()->idString() + QLatin1Char(':') + action->className();
        return labels;
    }

    VLPhoto* p(int id) { return photo(snapshot, id); }

    std::shared_ptr<VLArchive> snapshot;
};

ValueDictionary storedEntry(const Value& actionClass, const Value& scope)
{
    ValueDictionary properties;
    if (scope.hasValue())
        properties["actionScope"] = scope;
    ValueDictionary stored{{"class", Value("VLActionSpec")}, {"properties", Value(properties)}};
    if (actionClass.hasValue())
        stored["actionClass"] = actionClass;
    return stored;
}

} // namespace actionentrytest

using namespace actionentrytest;

TEST_F(ActionEntryTest, ScopesChooseWhichPhotosReceiveTheAction)
{
    const platform::Class* trash = &VLTrashAction::staticClass();
    const platform::Class* flag = &VLFlagAction::staticClass();
    struct Row {
        const char* what;
        int groupSize;
        QStringList existing;  // "<id>:<class>" assigned first
        std::vector<std::pair<const platform::Class*, int>> entries;
        int chosen;
        std::vector<int> chosenSet;  // the rule's chosen photos; empty: the chosen photo alone
        QStringList added;
    };
    const std::vector<Row> rows = {
        {"scope 0: the chosen photo", 4, {}, {{trash, 0}}, 2, {}, {"2:VLTrashAction"}},
        {"scope 0 on a photo that has the action adds nothing", 4, {"2:VLTrashAction"}, {{trash, 0}}, 2, {}, {}},
        {"an action of a subclass counts as one of the class", 4, {"2:TestFirmTrashAction"},
         {{&TestTrashAction::staticClass(), 0}}, 2, {}, {}},
        {"but not the other way round", 4, {"2:TestTrashAction"}, {{&TestFirmTrashAction::staticClass(), 0}}, 2, {},
         {"2:TestFirmTrashAction"}},
        {"other classes coexist", 4, {"2:VLFlagAction"}, {{trash, 0}}, 2, {}, {"2:VLTrashAction"}},
        {"scope 1: every other photo, in group order", 4, {}, {{trash, 1}}, 3, {},
         {"1:VLTrashAction", "2:VLTrashAction", "4:VLTrashAction"}},
        {"scope 1 on a group of one adds nothing", 1, {}, {{trash, 1}}, 1, {}, {}},
        {"scope 2 on a group of one gives that photo the action", 1, {}, {{trash, 2}}, 1, {}, {"1:VLTrashAction"}},
        {"scope 2: every photo", 3, {"3:VLTrashAction"}, {{trash, 2}}, 1, {}, {"1:VLTrashAction", "2:VLTrashAction"}},
        {"a flag and a trash entry of scope 1: one of each for every other photo", 3, {}, {{flag, 1}, {trash, 1}}, 2,
         {}, {"1:VLFlagAction", "3:VLFlagAction", "1:VLTrashAction", "3:VLTrashAction"}},
        {"scope 1 never reaches a photo the rule chose", 4, {}, {{trash, 1}}, 1, {1, 2},
         {"3:VLTrashAction", "4:VLTrashAction"}},
        {"scope 1 with every photo chosen adds nothing", 3, {}, {{trash, 1}}, 2, {1, 2, 3}, {}},
        {"scope 0 and 2 do not look at the others chosen", 3, {}, {{flag, 0}, {trash, 2}}, 2, {1, 2},
         {"2:VLFlagAction", "1:VLTrashAction", "2:VLTrashAction", "3:VLTrashAction"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto group = groupOf(row.groupSize);
        for (const QString& label : row.existing) {
            const QStringList parts = label.split(QLatin1Char(':'));
            auto action = std::dynamic_pointer_cast<VLDuplicateAction>(platform::Class::named(parts[1])->createInstance());
            group->addDuplicateAction(action, p(parts[0].toInt()));
        }
        VLPhotoSet chosen;
        for (int id : row.chosenSet)
            chosen.insert(p(id));
        for (const auto& [actionClass, scope] : row.entries) {
            const auto entry = VLActionSpec::specWithClass(actionClass, scope);
            if (row.chosenSet.empty())
                entry->applyToDuplicateGroupChosenPhoto(*group, p(row.chosen));
            else
                entry->applyToDuplicateGroupChosenPhoto(*group, p(row.chosen), chosen);
        }
        EXPECT_EQ(actionLabels(*group).mid(row.existing.size()), row.added);
        // Each new action is bound to the group.
        for (const auto& action : group->duplicateActions())
            EXPECT_EQ(action->duplicateGroup(), group);
    }

    // Programming errors raise.
    const auto group = groupOf(2);
    const auto snapshotB = loadSnapshot(plainLibrary(QStringLiteral("Beta"), 1));
    EXPECT_THROW(VLActionSpec::specWithClass(trash, 0)->applyToDuplicateGroupChosenPhoto(*group, photo(snapshotB, 1)),
                 platform::Exception);
    EXPECT_THROW(VLActionSpec::specWithClass(trash, 0)->applyToDuplicateGroupChosenPhoto(*group, nullptr),
                 platform::Exception);
    for (int scope : {3, -1}) {
        EXPECT_THROW(VLActionSpec::specWithClass(trash, scope)->applyToDuplicateGroupChosenPhoto(*group, p(1)),
                     platform::Exception);
    }
    EXPECT_THROW(VLActionSpec::specWithClass(nullptr, 0)->applyToDuplicateGroupChosenPhoto(*group, p(1)),
                 platform::Exception);
    EXPECT_TRUE(group->duplicateActions().empty());
}

TEST_F(ActionEntryTest, StoredEntriesCopiesAndDescriptions)
{
    // Scope names from the table, numbers where it has none.
    struct Name {
        int scope;
        QString name;
    };
    for (const Name& row : {Name{0, "The chosen photo"}, Name{1, "The other photos"}, Name{2, "All photos in the group"},
                            Name{3, "3"}, Name{-1, "-1"}}) {
        EXPECT_EQ(VLActionSpec::localizedNameForActionScope(row.scope), row.name);
    }
    EXPECT_EQ(VLActionSpec::specWithClass(&VLTrashAction::staticClass(), 1)->description(),
              "Move to Trash the other photos");
    EXPECT_EQ(VLActionSpec::specWithClass(&VLFlagAction::staticClass(), 0)->description(), "Flag the chosen photo");
    EXPECT_EQ(VLActionSpec::specWithClass(&VLFlagAction::staticClass(), 7)->description(), "Flag 7");

    // Written and read back; through a property-list file as well.
    const auto entry = VLActionSpec::specWithClass(&VLFlagAction::staticClass(), 2);
    const ValueDictionary written = entry->infoDictionary();
    EXPECT_EQ(written, storedEntry(Value("VLFlagAction"), Value(std::int64_t(2))));
    const QString path = m_folder.filePath(QStringLiteral("entry.plist"));
    ASSERT_TRUE(platform::writePropertyListFile(Value(written), path, platform::PropertyListFormat::Binary, nullptr));
    for (const Value& stored : {Value(written), platform::readPropertyListFile(path, nullptr, nullptr)}) {
        const auto read = objectFromInfoDictionary<VLActionSpec>(stored);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->actionClass(), &VLFlagAction::staticClass());
        EXPECT_EQ(read->actionScope(), 2);
    }

    // A copy is a new entry with equal values, and changing it leaves the original alone.
    const auto copy = entry->copyWithZone();
    EXPECT_NE(copy, entry);
    EXPECT_EQ(copy->actionClass(), entry->actionClass());
    EXPECT_EQ(copy->actionScope(), 2);
    copy->setActionScope(0);
    copy->setActionClass(&VLTrashAction::staticClass());
    EXPECT_EQ(entry->actionScope(), 2);
    EXPECT_EQ(entry->actionClass(), &VLFlagAction::staticClass());

    EXPECT_EQ(entry->debugDictionary().at("actionClass"), Value("VLFlagAction"));
}

// A stored entry that names no action class or no valid scope is not made: no
// rule applies an action to photos nobody meant.
TEST_F(ActionEntryTest, StoredEntriesWithoutClassOrScopeAreNotMade)
{
    struct Row {
        const char* what;
        ValueDictionary stored;
        bool made;
        int scope;
    };
    ValueDictionary extra = storedEntry(Value("VLHideAction"), Value(1));
    extra["properties"] = Value(ValueDictionary{{"actionScope", Value(1)}, {"colour", Value("red")}});
    const std::vector<Row> rows = {
        {"a good entry", storedEntry(Value("VLTrashAction"), Value(1)), true, 1},
        {"a whole real number", storedEntry(Value("VLTrashAction"), Value(2.0)), true, 2},
        {"no scope: the chosen photo", storedEntry(Value("VLTrashAction"), Value()), true, 0},
        {"unknown properties are passed over", extra, true, 1},
        {"the mark action, named by code", storedEntry(Value("VLMarkPhotoDuplicateAction"), Value(0)), true, 0},
        {"a class that no longer exists", storedEntry(Value("VLRotateAction"), Value(1)), false, 0},
        {"no class", storedEntry(Value(), Value(1)), false, 0},
        {"a class name of the wrong type", storedEntry(Value(5), Value(1)), false, 0},
        {"a class that is no action", storedEntry(Value("VLPhoto"), Value(1)), false, 0},
        {"the action base class", storedEntry(Value("VLDuplicateAction"), Value(1)), false, 0},
        {"scope 3", storedEntry(Value("VLTrashAction"), Value(3)), false, 0},
        {"scope -1", storedEntry(Value("VLTrashAction"), Value(-1)), false, 0},
        {"a scope as text", storedEntry(Value("VLTrashAction"), Value("1")), false, 0},
        {"a scope of words", storedEntry(Value("VLTrashAction"), Value("all others")), false, 0},
        {"a fractional scope", storedEntry(Value("VLTrashAction"), Value(1.5)), false, 0},
        {"a boolean scope", storedEntry(Value("VLTrashAction"), Value(true)), false, 0},
        {"a scope far out of range", storedEntry(Value("VLTrashAction"), Value(std::int64_t(1) << 32)), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const WarningCollector warnings("varnel.duplicates.rules");
        const auto read = objectFromInfoDictionary<VLActionSpec>(Value(row.stored));
        ASSERT_EQ(read != nullptr, row.made);
        if (read) {
            EXPECT_EQ(read->actionScope(), row.scope);
            EXPECT_TRUE(warnings.messages().isEmpty());
        } else {
            EXPECT_EQ(warnings.messages().size(), 1) << warnings.messages().join(QLatin1Char('\n')).toStdString();
        }
    }
    // A list keeps the entries that are made, in order.
    const auto list = objectsFromInfoDictionaries<VLActionSpec>(
        Value(ValueArray{Value(storedEntry(Value("VLFlagAction"), Value(0))), Value(storedEntry(Value("Gone"), Value(1))),
                         Value("not an entry"), Value(storedEntry(Value("VLTrashAction"), Value(1)))}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->actionClass(), &VLFlagAction::staticClass());
    EXPECT_EQ(list[1]->actionClass(), &VLTrashAction::staticClass());
}

TEST_F(ActionEntryTest, TheAuthoredPrototypesOfferEachActionForTheOtherPhotos)
{
    const auto& prototypes = VLActionSpec::actionSpecPrototypes();
    QStringList described;
    std::vector<const platform::Class*> classes;
    for (const auto& prototype : prototypes) {
        classes.push_back(prototype->actionClass());
        described << prototype->description();
        EXPECT_EQ(prototype->actionScope(), 1);
    }
    EXPECT_EQ(classes, VLDuplicateAction::registeredActionClasses());
    EXPECT_EQ(described.first(), "Move to Trash the other photos");
    // Read once and kept.
    EXPECT_EQ(&VLActionSpec::actionSpecPrototypes(), &prototypes);

    EXPECT_TRUE(VLActionSpec::prototypesFromFile(m_folder.filePath(QStringLiteral("missing.plist"))).empty());
    const QString garbage = m_folder.filePath(QStringLiteral("garbage.plist"));
    testsupport::writeFile(garbage, QByteArray("<plist><array><dict><key>class"));
    EXPECT_TRUE(VLActionSpec::prototypesFromFile(garbage).empty());
}
