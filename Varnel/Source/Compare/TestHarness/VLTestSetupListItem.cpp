#include "Varnel/Source/Compare/TestHarness/VLTestSetupListItem.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Compare/TestHarness/VLTest.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace vltestsetuplistitem {

const QString AvailableTestsKey = QStringLiteral("availableTests");
const QString ChosenTestsKey = QStringLiteral("chosenTests");
const QString SettingsPathDefault = QStringLiteral("testSettingsPath");
const QString ChosenNamesDefault = QStringLiteral("chosenTestNames");

} // namespace vltestsetuplistitem

const platform::Class& VLTestSetupListItem::staticClass()
{
    using namespace vltestsetuplistitem;
    using C = VLTestSetupListItem;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLTestSetupListItem"))
            .factory()
            .orderedToMany<&C::availableTests, &C::setAvailableTests>(AvailableTestsKey)
            .arrayAccessors<&C::countOfAvailableTests, &C::objectInAvailableTestsAtIndex,
                            &C::insertObjectInAvailableTestsAtIndex, &C::removeObjectFromAvailableTestsAtIndex,
                            &C::replaceObjectInAvailableTestsAtIndex>()
            .orderedToMany<&C::chosenTests, &C::setChosenTests>(ChosenTestsKey)
            .arrayAccessors<&C::countOfChosenTests, &C::objectInChosenTestsAtIndex, &C::insertObjectInChosenTestsAtIndex,
                            &C::removeObjectFromChosenTestsAtIndex, &C::replaceObjectInChosenTestsAtIndex>()
            .manualNotification(AvailableTestsKey)
            .manualNotification(ChosenTestsKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLTestSetupListItem);

VLTestSetupListItem::VLTestSetupListItem()
{
    setName(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLTestSetupListItem.name"), QStringLiteral("Testing")));
    const QString stored =
        platform::UserDefaults::standardUserDefaults()->stringForKey(vltestsetuplistitem::SettingsPathDefault);
    if (!stored.isEmpty())
        m_testSettingsURL = QUrl(stored);
}

VLTestSetupListItem::~VLTestSetupListItem() = default;

std::shared_ptr<VLLibraryManager> VLTestSetupListItem::libraryManager() const
{
    return m_libraryManager ? m_libraryManager : VLLibraryManager::sharedManager();
}

void VLTestSetupListItem::setTestSettingsURL(const QUrl& url)
{
    if (url == m_testSettingsURL)
        return;
    m_testSettingsURL = url;
    loadSettings();
    saveState();
}

void VLTestSetupListItem::saveState()
{
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setString(m_testSettingsURL.toString(QUrl::FullyEncoded), vltestsetuplistitem::SettingsPathDefault);
    platform::ValueArray names;
    for (const auto& test : m_chosenTests)
        names.push_back(platform::Value(test->name()));
    defaults->setObject(platform::Value(names), vltestsetuplistitem::ChosenNamesDefault);
}

void VLTestSetupListItem::loadSettings()
{
    const QString path = m_testSettingsURL.toLocalFile();
    if (path.isEmpty())
        return;
    const platform::Value settings = platform::readPropertyListFile(path, nullptr, nullptr);
    if (!settings.isDictionary())
        return;
    const platform::ValueDictionary& info = settings.dictionary();

    // 1. Library records, relative paths taken from the settings' folder.
    const QDir folder = QFileInfo(path).absoluteDir();
    platform::ValueArray records;
    const auto libraries = info.find(QStringLiteral("libraries"));
    if (libraries != info.end() && libraries->second.isArray()) {
        for (const platform::Value& entry : libraries->second.array()) {
            if (!entry.isDictionary()) {
                records.push_back(entry);
                continue;
            }
            platform::ValueDictionary record = entry.dictionary();
            const auto libraryPath = record.find(QStringLiteral("path"));
            if (libraryPath != record.end() && libraryPath->second.isString() &&
                !libraryPath->second.string().startsWith(QLatin1Char('/')))
                libraryPath->second = platform::Value(folder.filePath(libraryPath->second.string()));
            records.push_back(platform::Value(record));
        }
    }
    const std::shared_ptr<VLLibraryManager> manager = libraryManager();
    manager->setAutosave(false);
    manager->loadLibraries(records, false);

    // 2. The tests, chosen or on offer.
    const QStringList chosenNames = [] {
        QStringList names;
        for (const platform::Value& name :
             platform::UserDefaults::standardUserDefaults()->arrayForKey(vltestsetuplistitem::ChosenNamesDefault))
            if (name.isString())
                names << name.string();
        return names;
    }();
    const auto tests = info.find(QStringLiteral("tests"));
    if (tests == info.end())
        return;
    for (const auto& test : objectsFromInfoDictionaries<VLTest>(tests->second)) {
        if (chosenNames.contains(test->name()))
            addChosenTestsObject(test);
        else
            addAvailableTestsObject(test);
    }
}

void VLTestSetupListItem::runTests()
{
}

// ---- the lists

void VLTestSetupListItem::insertInto(TestList& list, const QString& key, const std::shared_ptr<VLTest>& test,
                                     std::uint32_t index)
{
    if (!test)
        return;
    index = std::min<std::uint32_t>(index, static_cast<std::uint32_t>(list.size()));
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, key);
    list.insert(list.begin() + index, test);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, key);
}

