#pragma once

// Stands in for a library's browser while the library's display snapshot
// loads, and after it failed to: a message, with a spinning wheel while
// loading.
//
// message(): "Loading library “<name>”" while the snapshot loads (winning
// over an error left from an earlier load), else "The library could not be
// loaded because an error occurred: <description>" when the last load
// failed, else null. Observers of "message" are told whenever the snapshot
// starts or ends a load (the error is set before a load ends).
//
// Form "LibraryLoad". The represented object must be a VLLibrary (an
// assertion otherwise). Main thread only.

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include <memory>

class QLabel;
class VLLibrary;
class ZRSpinningProgressIndicator;

class VLLibraryLoadViewController : public ZRViewController
{
    PLATFORM_OBJECT(VLLibraryLoadViewController, ZRViewController)

public:
    explicit VLLibraryLoadViewController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLLibraryLoadViewController() override;

    QString viewNibName() const override;
    const platform::Class* representedObjectRequiredClass() const override;

    std::shared_ptr<VLLibrary> library() const;
    QString message() const;

    QLabel* messageTextField() const;
    ZRSpinningProgressIndicator* loadingIndicator() const;

protected:
    void zr_viewDidLoad() override;
    void setupObservations() override;

private:
    void refreshMessage();
};
