#pragma once

// The pane that edits the action entries of one duplicate rule with a rule
// editor control: one row per entry, in the rule's order, its items the
// action class (a registered duplicate action, shown by its localized name)
// and the scope (0, 1 or 2, shown by VLActionSpec::localizedNameForActionScope()).
//
// Items: an action class stands in a row as its class name (a string), a
// scope as a number; the root's children are the registered action classes,
// an action class's children the three scopes.
//
// Rebuilding (the represented object changes, the view loads) makes the rows
// from the rule's entries and writes nothing back. Every change the user
// makes to the rows gives the rule the whole new list of entries at once
// (setActionSpecs(), one change notification).
//
// Form "ActionSpecEditor", outlet ruleEditor (a platform::RuleEditor whose
// delegate is this pane). Required represented object: a VLDuplicateRule.
// Main thread only.

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/UI/RuleEditor.h"

#include <QtCore/QPointer>

#include <memory>

class VLActionSpec;
class VLDuplicateRule;

class VLRuleActionsEditor : public ZRViewController, public platform::RuleEditorDelegate
{
    PLATFORM_OBJECT(VLRuleActionsEditor, ZRViewController)

public:
    explicit VLRuleActionsEditor(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLRuleActionsEditor() override;

    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;
    // Rebuilds the rows from the new rule once the view is loaded.
    void setRepresentedObject(const platform::Value& object) override;

    std::shared_ptr<VLDuplicateRule> duplicateRule() const;

    bool isRefreshing() const { return m_isRefreshing; }
    bool isEditable() const { return m_isEditable; }
    void setIsEditable(bool editable);

    platform::RuleEditor* ruleEditor() const { return m_ruleEditor.data(); }
    void setRuleEditor(platform::RuleEditor* ruleEditor);

    // [action class name, scope number]; empty for an entry without class.
    static platform::ValueArray editorCriteriaForActionSpec(const VLActionSpec& action);
    void refreshRuleEditorFromRule(const std::shared_ptr<VLDuplicateRule>& rule);
    void updateDuplicateRuleFromEditor();

    // ---- rule editor delegate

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
    bool m_isRefreshing = false;
    bool m_isEditable = true;
    QPointer<platform::RuleEditor> m_ruleEditor;
};
