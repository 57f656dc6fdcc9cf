#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesSetupController.h"

#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleListController.h"
#include "Varnel/Source/Duplicates/VLDuplicateRuleList.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Shell/VLLibraryPickerController.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/UI/BarButtonItem.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include "ui_FindDuplicatesSetup.h"

ZR_REGISTER_FORM("FindDuplicatesSetup", Ui::FindDuplicatesSetup);

namespace vlfindduplicatessetupcontroller {

const QString CanStartKey = QStringLiteral("canStartFindingDuplicates");

platform::Value ruleListOf(const std::shared_ptr<VLFindDuplicatesListItem>& item)
{
    const auto list = item ? item->duplicateRuleList() : nullptr;
    return list ? platform::Value(std::static_pointer_cast<platform::Object>(list)) : platform::Value();
}

} // namespace vlfindduplicatessetupcontroller

const platform::Class& VLFindDuplicatesSetupController::staticClass()
{
    using namespace vlfindduplicatessetupcontroller;
    static const platform::Class cls(
        platform::ClassBuilder<VLFindDuplicatesSetupController>(QStringLiteral("VLFindDuplicatesSetupController"))
            .attribute<&VLFindDuplicatesSetupController::canStartFindingDuplicates>(CanStartKey)
            .dependentKey(CanStartKey, {QStringLiteral("representedObject.librariesToSearch")})
            .attribute<&VLFindDuplicatesSetupController::headerTitle>(QStringLiteral("headerTitle"))
            .method<&VLFindDuplicatesSetupController::startFindingDuplicates>(QStringLiteral("startFindingDuplicates:"))
            .method<&VLFindDuplicatesSetupController::cancel>(QStringLiteral("cancel:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFindDuplicatesSetupController);

VLFindDuplicatesSetupController::VLFindDuplicatesSetupController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLFindDuplicatesSetupController::~VLFindDuplicatesSetupController()
{
    // The bindings observe this pane; they end before it does.
    if (m_libraryPickerController)
        m_libraryPickerController->unbind(QStringLiteral("libraries"));
}

QString VLFindDuplicatesSetupController::viewNibName() const
{
    return QStringLiteral("FindDuplicatesSetup");
}

std::shared_ptr<VLFindDuplicatesListItem> VLFindDuplicatesSetupController::findDuplicatesListItem() const
{
    return std::dynamic_pointer_cast<VLFindDuplicatesListItem>(representedObject().object());
}

void VLFindDuplicatesSetupController::setRepresentedObject(const platform::Value& object)
{
    ZRViewController::setRepresentedObject(object);
    const auto item = findDuplicatesListItem();
    if (m_duplicateRuleListController)
        m_duplicateRuleListController->setRepresentedObject(vlfindduplicatessetupcontroller::ruleListOf(item));
    if (m_libraryPickerController)
        m_libraryPickerController->setLibraryManager(item ? item->libraryManager() : nullptr);
}

bool VLFindDuplicatesSetupController::canStartFindingDuplicates() const
{
    const auto item = findDuplicatesListItem();
    return item && !item->librariesToSearch().empty();
}

QString VLFindDuplicatesSetupController::headerTitle() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesSetupController.headerTitle"),
                                             QStringLiteral("Find Duplicates \u2013 Setup"));
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VLFindDuplicatesSetupController::rightBarButtonItems() const
{
    if (m_rightBarButtonItems.empty()) {
        auto* self = const_cast<VLFindDuplicatesSetupController*>(this);
        m_rightBarButtonItems = {
            platform::BarButtonItem::create(
                ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLFindDuplicatesSetupController.rightBarButtons.beginDuplicateSearch"),
                    QStringLiteral("Begin Duplicate Search")),
                platform::BarButtonStyle::Plain, self, QStringLiteral("startFindingDuplicates:")),
            platform::BarButtonItem::create(
                ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesSetupController.rightBarButtons.cancel"),
                                                  QStringLiteral("Cancel")),
                platform::BarButtonStyle::Plain, self, QStringLiteral("cancel:"))};
    }
    return m_rightBarButtonItems;
}

void VLFindDuplicatesSetupController::startFindingDuplicates(const platform::Value&)
{
    if (const auto item = findDuplicatesListItem())
        item->displayError(item->startFindingDuplicates(), nullptr);
}

void VLFindDuplicatesSetupController::cancel(const platform::Value&)
{
    if (const auto item = findDuplicatesListItem())
        item->cancelWithUserConfirmation(true);
}

void VLFindDuplicatesSetupController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    auto* ui = form<Ui::FindDuplicatesSetup>();
    if (!ui)
        return;
    m_minimumSize = view()->frameGeometry().size();
    m_libraryPickerContainerView = ui->libraryPickerContainerView;
    m_duplicateRuleListContainerView = ui->duplicateRuleListContainerView;
    const auto item = findDuplicatesListItem();

    m_libraryPickerController = std::make_shared<VLLibraryPickerController>(windowController());
    m_libraryPickerController->setIsVertical(true);
    m_libraryPickerController->setLibraryManager(item ? item->libraryManager() : nullptr);
    m_libraryPickerController->setAcceptsFileDrops(true);
    m_libraryPickerController->view()->setGeometry(m_libraryPickerContainerView->rect());
    m_libraryPickerContainerView->layout()->addWidget(m_libraryPickerController->view());
    m_libraryPickerController->bind(QStringLiteral("libraries"), *this,
                                    QStringLiteral("representedObject.librariesToSearch"));
    m_libraryPickerController->setEmptyDisplayMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLFindDuplicatesSetupController.libraryPickerEmptyMessage"),
        QStringLiteral("Drag one or more libraries here to search them for duplicate photos")));

    m_duplicateRuleListController = std::make_shared<VLDuplicateRuleListController>(windowController());
    m_duplicateRuleListController->view()->setGeometry(m_duplicateRuleListContainerView->rect());
    m_duplicateRuleListContainerView->layout()->addWidget(m_duplicateRuleListController->view());
    // The rule editors may offer every catalogued library.
    const std::weak_ptr<VLFindDuplicatesSetupController> weakSelf =
        std::static_pointer_cast<VLFindDuplicatesSetupController>(shared_from_this());
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.libraryManager.libraries"),
        platform::ObservingOptions(platform::ObservingOption::Initial), QString(), nullptr,
        [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            const auto self = weakSelf.lock();
            if (!self || !self->m_duplicateRuleListController)
                return;
            const auto item = self->findDuplicatesListItem();
            const auto manager = item ? item->libraryManager() : nullptr;
            self->m_duplicateRuleListController->setLibraries(manager ? manager->libraries()
                                                                      : VLDuplicateRuleListController::LibraryList());
        });
    m_duplicateRuleListController->setRepresentedObject(vlfindduplicatessetupcontroller::ruleListOf(item));
}
