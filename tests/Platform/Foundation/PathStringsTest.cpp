#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/SafePath.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(PathStringsTest, SplitsWithLeadingAndTrailingSlashAsComponents)
{
    const struct Row {
        QString path;
        QStringList components;
    } rows[] = {
        {"/tmp/x", {"/", "tmp", "x"}},
        {"tmp/x", {"tmp", "x"}},
        {"a//b/", {"a", "b", "/"}},
        {"/", {"/"}},
        {"//", {"/"}},
        {"", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(pathComponents(row.path), row.components) << row.path.toStdString();
}

TEST(PathStringsTest, ExtensionsOfTheLastComponent)
{
    const struct Row {
        QString path;
        QString extension;
        QString withoutExtension;
    } rows[] = {
        {"photo.jpg", "jpg", "photo"},
        {"/a/photo.tar.gz", "gz", "/a/photo.tar"},
        {"/a.b/photo", "", "/a.b/photo"},
        {".profile", "", ".profile"},
        {"/a/.profile", "", "/a/.profile"},
        {"name.", "", "name."},
        {"photo.jpg/", "jpg", "photo"},
        {"/", "", "/"},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(pathExtension(row.path), row.extension) << row.path.toStdString();
        EXPECT_FALSE(pathExtension(row.path).isNull());
        EXPECT_EQ(stringByDeletingPathExtension(row.path), row.withoutExtension) << row.path.toStdString();
    }
}

TEST(PathStringsTest, AppendsWithOneSlash)
{
    const struct Row {
        QString path;
        QString component;
        QString expected;
    } rows[] = {
        {"/tmp", "x", "/tmp/x"}, {"/tmp/", "x", "/tmp/x"}, {"/", "x", "/x"},       {"", "x", "x"},
        {"/tmp", "", "/tmp"},    {"/tmp", "/x/", "/tmp/x"}, {"a", "b/c", "a/b/c"}, {"/", "", "/"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(stringByAppendingPathComponent(row.path, row.component), row.expected)
            << row.path.toStdString() << " + " << row.component.toStdString();
    }
}

TEST(PathStringsTest, StandardizesDoubledAndTrailingSlashes)
{
    const struct Row {
        QString path;
        QString expected;
    } rows[] = {
        {"/a/b", "/a/b"}, {"a//b", "a/b"}, {"/a/b/", "/a/b"}, {"//a///b//", "/a/b"},
        {"/", "/"},       {"//", "/"},     {"a", "a"},        {"a/", "a"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(stringByStandardizingSlashes(row.path), row.expected) << row.path.toStdString();
}

TEST(PathStringsTest, SafeRelativePathsNeverClimb)
{
    const struct Row {
        QString path;
        bool safe;
    } rows[] = {
        {"a/b.jpg", true},  {"..a/b..", true}, {"a/.../b", true}, {"./a", true},
        {"..", false},      {"a/..", false},   {"a/../b", false}, {"../a", false},
        {"/a", false},      {"", false},       {QStringLiteral("a") + QChar(0) + "b", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isSafeRelativePath(row.path), row.safe) << row.path.toStdString();
}
