#include "Varnel/Source/Support/Panes/VLPopulateLibrarySetupController.h"

#include "Varnel/Source/Support/VLPopulateLibraryListItem.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/UI/BarButtonItem.h"

#include <QtWidgets/QLabel>

#include "ui_PopulateLibrarySetup.h"

ZR_REGISTER_FORM("PopulateLibrarySetup", Ui::PopulateLibrarySetup);

const platform::Class& VLPopulateLibrarySetupController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLPopulateLibrarySetupController>(QStringLiteral("VLPopulateLibrarySetupController"))
            .attribute<&VLPopulateLibrarySetupController::headerTitle>(QStringLiteral("headerTitle"))
            .attribute<&VLPopulateLibrarySetupController::rightBarButtonItems>(QStringLiteral("rightBarButtonItems"))
            .dependentKey(QStringLiteral("headerTitle"), {QStringLiteral("representedObject.name")})
            .method<&VLPopulateLibrarySetupController::cancel>(QStringLiteral("cancel:"))
            .method<&VLPopulateLibrarySetupController::populateLibrary>(QStringLiteral("populateLibrary:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPopulateLibrarySetupController);

VLPopulateLibrarySetupController::VLPopulateLibrarySetupController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLPopulateLibrarySetupController::~VLPopulateLibrarySetupController() = default;

QString VLPopulateLibrarySetupController::viewNibName() const
{
    return QStringLiteral("PopulateLibrarySetup");
}

std::shared_ptr<VLPopulateLibraryListItem> VLPopulateLibrarySetupController::populateLibraryListItem() const
{
    return std::dynamic_pointer_cast<VLPopulateLibraryListItem>(representedObject().object());
}

QString VLPopulateLibrarySetupController::headerTitle() const
{
    const auto item = populateLibraryListItem();
    return item ? item->name() : QString();
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VLPopulateLibrarySetupController::rightBarButtonItems() const
{
    if (m_rightItems.empty()) {
        auto* self = const_cast<VLPopulateLibrarySetupController*>(this);
        auto populate = platform::BarButtonItem::create(
            ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPopulateLibrarySetupController.rightBarButtonItems.populate"),
                QStringLiteral("Populate")),
            platform::BarButtonStyle::Plain, self, QStringLiteral("populateLibrary:"));
        populate->setColorScheme(platform::BarButtonColorScheme::Blue);
        auto cancel = platform::BarButtonItem::create(
            ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLPopulateLibrarySetupController.rightBarButtonItems.cancel"), QStringLiteral("Cancel")),
            platform::BarButtonStyle::Plain, self, QStringLiteral("cancel:"));
        m_rightItems = {populate, cancel};
    }
    return m_rightItems;
}

void VLPopulateLibrarySetupController::cancel(const platform::Value&)
{
    if (const auto item = populateLibraryListItem())
        item->cancelWithUserConfirmation(true);
}

void VLPopulateLibrarySetupController::populateLibrary(const platform::Value&)
{
    const auto item = populateLibraryListItem();
    if (!item)
        return;
    if (const platform::ErrorPtr error = item->populateLibrary())
        zr_presentError(error, [](const platform::ErrorPtr&) {});
}

void VLPopulateLibrarySetupController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    if (auto* ui = form<Ui::PopulateLibrarySetup>())
        ui->explanationTextField->setText(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLPopulateLibrarySetupController.explanation"), ui->explanationTextField->text()));
}
