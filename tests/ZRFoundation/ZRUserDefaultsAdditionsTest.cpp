#include "ZRFoundation/ZRUserDefaultsAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using platform::Bundle;
using platform::PropertyListFormat;
using platform::UserDefaults;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

class UserDefaultsAdditionsTest : public ::testing::Test
{
protected:
    // A domain no file exists for, so only registered values show.
    UserDefaults defaults{QStringLiteral("org.varnel.tests.zr-defaults-%1").arg(QCoreApplication::applicationPid())};
    testsupport::TemporaryFolder folder;

    QString writePlist(const QString& name, const Value& root)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(platform::writePropertyListFile(root, path, PropertyListFormat::Xml, nullptr));
        return path;
    }

    // A bundle whose resources hold Defaults.plist with `root`, or nothing.
    QString makeBundle(const QString& name, const Value& root)
    {
        const QString path = folder.filePath(name + ".bundle");
        EXPECT_TRUE(QDir().mkpath(path + "/Contents/Resources"));
        if (root.hasValue()) {
            EXPECT_TRUE(platform::writePropertyListFile(root, path + "/Contents/Resources/Defaults.plist",
                                                        PropertyListFormat::Xml, nullptr));
        }
        return path;
    }
};

TEST_F(UserDefaultsAdditionsTest, fileWithADictionaryIsRegistered)
{
    EXPECT_TRUE(zr_loadDefaultsFromFile(defaults, writePlist("d.plist", ValueDictionary{{"Timeout", 30}})));
    EXPECT_EQ(defaults.objectForKey("Timeout"), Value(30));
    // Registered values lie under the application's own.
    defaults.setInteger(5, "Timeout");
    EXPECT_EQ(defaults.integerForKey("Timeout"), 5);
}

TEST_F(UserDefaultsAdditionsTest, otherFilesRegisterNothing)
{
    EXPECT_FALSE(zr_loadDefaultsFromFile(defaults, writePlist("array.plist", ValueArray{"Timeout", 30})));
    EXPECT_FALSE(zr_loadDefaultsFromFile(defaults, folder.filePath("missing.plist")));
    QFile broken(folder.filePath("broken.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<plist><dict>");
    broken.close();
    EXPECT_FALSE(zr_loadDefaultsFromFile(defaults, broken.fileName()));
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
}

TEST_F(UserDefaultsAdditionsTest, bundleResourceDefaults)
{
    const auto withDefaults = Bundle::bundleWithPath(makeBundle("With", ValueDictionary{{"Mode", "fast"}}));
    const auto without = Bundle::bundleWithPath(makeBundle("Without", Value()));
    const auto arrayRoot = Bundle::bundleWithPath(makeBundle("ArrayRoot", ValueArray{1}));
    ASSERT_TRUE(withDefaults && without && arrayRoot);

    EXPECT_FALSE(zr_loadDefaultsFromBundle(defaults, *without));
    EXPECT_FALSE(zr_loadDefaultsFromBundle(defaults, *arrayRoot));
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    EXPECT_TRUE(zr_loadDefaultsFromBundle(defaults, *withDefaults));
    EXPECT_EQ(defaults.stringForKey("Mode"), "fast");
}

TEST_F(UserDefaultsAdditionsTest, mainBundleDefaults)
{
    Bundle::setMainBundlePath(makeBundle("Main", ValueDictionary{{"Main", true}}));
    const bool loaded = zr_loadDefaults(defaults);
    Bundle::setMainBundlePath(QString());
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(defaults.boolForKey("Main"));
}

} // namespace
