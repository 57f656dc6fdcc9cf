#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleEditor.h"

#include "Varnel/Source/Duplicates/VLDuplicateCriterion.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"

#include "Platform/Foundation/Class.h"

#include <algorithm>

#include "ui_DuplicateRuleEditor.h"

ZR_REGISTER_FORM("DuplicateRuleEditor", Ui::DuplicateRuleEditor);

namespace vlduplicateruleeditor {

const QString CriterionIdentifierKey = QStringLiteral("criterionIdentifier");
const QString NameKey = QStringLiteral("name");
const QString ValueKey = QStringLiteral("value");

// A copy of the operator entry with the criterion's identifier added.
platform::Value operatorEntry(const platform::Value& entry, const VLDuplicateCriterion& criterion)
{
    platform::ValueDictionary copy = entry.dictionary();
    copy[CriterionIdentifierKey] = platform::Value(criterion.identifier());
    return platform::Value(std::move(copy));
}

} // namespace vlduplicateruleeditor

const platform::Class& VLDuplicateRuleEditor::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateRuleEditor>(QStringLiteral("VLDuplicateRuleEditor"))
            .attribute<&VLDuplicateRuleEditor::isEditable, &VLDuplicateRuleEditor::setIsEditable>(
                QStringLiteral("isEditable"))
            .manualNotification(QStringLiteral("isEditable")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateRuleEditor);

VLDuplicateRuleEditor::VLDuplicateRuleEditor(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController), m_criterionPrototypes(VLDuplicateCriterion::criterionPrototypes())
{
}

VLDuplicateRuleEditor::~VLDuplicateRuleEditor()
{
    if (m_ruleEditor)
        m_ruleEditor->setDelegate(nullptr);
}

QString VLDuplicateRuleEditor::viewNibName() const
{
    return QStringLiteral("DuplicateRuleEditor");
}

const platform::Class* VLDuplicateRuleEditor::representedObjectRequiredClass() const
{
    return &VLDuplicateRule::staticClass();
}

void VLDuplicateRuleEditor::setRepresentedObject(const platform::Value& object)
{
    ZRViewController::setRepresentedObject(object);
    if (isViewLoaded())
        refreshRuleEditorFromRule(duplicateRule());
}

std::shared_ptr<VLDuplicateRule> VLDuplicateRuleEditor::duplicateRule() const
{
    return representedObject().objectAs<VLDuplicateRule>();
}

void VLDuplicateRuleEditor::setLibraries(const LibraryList& libraries)
{
    m_libraries = libraries;
    if (m_ruleEditor)
        m_ruleEditor->reloadCriteria();
}

void VLDuplicateRuleEditor::setIsEditable(bool editable)
{
    assignObserved(m_isEditable, editable, QStringLiteral("isEditable"));
    if (m_ruleEditor)
        m_ruleEditor->setEditable(editable);
}

void VLDuplicateRuleEditor::setRuleEditor(platform::RuleEditor* ruleEditor)
{
    if (m_ruleEditor)
        m_ruleEditor->setDelegate(nullptr);
    m_ruleEditor = ruleEditor;
    if (m_ruleEditor) {
        m_ruleEditor->setEditable(m_isEditable);
        m_ruleEditor->setDelegate(this);
    }
}

void VLDuplicateRuleEditor::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    if (const auto* ui = form<Ui::DuplicateRuleEditor>())
        setRuleEditor(ui->ruleEditor);
    refreshRuleEditorFromRule(duplicateRule());
}

platform::ValueArray VLDuplicateRuleEditor::editorCriteriaForCriterion(
    const std::shared_ptr<VLDuplicateCriterion>& held) const
{
    using namespace vlduplicateruleeditor;
    platform::ValueArray items;
    if (!held)
        return items;
    const VLDuplicateCriterion& criterion = *held;
    // The rule's own criterion: rows are rebuilt from what the rule holds.
    items.push_back(platform::Value(held));
    const platform::Value operatorNumber = criterion.operatorNumber();
    if (!operatorNumber.hasValue())
        return items;
    const platform::ValueArray operators = criterion.operatorDicts();
    const auto found = std::find_if(operators.begin(), operators.end(), [&](const platform::Value& entry) {
        return entry.value(ValueKey) == operatorNumber;
    });
    if (found == operators.end())
        return items;
    items.push_back(operatorEntry(*found, criterion));
    const platform::Value userValue = criterion.userValue();
    if (!userValue.hasValue())
        return items;
    for (const platform::Value& entry : criterion.allowableValuesForLibraries(m_libraries)) {
        if (entry.value(ValueKey) == userValue) {
            items.push_back(entry);
            break;
        }
    }
    return items;
}

