#pragma once

// What a task item offers the duplicate chooser panes, which show its
// analysis and let the user change the actions the rules assigned: the
// find-duplicates item and the photo-transfer item adopt it. The panes use
// duplicateAnalysis() and applyDuplicateChoices().

#include "Platform/Foundation/Error.h"

#include <memory>

class VLDuplicateAnalysis;
class VLDuplicateRule;

class VLDuplicateChoiceListItem
{
public:
    virtual ~VLDuplicateChoiceListItem() = default;

    // Goes on with the choices made: an error to present (which may offer
    // the recovery that starts the work), or none.
    virtual platform::ErrorPtr applyDuplicateChoices() = 0;
    // The analysis whose groups the panes show.
    virtual std::shared_ptr<VLDuplicateAnalysis> duplicateAnalysis() const = 0;
    // The rule the item applies to its groups, and its replacement.
    virtual std::shared_ptr<VLDuplicateRule> duplicateRule() const = 0;
    virtual void setDuplicateRule(const std::shared_ptr<VLDuplicateRule>& rule) = 0;
    // The rule as the panes show it, fitted to the item's libraries.
    virtual std::shared_ptr<VLDuplicateRule> customizedDuplicateRuleSet() = 0;
};
