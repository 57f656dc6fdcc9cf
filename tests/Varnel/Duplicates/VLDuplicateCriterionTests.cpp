// Duplicate criteria on photos of fixture libraries read by the registry's
// readers: sorts, predicates, libraries and the random pick; equality,
// copies and stored forms; the library placeholder; prototype files; and the
// catalogue record of a library beside the general info-dictionary form.

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLLibraryCriterion.h"
#include "Varnel/Source/Duplicates/VLPredicateCriterion.h"
#include "Varnel/Source/Duplicates/VLRandomCriterion.h"
#include "Varnel/Source/Duplicates/VLSortCriterion.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "tests/fixtures/PreferencesWriter.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SortDescriptor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace duplicatetest;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace duplicatecriteriontest {

Value operatorEntries(std::initializer_list<const char*> names)
{
    ValueArray entries;
    int position = 0;
    for (const char* name : names)
        entries.push_back(Value(ValueDictionary{{"name", Value(name)}, {"value", Value(position++)}}));
    return Value(std::move(entries));
}

// Prototypes written as a test's own info dictionaries, independent of the bundle resource.
ValueArray testPrototypeInfos()
{
    const Value twoWays = operatorEntries({"is lowest", "is highest"});
    return {
        Value(ValueDictionary{{"class", Value("VLSortCriterion")},
                              {"properties", Value(ValueDictionary{{"identifier", Value("size")},
                                                                   {"name", Value("Size")},
                                                                   {"operatorDicts", twoWays}})},
                              // Descending in the prototype: a stored criterion without operator still sorts ascending.
                              {"sortDescriptor", Value(ValueDictionary{{"key", Value("fileSize")},
                                                                       {"ascending", Value(false)}})}}),
        Value(ValueDictionary{{"class", Value("VLSortCriterion")},
                              {"properties", Value(ValueDictionary{{"identifier", Value("latitude")},
                                                                   {"name", Value("Latitude")},
                                                                   {"operatorDicts", twoWays}})},
                              {"sortDescriptor", Value(ValueDictionary{{"key", Value("latitude")},
                                                                       {"ascending", Value(true)}})}}),
        Value(ValueDictionary{{"class", Value("VLPredicateCriterion")},
                              {"properties", Value(ValueDictionary{{"identifier", Value("edited")},
                                                                   {"name", Value("Photo")},
                                                                   {"operatorDicts", operatorEntries({"is edited", "is not edited"})}})},
                              {"predicateFormat", Value("isEdited == YES")}}),
        Value(ValueDictionary{{"class", Value("VLPredicateCriterion")},
                              {"properties", Value(ValueDictionary{
                                                 {"identifier", Value("stars")},
                                                 {"name", Value("Rating")},
                                                 {"operatorDicts", operatorEntries({"is at least", "is less than"})},
                                                 {"allowableValues", Value(ValueArray{Value(ValueDictionary{
                                                                         {"value", Value(5)}, {"name", Value("5 stars")}})})}})},
                              {"predicateFormat", Value("rating >= $VALUE")}}),
        Value(ValueDictionary{{"class", Value("VLLibraryCriterion")},
                              {"properties", Value(ValueDictionary{{"identifier", Value("library")},
                                                                   {"name", Value("Library")},
                                                                   {"operatorDicts", operatorEntries({"is", "is not"})}})},
                              {"predicateFormat", Value("archive.library.GUID == $VALUE")}}),
        Value(ValueDictionary{{"class", Value("VLRandomCriterion")},
                              {"properties", Value(ValueDictionary{{"identifier", Value("any")}, {"name", Value("Any")}})}}),
        // A predicate criterion named "size" too, for equality across kinds.
        Value(ValueDictionary{{"class", Value("VLPredicateCriterion")},
                              {"properties", Value(ValueDictionary{{"identifier", Value("size")}})},
                              {"predicateFormat", Value("fileSize > 4")}}),
    };
}

