#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleListController.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleEditorWindowController.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"

#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRAppKit/ZRApplicationAdditions.h"
#include "ZRFoundation/ZRIndexMap.h"
#include "ZRFoundation/ZRIndexMapAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/ArrayTableModel.h"

#include "ui_DuplicateRuleList.h"

#include <QtCore/QMimeData>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

ZR_REGISTER_FORM("DuplicateRuleList", Ui::DuplicateRuleList);

namespace vlduplicaterulelistcontroller {

const QString DuplicateRulesKey = QStringLiteral("duplicateRules");
// The most rows one drag carries: a rule list is short, and foreign data
// must not make us build a huge index set.
constexpr std::size_t MaximumDraggedRows = 100000;

} // namespace vlduplicaterulelistcontroller

const platform::Class& VLDuplicateRuleListController::staticClass()
{
    using C = VLDuplicateRuleListController;
    static const platform::Class cls(platform::ClassBuilder<C>(QStringLiteral("VLDuplicateRuleListController"))
                                         .method<&C::createRule>(QStringLiteral("createRule:"))
                                         .method<&C::editRule>(QStringLiteral("editRule:"))
                                         .method<&C::duplicateRule>(QStringLiteral("duplicateRule:"))
                                         .method<&C::deleteRule>(QStringLiteral("deleteRule:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateRuleListController);

VLDuplicateRuleListController::VLDuplicateRuleListController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController), m_duplicateRulesArrayController(std::make_shared<platform::ArrayController>())
{
}

VLDuplicateRuleListController::~VLDuplicateRuleListController()
{
    // The table's model and the dragging object go with the view; neither
    // may call back into a pane that is going.
    if (m_dragging)
        m_dragging->setSource(nullptr);
    if (m_tableModel)
        m_tableModel->bindSelectionModel(nullptr);
    m_duplicateRulesArrayController->unbindContentArray();
}

QString VLDuplicateRuleListController::viewNibName() const
{
    return QStringLiteral("DuplicateRuleList");
}

const platform::Class* VLDuplicateRuleListController::representedObjectRequiredClass() const
{
    return &VLDuplicateRuleList::staticClass();
}

void VLDuplicateRuleListController::setRepresentedObject(const platform::Value& object)
{
    ZRViewController::setRepresentedObject(object);
    const std::shared_ptr<VLDuplicateRuleList> list = duplicateRuleList();
    if (list)
        m_duplicateRulesArrayController->bindContentArray(*list, vlduplicaterulelistcontroller::DuplicateRulesKey);
    else
        m_duplicateRulesArrayController->setContent({});
    updateButtons();
}

std::shared_ptr<VLDuplicateRuleList> VLDuplicateRuleListController::duplicateRuleList() const
{
    return representedObject().objectAs<VLDuplicateRuleList>();
}

QPushButton* VLDuplicateRuleListController::createRuleButton() const
{
    const auto* ui = isViewLoaded() ? form<Ui::DuplicateRuleList>() : nullptr;
    return ui ? ui->createRuleButton : nullptr;
}

QPushButton* VLDuplicateRuleListController::editRuleButton() const
{
    const auto* ui = isViewLoaded() ? form<Ui::DuplicateRuleList>() : nullptr;
    return ui ? ui->editRuleButton : nullptr;
}

QPushButton* VLDuplicateRuleListController::duplicateRuleButton() const
{
    const auto* ui = isViewLoaded() ? form<Ui::DuplicateRuleList>() : nullptr;
    return ui ? ui->duplicateRuleButton : nullptr;
}

QPushButton* VLDuplicateRuleListController::deleteRuleButton() const
{
    const auto* ui = isViewLoaded() ? form<Ui::DuplicateRuleList>() : nullptr;
    return ui ? ui->deleteRuleButton : nullptr;
}

void VLDuplicateRuleListController::setLibraries(const LibraryList& libraries)
{
    m_libraries = libraries;
    if (m_ruleEditorWindowController)
        m_ruleEditorWindowController->setLibraries(m_libraries);
}

std::shared_ptr<VLDuplicateRule> VLDuplicateRuleListController::selectedDuplicateRule() const
{
    const platform::ValueArray selected = m_duplicateRulesArrayController->selectedObjects();
    return selected.empty() ? nullptr : selected.back().objectAs<VLDuplicateRule>();
}

void VLDuplicateRuleListController::createRule(const platform::Value& sender)
{
    const std::shared_ptr<VLDuplicateRule> rule = VLDuplicateRule::makeWithDefaultSettings();
    m_duplicateRulesArrayController->addObject(platform::Value(rule));
    m_duplicateRulesArrayController->setSelectedObjects({platform::Value(rule)});
    editRule(sender);
}

void VLDuplicateRuleListController::createDuplicateRuleEditor()
{
    m_ruleEditorWindowController = std::make_shared<VLDuplicateRuleEditorWindowController>();
    m_ruleEditorWindowController->setLibraries(m_libraries);
}

void VLDuplicateRuleListController::editRule(const platform::Value& /*sender*/)
{
    const std::shared_ptr<VLDuplicateRule> rule = selectedDuplicateRule();
    if (!rule)
        return;
    if (!m_ruleEditorWindowController)
        createDuplicateRuleEditor();
    m_ruleEditorWindowController->setDuplicateRule(rule);
    QWidget* sheet = m_ruleEditorWindowController->window();
    // The sheet is up already (a second double click): it shows the rule now.
    if (platform::Application::shared().isSheet(sheet))
        return;
    zr_beginSheet(platform::Application::shared(), sheet, view()->window(), [](int) {});
}

void VLDuplicateRuleListController::duplicateRule(const platform::Value& /*sender*/)
{
    const std::shared_ptr<VLDuplicateRule> rule = selectedDuplicateRule();
    if (!rule)
        return;
    const std::shared_ptr<VLDuplicateRule> copy = rule->copyWithZone();
    copy->setName(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRuleListController.newRuleName"),
                                                    QStringLiteral("%@ copy"), rule->name()));
    m_duplicateRulesArrayController->addObject(platform::Value(copy));
    m_duplicateRulesArrayController->setSelectedObjects({platform::Value(copy)});
}

void VLDuplicateRuleListController::deleteRule(const platform::Value& /*sender*/)
{
    const std::shared_ptr<VLDuplicateRule> rule = selectedDuplicateRule();
    const QString title = ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLDuplicateRuleListController.deleteAlert.title"), QStringLiteral("Delete Rule"));
    const QString message = ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLDuplicateRuleListController.deleteAlert.message"),
        QStringLiteral("Are you sure you want to delete the rule \u201C%@\u201D? This action cannot be undone."),
        rule ? platform::Value(rule->name()) : platform::Value());
    const QStringList buttons{
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRuleListController.deleteAlert.deleteButtonTitle"),
                                          QStringLiteral("Delete")),
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRuleListController.deleteAlert.cancelButtonTitle"),
                                          QStringLiteral("Cancel"))};
    const std::shared_ptr<platform::Alert> alert = alertWithMessageText(title, message, buttons);
    std::weak_ptr<VLDuplicateRuleListController> weakSelf =
        std::static_pointer_cast<VLDuplicateRuleListController>(shared_from_this());
    zr_beginSheetModalForWindow(*alert, view()->window(), [weakSelf](int returnCode) {
        const auto self = weakSelf.lock();
        if (self && returnCode == 1000)
            self->m_duplicateRulesArrayController->remove();
    });
}

