#pragma once

// The task that assigns actions to the photos of every group of a duplicate
// analysis by applying the enabled rules of a rule list, in list order. It
// runs after indexing, alone or as the second part of a combined task, and
// the merge and transfer tasks run it with lists of their own. Its result is
// the analysis it was given, with the actions assigned.
//
// The work: one info line "Evaluating duplicate rules (...)" listing the
// enabled rules in the platform's list form, then group by group: with
// removeExistingActions every action of the group goes first (hand-made
// actions and marks too), then each enabled rule is applied with the task's
// logger. After each group the task looks for a cancellation and stops
// there: the groups before keep their new actions, the others keep theirs.
// A missing rule list or analysis is a programming error (assertion).
//
// Runs without the operation lock, on a worker of the shared queue or on its
// parent's thread; no segments and no percentage of its own. Nobody edits
// the rules or shows the analysis while it runs.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include <memory>
#include <mutex>

class VLDuplicateAnalysis;
class VLDuplicateGroup;
class VLDuplicateRuleList;

class VLEvaluateDuplicateRulesOperation : public VLOperation
{
    PLATFORM_OBJECT(VLEvaluateDuplicateRulesOperation, VLOperation)

public:
    VLEvaluateDuplicateRulesOperation();
    ~VLEvaluateDuplicateRulesOperation() override;

    // Clears the group's actions when asked to, then applies every enabled
    // rule of the list to it, in order.
    void applyDuplicateRulesToGroup(VLDuplicateGroup& group);

    // ---- ZROperation

    // The analysis, in every case; the cancellation error, if any.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

    // ---- settings (set before the task starts)

    std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const;
    void setDuplicateAnalysis(const std::shared_ptr<VLDuplicateAnalysis>& analysis);
    std::shared_ptr<VLDuplicateRuleList> duplicateRuleList() const;
    void setDuplicateRuleList(const std::shared_ptr<VLDuplicateRuleList>& ruleList);
    bool removeExistingActions() const;
    void setRemoveExistingActions(bool removeExistingActions);

private:
    // Set before the start, read by the worker: guarded all the same.
    mutable std::mutex m_mutex;
    std::shared_ptr<VLDuplicateAnalysis> m_duplicateAnalysis;
    std::shared_ptr<VLDuplicateRuleList> m_duplicateRuleList;
    bool m_removeExistingActions = false;
};