class DuplicateCriterionTest : public DuplicateTest
{
protected:
    void SetUp() override
    {
        DuplicateTest::SetUp();
        registerDuplicateCriterionClasses();
        const QString path = m_folder.filePath(QStringLiteral("prototypes.plist"));
        platform::ErrorPtr error;
        ASSERT_TRUE(platform::writePropertyListFile(Value(testPrototypeInfos()), path, platform::PropertyListFormat::Xml,
                                                    &error));
        prototypes = VLDuplicateCriterion::prototypesFromFile(path);
        // Library criteria copied without user value ask the shared catalogue:
        // one of the test's own, over the test's user folders.
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.path());
        VLLibraryManager::resetSharedManagerForTesting();
        manager = VLLibraryManager::sharedManager();
        manager->setAutosave(false);
    }

    void TearDown() override
    {
        manager.reset();
        VLLibraryManager::resetSharedManagerForTesting();
        userFolders.reset();
        DuplicateTest::TearDown();
    }

    // Alpha: five photos with recorded file sizes 5, 3, 3, 9, 4; ratings
    // 2, 5, 5, 0, 1; photos 2 and 4 edited; photos 1 and 2 with latitudes.
    static fixtures::LibraryDescription alphaLibrary()
    {
        fixtures::LibraryDescription library = plainLibrary(QStringLiteral("Alpha"), 5);
        const std::int64_t sizes[] = {5, 3, 3, 9, 4};
        const int ratings[] = {2, 5, 5, 0, 1};
        const int editStates[] = {0, 1, 0, 2, 0};
        for (std::size_t i = 0; i < library.photos.size(); ++i) {
            fixtures::Photo& photo = library.photos[i];
            photo.files.front().recordedSize = sizes[i];
            photo.rating = ratings[i];
            photo.editState = editStates[i];
        }
        library.photos[0].latitude = 10.0;
        library.photos[0].longitude = 1.0;
        library.photos[1].latitude = 40.0;
        library.photos[1].longitude = 1.0;
        return library;
    }

    std::shared_ptr<VLDuplicateCriterion> criterion(const QString& identifier, const Value& operatorNumber = Value(),
                                                    const Value& userValue = Value())
    {
        ValueDictionary stored{{"identifier", Value(identifier)}};
        if (operatorNumber.hasValue())
            stored["operator"] = operatorNumber;
        if (userValue.hasValue())
            stored["userValue"] = userValue;
        auto made = VLDuplicateCriterion::criterionWithSpecDictionary(stored, prototypes);
        EXPECT_TRUE(made) << identifier.toStdString();
        return made;
    }

    VLPhotoSet photoSet(const std::shared_ptr<VLArchive>& snapshot, std::initializer_list<std::int64_t> ids)
    {
        VLPhotoSet set;
        for (std::int64_t id : ids)
            set.insert(photo(snapshot, id));
        return set;
    }

    static QStringList chosenLabels(const VLPhotoSet& chosen) { return labels(chosen.photos()); }

    std::vector<std::shared_ptr<VLDuplicateCriterion>> prototypes;
    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;
    std::shared_ptr<VLLibraryManager> manager;
};

} // namespace duplicatecriteriontest

using namespace duplicatecriteriontest;

