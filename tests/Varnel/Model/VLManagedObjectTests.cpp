// The snapshot entity base on a small test model with a superentity: its
// identity, annotations and copying, the models made from one file, the
// entity key information, and the proxy in the photo application's
// scripting, on a small scripting model of the same shape.

#include "Varnel/Model/VLManagedObjectTestProxies.h"
#include "Varnel/Model/VLManagedObjectTestSupport.h"

#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/CUScriptObject.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"
#include "VLManagedObjectTestScriptingScriptObjectClasses.h"
#include "VarnEntityClasses.h"
#include "Varnel/Source/VLManagedObject/VLEntityKeyInfo.h"
#include "Varnel/Source/VLScriptObject/VLScriptObject.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

PLATFORM_DEFINE_ENTITY_CLASS(VLManagedObjectTestAlbum);

const VLScriptObjectClass& VLTestScriptApplication::staticClass()
{
    static const VLScriptObjectClass cls(
        platform::ClassBuilder<VLTestScriptApplication>(QStringLiteral("VLTestScriptApplication")).factory());
    return cls;
}
const VLTestScriptAlbumClass& VLTestScriptAlbum::staticClass()
{
    static const VLTestScriptAlbumClass cls(
        platform::ClassBuilder<VLTestScriptAlbum>(QStringLiteral("VLTestScriptAlbum")).factory());
    return cls;
}
const VLScriptObjectClass& VLTestScriptKeyword::staticClass()
{
    static const VLScriptObjectClass cls(
        platform::ClassBuilder<VLTestScriptKeyword>(QStringLiteral("VLTestScriptKeyword")).factory());
    return cls;
}

platform::Value VLTestScriptAlbumClass::scriptIdentifierForManagedIdentifier(const platform::Value& identifier) const
{
    const qint64 id = identifier.toInt64();
    return platform::Value(id < (qint64(1) << 32) ? id + (qint64(1) << 32) : id);
}

namespace vlmanagedobjecttest {

using platform::Value;

// Registers the test scripting model once, as the application does at start.
void registerScripting()
{
    static const bool registered = [] {
        registerVLManagedObjectTestScriptingScriptObjectClasses();
        platform::ErrorPtr error;
        std::shared_ptr<const platform::ManagedObjectModel> scripting =
            platform::ManagedObjectModel::modelWithContentsOfFile(
                testsupport::sourcePath(QStringLiteral("tests/Varnel/Model/VLManagedObjectTestScripting.mom")), &error);
        EXPECT_TRUE(scripting) << (error ? error->localizedDescription().toStdString() : std::string());
        CUScriptObject::registerScriptModel(scripting, QStringLiteral("org.varnel.test.entitybase"));
        return true;
    }();
    (void)registered;
}

// The reason of the internal-inconsistency exception `call` raises; empty
// when it raises none.
template <class Call>
QString failureOf(Call call)
{
    try {
        call();
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.name(), platform::Exception::InternalInconsistency);
        return exception.reason();
    }
    return QString();
}

// Records the info dictionaries it was made from.
class RecordingFormatter : public platform::Formatter
{
public:
    explicit RecordingFormatter(platform::ValueDictionary info)
        : m_info(std::move(info))
    {
    }
    QString stringForObjectValue(const Value& value) const override { return value.toString(); }
    bool getObjectValue(Value* object, const QString& string, QString*) const override
    {
        *object = Value(string);
        return true;
    }
    const platform::ValueDictionary& info() const { return m_info; }

private:
    platform::ValueDictionary m_info;
};

} // namespace vlmanagedobjecttest

TEST(VLManagedObject, DerivesFromTheOrderedManagedObject)
{
    EXPECT_TRUE(VLManagedObject::staticClass().isSubclassOf(ZROrderedManagedObject::staticClass()));
}

