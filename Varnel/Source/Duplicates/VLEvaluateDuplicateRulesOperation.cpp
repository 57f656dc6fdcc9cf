#include "Varnel/Source/Duplicates/VLEvaluateDuplicateRulesOperation.h"

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"

#include <vector>

const platform::Class& VLEvaluateDuplicateRulesOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLEvaluateDuplicateRulesOperation>(QStringLiteral("VLEvaluateDuplicateRulesOperation"))
            .factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLEvaluateDuplicateRulesOperation);

VLEvaluateDuplicateRulesOperation::VLEvaluateDuplicateRulesOperation()
{
    setRequiresOperationLock(false);
}

VLEvaluateDuplicateRulesOperation::~VLEvaluateDuplicateRulesOperation() = default;

void VLEvaluateDuplicateRulesOperation::applyDuplicateRulesToGroup(VLDuplicateGroup& group)
{
    const auto ruleList = duplicateRuleList();
    PLATFORM_ASSERT(ruleList);
    if (removeExistingActions()) {
        for (const auto& action : group.duplicateActions())
            group.removeDuplicateAction(action);
    }
    const auto log = logger();
    for (const auto& rule : ruleList->duplicateRules()) {
        if (rule->enabled())
            rule->applyToDuplicateGroupLogger(group, log);
    }
}

platform::Value VLEvaluateDuplicateRulesOperation::performOperationWithError(platform::ErrorPtr* error)
{
    const auto ruleList = duplicateRuleList();
    const auto analysis = duplicateAnalysis();
    if (!ruleList) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to apply duplicate rules with nil rule list"));
    }
    if (!analysis) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to apply duplicate rules with nil duplicate analysis"));
    }
    const platform::Value result(analysis);

    platform::ValueArray enabledRules;
    for (const auto& rule : ruleList->duplicateRules()) {
        if (rule->enabled())
            enabledRules.emplace_back(rule);
    }
    logInfoString(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLEvaluateDuplicateRulesOperation.log.evaluatingDuplicateRules"),
        QStringLiteral("Evaluating duplicate rules %@"), platform::Value(std::move(enabledRules))));

    platform::ErrorPtr cancelled;
    for (const auto& group : analysis->duplicateGroups()) {
        applyDuplicateRulesToGroup(*group);
        cancelled = checkForCancellation();
        if (cancelled)
            break;
    }
    if (error)
        *error = cancelled;
    return result;
}

// ---- settings

std::shared_ptr<VLDuplicateAnalysis> VLEvaluateDuplicateRulesOperation::duplicateAnalysis() const
{
    const std::lock_guard lock(m_mutex);
    return m_duplicateAnalysis;
}

void VLEvaluateDuplicateRulesOperation::setDuplicateAnalysis(const std::shared_ptr<VLDuplicateAnalysis>& analysis)
{
    const std::lock_guard lock(m_mutex);
    m_duplicateAnalysis = analysis;
}

std::shared_ptr<VLDuplicateRuleList> VLEvaluateDuplicateRulesOperation::duplicateRuleList() const
{
    const std::lock_guard lock(m_mutex);
    return m_duplicateRuleList;
}

void VLEvaluateDuplicateRulesOperation::setDuplicateRuleList(const std::shared_ptr<VLDuplicateRuleList>& ruleList)
{
    const std::lock_guard lock(m_mutex);
    m_duplicateRuleList = ruleList;
}

bool VLEvaluateDuplicateRulesOperation::removeExistingActions() const
{
    const std::lock_guard lock(m_mutex);
    return m_removeExistingActions;
}

void VLEvaluateDuplicateRulesOperation::setRemoveExistingActions(bool removeExistingActions)
{
    const std::lock_guard lock(m_mutex);
    m_removeExistingActions = removeExistingActions;
}