// Every kind on one table: which photos each criterion chooses from which set.
TEST_F(DuplicateCriterionTest, EachKindChoosesAsItsOperatorAndValueSay)
{
    const auto alpha = loadSnapshot(alphaLibrary());
    const auto beta = loadSnapshot(plainLibrary(QStringLiteral("Beta"), 2));
    VLPhotoSet mixed = photoSet(alpha, {1, 2});
    for (VLPhoto* photo : photoSet(beta, {1, 2}))
        mixed.insert(photo);

    struct Row {
        const char* what;
        std::shared_ptr<VLDuplicateCriterion> criterion;
        VLPhotoSet photos;
        QStringList chosen;
    };
    const VLPhotoSet sizes5339 = photoSet(alpha, {1, 2, 3, 4});
    const VLPhotoSet all = photoSet(alpha, {1, 2, 3, 4, 5});
    const std::vector<Row> rows = {
        {"sizes 5 3 3 9, operator 0: both of size 3", criterion("size", Value(0)), sizes5339, {"Alpha:2", "Alpha:3"}},
        {"sizes 5 3 3 9, operator 1: the one of size 9", criterion("size", Value(1)), sizes5339, {"Alpha:4"}},
        {"a stored criterion without operator sorts ascending, the prototype descending", criterion("size"), sizes5339,
         {"Alpha:2", "Alpha:3"}},
        {"an operator beyond the entries sorts descending", criterion("size", Value(7)), sizes5339, {"Alpha:4"}},
        {"an operator that is not a number is none", criterion("size", Value("1")), sizes5339, {"Alpha:2", "Alpha:3"}},
        {"missing values come first ascending", criterion("latitude", Value(0)), all,
         {"Alpha:3", "Alpha:4", "Alpha:5"}},
        {"missing values come last descending", criterion("latitude", Value(1)), all, {"Alpha:2"}},
        {"a sort of no photos", criterion("size", Value(0)), VLPhotoSet(), {}},
        {"predicate, operator 0", criterion("edited", Value(0)), all, {"Alpha:2", "Alpha:4"}},
        {"predicate, no operator: as operator 0", criterion("edited"), all, {"Alpha:2", "Alpha:4"}},
        {"predicate, operator 1: the complement", criterion("edited", Value(1)), all,
         {"Alpha:1", "Alpha:3", "Alpha:5"}},
        {"predicate, an operator beyond the entries: as operator 0", criterion("edited", Value(5)), all,
         {"Alpha:2", "Alpha:4"}},
        {"$VALUE with a user value", criterion("stars", Value(0), Value(5)), all, {"Alpha:2", "Alpha:3"}},
        {"$VALUE with a user value, operator 1", criterion("stars", Value(1), Value(5)), all,
         {"Alpha:1", "Alpha:4", "Alpha:5"}},
        {"$VALUE without a user value chooses nothing", criterion("stars", Value(0)), all, {}},
        {"$VALUE without a user value, operator 1, chooses nothing too", criterion("stars", Value(1)), all, {}},
        {"a user value of the wrong type chooses nothing", criterion("stars", Value(0), Value("five")), all, {}},
        {"nor does its negation choose every photo", criterion("stars", Value(1), Value("five")), all, {}},
        {"a value of the offered sort that is not offered still compares", criterion("stars", Value(0), Value(2)),
         all, {"Alpha:1", "Alpha:2", "Alpha:3"}},
        {"a library's photos", criterion("library", Value(0), Value("GUID-Beta")), mixed, {"Beta:1", "Beta:2"}},
        {"the other libraries' photos", criterion("library", Value(1), Value("GUID-Beta")), mixed,
         {"Alpha:1", "Alpha:2"}},
        {"random: the first photo in group order", criterion("any"), photoSet(alpha, {3, 1, 2}), {"Alpha:3"}},
        {"random on one photo", criterion("any"), photoSet(alpha, {4}), {"Alpha:4"}},
        {"random on no photo", criterion("any"), VLPhotoSet(), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.criterion);
        QStringList chosen = chosenLabels(row.criterion->choosePhotosFromSet(row.photos));
        chosen.sort();
        EXPECT_EQ(chosen, row.chosen);
    }

    // Choosing changes nothing: the same criterion chooses the same again.
    const auto largest = criterion("size", Value(1));
    EXPECT_EQ(chosenLabels(largest->choosePhotosFromSet(sizes5339)), QStringList{"Alpha:4"});
    EXPECT_EQ(chosenLabels(largest->choosePhotosFromSet(sizes5339)), QStringList{"Alpha:4"});

    // The plain base class is no criterion.
    VLDuplicateCriterion plain;
    EXPECT_THROW(plain.choosePhotosFromSet(all), platform::Exception);
}

