#include "Varnel/Source/Shell/VLLibraryLoadViewController.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRAppKit/ZRSpinningProgressIndicator.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "ui_LibraryLoad.h"

#include <QtWidgets/QLabel>

ZR_REGISTER_FORM("LibraryLoad", Ui::LibraryLoad);

namespace vllibraryloadviewcontroller {

const QString MessageKey = QStringLiteral("message");

} // namespace vllibraryloadviewcontroller

const platform::Class& VLLibraryLoadViewController::staticClass()
{
    // The snapshot's load error is not observable itself; it is set before
    // "isLoading" and "isLoaded" tell the end of a load.
    static const platform::Class cls(
        platform::ClassBuilder<VLLibraryLoadViewController>(QStringLiteral("VLLibraryLoadViewController"))
            .attribute<&VLLibraryLoadViewController::message>(vllibraryloadviewcontroller::MessageKey)
            .dependentKey(vllibraryloadviewcontroller::MessageKey,
                          {QStringLiteral("representedObject.displayArchive.isLoading"),
                           QStringLiteral("representedObject.displayArchive.isLoaded")}));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibraryLoadViewController);

VLLibraryLoadViewController::VLLibraryLoadViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLLibraryLoadViewController::~VLLibraryLoadViewController() = default;

QString VLLibraryLoadViewController::viewNibName() const
{
    return QStringLiteral("LibraryLoad");
}

const platform::Class* VLLibraryLoadViewController::representedObjectRequiredClass() const
{
    return &VLLibrary::staticClass();
}

std::shared_ptr<VLLibrary> VLLibraryLoadViewController::library() const
{
    return std::dynamic_pointer_cast<VLLibrary>(representedObject().object());
}

QString VLLibraryLoadViewController::message() const
{
    const std::shared_ptr<VLLibrary> shown = library();
    const std::shared_ptr<VLArchive> archive = shown ? shown->displayArchive() : nullptr;
    if (!archive)
        return {};
    if (archive->isLoading()) {
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryLoadViewController.message.loadingLibrary"),
                                                 QStringLiteral("Loading library “%@”"), shown->name());
    }
    if (const platform::ErrorPtr error = archive->loadError()) {
        return ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLLibraryLoadViewController.message.loadError"),
            QStringLiteral("The library could not be loaded because an error occurred: %@"),
            error->localizedDescription());
    }
    return {};
}

QLabel* VLLibraryLoadViewController::messageTextField() const
{
    const auto* ui = form<Ui::LibraryLoad>();
    return ui ? ui->messageTextField : nullptr;
}

ZRSpinningProgressIndicator* VLLibraryLoadViewController::loadingIndicator() const
{
    const auto* ui = form<Ui::LibraryLoad>();
    return ui ? ui->loadingIndicator : nullptr;
}

void VLLibraryLoadViewController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    refreshMessage();
}

void VLLibraryLoadViewController::setupObservations()
{
    ZRViewController::setupObservations();
    observationManager().addObserverOfObject(this, vllibraryloadviewcontroller::MessageKey,
                                             [this](platform::Object&, const platform::KeyValueChange&) {
                                                 refreshMessage();
                                             });
}

void VLLibraryLoadViewController::refreshMessage()
{
    if (QLabel* field = messageTextField())
        field->setText(message());
    const std::shared_ptr<VLLibrary> shown = library();
    const bool loading = shown && shown->displayArchive() && shown->displayArchive()->isLoading();
    if (ZRSpinningProgressIndicator* indicator = loadingIndicator()) {
        indicator->setVisible(loading);
        if (loading)
            indicator->startAnimation();
        else
            indicator->stopAnimation();
    }
}
