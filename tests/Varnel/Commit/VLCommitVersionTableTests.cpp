// The version table's commit keys, for every iPhoto version it names, against
// what answers them: the snapshot model (the commit reads each attribute of
// the snapshot object), the scripting model of the proxies, iPhoto's suite
// (the stand-in's) and the plug-in's suite, or for the iPhoto 8 commit the
// databases' columns it writes by SQL. Then against the real stand-in of
// 8.1.2, 9.2 and 9.4.3 with the plug-in: every attribute the table has the
// commit write through scripting is set on a photo or an event, one by one
// and as the batch record, and read back.

#include "tests/Varnel/ScriptObject/ScriptObjectTestSupport.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"
#include "Varnel/Source/VLScriptObject/VLScriptEvent.h"
#include "Varnel/Source/VLScriptObject/VLScriptPhoto.h"

#include "EventGlue/AUObjectSpecifier.h"
#include "EventGlue/CUAppleEventOperation.h"
#include "EventGlue/CUCacheOperations.h"
#include "EventGlue/CUScriptObject.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace vlcommitversiontabletests {

using platform::ErrorPtr;
using platform::FourCharCode;
using platform::Value;
using platform::ValueDictionary;

// What a class of the two suites lets a script set, by code, following
// superclasses: true when the property may be written.
class Suites
{
public:
    Suites()
    {
        read(buildpaths::string("VARNEL_IPHOTO_SUITE"));
        read(buildpaths::string("VARNEL_VARN_SUITE"));
    }

    // Whether a class with that code, in either suite or through a
    // superclass, declares the property as writable.
    bool writes(FourCharCode objectClass, FourCharCode property) const
    {
        for (const auto& [qualified, cls] : m_classes) {
            if (cls.code != objectClass)
                continue;
            std::set<QString> seen;
            for (const Class* up = &cls; up && seen.insert(up->qualified).second; up = find(up->superclass))
                if (const auto found = up->properties.find(property); found != up->properties.end() && found->second)
                    return true;
        }
        return false;
    }

private:
    struct Class {
        QString qualified;
        QString superclass;
        FourCharCode code;
        std::map<FourCharCode, bool> properties;  // writable
    };

    const Class* find(const QString& qualified) const
    {
        const auto found = m_classes.find(qualified);
        return found == m_classes.end() ? nullptr : &found->second;
    }

    void read(const QString& path)
    {
        ErrorPtr error;
        const Value suite = platform::readPropertyListFile(path, nullptr, &error);
        ASSERT_TRUE(suite.isDictionary()) << path.toStdString();
        const ValueDictionary& root = suite.dictionary();
        const QString suiteName = root.at(QStringLiteral("Name")).toString();
        for (const auto& [name, value] : root.at(QStringLiteral("Classes")).dictionary()) {
            const ValueDictionary& entry = value.dictionary();
            Class cls;
            cls.qualified = suiteName + QLatin1Char('.') + name;
            if (const auto super = entry.find(QStringLiteral("Superclass")); super != entry.end())
                cls.superclass = super->second.toString();
            cls.code = FourCharCode::fromString(entry.at(QStringLiteral("AppleEventCode")).toString()).value_or(FourCharCode());
            if (const auto attributes = entry.find(QStringLiteral("Attributes")); attributes != entry.end())
                for (const auto& [key, attribute] : attributes->second.dictionary()) {
                    const ValueDictionary& declared = attribute.dictionary();
                    const auto readOnly = declared.find(QStringLiteral("ReadOnly"));
                    cls.properties[FourCharCode::fromString(declared.at(QStringLiteral("AppleEventCode")).toString())
                                       .value_or(FourCharCode())] =
                        readOnly == declared.end() || readOnly->second.toString() != QLatin1String("YES");
                }
            m_classes[cls.qualified] = std::move(cls);
        }
    }

    std::map<QString, Class> m_classes;
};

