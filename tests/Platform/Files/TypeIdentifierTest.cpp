#include "Platform/Files/TypeIdentifier.h"

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using platform::TypeTagClass;
namespace uti = platform::TypeIdentifier;

TEST(TypeIdentifierTest, TagsMapToPreferredIdentifiers)
{
    struct Row {
        TypeTagClass tagClass;
        QString tag;
        QString identifier;
    } rows[] = {
        {TypeTagClass::FilenameExtension, "jpg", "public.jpeg"},
        {TypeTagClass::FilenameExtension, "JPEG", "public.jpeg"},
        {TypeTagClass::FilenameExtension, "MOV", "com.apple.quicktime-movie"},
        {TypeTagClass::FilenameExtension, "cr2", "com.canon.cr2-raw-image"},
        {TypeTagClass::FilenameExtension, "nef", "com.nikon.raw-image"},
        {TypeTagClass::FilenameExtension, "apdb", "org.sqlite.sqlite3"},
        {TypeTagClass::OSType, "JPEG", "public.jpeg"},
        {TypeTagClass::OSType, "PNGf", "public.png"},
        {TypeTagClass::OSType, "MooV", "com.apple.quicktime-movie"},
        {TypeTagClass::OSType, "PDF ", "com.adobe.pdf"},
        {TypeTagClass::MIMEType, "image/JPEG", "public.jpeg"},
        {TypeTagClass::MIMEType, "video/mp4", "public.mpeg-4"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(uti::preferredIdentifierForTag(row.tagClass, row.tag), row.identifier) << row.tag.toStdString();

    EXPECT_EQ(uti::preferredTagWithClass("public.jpeg", TypeTagClass::FilenameExtension), "jpg");
    EXPECT_EQ(uti::preferredTagWithClass("PUBLIC.JPEG", TypeTagClass::OSType), "JPEG");
    EXPECT_EQ(uti::preferredTagWithClass("com.apple.quicktime-movie", TypeTagClass::OSType), "MooV");
    EXPECT_TRUE(uti::preferredTagWithClass("public.image", TypeTagClass::FilenameExtension).isNull());
}

TEST(TypeIdentifierTest, UnknownTagsGetDynamicIdentifiersThatDecodeBack)
{
    struct Row {
        TypeTagClass tagClass;
        QString tag;
    } rows[] = {
        {TypeTagClass::FilenameExtension, "xyz"},
        {TypeTagClass::FilenameExtension, QString::fromUtf8("fotö")},
        {TypeTagClass::OSType, "ABC "},
        {TypeTagClass::OSType, "????"},
        {TypeTagClass::MIMEType, "application/x-varnel"},
    };
    for (const Row& row : rows) {
        const QString identifier = uti::preferredIdentifierForTag(row.tagClass, row.tag);
        EXPECT_TRUE(uti::isDynamic(identifier)) << identifier.toStdString();
        EXPECT_FALSE(uti::isDeclared(identifier));
        EXPECT_EQ(uti::preferredTagWithClass(identifier, row.tagClass), row.tag);
        EXPECT_EQ(uti::preferredTagWithClass(identifier.toUpper(), row.tagClass), row.tag) << "case-insensitive";
        EXPECT_TRUE(uti::conformsTo(identifier, "public.data"));
        EXPECT_FALSE(uti::conformsTo(identifier, "public.image"));
        EXPECT_TRUE(uti::localizedDescription(identifier).isNull());
    }
    EXPECT_NE(uti::preferredIdentifierForTag(TypeTagClass::FilenameExtension, "abc"),
              uti::preferredIdentifierForTag(TypeTagClass::OSType, "abc"));
    EXPECT_TRUE(uti::preferredIdentifierForTag(TypeTagClass::FilenameExtension, "").isEmpty());
}

TEST(TypeIdentifierTest, ConformanceFollowsTheHierarchy)
{
    struct Row {
        const char* identifier;
        const char* other;
        bool conforms;
    } rows[] = {
        {"public.jpeg", "public.jpeg", true},
        {"public.jpeg", "public.image", true},
        {"public.jpeg", "public.data", true},
        {"public.jpeg", "public.item", true},
        {"public.jpeg", "public.content", true},
        {"Public.JPEG", "public.IMAGE", true},
        {"public.jpeg", "public.movie", false},
        {"com.canon.cr2-raw-image", "public.camera-raw-image", true},
        {"com.canon.cr2-raw-image", "public.image", true},
        {"public.jpeg", "public.camera-raw-image", false},
        {"com.apple.quicktime-movie", "public.movie", true},
        {"com.apple.quicktime-movie", "public.audiovisual-content", true},
        {"public.mp3", "public.movie", false},
        {"public.folder", "public.item", true},
        {"public.folder", "public.data", false},
        {"com.apple.application-bundle", "com.apple.package", true},
        {"no.such.type", "no.such.type", true},
        {"no.such.type", "public.data", false},
        {"", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(uti::conformsTo(row.identifier, row.other), row.conforms) << row.identifier << " / " << row.other;
    EXPECT_EQ(uti::preferredIdentifierForTag(TypeTagClass::FilenameExtension, "mpg", "public.movie"), "public.mpeg");
}

TEST(TypeIdentifierTest, DescriptionsAndFileTypes)
{
    EXPECT_EQ(uti::localizedDescription("public.jpeg"), "JPEG image");
    EXPECT_EQ(uti::localizedDescription("com.apple.quicktime-movie"), "QuickTime movie");

    testsupport::TemporaryFolder folder;
    QDir().mkpath(folder.filePath("Events"));
    QDir().mkpath(folder.filePath("iPhoto.app"));
    QFile(folder.filePath("IMG_0001.JPG")).open(QIODevice::WriteOnly);
    QFile(folder.filePath("README")).open(QIODevice::WriteOnly);
    EXPECT_EQ(uti::typeOfFile(folder.filePath("IMG_0001.JPG")), "public.jpeg");
    EXPECT_EQ(uti::typeOfFile(folder.filePath("Events")), "public.folder");
    EXPECT_EQ(uti::typeOfFile(folder.filePath("iPhoto.app")), "com.apple.application-bundle");
    EXPECT_EQ(uti::typeOfFile(folder.filePath("README")), "public.data");
    EXPECT_TRUE(uti::typeOfFile(folder.filePath("missing.jpg")).isNull());
}

TEST(TypeIdentifierTest, ImageReaderTypesIncludeCommonFormatsAndRaw)
{
    QStringList types = uti::imageReaderTypeIdentifiers();
    for (const char* expected : {"public.jpeg", "public.png", "com.compuserve.gif", "public.tiff",
                                 "public.camera-raw-image"})
        EXPECT_TRUE(types.contains(expected)) << expected;
    for (const QString& type : types) {
        EXPECT_TRUE(uti::conformsTo(type, "public.image")) << type.toStdString();
        EXPECT_FALSE(uti::isDynamic(type));
    }
    EXPECT_EQ(types.removeDuplicates(), 0);
}