void VLTestSetupListItem::removeFrom(TestList& list, const QString& key, std::uint32_t index)
{
    if (index >= list.size())
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Removal, indexes, key);
    list.erase(list.begin() + index);
    didChange(platform::KeyValueChangeKind::Removal, indexes, key);
}

void VLTestSetupListItem::replaceIn(TestList& list, const QString& key, std::uint32_t index,
                                    const std::shared_ptr<VLTest>& test)
{
    if (index >= list.size() || !test)
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Replacement, indexes, key);
    list[index] = test;
    didChange(platform::KeyValueChangeKind::Replacement, indexes, key);
}

void VLTestSetupListItem::setAvailableTests(const TestList& tests)
{
    willChangeValueForKey(vltestsetuplistitem::AvailableTestsKey);
    m_availableTests = tests;
    didChangeValueForKey(vltestsetuplistitem::AvailableTestsKey);
}

void VLTestSetupListItem::insertObjectInAvailableTestsAtIndex(const std::shared_ptr<VLTest>& test, std::uint32_t index)
{
    insertInto(m_availableTests, vltestsetuplistitem::AvailableTestsKey, test, index);
}

void VLTestSetupListItem::removeObjectFromAvailableTestsAtIndex(std::uint32_t index)
{
    removeFrom(m_availableTests, vltestsetuplistitem::AvailableTestsKey, index);
}

void VLTestSetupListItem::replaceObjectInAvailableTestsAtIndex(std::uint32_t index, const std::shared_ptr<VLTest>& test)
{
    replaceIn(m_availableTests, vltestsetuplistitem::AvailableTestsKey, index, test);
}

void VLTestSetupListItem::addAvailableTestsObject(const std::shared_ptr<VLTest>& test)
{
    insertObjectInAvailableTestsAtIndex(test, countOfAvailableTests());
}

void VLTestSetupListItem::setChosenTests(const TestList& tests)
{
    willChangeValueForKey(vltestsetuplistitem::ChosenTestsKey);
    m_chosenTests = tests;
    didChangeValueForKey(vltestsetuplistitem::ChosenTestsKey);
    saveState();
}

void VLTestSetupListItem::insertObjectInChosenTestsAtIndex(const std::shared_ptr<VLTest>& test, std::uint32_t index)
{
    insertInto(m_chosenTests, vltestsetuplistitem::ChosenTestsKey, test, index);
    saveState();
}

void VLTestSetupListItem::removeObjectFromChosenTestsAtIndex(std::uint32_t index)
{
    removeFrom(m_chosenTests, vltestsetuplistitem::ChosenTestsKey, index);
    saveState();
}

void VLTestSetupListItem::replaceObjectInChosenTestsAtIndex(std::uint32_t index, const std::shared_ptr<VLTest>& test)
{
    replaceIn(m_chosenTests, vltestsetuplistitem::ChosenTestsKey, index, test);
    saveState();
}

void VLTestSetupListItem::addChosenTestsObject(const std::shared_ptr<VLTest>& test)
{
    insertObjectInChosenTestsAtIndex(test, countOfChosenTests());
}