// The plug-in's accessors whose setters act only on a host of major version
// 9: on iPhoto 8 it keeps the hidden and flagged states where scripting
// cannot reach them, and setting them there does nothing.
const std::set<QString> iPhoto9OnlyPluginCodes{QStringLiteral("Vhid"), QStringLiteral("Vflg")};

std::shared_ptr<platform::ManagedObjectModel> modelResource(const QString& name)
{
    const QString path = platform::Bundle::main()->pathForResource(name, QStringLiteral("mom"));
    ErrorPtr error;
    auto model = platform::ManagedObjectModel::modelWithContentsOfFile(path, &error);
    EXPECT_TRUE(model) << name.toStdString() << ": " << error;
    return model;
}

QStringList tableList(const QString& key, const ZRVersionNumber& version)
{
    QStringList list;
    const Value value = VLVersionHelper::sharedVersionHelper()->infoValueForKey(key, VLLibraryTypeIPhoto, &version);
    for (const Value& item : value.isArray() ? value.array() : platform::ValueArray())
        list << item.toString();
    return list;
}

// Every version of the table with a commit class names a form that exists,
// the one of its major version; a version without one cannot be a transfer's
// destination iPhoto. Every attribute each list names is an attribute of the
// snapshot's object and is answered for that version: by a column the
// iPhoto 8 commit writes after iPhoto has quit (photos' hidden state, all of
// an event's attributes), else by a writable property of the proxies' class
// that iPhoto's or the plug-in's suite declares and the plug-in sets on that
// version. Attributes written together are also written at all.
TEST(VLCommitVersionTable, everyCommitKeyIsAnsweredForItsVersion)
{
    registerCommitChangesClasses();
    const auto snapshotModel = modelResource(QStringLiteral("Varn"));
    const auto scriptModel = modelResource(QStringLiteral("VLScriptObject"));
    ASSERT_TRUE(snapshotModel && scriptModel);
    const Suites suites;
    const auto helper = VLVersionHelper::sharedVersionHelper();
    const platform::ValueArray entries = helper->versionInfoForLibraryType(VLLibraryTypeIPhoto);
    ASSERT_FALSE(entries.empty());
    int versionsWithCommit = 0;
    for (const Value& entry : entries) {
        const QString versionText = entry.dictionary().at(QStringLiteral("version")).toString();
        SCOPED_TRACE("iPhoto " + versionText.toStdString());
        const auto version = ZRVersionNumber::versionWithString(versionText);
        const bool iPhoto8 = versionText.startsWith(QLatin1String("8."));
        const Value className = helper->infoValueForKey(QStringLiteral("commitClassName"), VLLibraryTypeIPhoto, version.get());
        if (!className.isString()) {
            EXPECT_TRUE(helper->checkMinimumRequiredVersionForTransferToLibraryOfType(
                VLLibraryTypeIPhoto, QStringLiteral("copy photos"), version.get(), QStringLiteral("iPhoto")))
                << "a version without a commit is refused as a destination";
            continue;
        }
        ++versionsWithCommit;
        EXPECT_EQ(className.string(), iPhoto8 ? QStringLiteral("VLCommitChangesVersion8Operation")
                                              : QStringLiteral("VLCommitChangesVersion9Operation"));
        EXPECT_TRUE(platform::Class::namedAs<VLCommitChangesOperationClass>(className.string())) << "made by name";

        const auto answered = [&](const QString& snapshotEntity, const QString& scriptEntity, FourCharCode scriptClass,
                                  const QString& key, bool bySQL) {
            SCOPED_TRACE((snapshotEntity + QLatin1Char('.') + key).toStdString());
            const platform::AttributeDescription* attribute =
                snapshotModel->entityForName(snapshotEntity)->attributeForName(key);
            ASSERT_TRUE(attribute) << "the snapshot has no such attribute: the commit would never write it";
            if (bySQL) {
                EXPECT_TRUE(attribute->userInfo().count(QStringLiteral("sqlColumnName"))) << "no column to write";
                return;
            }
            const platform::AttributeDescription* proxy = scriptModel->entityForName(scriptEntity)->attributeForName(key);
            ASSERT_TRUE(proxy) << "the proxy has no such property";
            const auto code = proxy->userInfo().find(QStringLiteral("appleEventCode"));
            ASSERT_NE(code, proxy->userInfo().end());
            EXPECT_TRUE(suites.writes(scriptClass, FourCharCode::fromString(code->second.toString()).value_or(FourCharCode())))
                << "neither suite lets a script set " << code->second.toString().toStdString();
            EXPECT_FALSE(iPhoto8 && iPhoto9OnlyPluginCodes.count(code->second.toString()))
                << "the plug-in sets " << code->second.toString().toStdString() << " on iPhoto 9 only";
        };
        const QStringList photoKeys = tableList(QStringLiteral("supportedPhotoAttributes"), *version);
        EXPECT_FALSE(photoKeys.isEmpty());
        for (const QString& key : photoKeys)
            answered(QStringLiteral("VLPhoto"), QStringLiteral("VLScriptPhoto"), platform::fourCC("ipmr"), key,
                     iPhoto8 && key == QLatin1String("hidden"));
        for (const QString& key : tableList(QStringLiteral("supportedBatchPhotoAttributes"), *version)) {
            EXPECT_TRUE(photoKeys.contains(key)) << key.toStdString() << ": written together only when written at all";
            answered(QStringLiteral("VLPhoto"), QStringLiteral("VLScriptPhoto"), platform::fourCC("ipmr"), key, false);
        }
        for (const QString& key : tableList(QStringLiteral("supportedEventAttributes"), *version))
            answered(QStringLiteral("VLEvent"), QStringLiteral("VLScriptEvent"), platform::fourCC("Vrol"), key, iPhoto8);
        EXPECT_GT(helper->infoValueForKey(QStringLiteral("relaunchIPhotoInterval"), VLLibraryTypeIPhoto, version.get())
                      .toUInt64(),
                  0u);
    }
    EXPECT_GE(versionsWithCommit, 2);
}