TEST_F(DuplicateCriterionTest, EqualityCopiesSpecsAndDescriptions)
{
    ASSERT_EQ(prototypes.size(), 7u);
    const auto sizeSort = criterion("size", Value(0));
    const auto sizeSortOtherOperator = criterion("size", Value(1), Value(3));
    const auto sizePredicate = VLDuplicateCriterion::criterionWithSpecDictionary(
        {{"identifier", Value("size")}}, {prototypes[6]});
    const auto edited = criterion("edited");
    const auto library = criterion("library", Value(0), Value("GUID-X"));
    auto libraryAsPredicate = std::make_shared<VLPredicateCriterion>();
    libraryAsPredicate->setIdentifier(QStringLiteral("library"));
    auto otherSort = std::static_pointer_cast<VLSortCriterion>(sizeSort->copyWithZone());
    otherSort->setSortDescriptor(platform::SortDescriptor(QStringLiteral("date")));
    auto unnamedA = std::make_shared<VLRandomCriterion>();
    auto unnamedB = std::make_shared<VLRandomCriterion>();

    struct Row {
        const char* what;
        std::shared_ptr<VLDuplicateCriterion> a, b;
        bool equal;
    };
    const std::vector<Row> rows = {
        {"same identifier, other operator and user value", criterion("stars", Value(0), Value(5)),
         criterion("stars", Value(1), Value(2)), true},
        {"sorts of the same identifier, equal in direction, other user values", sizeSort,
         criterion("size", Value(0), Value(3)), true},
        // The operator turns a sort's descriptor, and equal sorts need equal descriptors.
        {"sorts of the same identifier, other operators", sizeSort, sizeSortOtherOperator, false},
        {"a sort and a predicate of the same identifier", sizeSort, sizePredicate, false},
        {"a predicate and a sort of the same identifier", sizePredicate, sizeSort, false},
        {"a library criterion is a kind of predicate criterion", libraryAsPredicate, library, true},
        {"but not the other way round", library, libraryAsPredicate, false},
        {"other identifiers", edited, sizePredicate, false},
        {"sorts with other descriptors", sizeSort, otherSort, false},
        {"both without identifier", unnamedA, unnamedB, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.a->isEqual(*row.b), row.equal);
        if (row.equal) {
            EXPECT_EQ(row.a->hash(), row.b->hash());
        }
    }

    // A copy is new, and changing it leaves the prototype alone.
    const auto prototype = std::static_pointer_cast<VLSortCriterion>(
        VLDuplicateCriterion::criterionPrototypeWithIdentifier(QStringLiteral("size"), prototypes));
    ASSERT_TRUE(prototype && prototype->sortDescriptor());
    EXPECT_FALSE(prototype->sortDescriptor()->ascending());
    auto copy = std::static_pointer_cast<VLSortCriterion>(prototype->copyWithZone());
    EXPECT_NE(copy, prototype);
    EXPECT_EQ(copy->sortDescriptor(), prototype->sortDescriptor());
    copy->setOperator(Value(0));
    copy->setName(QStringLiteral("Changed"));
    EXPECT_TRUE(copy->sortDescriptor()->ascending());
    EXPECT_FALSE(prototype->sortDescriptor()->ascending());
    EXPECT_EQ(prototype->name(), "Size");
    EXPECT_FALSE(prototype->operatorNumber().hasValue());

    // Stored forms: what is stored, and what reads back.
    EXPECT_EQ(sizeSortOtherOperator->specDictionary(),
              (ValueDictionary{{"identifier", Value("size")}, {"operator", Value(1)}, {"userValue", Value(3)}}));
    EXPECT_EQ(edited->specDictionary(), (ValueDictionary{{"identifier", Value("edited")}}));
    const auto readBack = VLDuplicateCriterion::criterionWithSpecDictionary(sizeSortOtherOperator->specDictionary(),
                                                                            prototypes);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->specDictionary(), sizeSortOtherOperator->specDictionary());
    EXPECT_EQ(VLDuplicateCriterion::criterionWithSpecDictionary({{"identifier", Value("nothing")}}, prototypes), nullptr);
    EXPECT_EQ(VLDuplicateCriterion::criterionWithSpecDictionary({{"identifier", Value(3)}}, prototypes), nullptr);
    EXPECT_EQ(VLDuplicateCriterion::criterionWithSpecDictionary({}, prototypes), nullptr);

    // Names for the editor and the logs.
    const auto stars = criterion("stars", Value(1), Value(5));
    EXPECT_EQ(stars->description(), "Rating is less than 5 stars");
    EXPECT_EQ(criterion("stars", Value(4), Value(5))->description(), "Rating 5 stars");
    EXPECT_EQ(criterion("stars", Value(0), Value(2))->description(), "Rating is at least");
    EXPECT_EQ(criterion("any")->description(), "Any");
    EXPECT_TRUE(criterion("stars", Value(9))->localizedOperatorName().isNull());

    // The rule editor's row sets operator and user value, or clears them.
    auto edited2 = criterion("stars");
    edited2->setValuesFromCriteria({Value(ValueDictionary{{"value", Value("stars")}}),
                                    Value(ValueDictionary{{"value", Value(1)}}),
                                    Value(ValueDictionary{{"value", Value(5)}})});
    EXPECT_EQ(edited2->operatorNumber(), Value(1));
    EXPECT_EQ(edited2->userValue(), Value(5));
    edited2->setValuesFromCriteria({Value(ValueDictionary{{"value", Value("stars")}})});
    EXPECT_FALSE(edited2->operatorNumber().hasValue());
    EXPECT_FALSE(edited2->userValue().hasValue());
}

