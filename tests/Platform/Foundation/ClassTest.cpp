#include "KeyValueTestModel.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using platform::Class;
using platform::Value;

namespace {

// Class-side virtual members: a score that readers answer for a library,
// asked of a class chosen by name.
class ReaderClass : public Class
{
public:
    using Class::Class;
    virtual int score(const QString& libraryPath) const
    {
        Q_UNUSED(libraryPath);
        return 0;
    }
};

class IPhoto8ReaderClass : public ReaderClass
{
public:
    using ReaderClass::ReaderClass;
    int score(const QString& libraryPath) const override { return libraryPath.endsWith(QLatin1String(".photolibrary")) ? 8 : 1; }
};

class ApertureReaderClass : public ReaderClass
{
public:
    using ReaderClass::ReaderClass;
    int score(const QString& libraryPath) const override { return libraryPath.endsWith(QLatin1String(".aplibrary")) ? 20 : 0; }
};

class Reader : public platform::Object
{
    PLATFORM_OBJECT_WITH_CLASS(Reader, platform::Object, ReaderClass)
};

class IPhotoReader : public Reader
{
    PLATFORM_OBJECT_WITH_CLASS(IPhotoReader, Reader, ReaderClass)
};

class IPhoto8Reader : public IPhotoReader
{
    PLATFORM_OBJECT_WITH_CLASS(IPhoto8Reader, IPhotoReader, IPhoto8ReaderClass)
};

class ApertureReader : public Reader
{
    PLATFORM_OBJECT_WITH_CLASS(ApertureReader, Reader, ApertureReaderClass)
};

const ReaderClass& Reader::staticClass()
{
    static const ReaderClass cls(
        platform::ClassBuilder<Reader>(QStringLiteral("Reader")).adoptsProtocol(QStringLiteral("LibraryScoring")));
    return cls;
}

const ReaderClass& IPhotoReader::staticClass()
{
    static const ReaderClass cls(platform::ClassBuilder<IPhotoReader>(QStringLiteral("IPhotoReader"))
                                     .adoptsProtocol(QStringLiteral("AlbumDataReading"))
                                     .adoptsProtocol(QStringLiteral("LibraryScoring")));
    return cls;
}

const IPhoto8ReaderClass& IPhoto8Reader::staticClass()
{
    static const IPhoto8ReaderClass cls(platform::ClassBuilder<IPhoto8Reader>(QStringLiteral("IPhoto8Reader")).factory());
    return cls;
}

const ApertureReaderClass& ApertureReader::staticClass()
{
    static const ApertureReaderClass cls(platform::ClassBuilder<ApertureReader>(QStringLiteral("ApertureReader")).factory());
    return cls;
}

PLATFORM_REGISTER_CLASS(Reader);
PLATFORM_REGISTER_CLASS(IPhotoReader);
PLATFORM_REGISTER_CLASS(IPhoto8Reader);
PLATFORM_REGISTER_CLASS(ApertureReader);

} // namespace

