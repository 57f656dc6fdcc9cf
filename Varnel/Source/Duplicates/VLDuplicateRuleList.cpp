#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"

#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicatesLogging.h"

#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <utility>

namespace vlduplicaterulelist {

const QString NameKey = QStringLiteral("name");
const QString PropertiesKey = QStringLiteral("properties");
const QString DuplicateRulesKey = QStringLiteral("duplicateRules");

// The list the value makes; null when it makes none.
std::shared_ptr<VLDuplicateRuleList> listFromValue(const platform::Value& value)
{
    if (!value.isDictionary())
        return nullptr;
    return objectFromInfoDictionary<VLDuplicateRuleList>(value);
}

// The value under `key` in the bundle's Defaults.plist; none when the file or
// the key is missing or the file cannot be read.
platform::Value bundledDefault(const platform::Bundle* bundle, const QString& key, QString* where)
{
    std::shared_ptr<platform::Bundle> mainBundle;
    if (!bundle) {
        mainBundle = platform::Bundle::main();
        bundle = mainBundle.get();
    }
    if (!bundle)
        return {};
    const QString path = bundle->pathForResource(QStringLiteral("Defaults"), QStringLiteral("plist"));
    *where = path.isNull() ? bundle->resourcePath() + QStringLiteral("/Defaults.plist") : path;
    if (path.isNull())
        return {};
    const platform::Value defaults = platform::readPropertyListFile(path, nullptr, nullptr);
    return defaults.isDictionary() ? defaults.value(key) : platform::Value();
}

} // namespace vlduplicaterulelist

const platform::Class& VLDuplicateRuleList::staticClass()
{
    // Literal keys: the table may be built before this file's constants exist.
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateRuleList>(QStringLiteral("VLDuplicateRuleList"))
            .factory()
            .attribute<&VLDuplicateRuleList::name, &VLDuplicateRuleList::setName>(QStringLiteral("name"))
            .orderedToMany<&VLDuplicateRuleList::duplicateRules, &VLDuplicateRuleList::setDuplicateRules>(
                QStringLiteral("duplicateRules"))
            .arrayAccessors<&VLDuplicateRuleList::countOfDuplicateRules,
                            &VLDuplicateRuleList::objectInDuplicateRulesAtIndex,
                            &VLDuplicateRuleList::insertObjectInDuplicateRulesAtIndex,
                            &VLDuplicateRuleList::removeObjectFromDuplicateRulesAtIndex>()
            .manualNotification(QStringLiteral("duplicateRules"))
            .method(ZRInfoDictionaryCoding::storableSelector(), &ZRInfoDictionaryCoding::performInfoDictionary));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateRuleList);

VLDuplicateRuleList::VLDuplicateRuleList() = default;

VLDuplicateRuleList::~VLDuplicateRuleList()
{
    // End every observation before the members go: a rule changed on another
    // thread meanwhile is waited for, and then never reaches this list.
    ObservationMap observations;
    {
        const std::lock_guard lock(m_mutex);
        observations.swap(m_observations);
    }
    observations.clear();
}

std::shared_ptr<VLDuplicateRuleList> VLDuplicateRuleList::ruleListFromUserDefaults(const platform::UserDefaults& defaults,
                                                                                   const QString& key,
                                                                                   const platform::Bundle* bundle)
{
    using namespace vlduplicaterulelist;
    const platform::Value stored = defaults.objectForKey(key);
    if (auto list = listFromValue(stored))
        return list;
    if (stored.hasValue()) {
        qCWarning(lcVLDuplicateRules).noquote()
            << platform::format(QStringLiteral("The duplicate rule list in the setting %@ cannot be read; using the "
                                               "default rule list"),
                                key);
    } else {
        qCWarning(lcVLDuplicateRules).noquote() << platform::format(
            QStringLiteral("No duplicate rule list in the setting %@; using the default rule list"), key);
    }

    QString where;
    const platform::Value bundled = bundledDefault(bundle, key, &where);
    if (auto list = listFromValue(bundled))
        return list;
    qCWarning(lcVLDuplicateRules).noquote() << platform::format(
        QStringLiteral("The default duplicate rule list %@ in %@ is missing or cannot be read; using an empty rule list"),
        key, where);
    return std::make_shared<VLDuplicateRuleList>();
}