TEST(VLManagedObject, IdentifiersAndTemporaryIdentifiers)
{
    using platform::Value;
    vlmodeltest::Stack stack = vlmodeltest::makeStack();
    struct Row {
        Value id;
        bool temporary;
        const char* idString;  // null: none
        const char* why;
    };
    const Row rows[] = {
        {Value(qint64(0)), false, "0", "0 is not temporary"},
        {Value(qint64(-1)), true, "-1", "the first temporary identifier"},
        {Value(qint64(42)), false, "42", "a library's primary key"},
        {Value(qint64(2147483648)), false, "2147483648", "64-bit: not read as a negative 32-bit number"},
        {Value(qint64(-4294967296)), true, "-4294967296", "64-bit: not read as 0"},
        {Value(), false, nullptr, "no value reads as 0"},
    };
    for (const Row& row : rows) {
        VLManagedObject* album = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"), row.id);
        EXPECT_EQ(album->hasTemporaryID(), row.temporary) << row.why;
        if (row.idString)
            EXPECT_EQ(album->idString(), QString::fromLatin1(row.idString)) << row.why;
        else
            EXPECT_TRUE(album->idString().isNull()) << row.why;
        EXPECT_EQ(album->identifier(), row.id) << row.why;
    }
    VLManagedObject* keyword =
        vlmodeltest::insert(*stack.context, QStringLiteral("TestKeyword"), Value(qint64(3)), QStringLiteral("travel"));
    EXPECT_EQ(keyword->identifierKey(), u"name");
    EXPECT_EQ(keyword->identifier(), Value("travel"));
    // An entity without an identifier key has no identifier.
    EXPECT_THROW(vlmodeltest::insert(*stack.context, QStringLiteral("TestTag"))->identifier(), platform::Exception);
}

TEST(VLManagedObject, AnnotationsOfTheObjectsEntity)
{
    vlmodeltest::Stack stack = vlmodeltest::makeStack();
    VLManagedObject* album = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"));
    VLManagedObject* keyword = vlmodeltest::insert(*stack.context, QStringLiteral("TestKeyword"));
    VLManagedObject* tag = vlmodeltest::insert(*stack.context, QStringLiteral("TestTag"));
    EXPECT_TRUE(dynamic_cast<VLManagedObjectTestAlbum*>(album));

    EXPECT_EQ(album->identifierKey(), u"id");
    EXPECT_EQ(album->archiveRelationship(), u"albums");
    EXPECT_EQ(keyword->archiveRelationship(), u"keywords");
    EXPECT_EQ(album->sqlTableName(), u"SqAlbum");
    EXPECT_EQ(keyword->sqlTableName(), u"SqItem");
    EXPECT_EQ(album->sqlColumnNameForKey(QStringLiteral("guid")), u"uuid");
    EXPECT_EQ(album->sqlColumnNameForKey(QStringLiteral("id")), u"primaryKey");
    EXPECT_TRUE(album->sqlColumnNameForKey(QStringLiteral("comment")).isNull());
    EXPECT_EQ(album->sqlValueTransformerNameForKey(QStringLiteral("id")), u"TestIDTransformer");
    EXPECT_TRUE(album->sqlValueTransformerNameForKey(QStringLiteral("guid")).isNull());

    // No strings table here: a type name falls back to its key; none is empty.
    EXPECT_EQ(album->localizedObjectType(), u"TestItemType");
    EXPECT_TRUE(tag->localizedObjectType().isEmpty());
    EXPECT_FALSE(tag->localizedObjectType().isNull());
}

TEST(VLManagedObject, AttributesCompareByValue)
{
    using platform::Value;
    vlmodeltest::Stack stack = vlmodeltest::makeStack();
    struct Row {
        Value mine;
        Value theirs;
        bool equal;
        const char* why;
    };
    const Row rows[] = {
        {Value(), Value(), true, "both without value"},
        {Value(), Value(3), false, "one without value"},
        {Value(3), Value(), false, "the other without value"},
        {Value(3), Value(3), true, "two distinct but equal numbers"},
        {Value(3), Value(4), false, "different numbers"},
    };
    for (const Row& row : rows) {
        VLManagedObject* a = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"));
        VLManagedObject* b = vlmodeltest::insert(*stack.context, QStringLiteral("TestKeyword"));
        if (row.mine.hasValue())
            a->setValue(row.mine, QStringLiteral("rating"));
        if (row.theirs.hasValue())
            b->setValue(row.theirs, QStringLiteral("rating"));
        EXPECT_EQ(a->isAttribute(QStringLiteral("rating"), *b), row.equal) << row.why;
    }
    VLManagedObject* a = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"), Value(), QStringLiteral("x"));
    VLManagedObject* b = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"), Value(), QStringLiteral("x"));
    EXPECT_TRUE(a->isAttribute(QStringLiteral("name"), *b));
}