// Two values of each attribute the table may name, as the snapshot holds them.
std::map<QString, std::pair<Value, Value>> attributeValues()
{
    return {
        {QStringLiteral("name"), {Value(QStringLiteral("Morning tide")), Value(QStringLiteral("Evening tide"))}},
        {QStringLiteral("comment"), {Value(QStringLiteral("Windy")), Value(QStringLiteral("Calm"))}},
        {QStringLiteral("rating"), {Value(3), Value(5)}},
        {QStringLiteral("date"), {Value(platform::Date(368000000.0)), Value(platform::Date(369000000.0))}},
        {QStringLiteral("flagged"), {Value(true), Value(false)}},
        {QStringLiteral("hidden"), {Value(true), Value(false)}},
        {QStringLiteral("latitude"), {Value(48.5), Value(-33.25)}},
        {QStringLiteral("longitude"), {Value(2.25), Value(151.5)}},
    };
}

void expectSame(const Value& fetched, const Value& set, const QString& key)
{
    if (set.isDate())
        EXPECT_NEAR(fetched.toDate().timeIntervalSinceReferenceDate(), set.toDate().timeIntervalSinceReferenceDate(), 1.0)
            << key.toStdString();
    else if (set.isReal())
        EXPECT_NEAR(fetched.toDouble(), set.toDouble(), 1e-4) << key.toStdString();
    else if (set.isNumber() && !set.isReal())
        EXPECT_EQ(fetched.toInt64(), set.toInt64()) << key.toStdString();
    else
        EXPECT_EQ(fetched, set) << key.toStdString();
}