// ---- stored form

bool VLDuplicateRuleList::initWithInfoDictionary(const platform::ValueDictionary& info)
{
    using namespace vlduplicaterulelist;
    if (!ZRInfoDictionaryCoding::initWithInfoDictionary(info))
        return false;
    const auto found = info.find(DuplicateRulesKey);
    if (found == info.end() || !found->second.hasValue()) {
        setDuplicateRules({});
        return true;
    }
    if (!found->second.isArray()) {
        qCWarning(lcVLDuplicateRules).noquote()
            << platform::format(QStringLiteral("Duplicate rule list %@ has unreadable rules %@; list not read"),
                                name(), found->second);
        return false;
    }
    RuleList rules;
    const platform::ValueArray& stored = found->second.array();
    for (std::size_t index = 0; index < stored.size(); ++index) {
        auto rule = stored[index].isDictionary() ? objectFromInfoDictionary<VLDuplicateRule>(stored[index]) : nullptr;
        if (!rule) {
            const platform::Value properties = stored[index].isDictionary() ? stored[index].value(PropertiesKey)
                                                                             : platform::Value();
            const platform::Value ruleName = properties.isDictionary() ? properties.value(NameKey) : platform::Value();
            qCWarning(lcVLDuplicateRules).noquote() << platform::format(
                QStringLiteral("Duplicate rule list %@: rule %ld (%@) cannot be read and is left out"), name(),
                static_cast<long>(index + 1), ruleName);
            continue;
        }
        rules.push_back(std::move(rule));
    }
    setDuplicateRules(rules);
    return true;
}

platform::ValueDictionary VLDuplicateRuleList::infoDictionary() const
{
    using namespace vlduplicaterulelist;
    platform::ValueDictionary info = ZRInfoDictionaryCoding::infoDictionary();
    platform::ValueDictionary properties;
    const QString listName = name();
    if (!listName.isNull())
        properties[NameKey] = platform::Value(listName);
    info[PropertiesKey] = platform::Value(std::move(properties));
    platform::ValueArray rules;
    for (const auto& rule : duplicateRules())
        rules.emplace_back(rule->infoDictionary());
    info[DuplicateRulesKey] = platform::Value(std::move(rules));
    return info;
}

platform::ValueDictionary VLDuplicateRuleList::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    platform::ValueArray rules;
    for (const auto& rule : duplicateRules())
        rules.emplace_back(rule->debugDictionary());
    dictionary[vlduplicaterulelist::DuplicateRulesKey] = platform::Value(std::move(rules));
    return dictionary;
}

void VLDuplicateRuleList::replacePlaceholdersWithLibraryManager(VLLibraryManager& manager)
{
    for (const auto& rule : duplicateRules())
        rule->replacePlaceholdersWithLibraryManager(manager);
}

void VLDuplicateRuleList::duplicateRuleDidChange(const platform::Notification&)
{
    platform::NotificationCenter::defaultCenter()->postNotification(VLDuplicateRuleListDidChangeNotification, this);
}

// ---- rules

VLDuplicateRuleList::RuleList VLDuplicateRuleList::duplicateRules() const
{
    const std::lock_guard lock(m_mutex);
    return m_duplicateRules;
}

