#include "ZRAppKit/ZRViewControllerAdditions.h"

#include "Platform/UI/ErrorSheet.h"
#include "Platform/UI/ViewController.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

void displayError(platform::ViewController& controller, const platform::ErrorPtr& error)
{
    if (!error)
        return;
    const std::weak_ptr<platform::Object> weakController = controller.weak_from_this();
    QWidget* window = controller.window();
    // A controller that is not shared is reached plainly: during the call
    // (application-modal), or later while its view, which it deletes when it
    // goes, is still there.
    platform::ViewController* plain = weakController.expired() ? &controller : nullptr;
    const QPointer<QWidget> plainView = plain && plain->isViewLoaded() ? plain->view() : nullptr;
    auto presenting = std::make_shared<bool>(true);
    platform::ErrorSheet::presentError(
        error, window, [weakController, plain, plainView, presenting, error](bool didRecover) {
            if (const auto shared = std::static_pointer_cast<platform::ViewController>(weakController.lock()))
                shared->didDisplayErrorWithRecovery(didRecover, error);
            else if (plain && (*presenting || plainView))
                plain->didDisplayErrorWithRecovery(didRecover, error);
        });
    *presenting = false;
}