class VLCommitVersionTableStandIn : public scriptobjecttest::IPhotoStandInTest
{
protected:
    // A fresh proxy's value of the key, fetched from iPhoto.
    Value fetched(const std::shared_ptr<CUScriptObject>& object, const QString& key)
    {
        const auto fresh = CUScriptObject::scriptObjectWithSpecifier(object->specifier());
        const ErrorPtr error = scriptobjecttest::run(fresh->operationToCacheKeyPath(key));
        EXPECT_FALSE(error) << key.toStdString() << ": " << error;
        return fresh->cachedValueForKey(key);
    }
    std::shared_ptr<VLScriptPhoto> photo(const QString& name) const
    {
        constexpr std::int64_t Offset = std::int64_t(1) << 32;
        return std::dynamic_pointer_cast<VLScriptPhoto>(CUScriptObject::scriptObjectWithSpecifier(
            AUObjectSpecifier::uniqueIDSpecifierWithContainer(nullptr, platform::fourCC("ipmr"),
                                                              Value(photoKey(name) + Offset))));
    }
};

// The table's attributes of this version that the commit writes through
// scripting, each set on one photo and read back; the batch attributes set
// on another photo in one record and read back; and on iPhoto 9, where the
// commit sets event attributes through scripting, each set on the event
// and read back.
TEST_P(VLCommitVersionTableStandIn, iPhotoAnswersEveryAttributeTheCommitSets)
{
    ASSERT_EQ(launch(), QString());
    const auto version = ZRVersionNumber::versionWithString(GetParam());
    const auto values = attributeValues();
    const auto valuesOf = [&](const QString& key) {
        const auto found = values.find(key);
        EXPECT_NE(found, values.end()) << key.toStdString() << ": no test values";
        return found == values.end() ? std::pair<Value, Value>() : found->second;
    };

    const auto beach = photo(QStringLiteral("beach"));
    for (const QString& key : tableList(QStringLiteral("supportedPhotoAttributes"), *version)) {
        if (isIPhoto8() && key == QLatin1String("hidden"))
            continue;  // written into the database after iPhoto has quit
        SCOPED_TRACE("photo " + key.toStdString());
        for (const Value& value : {valuesOf(key).first, valuesOf(key).second}) {
            const ErrorPtr error = scriptobjecttest::run(beach->operationToSetPropertyValue(value, key));
            ASSERT_FALSE(error) << error;
            expectSame(fetched(beach, key), value, key);
        }
    }

    const auto dunes = photo(QStringLiteral("dunes"));
    ValueDictionary batch;
    for (const QString& key : tableList(QStringLiteral("supportedBatchPhotoAttributes"), *version))
        batch[key] = valuesOf(key).second;
    ASSERT_FALSE(batch.empty());
    const ErrorPtr batchError = scriptobjecttest::run(dunes->operationToSetPropertiesWithDictionary(batch));
    ASSERT_FALSE(batchError) << batchError;
    for (const auto& [key, value] : batch) {
        SCOPED_TRACE("batch " + key.toStdString());
        expectSame(fetched(dunes, key), value, key);
    }

    if (isIPhoto8())
        return;  // the iPhoto 8 commit writes event attributes into the database
    const auto application = VLScriptApplication::makeWithSpecifier(nullptr);
    ASSERT_FALSE(scriptobjecttest::run(application->operationToCacheKeyPath(QStringLiteral("events.id"))));
    const platform::ValueArray events = application->eventsArray();
    ASSERT_EQ(events.size(), 1u);
    const auto trip = events.front().objectAs<VLScriptEvent>();
    ASSERT_TRUE(trip);
    for (const QString& key : tableList(QStringLiteral("supportedEventAttributes"), *version)) {
        SCOPED_TRACE("event " + key.toStdString());
        for (const Value& value : {valuesOf(key).first, valuesOf(key).second}) {
            const ErrorPtr error = scriptobjecttest::run(trip->operationToSetPropertyValue(value, key));
            ASSERT_FALSE(error) << error;
            expectSame(fetched(trip, key), value, key);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WithPlugin, VLCommitVersionTableStandIn,
                         ::testing::Values(QStringLiteral("8.1.2"), QStringLiteral("9.2"), QStringLiteral("9.4.3")),
                         scriptobjecttest::versionName);

} // namespace vlcommitversiontabletests
