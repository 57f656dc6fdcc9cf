#pragma once

// The pane that edits the ordered criteria of one duplicate rule with a rule
// editor control: one row per criterion, its items the criterion, then its
// operator, then its value.
//
// Row items:
//   1. a criterion: a prototype, or right after a rebuild the rule's own;
//   2. an operator entry: a copy of one of the criterion's operatorDicts()
//      with "criterionIdentifier" set to the criterion's identifier;
//   3. a value entry: one of the criterion's allowable values for the pane's
//      libraries (the prototype's, found by "criterionIdentifier").
// A criterion without operators ends its row after item 1; an operator for
// which the criterion offers no values ends it after item 2. A stored user
// value that is no longer among the allowed values ends the row after its
// operator: the row shows, and writes back, no value.
//
// Rebuilding (the represented object changes, the view loads): the rows are
// made from the rule's criteria, and nothing is written back. Writing back
// (every change the user makes to the rows): each row's first item is
// copied, takes its operator and value from the row, and the rule gets the
// whole new list at once (setDuplicateCriteria(), one change notification).
// Prototypes are never changed; the rule's earlier criteria are replaced.
//
// Form "DuplicateRuleEditor", outlet ruleEditor (a platform::RuleEditor whose
// delegate is this pane; its editable state follows isEditable). Required
// represented object: a VLDuplicateRule. Main thread only.

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/UI/RuleEditor.h"

#include <QtCore/QPointer>

#include <memory>
#include <vector>

class VLDuplicateCriterion;
class VLDuplicateRule;
class VLLibrary;

class VLDuplicateRuleEditor : public ZRViewController, public platform::RuleEditorDelegate
{
    PLATFORM_OBJECT(VLDuplicateRuleEditor, ZRViewController)

public:
    using LibraryList = std::vector<std::shared_ptr<VLLibrary>>;

    explicit VLDuplicateRuleEditor(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLDuplicateRuleEditor() override;

    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    // Rebuilds the rows from the new rule once the view is loaded.
    void setRepresentedObject(const platform::Value& object) override;

    std::shared_ptr<VLDuplicateRule> duplicateRule() const;
    const std::vector<std::shared_ptr<VLDuplicateCriterion>>& criterionPrototypes() const { return m_criterionPrototypes; }

    LibraryList libraries() const { return m_libraries; }
    // Keeps the list and has the control ask again for its items, so that
    // value lists that name libraries are made anew.
    void setLibraries(const LibraryList& libraries);

    bool isRefreshing() const { return m_isRefreshing; }
    bool isEditable() const { return m_isEditable; }
    void setIsEditable(bool editable);

    platform::RuleEditor* ruleEditor() const { return m_ruleEditor.data(); }
    void setRuleEditor(platform::RuleEditor* ruleEditor);

    // The row items that show the criterion (see above).
    platform::ValueArray editorCriteriaForCriterion(const std::shared_ptr<VLDuplicateCriterion>& criterion) const;
    void refreshRuleEditorFromRule(const std::shared_ptr<VLDuplicateRule>& rule);
    void updateDuplicateRuleFromEditor();

    // ---- rule editor delegate (every row is a simple row)

    std::size_t ruleEditorNumberOfChildrenForCriterionWithRowType(platform::RuleEditor& editor,
                                                                 const platform::Value& criterion,
                                                                 RowType rowType) override;
    platform::Value ruleEditor(platform::RuleEditor& editor, std::size_t index, const platform::Value& criterion,
                               RowType rowType) override;
    platform::Value ruleEditorDisplayValueForCriterionInRow(platform::RuleEditor& editor,
                                                            const platform::Value& criterion,
                                                            std::size_t row) override;
    void ruleEditorRowsDidChange(platform::RuleEditor& editor) override;

protected:
    void zr_viewDidLoad() override;

private:
    // The prototype named by an operator entry's "criterionIdentifier"; null
    // for value entries and anything else.
    std::shared_ptr<VLDuplicateCriterion> prototypeForEntry(const platform::Value& entry) const;
    platform::ValueArray valuesForPrototype(const VLDuplicateCriterion& prototype) const;

    std::vector<std::shared_ptr<VLDuplicateCriterion>> m_criterionPrototypes;
    LibraryList m_libraries;
    bool m_isRefreshing = false;
    bool m_isEditable = true;
    QPointer<platform::RuleEditor> m_ruleEditor;
};
