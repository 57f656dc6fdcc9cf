#include "Varnel/Source/Compare/Panes/VLCompareLibrariesSetupController.h"

#include "Varnel/Source/Compare/VLCompareLibrariesListItem.h"
#include "Varnel/Source/Shell/VLLibraryPickerController.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"

#include "Platform/Foundation/Class.h"

#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>

#include "ui_CompareLibrariesSetup.h"

ZR_REGISTER_FORM("CompareLibrariesSetup", Ui::CompareLibrariesSetup);

namespace vlcomparelibrariessetupcontroller {

const QString CanStartKey = QStringLiteral("canStartComparingLibraries");

} // namespace vlcomparelibrariessetupcontroller

const platform::Class& VLCompareLibrariesSetupController::staticClass()
{
    using namespace vlcomparelibrariessetupcontroller;
    static const platform::Class cls(
        platform::ClassBuilder<VLCompareLibrariesSetupController>(QStringLiteral("VLCompareLibrariesSetupController"))
            .attribute<&VLCompareLibrariesSetupController::canStartComparingLibraries>(CanStartKey)
            .attribute<&VLCompareLibrariesSetupController::headerTitle>(QStringLiteral("headerTitle"))
            .dependentKey(QStringLiteral("headerTitle"), {QStringLiteral("representedObject.name")})
            .dependentKey(CanStartKey, {QStringLiteral("representedObject.libraries")})
            .method<&VLCompareLibrariesSetupController::cancel>(QStringLiteral("cancel:"))
            .method<&VLCompareLibrariesSetupController::compareLibraries>(QStringLiteral("compareLibraries:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCompareLibrariesSetupController);

VLCompareLibrariesSetupController::VLCompareLibrariesSetupController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLCompareLibrariesSetupController::~VLCompareLibrariesSetupController()
{
    // The bindings observe this pane; they end before it does.
    m_compareEnabled = platform::Binding();
    if (m_libraryPickerController)
        m_libraryPickerController->unbind(QStringLiteral("libraries"));
}

QString VLCompareLibrariesSetupController::viewNibName() const
{
    return QStringLiteral("CompareLibrariesSetup");
}

std::shared_ptr<VLCompareLibrariesListItem> VLCompareLibrariesSetupController::compareLibrariesListItem() const
{
    return std::dynamic_pointer_cast<VLCompareLibrariesListItem>(representedObject().object());
}

QGroupBox* VLCompareLibrariesSetupController::libraryPickerContainerBox() const
{
    return m_libraryPickerContainerBox;
}

void VLCompareLibrariesSetupController::setLibraryPickerContainerBox(QGroupBox* box)
{
    m_libraryPickerContainerBox = box;
}

QPushButton* VLCompareLibrariesSetupController::compareButton() const
{
    return m_compareButton;
}

QPushButton* VLCompareLibrariesSetupController::cancelButton() const
{
    return m_cancelButton;
}

QString VLCompareLibrariesSetupController::headerTitle() const
{
    const auto item = compareLibrariesListItem();
    return item ? item->name() : QString();
}

bool VLCompareLibrariesSetupController::canStartComparingLibraries() const
{
    const auto item = compareLibrariesListItem();
    return item && item->countOfLibraries() == 2;
}

void VLCompareLibrariesSetupController::cancel(const platform::Value&)
{
    if (const auto item = compareLibrariesListItem())
        item->cancelWithUserConfirmation(true);
}

void VLCompareLibrariesSetupController::compareLibraries(const platform::Value&)
{
    if (const auto item = compareLibrariesListItem())
        item->startComparison();
}

void VLCompareLibrariesSetupController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    auto* ui = form<Ui::CompareLibrariesSetup>();
    if (!ui)
        return;
    ui->explanationTextField->setText(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCompareLibrariesSetupController.explanation"), ui->explanationTextField->text()));
    setLibraryPickerContainerBox(ui->libraryPickerContainerBox);
    m_compareButton = ui->compareButton;
    m_cancelButton = ui->cancelButton;

    m_libraryPickerController = std::make_shared<VLLibraryPickerController>(windowController());
    // Two libraries side by side.
    m_libraryPickerController->setIsVertical(false);
    m_libraryPickerController->setMaxItemWidth(260);
    m_libraryPickerContainerBox->layout()->addWidget(m_libraryPickerController->view());
    m_libraryPickerController->setEmptyDisplayMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLCompareLibrariesSetupController.emptyPickerMessage"),
        QStringLiteral("Drag two libraries here")));
    addSubcontroller(m_libraryPickerController, QStringLiteral("libraryPickerController"));
    m_libraryPickerController->bind(QStringLiteral("libraries"), *this, QStringLiteral("representedObject.libraries"));

    m_compareEnabled = platform::Binding::bind(m_compareButton, QStringLiteral("enabled"), *this,
                                               vlcomparelibrariessetupcontroller::CanStartKey);
    const std::weak_ptr<VLCompareLibrariesSetupController> weakSelf =
        std::static_pointer_cast<VLCompareLibrariesSetupController>(shared_from_this());
    QObject::connect(m_compareButton, &QPushButton::clicked, m_compareButton, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->compareLibraries(platform::Value());
    });
    QObject::connect(m_cancelButton, &QPushButton::clicked, m_cancelButton, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->cancel(platform::Value());
    });
}