// ---- drags

std::optional<platform::IndexSet> VLDuplicateRuleListController::draggedRowIndexes(const QMimeData& pasteboard,
                                                                                   std::size_t rowCount)
{
    const QList<QByteArray> items = platform::Pasteboard::readItems(pasteboard, VLDuplicateRuleIndexesPboardType);
    if (items.size() != 1)
        return std::nullopt;
    platform::ErrorPtr error;
    const platform::Value rows = platform::propertyListFromData(items.front(), nullptr, &error);
    if (!rows.isArray() || rows.count() == 0 || rows.count() > vlduplicaterulelistcontroller::MaximumDraggedRows)
        return std::nullopt;
    std::vector<std::size_t> indexes;
    for (const platform::Value& row : rows.array()) {
        // Whole numbers only: a real, a boolean or a string is no row.
        if (row.kind() != platform::Value::Kind::Integer)
            return std::nullopt;
        const std::int64_t index = row.toInt64(-1);
        if (index < 0 || static_cast<std::uint64_t>(index) >= rowCount)
            return std::nullopt;
        indexes.push_back(static_cast<std::size_t>(index));
    }
    return platform::IndexSet::fromVector(indexes);
}

bool VLDuplicateRuleListController::tableViewWriteRowsWithIndexesToPasteboard(platform::TableRowDragging& /*table*/,
                                                                             const platform::IndexSet& rows,
                                                                             QMimeData& pasteboard)
{
    platform::ValueArray numbers;
    for (const std::size_t row : rows.toVector())
        numbers.push_back(platform::Value::integer(static_cast<std::int64_t>(row)));
    platform::ErrorPtr error;
    const QByteArray data =
        platform::dataFromPropertyList(platform::Value(numbers), platform::PropertyListFormat::Binary, &error);
    // The drag type alone: nothing else is put on the pasteboard.
    pasteboard.clear();
    return !data.isEmpty() && platform::Pasteboard::writeItems(pasteboard, VLDuplicateRuleIndexesPboardType, {data});
}