void VLDuplicateRuleEditor::refreshRuleEditorFromRule(const std::shared_ptr<VLDuplicateRule>& rule)
{
    if (m_isRefreshing || !m_ruleEditor)
        return;
    m_isRefreshing = true;
    m_ruleEditor->removeAllRows();
    if (rule) {
        for (const auto& criterion : rule->duplicateCriteria()) {
            const std::size_t row = m_ruleEditor->numberOfRows();
            m_ruleEditor->insertRowAtIndex(row, RowType::Simple, false);
            m_ruleEditor->setCriteriaAndDisplayValuesForRowAtIndex(editorCriteriaForCriterion(criterion), {}, row);
        }
    }
    m_isRefreshing = false;
}

void VLDuplicateRuleEditor::updateDuplicateRuleFromEditor()
{
    const std::shared_ptr<VLDuplicateRule> rule = duplicateRule();
    if (!rule || !m_ruleEditor)
        return;
    VLDuplicateRule::CriterionList criteria;
    for (std::size_t row = 0; row < m_ruleEditor->numberOfRows(); ++row) {
        const platform::ValueArray items = m_ruleEditor->criteriaForRow(row);
        const auto criterion = items.empty() ? nullptr : items.front().objectAs<VLDuplicateCriterion>();
        if (!criterion)
            continue;
        std::shared_ptr<VLDuplicateCriterion> copy = criterion->copyWithZone();
        if (!copy)
            continue;
        copy->setValuesFromCriteria(items);
        criteria.push_back(std::move(copy));
    }
    rule->setDuplicateCriteria(criteria);
}

std::shared_ptr<VLDuplicateCriterion> VLDuplicateRuleEditor::prototypeForEntry(const platform::Value& entry) const
{
    if (!entry.isDictionary() || !entry.contains(vlduplicateruleeditor::CriterionIdentifierKey))
        return nullptr;
    const QString identifier = entry.value(vlduplicateruleeditor::CriterionIdentifierKey).toString();
    return VLDuplicateCriterion::criterionPrototypeWithIdentifier(identifier, m_criterionPrototypes);
}

platform::ValueArray VLDuplicateRuleEditor::valuesForPrototype(const VLDuplicateCriterion& prototype) const
{
    return prototype.allowableValuesForLibraries(m_libraries);
}

std::size_t VLDuplicateRuleEditor::ruleEditorNumberOfChildrenForCriterionWithRowType(
    platform::RuleEditor& /*editor*/, const platform::Value& criterion, RowType /*rowType*/)
{
    if (criterion.isNone())
        return m_criterionPrototypes.size();
    if (const auto object = criterion.objectAs<VLDuplicateCriterion>())
        return object->operatorDicts().size();
    if (const auto prototype = prototypeForEntry(criterion))
        return valuesForPrototype(*prototype).size();
    return 0;
}

platform::Value VLDuplicateRuleEditor::ruleEditor(platform::RuleEditor& /*editor*/, std::size_t index,
                                                  const platform::Value& criterion, RowType /*rowType*/)
{
    if (criterion.isNone())
        return index < m_criterionPrototypes.size() ? platform::Value(m_criterionPrototypes[index]) : platform::Value();
    if (const auto object = criterion.objectAs<VLDuplicateCriterion>()) {
        const platform::ValueArray operators = object->operatorDicts();
        return index < operators.size() ? vlduplicateruleeditor::operatorEntry(operators[index], *object)
                                        : platform::Value();
    }
    if (const auto prototype = prototypeForEntry(criterion)) {
        const platform::ValueArray values = valuesForPrototype(*prototype);
        return index < values.size() ? values[index] : platform::Value();
    }
    return {};
}

platform::Value VLDuplicateRuleEditor::ruleEditorDisplayValueForCriterionInRow(platform::RuleEditor& /*editor*/,
                                                                               const platform::Value& criterion,
                                                                               std::size_t /*row*/)
{
    if (const auto object = criterion.objectAs<VLDuplicateCriterion>())
        return platform::Value(object->name());
    return criterion.value(vlduplicateruleeditor::NameKey);
}

void VLDuplicateRuleEditor::ruleEditorRowsDidChange(platform::RuleEditor& /*editor*/)
{
    if (!m_isRefreshing)
        updateDuplicateRuleFromEditor();
}