namespace kvtest {

// Overrides a method of the table without registering it again.
class Manager : public Person
{
    PLATFORM_OBJECT(Manager, Person)
public:
    QString greeting(const QString& other) const override { return QStringLiteral("Good morning, ") + other; }
};

const Class& Manager::staticClass()
{
    static const Class cls(platform::ClassBuilder<Manager>(QStringLiteral("Manager")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(Manager);

// No class object of its own.
class Intern : public Person
{
};

} // namespace kvtest

TEST(ClassTest, ClassesAreFoundByNameAndCreatedThroughTheirFactory)
{
    const Class* cls = Class::named(QStringLiteral("IPhoto8Reader"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls, &IPhoto8Reader::staticClass());
    EXPECT_EQ(cls->name(), "IPhoto8Reader");
    EXPECT_EQ(cls->superclass(), &IPhotoReader::staticClass());

    const auto reader = cls->createInstance();
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(dynamic_cast<IPhoto8Reader*>(reader.get()), nullptr);
    EXPECT_EQ(reader->className(), "IPhoto8Reader");

    // No factory registered: nothing is made.
    EXPECT_FALSE(IPhotoReader::staticClass().canCreateInstance());
    EXPECT_EQ(IPhotoReader::staticClass().createInstance(), nullptr);

    EXPECT_EQ(Class::named(QStringLiteral("NoSuchClass")), nullptr);
    EXPECT_EQ(Class::named(QStringLiteral("Object")), &platform::Object::staticClass());
    EXPECT_TRUE(Class::registeredClassNames().contains(QStringLiteral("Person")));
}

TEST(ClassTest, SubclassRelationsHoldAcrossThreeLevels)
{
    const Class& object = platform::Object::staticClass();
    const Class& reader = Reader::staticClass();
    const Class& iphoto = IPhotoReader::staticClass();
    const Class& iphoto8 = IPhoto8Reader::staticClass();
    const Class& aperture = ApertureReader::staticClass();

    EXPECT_TRUE(iphoto8.isSubclassOf(iphoto8));
    EXPECT_TRUE(iphoto8.isSubclassOf(iphoto));
    EXPECT_TRUE(iphoto8.isSubclassOf(reader));
    EXPECT_TRUE(iphoto8.isSubclassOf(object));
    EXPECT_FALSE(iphoto.isSubclassOf(iphoto8));
    EXPECT_FALSE(reader.isSubclassOf(iphoto));
    EXPECT_FALSE(iphoto8.isSubclassOf(aperture));
    EXPECT_FALSE(aperture.isSubclassOf(iphoto));
    EXPECT_EQ(object.superclass(), nullptr);

    IPhoto8Reader instance;
    EXPECT_TRUE(instance.isKindOfClass(reader));
    EXPECT_TRUE(instance.isKindOfClass(iphoto));
    EXPECT_TRUE(instance.isMemberOfClass(iphoto8));
    EXPECT_FALSE(instance.isMemberOfClass(iphoto));
    EXPECT_FALSE(instance.isKindOfClass(aperture));
}

// Protocols are adopted by name and inherited; a sibling branch or the
// superclass does not gain what a subclass adopts.
TEST(ClassTest, AdoptedProtocolsAreInheritedDownwardOnly)
{
    const struct {
        const Class& cls;
        bool scoring;
        bool albumData;
    } rows[] = {
        {platform::Object::staticClass(), false, false},
        {Reader::staticClass(), true, false},
        {IPhotoReader::staticClass(), true, true},   // adopts its superclass's protocol again: harmless
        {IPhoto8Reader::staticClass(), true, true},  // inherited only
        {ApertureReader::staticClass(), true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cls.name().toStdString());
        EXPECT_EQ(row.cls.conformsToProtocol(QStringLiteral("LibraryScoring")), row.scoring);
        EXPECT_EQ(row.cls.conformsToProtocol(QStringLiteral("AlbumDataReading")), row.albumData);
        EXPECT_FALSE(row.cls.conformsToProtocol(QStringLiteral("albumdatareading")));  // names are exact
        EXPECT_FALSE(row.cls.conformsToProtocol(QString()));
    }
}

TEST(ClassTest, ClassSideMembersAnswerForTheClassChosenByName)
{
    const QStringList candidates{QStringLiteral("IPhoto8Reader"), QStringLiteral("ApertureReader")};
    auto best = [&](const QString& path) {
        const ReaderClass* winner = nullptr;
        for (const QString& name : candidates) {
            const auto* cls = Class::namedAs<ReaderClass>(name);
            EXPECT_NE(cls, nullptr) << name.toStdString();
            if (cls && (!winner || cls->score(path) > winner->score(path)))
                winner = cls;
        }
        return winner;
    };
    EXPECT_EQ(best(QStringLiteral("/Pictures/Old.photolibrary")), &IPhoto8Reader::staticClass());
    EXPECT_EQ(best(QStringLiteral("/Pictures/Pro.aplibrary")), &ApertureReader::staticClass());

    const auto reader = best(QStringLiteral("/Pictures/Pro.aplibrary"))->createInstance();
    EXPECT_TRUE(reader->isKindOfClass(Reader::staticClass()));
    // A class whose class object is a plain Class is not a reader class.
    EXPECT_EQ(Class::namedAs<ReaderClass>(QStringLiteral("Person")), nullptr);
}

TEST(ClassTest, MethodTableAnswersAndPerformsSelectors)
{
    kvtest::Person person;
    EXPECT_TRUE(person.respondsToSelector(QStringLiteral("validate_name:")));
    EXPECT_FALSE(person.respondsToSelector(QStringLiteral("validate_size:")));
    EXPECT_EQ(person.performSelector(QStringLiteral("validate_name:"), {Value("Ann")}), Value(true));
    EXPECT_EQ(person.performSelector(QStringLiteral("validate_name:"), {Value("")}), Value(false));

    // A subclass inherits the table; the entry calls the virtual override.
    kvtest::Manager manager;
    EXPECT_TRUE(manager.respondsToSelector(QStringLiteral("validate_name:")));
    EXPECT_EQ(manager.performSelector(QStringLiteral("greeting:"), {Value("Bo")}), Value("Good morning, Bo"));
    EXPECT_EQ(kvtest::Person::staticClass().performSelector(manager, QStringLiteral("greeting:"), {Value("Bo")}),
              Value("Good morning, Bo"));
}

TEST(ClassTest, PerformingAnUnknownSelectorOrWrongArgumentsThrows)
{
    kvtest::Person person;
    try {
        person.performSelector(QStringLiteral("frobnicate:"), {Value(1)});
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InvalidArgument);
        EXPECT_TRUE(e.reason().startsWith(QStringLiteral("-[Person frobnicate:]: unrecognized selector"))) << e.what();
    }
    EXPECT_THROW(person.performSelector(QStringLiteral("validate_name:"), {}), platform::Exception);
    // The receiver must be of the class whose table is used.
    IPhoto8Reader reader;
    EXPECT_THROW(kvtest::Person::staticClass().performSelector(reader, QStringLiteral("validate_name:"), {Value("x")}),
                 platform::Exception);
}

TEST(ClassTest, ClassNameComesFromTheClassObjectWithAFallbackForUndeclaredSubclasses)
{
    kvtest::Manager manager;
    EXPECT_EQ(manager.className(), "Manager");
    EXPECT_EQ(manager.shortDescription(), QStringLiteral("<Manager: %1>").arg(platform::addressString(&manager)));

    kvtest::Intern intern;
    EXPECT_EQ(&intern.objectClass(), &kvtest::Person::staticClass());
    EXPECT_EQ(intern.className(), "kvtest::Intern");
    EXPECT_TRUE(intern.isKindOfClass(kvtest::Person::staticClass()));

    platform::Object plain;
    EXPECT_EQ(plain.className(), "Object");
}