platform::DragOperation VLDuplicateRuleListController::tableViewValidateDropProposedRowProposedDropOperation(
    platform::TableRowDragging& table, const platform::DraggingInfo& /*info*/, int row,
    platform::TableViewDropOperation operation)
{
    if (operation == platform::TableViewDropOperation::On)
        table.setDropRow(row, platform::TableViewDropOperation::Above);
    return platform::DragOperation::Copy;
}

bool VLDuplicateRuleListController::tableViewAcceptDropRowDropOperation(platform::TableRowDragging& /*table*/,
                                                                        const platform::DraggingInfo& info, int row,
                                                                        platform::TableViewDropOperation operation)
{
    const std::shared_ptr<VLDuplicateRuleList> list = duplicateRuleList();
    if (!list || operation != platform::TableViewDropOperation::Above || row < 0)
        return false;
    const VLDuplicateRuleList::RuleList rules = list->duplicateRules();
    const std::size_t rowCount = rules.size();
    if (static_cast<std::size_t>(row) > rowCount)
        return false;
    const std::optional<platform::IndexSet> moved = draggedRowIndexes(info.draggingPasteboard(), rowCount);
    if (!moved)
        return false;
    const std::shared_ptr<ZRIndexMap> map =
        ZRIndexMap::mapToMoveIndexes(*moved, static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(rowCount));
    platform::ValueArray movedRules;
    for (const std::size_t index : moved->toVector())
        movedRules.push_back(platform::Value(rules[index]));
    list->setDuplicateRules(arrayByApplyingMap(rules, *map));
    m_duplicateRulesArrayController->setSelectedObjects(movedRules);
    return true;
}

// ---- loading

void VLDuplicateRuleListController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    const auto* ui = form<Ui::DuplicateRuleList>();
    if (!ui)
        return;
    m_duplicateListTableView = ui->duplicateListTableView;
    QTableView* table = ui->duplicateListTableView;
    const QString enabledTitle =
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRuleListController.enabledColumnTitle"), QString());
    const QString nameTitle =
        ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateRuleListController.nameColumnTitle"),
                                          QStringLiteral("Rule"));
    std::vector<platform::TableColumn> columns{
        {.title = enabledTitle, .keyPath = QStringLiteral("enabled"), .editable = true, .checkBox = true},
        {.title = nameTitle, .keyPath = QStringLiteral("name"), .editable = true}};
    m_tableModel = new platform::ArrayTableModel(m_duplicateRulesArrayController, std::move(columns), table);
    table->setModel(m_tableModel);
    m_tableModel->bindSelectionModel(table->selectionModel());
    // The list's order is the order rules are applied in: no sorting by header.
    table->setSortingEnabled(false);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    std::weak_ptr<VLDuplicateRuleListController> weakSelf =
        std::static_pointer_cast<VLDuplicateRuleListController>(shared_from_this());
    const auto send = [weakSelf](void (VLDuplicateRuleListController::*command)(const platform::Value&)) {
        return [weakSelf, command] {
            if (const auto self = weakSelf.lock())
                ((*self).*command)(platform::Value());
        };
    };
    // The table's double action.
    QObject::connect(table, &QTableView::doubleClicked, view(),
                     [run = send(&VLDuplicateRuleListController::editRule)](const QModelIndex&) { run(); });
    QObject::connect(ui->createRuleButton, &QPushButton::clicked, view(), send(&VLDuplicateRuleListController::createRule));
    QObject::connect(ui->editRuleButton, &QPushButton::clicked, view(), send(&VLDuplicateRuleListController::editRule));
    QObject::connect(ui->duplicateRuleButton, &QPushButton::clicked, view(),
                     send(&VLDuplicateRuleListController::duplicateRule));
    QObject::connect(ui->deleteRuleButton, &QPushButton::clicked, view(), send(&VLDuplicateRuleListController::deleteRule));

    m_dragging = new platform::TableRowDragging(table, this);
    m_dragging->registerForDraggedTypes({VLDuplicateRuleIndexesPboardType});
    updateButtons();
}

void VLDuplicateRuleListController::setupObservations()
{
    ZRViewController::setupObservations();
    observationManager().addObserverOfObject(m_duplicateRulesArrayController.get(), QStringLiteral("selectionIndexes"),
                                             [this](platform::Object&, const platform::KeyValueChange&) {
                                                 updateButtons();
                                             });
}

void VLDuplicateRuleListController::updateButtons()
{
    const auto* ui = isViewLoaded() ? form<Ui::DuplicateRuleList>() : nullptr;
    if (!ui)
        return;
    const bool selected = selectedDuplicateRule() != nullptr;
    ui->createRuleButton->setEnabled(duplicateRuleList() != nullptr);
    ui->editRuleButton->setEnabled(selected);
    ui->duplicateRuleButton->setEnabled(selected);
    ui->deleteRuleButton->setEnabled(selected);
}