TEST_F(DuplicateCriterionTest, PrototypeFilesThatCannotBeReadGiveNone)
{
    EXPECT_TRUE(VLDuplicateCriterion::prototypesFromFile(m_folder.filePath(QStringLiteral("missing.plist"))).empty());
    const QString garbage = m_folder.filePath(QStringLiteral("garbage.plist"));
    testsupport::writeFile(garbage, QByteArray("<plist><array><dict><key>class"));
    EXPECT_TRUE(VLDuplicateCriterion::prototypesFromFile(garbage).empty());
    EXPECT_TRUE(VLDuplicateCriterion::prototypesFromFile(QString()).empty());

    // Entries that make no criterion are left out; the rest keep their order.
    const QString mixed = m_folder.filePath(QStringLiteral("mixed.plist"));
    ValueArray infos = testPrototypeInfos();
    infos.insert(infos.begin(), Value("not a dictionary"));
    infos.insert(infos.begin() + 2, Value(ValueDictionary{{"class", Value("VLPhoto")}}));
    platform::ErrorPtr error;
    ASSERT_TRUE(platform::writePropertyListFile(Value(infos), mixed, platform::PropertyListFormat::Xml, &error));
    const auto read = VLDuplicateCriterion::prototypesFromFile(mixed);
    QStringList identifiers;
    for (const auto& prototype : read)
        identifiers << prototype->identifier() + QLatin1Char('/') + prototype->className();
    EXPECT_EQ(identifiers, (QStringList{"size/VLSortCriterion", "latitude/VLSortCriterion", "edited/VLPredicateCriterion",
                                        "stars/VLPredicateCriterion", "library/VLLibraryCriterion",
                                        "any/VLRandomCriterion", "size/VLPredicateCriterion"}));
}

// The "defaultLibrary" placeholder and the library copied without user value.
class LibraryPlaceholderTest : public DuplicateCriterionTest
{
protected:
    // iPhoto's current library is "Other", as its domain says from before the catalogue starts.
    void SetUp() override
    {
        DuplicateCriterionTest::SetUp();
        otherPath = m_folder.filePath(QStringLiteral("libraries/Other"));
        makeCurrent(otherPath);
        ASSERT_TRUE(QDir().mkpath(otherPath));
        manager.reset();
        VLLibraryManager::resetSharedManagerForTesting();
        // Starting up, the catalogue takes in iPhoto's current library.
        manager = VLLibraryManager::sharedManager();
        manager->setAutosave(false);
        ASSERT_EQ(manager->libraries().size(), 1u);
        other = manager->libraries().front();
        other->setGUID(QStringLiteral("GUID-Other"));
        other->setName(QStringLiteral("Other"));
    }

    std::shared_ptr<VLLibrary> catalogue(const QString& path, const QString& name)
    {
        EXPECT_TRUE(QDir().mkpath(path));
        auto library = makeLibrary(path, name);
        manager->addLibrary(library);
        return library;
    }

    void makeCurrent(const QString& path)
    {
        fixtures::writeUserPreferences({{"com.apple.iPhoto", fixtures::PlistForm::Xml, {{"RootDirectory", Value(path)}}}},
                                       m_folder.path());
    }

