#pragma once

// A named, ordered list of duplicate rules. Its order is the order in which
// rule evaluation (VLEvaluateDuplicateRulesOperation) applies the enabled
// rules to every group. The find-duplicates task keeps one in the user
// defaults ("findDuplicatesRuleList"); transfers and merges build one-rule
// lists in memory.
//
// Stored form: {"class": "VLDuplicateRuleList", "properties": {"name"},
// "duplicateRules": [stored rules, in list order]}; "name" is left out for a
// list without one, and "duplicateRules" stands beside "properties". Reading
// leaves out (with a warning) every entry that makes no rule, such as a rule
// naming a criterion this version does not know; "duplicateRules" that is
// no array makes no list.
//
// Change notification: the list observes VLDuplicateRuleDidChangeNotification
// of every rule it holds, however the rule came in (inserted, set as a whole,
// read), and answers each with VLDuplicateRuleListDidChangeNotification, the
// list as object, no user information. It stops observing a rule when the
// rule leaves the list and every rule when the list goes away. A rule held
// twice is observed once.
//
// Threads: edited and saved on the main thread; the rule-evaluation task
// reads the rules on its worker while nobody edits them. The rule list and
// its observations are guarded by one lock, never held while observers run.

#include "ZRFoundation/ZRInfoDictionaryCoding.h"

#include "ZRFoundation/ZRObject.h"

#include <QtCore/QString>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class Bundle;
class Notification;
class NotificationObserverToken;
class UserDefaults;
} // namespace platform

class VLDuplicateRule;
class VLLibraryManager;

inline const QString VLDuplicateRuleListDidChangeNotification =
    QStringLiteral("VLDuplicateRuleListDidChangeNotification");

// The user-defaults key of the find-duplicates task's rule list.
inline const QString VLFindDuplicatesRuleListDefaultsKey = QStringLiteral("findDuplicatesRuleList");

class VLDuplicateRuleList : public ZRObject, public ZRInfoDictionaryCoding
{
    PLATFORM_OBJECT(VLDuplicateRuleList, ZRObject)

public:
    using RuleList = std::vector<std::shared_ptr<VLDuplicateRule>>;

    // No rules, no name.
    VLDuplicateRuleList();
    ~VLDuplicateRuleList() override;
    VLDuplicateRuleList(const VLDuplicateRuleList&) = delete;
    VLDuplicateRuleList& operator=(const VLDuplicateRuleList&) = delete;

    // The list stored under `key`, never null:
    //   1. the stored value (or the one registered for the key) when it reads
    //      as a list;
    //   2. otherwise the value under `key` in the bundle's "Defaults.plist"
    //      (the main bundle's when none is given), the default the program
    //      registers at start-up;
    //   3. otherwise an empty list.
    // Each fallback writes one warning, and so does each stored rule left out.
    static std::shared_ptr<VLDuplicateRuleList> ruleListFromUserDefaults(
        const platform::UserDefaults& defaults, const QString& key = VLFindDuplicatesRuleListDefaultsKey,
        const platform::Bundle* bundle = nullptr);

    // ---- stored form

    bool initWithInfoDictionary(const platform::ValueDictionary& info) override;
    platform::ValueDictionary infoDictionary() const override;
    // The base entries plus "duplicateRules" (each rule's debugging dictionary).
    platform::ValueDictionary debugDictionary() const override;

    // Hands the catalogue to every rule, in list order.
    void replacePlaceholdersWithLibraryManager(VLLibraryManager& manager);

    // Posts VLDuplicateRuleListDidChangeNotification; the answer to a rule's
    // change notification.
    void duplicateRuleDidChange(const platform::Notification& notification);

    // ---- rules (observable: "duplicateRules")

    // A copy of the list.
    RuleList duplicateRules() const;
    // Replaces the contents in one step.
    void setDuplicateRules(const RuleList& rules);
    std::size_t countOfDuplicateRules() const;
    std::shared_ptr<VLDuplicateRule> objectInDuplicateRulesAtIndex(std::size_t index) const;
    void insertObjectInDuplicateRulesAtIndex(const std::shared_ptr<VLDuplicateRule>& rule, std::size_t index);
    void removeObjectFromDuplicateRulesAtIndex(std::size_t index);

    // ---- properties

    QString name() const;
    void setName(const QString& name);

private:
    struct Observation {
        std::shared_ptr<platform::NotificationObserverToken> token;
        std::size_t holdings = 0;
    };
    using ObservationMap = std::map<const VLDuplicateRule*, Observation>;

    // Starts observing the rule, or counts one more holding of it. Called
    // with m_mutex held.
    void observeRuleLocked(const std::shared_ptr<VLDuplicateRule>& rule);
    // Counts one holding less; answers the observation to end (outside the
    // lock) when it was the last. Called with m_mutex held.
    std::shared_ptr<platform::NotificationObserverToken> unobserveRuleLocked(const VLDuplicateRule* rule);

    mutable std::mutex m_mutex;
    RuleList m_duplicateRules;
    ObservationMap m_observations;
    QString m_name;
};