TEST(VLManagedObject, CopiesIntoAnotherContextTakeTheTransferKeysOnly)
{
    using platform::Value;
    vlmodeltest::Stack source = vlmodeltest::makeStack();
    vlmodeltest::Stack target = vlmodeltest::makeStack();
    VLManagedObject* album =
        vlmodeltest::insert(*source.context, QStringLiteral("TestAlbum"), Value(qint64(12)), QStringLiteral("Trip"));
    album->setValue(Value("comment"), QStringLiteral("comment"));
    album->setValue(Value("GUID"), QStringLiteral("guid"));
    album->setValue(Value(4), QStringLiteral("rating"));
    for (const char* label : {"a", "b"}) {
        VLManagedObject* tag = vlmodeltest::insert(*source.context, QStringLiteral("TestTag"));
        tag->setValue(Value(label), QStringLiteral("label"));
        album->mutableSetValueForKey(QStringLiteral("tags")).addObject(Value::fromObject(tag));
    }
    VLManagedObject* note = vlmodeltest::insert(*source.context, QStringLiteral("TestTag"));
    album->mutableSetValueForKey(QStringLiteral("notes")).addObject(Value::fromObject(note));

    platform::ManagedObject* copy = zr_createCopyInManagedObjectContext(*album, target.context.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->entity()->name(), u"TestAlbum");
    EXPECT_EQ(copy->valueForKey(QStringLiteral("id")), Value(qint64(12)));
    EXPECT_EQ(copy->valueForKey(QStringLiteral("comment")), Value("comment"));
    EXPECT_EQ(copy->valueForKey(QStringLiteral("rating")).toInt(), 4);
    EXPECT_FALSE(copy->valueForKey(QStringLiteral("name")).hasValue()) << "photoTransferDontCopy, even when \"NO\"";
    EXPECT_FALSE(copy->valueForKey(QStringLiteral("guid")).hasValue());
    QStringList labels;
    const Value tags = copy->valueForKey(QStringLiteral("tags"));
    for (const Value& tag : tags.set())
        labels.append(tag.object()->valueForKey(QStringLiteral("label")).toString());
    labels.sort();
    EXPECT_EQ(labels, QStringList({"a", "b"}));
    EXPECT_EQ(copy->valueForKey(QStringLiteral("notes")).set().size(), 0u) << "\"yes\" is not a deep copy";
}

TEST(VLManagedObject, ModelsLoadFromAFileAsTwoSeparateModels)
{
    platform::ErrorPtr error;
    const VLManagedObjectModels models = VLManagedObject::loadManagedObjectModels(vlmodeltest::modelPath(), &error);
    ASSERT_TRUE(models.transfer && models.display);
    EXPECT_NE(models.transfer, models.display);
    EXPECT_NE(models.transfer->entityForName(QStringLiteral("TestAlbum")),
              models.display->entityForName(QStringLiteral("TestAlbum")));
    QStringList transferNames, displayNames;
    for (const auto& [name, entity] : models.transfer->entitiesByName())
        transferNames.append(name);
    for (const auto& [name, entity] : models.display->entitiesByName())
        displayNames.append(name);
    EXPECT_EQ(transferNames, displayNames);

    const VLManagedObjectModels missing =
        VLManagedObject::loadManagedObjectModels(vlmodeltest::modelPath() + QStringLiteral(".missing"), &error);
    EXPECT_FALSE(missing.transfer || missing.display);
    EXPECT_TRUE(error);
}