    QString otherPath;
    std::shared_ptr<VLLibrary> other;
};

TEST_F(LibraryPlaceholderTest, DefaultLibraryNamesTheLibraryAtTheDefaultPathElseTheActiveOne)
{
    const QString defaultPath = VLDefaultLibraryPath();
    ASSERT_EQ(manager->activeLibrary(), other);

    const auto placeholder = [this](const Value& userValue) {
        auto made = criterion(QStringLiteral("library"), Value(0), userValue);
        made->replacePlaceholdersWithLibraryManager(*manager);
        return made->userValue();
    };
    // The default path is not catalogued: the active library.
    EXPECT_EQ(placeholder(Value("defaultLibrary")), Value("GUID-Other"));
    // Another value, and a placeholder in another case, stay as they are.
    EXPECT_EQ(placeholder(Value("GUID-Someone")), Value("GUID-Someone"));
    EXPECT_EQ(placeholder(Value("DefaultLibrary")), Value("DefaultLibrary"));

    catalogue(defaultPath, QStringLiteral("Home"));
    EXPECT_EQ(placeholder(Value("defaultLibrary")), Value("GUID-Home"));

    // Neither: the placeholder stays.
    VLLibraryManager empty;
    empty.setAutosave(false);
    auto lonely = criterion(QStringLiteral("library"), Value(0), Value("defaultLibrary"));
    lonely->replacePlaceholdersWithLibraryManager(empty);
    EXPECT_EQ(lonely->userValue(), Value("defaultLibrary"));

    // A copy without user value names the active library and offers them all.
    const auto prototype = VLDuplicateCriterion::criterionPrototypeWithIdentifier(QStringLiteral("library"), prototypes);
    const auto copy = prototype->copyWithZone();
    EXPECT_EQ(copy->userValue(), Value("GUID-Other"));
    EXPECT_EQ(copy->localizedUserValue(), "Other");
    EXPECT_EQ(copy->allowableValues(),
              (ValueArray{Value(ValueDictionary{{"value", Value("GUID-Other")}, {"name", Value("Other")}}),
                          Value(ValueDictionary{{"value", Value("GUID-Home")}, {"name", Value("Home")}})}));
    EXPECT_FALSE(prototype->userValue().hasValue());
    EXPECT_TRUE(prototype->allowableValues().empty());
}

// A library's catalogue record is its own flat form: the general form
// neither reads nor writes it, and a stored value cannot make a library.
TEST_F(DuplicateCriterionTest, TheCatalogueRecordOfALibraryStaysAsItWas)
{
    const QString path = m_folder.filePath(QStringLiteral("libraries/Kept"));
    ASSERT_TRUE(QDir().mkpath(path));
    const ValueDictionary record{{"path", Value(path)}, {"name", Value("Kept")}, {"GUID", Value("GUID-Kept")}};
    const auto library = VLLibrary::create(record);
    ASSERT_TRUE(library);
    const ValueDictionary written = library->infoDictionary();
    EXPECT_EQ(written.at("path"), Value(path));
    EXPECT_EQ(written.at("name"), Value("Kept"));
    EXPECT_EQ(written.at("GUID"), Value("GUID-Kept"));
    EXPECT_EQ(written.count("class"), 0u);
    EXPECT_EQ(VLLibrary::create(written)->infoDictionary(), written);

    // Stored among free-form values, the record stays a dictionary, with or without a class.
    EXPECT_EQ(convertFromInfoDictionary(Value(written)), Value(written));
    ValueDictionary named = written;
    named["class"] = Value("VLLibrary");
    EXPECT_EQ(convertFromInfoDictionary(Value(named)), Value(named));
    // A criterion read from a dictionary that names the library class is still a criterion.
    const auto criterion = objectFromInfoDictionary<VLDuplicateCriterion>(Value(named));
    ASSERT_TRUE(criterion);
    EXPECT_EQ(criterion->className(), "VLDuplicateCriterion");
}

