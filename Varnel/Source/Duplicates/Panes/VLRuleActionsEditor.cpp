#include "Varnel/Source/Duplicates/Panes/VLRuleActionsEditor.h"

#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateActionEntry.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"

#include "Platform/Foundation/Class.h"

#include "ui_ActionSpecEditor.h"

ZR_REGISTER_FORM("ActionSpecEditor", Ui::ActionSpecEditor);

namespace vlruleactionseditor {

// The scopes an entry offers: the chosen photo, the others, all.
constexpr std::size_t ScopeCount = 3;

// The registered action class of that name; null for any other name.
const platform::Class* actionClassNamed(const platform::Value& item)
{
    if (!item.isString())
        return nullptr;
    for (const platform::Class* actionClass : VLDuplicateAction::registeredActionClasses())
        if (actionClass->name() == item.string())
            return actionClass;
    return nullptr;
}

} // namespace vlruleactionseditor

const platform::Class& VLRuleActionsEditor::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLRuleActionsEditor>(QStringLiteral("VLRuleActionsEditor"))
            .attribute<&VLRuleActionsEditor::isEditable, &VLRuleActionsEditor::setIsEditable>(QStringLiteral("isEditable"))
            .manualNotification(QStringLiteral("isEditable")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLRuleActionsEditor);

VLRuleActionsEditor::VLRuleActionsEditor(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLRuleActionsEditor::~VLRuleActionsEditor()
{
    if (m_ruleEditor)
        m_ruleEditor->setDelegate(nullptr);
}

QString VLRuleActionsEditor::viewNibName() const
{
    return QStringLiteral("ActionSpecEditor");
}

const platform::Class* VLRuleActionsEditor::representedObjectRequiredClass() const
{
    return &VLDuplicateRule::staticClass();
}

void VLRuleActionsEditor::setRepresentedObject(const platform::Value& object)
{
    ZRViewController::setRepresentedObject(object);
    if (isViewLoaded())
        refreshRuleEditorFromRule(duplicateRule());
}

std::shared_ptr<VLDuplicateRule> VLRuleActionsEditor::duplicateRule() const
{
    return representedObject().objectAs<VLDuplicateRule>();
}

void VLRuleActionsEditor::setIsEditable(bool editable)
{
    assignObserved(m_isEditable, editable, QStringLiteral("isEditable"));
    if (m_ruleEditor)
        m_ruleEditor->setEditable(editable);
}

void VLRuleActionsEditor::setRuleEditor(platform::RuleEditor* ruleEditor)
{
    if (m_ruleEditor)
        m_ruleEditor->setDelegate(nullptr);
    m_ruleEditor = ruleEditor;
    if (m_ruleEditor) {
        m_ruleEditor->setEditable(m_isEditable);
        m_ruleEditor->setDelegate(this);
    }
}

void VLRuleActionsEditor::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    if (const auto* ui = form<Ui::ActionSpecEditor>())
        setRuleEditor(ui->ruleEditor);
    refreshRuleEditorFromRule(duplicateRule());
}

platform::ValueArray VLRuleActionsEditor::editorCriteriaForActionSpec(const VLActionSpec& action)
{
    if (!action.actionClass())
        return {};
    return {platform::Value(action.actionClass()->name()), platform::Value(action.actionScope())};
}

void VLRuleActionsEditor::refreshRuleEditorFromRule(const std::shared_ptr<VLDuplicateRule>& rule)
{
    if (m_isRefreshing || !m_ruleEditor)
        return;
    m_isRefreshing = true;
    m_ruleEditor->removeAllRows();
    if (rule) {
        for (const auto& action : rule->actionSpecs()) {
            const std::size_t row = m_ruleEditor->numberOfRows();
            m_ruleEditor->insertRowAtIndex(row, RowType::Simple, false);
            m_ruleEditor->setCriteriaAndDisplayValuesForRowAtIndex(editorCriteriaForActionSpec(*action), {}, row);
        }
    }
    m_isRefreshing = false;
}

void VLRuleActionsEditor::updateDuplicateRuleFromEditor()
{
    const std::shared_ptr<VLDuplicateRule> rule = duplicateRule();
    if (!rule || !m_ruleEditor)
        return;
    VLDuplicateRule::SpecList actions;
    for (std::size_t row = 0; row < m_ruleEditor->numberOfRows(); ++row) {
        const platform::ValueArray items = m_ruleEditor->criteriaForRow(row);
        // A row holds a class and a scope; the control fills both.
        const platform::Class* actionClass = items.empty() ? nullptr : vlruleactionseditor::actionClassNamed(items.front());
        if (!actionClass || items.size() < 2 || !items.back().isNumber())
            continue;
        actions.push_back(VLActionSpec::specWithClass(actionClass, items.back().toInt()));
    }
    rule->setActionSpecs(actions);
}

std::size_t VLRuleActionsEditor::ruleEditorNumberOfChildrenForCriterionWithRowType(platform::RuleEditor& /*editor*/,
                                                                                  const platform::Value& criterion,
                                                                                  RowType /*rowType*/)
{
    if (criterion.isNone())
        return VLDuplicateAction::registeredActionClasses().size();
    if (vlruleactionseditor::actionClassNamed(criterion))
        return vlruleactionseditor::ScopeCount;
    return 0;
}

platform::Value VLRuleActionsEditor::ruleEditor(platform::RuleEditor& /*editor*/, std::size_t index,
                                               const platform::Value& criterion, RowType /*rowType*/)
{
    if (criterion.isNone()) {
        const std::vector<const platform::Class*> classes = VLDuplicateAction::registeredActionClasses();
        return index < classes.size() ? platform::Value(classes[index]->name()) : platform::Value();
    }
    if (vlruleactionseditor::actionClassNamed(criterion) && index < vlruleactionseditor::ScopeCount)
        return platform::Value(static_cast<std::int32_t>(index));
    return {};
}

platform::Value VLRuleActionsEditor::ruleEditorDisplayValueForCriterionInRow(platform::RuleEditor& /*editor*/,
                                                                            const platform::Value& criterion,
                                                                            std::size_t /*row*/)
{
    if (const platform::Class* actionClass = vlruleactionseditor::actionClassNamed(criterion))
        return platform::Value(VLDuplicateAction::localizedName(*actionClass));
    if (criterion.isNumber())
        return platform::Value(VLActionSpec::localizedNameForActionScope(criterion.toInt()));
    return {};
}

void VLRuleActionsEditor::ruleEditorRowsDidChange(platform::RuleEditor& /*editor*/)
{
    if (!m_isRefreshing)
        updateDuplicateRuleFromEditor();
}