namespace vlmanagedobjecttest {

// The steps of the shared-model test, in a process of its own: 0 when all
// hold, else the number of the first that does not.
int sharedModelSteps()
{
    // A bundle without the resource fails, and the next request tries again.
    testsupport::TemporaryFolder empty;
    platform::Bundle::setMainBundlePath(empty.path());
    if (!failureOf([] { VLManagedObject::transferManagedObjectModel(); }).contains(u"Varn.mom"))
        return 1;

    testsupport::TemporaryFolder bundle;
    if (!QFile::copy(vlmodeltest::modelPath(), bundle.filePath(QStringLiteral("Varn.mom"))))
        return 2;
    platform::Bundle::setMainBundlePath(bundle.path());
    std::shared_ptr<const platform::ManagedObjectModel> seen[4];
    {
        std::vector<std::jthread> threads;
        for (auto& model : seen)
            threads.emplace_back([&model] { model = VLManagedObject::transferManagedObjectModel(); });
    }
    platform::Bundle::setMainBundlePath(QString());
    if (!seen[0] || !seen[0]->entityForName(QStringLiteral("TestAlbum")))
        return 3;
    for (const auto& model : seen) {
        if (model != seen[0])
            return 4;  // loaded more than once
    }
    const auto display = VLManagedObject::displayManagedObjectModel();
    if (!display || display == seen[0] || !display->entityForName(QStringLiteral("TestAlbum")))
        return 5;
    if (VLManagedObject::displayManagedObjectModel() != display || VLManagedObject::transferManagedObjectModel() != seen[0])
        return 6;
    return 0;
}

} // namespace vlmanagedobjecttest

// The shared models are made once per process, so this runs in a process of
// its own, where nothing has asked for them yet.
TEST(VLManagedObjectDeathTest, SharedModelsComeOnceFromTheMainBundle)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(vlmanagedobjecttest::sharedModelSteps()), ::testing::ExitedWithCode(0), "");
}

namespace vlmanagedobjecttest {

// The application's own model, as the entity base loads it from the bundle
// (here the test's folder, where Varn.mom is copied): 0 when every step
// holds, else the number of the first that does not.
int applicationModelSteps()
{
    registerVarnEntityClasses();
    const auto transfer = VLManagedObject::transferManagedObjectModel();
    const auto display = VLManagedObject::displayManagedObjectModel();
    if (!transfer || !display || transfer == display)
        return 1;
    // Every identifier key names an attribute of its entity.
    for (const platform::EntityDescription* entity : transfer->entities()) {
        const QString key = entity->userInfoObjectForKey(QStringLiteral("identifierKey")).toString();
        if (!key.isEmpty() && !entity->attributeForName(key))
            return 2;
    }
    auto context = platform::ManagedObjectContext::create(display);
    auto* album = dynamic_cast<VLManagedObject*>(
        platform::EntityDescription::insertNewObjectForEntityForName(QStringLiteral("VLAlbum"), context.get()));
    if (!album)
        return 3;
    album->setValue(platform::Value(5), QStringLiteral("id"));
    if (album->identifier().toInt64() != 5 || album->hasTemporaryID() || album->idString() != u"5")
        return 4;
    if (album->sqlTableName() != u"SqAlbum" || album->archiveRelationship() != u"albums")
        return 5;
    auto* keyword = dynamic_cast<VLManagedObject*>(
        platform::EntityDescription::insertNewObjectForEntityForName(QStringLiteral("VLKeyword"), context.get()));
    if (!keyword || keyword->identifierKey() != u"name")
        return 6;
    return 0;
}

} // namespace vlmanagedobjecttest

TEST(VLManagedObjectDeathTest, TheApplicationModelLoadsFromItsResource)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(vlmanagedobjecttest::applicationModelSteps()), ::testing::ExitedWithCode(0), "");
}