// Every prototype of the bundle resource on a small group: it chooses what
// its name and operator say.
TEST_F(DuplicateCriterionTest, EveryAuthoredPrototypeChoosesWhatItsNameSays)
{
    const auto alpha = loadSnapshot(alphaLibrary());
    const auto beta = loadSnapshot(plainLibrary(QStringLiteral("Beta"), 2));
    const VLPhotoSet group = photoSet(alpha, {1, 2, 3, 4, 5});
    VLPhotoSet mixed = photoSet(alpha, {1, 2});
    for (VLPhoto* photo : photoSet(beta, {1, 2}))
        mixed.insert(photo);

    const auto& authored = VLDuplicateCriterion::criterionPrototypes();
    QStringList identifiers;
    for (const auto& prototype : authored)
        identifiers << prototype->identifier();
    EXPECT_EQ(identifiers, (QStringList{"fileSize", "date", "rating", "ratingAtLeast", "isEdited", "belongsToLibrary",
                                        "random"}));

    struct Row {
        const char* identifier;
        Value operatorNumber;
        Value userValue;
        bool mixedGroup;
        QString description;
        QStringList chosen;
    };
    // Sizes 5 3 3 9 4, dates in id order, ratings 2 5 5 0 1, photos 2 and 4 edited.
    const std::vector<Row> rows = {
        {"fileSize", Value(0), Value(), false, "File size is smallest", {"Alpha:2", "Alpha:3"}},
        {"fileSize", Value(1), Value(), false, "File size is largest", {"Alpha:4"}},
        {"date", Value(0), Value(), false, "Date is oldest", {"Alpha:1"}},
        {"date", Value(1), Value(), false, "Date is newest", {"Alpha:5"}},
        {"rating", Value(0), Value(), false, "Rating is lowest", {"Alpha:4"}},
        {"rating", Value(1), Value(), false, "Rating is highest", {"Alpha:2", "Alpha:3"}},
        {"ratingAtLeast", Value(0), Value(3), false, "Rating is at least 3 stars", {"Alpha:2", "Alpha:3"}},
        {"ratingAtLeast", Value(1), Value(3), false, "Rating is less than 3 stars", {"Alpha:1", "Alpha:4", "Alpha:5"}},
        {"ratingAtLeast", Value(0), Value(1), false, "Rating is at least 1 star",
         {"Alpha:1", "Alpha:2", "Alpha:3", "Alpha:5"}},
        {"isEdited", Value(0), Value(), false, "Photo is edited", {"Alpha:2", "Alpha:4"}},
        {"isEdited", Value(1), Value(), false, "Photo is not edited", {"Alpha:1", "Alpha:3", "Alpha:5"}},
        {"belongsToLibrary", Value(0), Value("GUID-Beta"), true, "Library is", {"Beta:1", "Beta:2"}},
        {"belongsToLibrary", Value(1), Value("GUID-Beta"), true, "Library is not", {"Alpha:1", "Alpha:2"}},
        {"random", Value(), Value(), false, "Any one photo", {"Alpha:1"}},
    };
    QStringList checked;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.identifier) + " " + row.operatorNumber.description().toStdString());
        ValueDictionary stored{{"identifier", Value(row.identifier)}};
        if (row.operatorNumber.hasValue())
            stored["operator"] = row.operatorNumber;
        if (row.userValue.hasValue())
            stored["userValue"] = row.userValue;
        const auto made = VLDuplicateCriterion::criterionWithSpecDictionary(stored);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->description(), row.description);
        QStringList chosen = chosenLabels(made->choosePhotosFromSet(row.mixedGroup ? mixed : group));
        chosen.sort();
        EXPECT_EQ(chosen, row.chosen);
        if (!checked.contains(QString::fromLatin1(row.identifier)))
            checked << QString::fromLatin1(row.identifier);
    }
    EXPECT_EQ(checked, identifiers);

    // Each prototype written as an info dictionary reads back as an equal
    // criterion with the same stored form.
    for (const auto& prototype : authored) {
        SCOPED_TRACE(prototype->identifier().toStdString());
        const auto again = objectFromInfoDictionary<VLDuplicateCriterion>(Value(prototype->infoDictionary()));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->className(), prototype->className());
        EXPECT_TRUE(again->isEqual(*prototype));
        EXPECT_EQ(again->infoDictionary(), prototype->infoDictionary());
    }
}