void VLDuplicateRuleList::setDuplicateRules(const RuleList& rules)
{
    for (const auto& rule : rules)
        PLATFORM_ASSERT(rule);
    const QString key = vlduplicaterulelist::DuplicateRulesKey;
    willChangeValueForKey(key);
    std::vector<std::shared_ptr<platform::NotificationObserverToken>> ended;
    {
        const std::lock_guard lock(m_mutex);
        // The new rules first, so that a rule in both lists keeps its observation.
        for (const auto& rule : rules)
            observeRuleLocked(rule);
        for (const auto& rule : m_duplicateRules) {
            if (auto token = unobserveRuleLocked(rule.get()))
                ended.push_back(std::move(token));
        }
        m_duplicateRules = rules;
    }
    ended.clear();
    didChangeValueForKey(key);
}

std::size_t VLDuplicateRuleList::countOfDuplicateRules() const
{
    const std::lock_guard lock(m_mutex);
    return m_duplicateRules.size();
}

std::shared_ptr<VLDuplicateRule> VLDuplicateRuleList::objectInDuplicateRulesAtIndex(std::size_t index) const
{
    const std::lock_guard lock(m_mutex);
    PLATFORM_ASSERT(index < m_duplicateRules.size());
    return m_duplicateRules[index];
}

void VLDuplicateRuleList::insertObjectInDuplicateRulesAtIndex(const std::shared_ptr<VLDuplicateRule>& rule,
                                                              std::size_t index)
{
    PLATFORM_ASSERT(rule && index <= countOfDuplicateRules());
    const std::vector<std::size_t> indexes{index};
    const QString key = vlduplicaterulelist::DuplicateRulesKey;
    willChange(platform::KeyValueChangeKind::Insertion, indexes, key);
    {
        const std::lock_guard lock(m_mutex);
        observeRuleLocked(rule);
        m_duplicateRules.insert(m_duplicateRules.begin() + static_cast<std::ptrdiff_t>(index), rule);
    }
    didChange(platform::KeyValueChangeKind::Insertion, indexes, key);
}

void VLDuplicateRuleList::removeObjectFromDuplicateRulesAtIndex(std::size_t index)
{
    PLATFORM_ASSERT(index < countOfDuplicateRules());
    const std::vector<std::size_t> indexes{index};
    const QString key = vlduplicaterulelist::DuplicateRulesKey;
    willChange(platform::KeyValueChangeKind::Removal, indexes, key);
    std::shared_ptr<platform::NotificationObserverToken> ended;
    {
        const std::lock_guard lock(m_mutex);
        const auto position = m_duplicateRules.begin() + static_cast<std::ptrdiff_t>(index);
        ended = unobserveRuleLocked(position->get());
        m_duplicateRules.erase(position);
    }
    ended.reset();
    didChange(platform::KeyValueChangeKind::Removal, indexes, key);
}

void VLDuplicateRuleList::observeRuleLocked(const std::shared_ptr<VLDuplicateRule>& rule)
{
    Observation& observation = m_observations[rule.get()];
    if (observation.holdings++ > 0)
        return;
    // The token ends with this list (see the destructor), so the block never
    // outlives it.
    observation.token = platform::NotificationCenter::defaultCenter()->addObserver(
        VLDuplicateRuleDidChangeNotification, rule.get(), nullptr,
        [this](const platform::Notification& notification) { duplicateRuleDidChange(notification); });
}

std::shared_ptr<platform::NotificationObserverToken> VLDuplicateRuleList::unobserveRuleLocked(const VLDuplicateRule* rule)
{
    const auto found = m_observations.find(rule);
    if (found == m_observations.end())
        return nullptr;
    if (--found->second.holdings > 0)
        return nullptr;
    auto token = std::move(found->second.token);
    m_observations.erase(found);
    return token;
}

// ---- properties

QString VLDuplicateRuleList::name() const
{
    const std::lock_guard lock(m_mutex);
    return m_name;
}

void VLDuplicateRuleList::setName(const QString& name)
{
    willChangeValueForKey(vlduplicaterulelist::NameKey);
    {
        const std::lock_guard lock(m_mutex);
        m_name = name;
    }
    didChangeValueForKey(vlduplicaterulelist::NameKey);
}
