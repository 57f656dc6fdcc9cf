#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// A main bundle with an English main table and a "ZRFoundation" table.
class LocalizedStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bundlePath = folder.filePath("Varnel.app");
        const QString lproj = bundlePath + "/Contents/Resources/en.lproj";
        ASSERT_TRUE(QDir().mkpath(lproj));
        writeTable(lproj + "/Localizable.strings",
                   "/* translations */\n"
                   "\"ZROperation.cancelledError\" = \"Die Aufgabe %@ wurde abgebrochen\";\n"
                   "\"Copy %@\" = \"Kopieren: %@\";\n");
        writeTable(lproj + "/ZRFoundation.strings", "\"Size %d\" = \"Gr\\U00f6\\U00dfe %d\";\n");
    }
    void TearDown() override { platform::Bundle::setMainBundlePath(QString()); }

    static void writeTable(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    void useBundle() { platform::Bundle::setMainBundlePath(bundlePath); }
    void useNoTables() { platform::Bundle::setMainBundlePath(folder.path()); }

    testsupport::TemporaryFolder folder;
    QString bundlePath;
};

} // namespace

TEST_F(LocalizedStringTest, DefaultValueFormsWithoutAnyTable)
{
    useNoTables();
    EXPECT_EQ(ZRLocalizedStringWithDefaultValue("ZROperation.cancelledError",
                                                "The %@ operation was cancelled by the user", QString("Copy")),
              "The Copy operation was cancelled by the user");
}

TEST_F(LocalizedStringTest, TranslationWinsOverTheDefault)
{
    useBundle();
    EXPECT_EQ(ZRLocalizedStringWithDefaultValue("ZROperation.cancelledError",
                                                "The %@ operation was cancelled by the user", QString("Copy")),
              "Die Aufgabe Copy wurde abgebrochen");
    EXPECT_EQ(ZRLocalizedStringWithDefaultValue("Missing.key", "Fallback %d", 3), "Fallback 3");
}

TEST_F(LocalizedStringTest, EmptyOrNullDefaultComesBackUnchanged)
{
    useBundle();
    EXPECT_EQ(ZRLocalizedStringWithDefaultValue("ZROperation.cancelledError", ""), "");
    EXPECT_FALSE(ZRLocalizedStringWithDefaultValue("ZROperation.cancelledError", "").isNull());
    EXPECT_TRUE(ZRLocalizedStringWithDefaultValue("ZROperation.cancelledError", QString()).isNull());
}

TEST_F(LocalizedStringTest, KeyFormsFallBackToTheKey)
{
    useBundle();
    EXPECT_EQ(ZRLocalizedString("Copy %@", "verb", QString("Summer")), "Kopieren: Summer");
    EXPECT_EQ(ZRLocalizedString("Not there %@", "", QString("x")), "Not there x");
    EXPECT_EQ(ZRLocalizedStringFromTable("Size %d", "ZRFoundation", "", 5), QString::fromUtf8("Größe 5"));
    EXPECT_EQ(ZRLocalizedStringFromTable("%d%% done", "ZRFoundation", "", 40), "40% done")
        << "a percent sign in a missing key is a placeholder";
    EXPECT_EQ(ZRLocalizedStringFromTable("Copy %@", "NoSuchTable", "", QString("y")), "Copy y");

    const auto bundle = platform::Bundle::bundleWithPath(bundlePath);
    ASSERT_NE(bundle, nullptr);
    useNoTables();
    EXPECT_EQ(ZRLocalizedStringFromTableInBundle("Size %d", "ZRFoundation", *bundle, "", 7), QString::fromUtf8("Größe 7"));
    EXPECT_EQ(ZRLocalizedString("Copy %@", "", QString("z")), "Copy z");
}