TEST(VLManagedObject, EntityKeyInformationAnswersForTheClassItself)
{
    using vlmanagedobjecttest::RecordingFormatter;
    const QString path = testsupport::sourcePath(QStringLiteral("tests/Varnel/Model/VLManagedObjectTestEntityKeyInfo.plist"));
    const QString album = VLManagedObjectTestAlbum::staticClass().name();
    const QString base = VLManagedObject::staticClass().name();

    VLEntityKeyInfo::setFormatterFactory(
        [](const platform::ValueDictionary& info) { return std::make_shared<RecordingFormatter>(info); });
    const VLEntityKeyInfo info = VLEntityKeyInfo::withContentsOfFile(path);
    VLEntityKeyInfo::setFormatterFactory(nullptr);

    EXPECT_EQ(info.localizedNameForKey(album, QStringLiteral("date")), u"Date");
    EXPECT_EQ(info.localizedNameForKey(album, QStringLiteral("photos.@count")), u"Photos");
    EXPECT_EQ(info.localizedNameForKey(base, QStringLiteral("name")), u"Name");
    // The subclass has its own entry, without "name": no fall-back to the superclass.
    EXPECT_TRUE(info.localizedNameForKey(album, QStringLiteral("name")).isNull());
    // A class without entry answers nothing, whatever its superclass has.
    EXPECT_FALSE(info.entityKeyInfo(QStringLiteral("VLKeyword")).hasValue());
    EXPECT_TRUE(info.localizedNameForKey(QStringLiteral("VLKeyword"), QStringLiteral("name")).isNull());

    const auto formatter = std::dynamic_pointer_cast<RecordingFormatter>(info.formatterForKey(album, QStringLiteral("date")));
    ASSERT_TRUE(formatter);
    EXPECT_EQ(formatter->info().at(QStringLiteral("class")), platform::Value("TestDateFormatter"));
    EXPECT_EQ(formatter->info().at(QStringLiteral("properties")).value(QStringLiteral("dateFormat")),
              platform::Value("yyyy-MM-dd"));
    // The entry holds the formatter in place of its description.
    EXPECT_EQ(info.entityKeyInfo(album).value(QStringLiteral("date")).value(QStringLiteral("formatter")).object(),
              formatter);
    EXPECT_FALSE(info.formatterForKey(album, QStringLiteral("photos.@count")));
    EXPECT_FALSE(info.formatterForKey(album, QStringLiteral("rating"))) << "a description that is no dictionary";

    // Without a factory there are names but no formatters; without a file, nothing.
    const VLEntityKeyInfo plain = VLEntityKeyInfo::withContentsOfFile(path);
    EXPECT_EQ(plain.localizedNameForKey(album, QStringLiteral("date")), u"Date");
    EXPECT_FALSE(plain.formatterForKey(album, QStringLiteral("date")));
    EXPECT_FALSE(VLEntityKeyInfo::withContentsOfFile(path + QStringLiteral(".missing")).entityKeyInfo(album).hasValue());
}

// Runs in a process of its own, where no scripting model is registered.
TEST(VLManagedObjectDeathTest, WithoutAScriptingApplicationThereIsNoScriptClass)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vlmodeltest::Stack stack = vlmodeltest::makeStack();
            VLManagedObject* album = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"));
            const QString reason = vlmanagedobjecttest::failureOf([album] { album->scriptObject(); });
            std::_Exit(reason == u"Could not find scripting application class when trying to create a script object"
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VLManagedObject, ScriptObjectsAreReferencesBuiltOnce)
{
    using platform::Value;
    vlmanagedobjecttest::registerScripting();
    vlmodeltest::Stack stack = vlmodeltest::makeStack();

    VLManagedObject* album = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"), Value(qint64(5)));
    EXPECT_EQ(album->scriptClass(), &VLTestScriptAlbum::staticClass());
    const std::shared_ptr<VLScriptObject> proxy = album->scriptObject();
    ASSERT_TRUE(std::dynamic_pointer_cast<VLTestScriptAlbum>(proxy));
    EXPECT_EQ(album->scriptObject(), proxy) << "built again on the second read";
    const AUObjectSpecifierPtr specifier = proxy->specifier();
    EXPECT_FALSE(specifier->container()) << "the application itself holds it";
    EXPECT_EQ(specifier->objectClassCode(), platform::fourCC("ipal"));
    EXPECT_EQ(specifier->keyForm(), platform::fourCC("ID  "));
    EXPECT_EQ(specifier->keyData()->objectValue().toInt64(), (qint64(1) << 32) + 5)
        << "the proxy class makes the scripting identifier";

    VLManagedObject* keyword =
        vlmodeltest::insert(*stack.context, QStringLiteral("TestKeyword"), Value(qint64(9)), QStringLiteral("travel"));
    const std::shared_ptr<VLScriptObject> keywordProxy = keyword->scriptObject();
    ASSERT_TRUE(std::dynamic_pointer_cast<VLTestScriptKeyword>(keywordProxy));
    EXPECT_EQ(keywordProxy->specifier()->objectClassCode(), platform::fourCC("IPky"));
    EXPECT_EQ(keywordProxy->specifier()->keyForm(), platform::fourCC("name"));
    EXPECT_EQ(keywordProxy->specifier()->keyData()->objectValue(), Value("travel"));
}

