#include "ZRFoundation/ZRKeyPathUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(ZRKeyPathUtilsTest, SplitsAndTrimsKeyPaths)
{
    const struct Row {
        QString keyPath;
        QStringList components;
        QString first;
        QString last;
        QString withoutFirst;
        QString withoutLast;
    } rows[] = {
        {"a.b.c", {"a", "b", "c"}, "a", "c", "b.c", "a.b"},
        {"a", {"a"}, "a", "a", "", ""},
        {"", {}, "", "", "", ""},
        {"a..b", {"a", "", "b"}, "a", "b", ".b", "a."},
        {".a", {"", "a"}, "", "a", "a", ""},
        {"a.", {"a", ""}, "a", "", "", "a"},
        {"photos.@count", {"photos", "@count"}, "photos", "@count", "@count", "photos"},
    };
    for (const Row& row : rows) {
        const std::string name = row.keyPath.toStdString();
        EXPECT_EQ(keyPathComponents(row.keyPath), row.components) << name;
        EXPECT_EQ(firstKeyPathComponent(row.keyPath), row.first) << name;
        EXPECT_EQ(lastKeyPathComponent(row.keyPath), row.last) << name;
        EXPECT_EQ(keyPathByDeletingFirstComponent(row.keyPath), row.withoutFirst) << name;
        EXPECT_EQ(keyPathByDeletingLastComponent(row.keyPath), row.withoutLast) << name;
        // Empty answers are strings, never null.
        EXPECT_FALSE(firstKeyPathComponent(row.keyPath).isNull()) << name;
        EXPECT_FALSE(lastKeyPathComponent(row.keyPath).isNull()) << name;
        EXPECT_FALSE(keyPathByDeletingFirstComponent(row.keyPath).isNull()) << name;
        EXPECT_FALSE(keyPathByDeletingLastComponent(row.keyPath).isNull()) << name;
    }
}

TEST(ZRKeyPathUtilsTest, AddsComponents)
{
    EXPECT_EQ(keyPathByAddingComponent("a.b", "c"), "a.b.c");
    EXPECT_EQ(keyPathByAddingComponent("", "x"), "x");
    EXPECT_EQ(keyPathByAddingComponent("a", ""), "a.");
    // Adding and deleting the last component are inverses.
    EXPECT_EQ(keyPathByDeletingLastComponent(keyPathByAddingComponent("a.b", "c")), "a.b");
    EXPECT_EQ(lastKeyPathComponent(keyPathByAddingComponent("a.b", "c")), "c");
}