TEST(VLManagedObject, SetScriptObjectsAreKeptAndMustBeOfTheScriptClass)
{
    using platform::Value;
    vlmanagedobjecttest::registerScripting();
    vlmodeltest::Stack stack = vlmodeltest::makeStack();
    VLManagedObject* album = vlmodeltest::insert(*stack.context, QStringLiteral("TestAlbum"), Value(qint64(-1)));

    // As the commit does after making the album: the proxy names the new one.
    auto made = std::dynamic_pointer_cast<VLScriptObject>(CUScriptObject::scriptObjectWithSpecifier(
        AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, platform::fourCC("ipal"), Value(qint64(77)))));
    ASSERT_TRUE(made);
    album->setScriptObject(made);
    EXPECT_EQ(album->scriptObject(), made) << "the set proxy is returned, none is built";

    const auto keywordProxy = std::dynamic_pointer_cast<VLScriptObject>(CUScriptObject::scriptObjectWithSpecifier(
        AUObjectSpecifier::nameSpecifierWithContainer(nullptr, platform::fourCC("IPky"), Value("travel"))));
    ASSERT_TRUE(keywordProxy);
    for (const std::shared_ptr<VLScriptObject>& wrong :
         {keywordProxy, std::make_shared<VLScriptObject>(), std::shared_ptr<VLScriptObject>()}) {
        const QString reason = vlmanagedobjecttest::failureOf([&] { album->setScriptObject(wrong); });
        EXPECT_FALSE(reason.isEmpty()) << (wrong ? wrong->className().toStdString() : "null") << " accepted";
    }
    EXPECT_EQ(album->scriptObject(), made) << "a refused proxy replaced the set one";
}

TEST(VLManagedObject, ScriptObjectsOfMismatchedModelsFailWithTheirReasons)
{
    vlmanagedobjecttest::registerScripting();
    vlmodeltest::Stack stack = vlmodeltest::makeStack();
    struct Row {
        const char* entity;
        const char* reason;
    };
    const Row rows[] = {
        {"TestOutsideScripting",
         "Could not find archive relationship description for key \"events\" when trying to create a script object "
         "of class VLManagedObject"},
        {"TestArchivedByAttribute",
         "Property for archive relationship key \"name\" for class VLManagedObject is not a relationship"},
        {"TestUnscriptedIdentifier",
         "Could not find property description for identifier key \"rating\" when trying to create a script object "
         "for an object of class VLManagedObject"},
        {"TestIdentifiedByComment", "Unsupported specifier form 'cmnt' for identifier key comment of class VLManagedObject"},
    };
    for (const Row& row : rows) {
        VLManagedObject* object = vlmodeltest::insert(*stack.context, QString::fromLatin1(row.entity),
                                                      platform::Value(qint64(1)), QStringLiteral("n"));
        object->setValue(platform::Value("c"), QStringLiteral("comment"));
        EXPECT_EQ(vlmanagedobjecttest::failureOf([object] { object->scriptObject(); }), QString::fromLatin1(row.reason))
            << row.entity;
    }
}
