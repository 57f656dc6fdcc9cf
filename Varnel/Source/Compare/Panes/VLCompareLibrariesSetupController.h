#pragma once

// The setup tab of a comparison's content pane (form "CompareLibrariesSetup",
// titled in the header bar with the item's name):
// a library picker inside the box libraryPickerContainerBox, whose
// "libraries" binding edits the item's libraries through the item's indexed
// accessors, a Compare button enabled exactly when two libraries are picked
// (canStartComparingLibraries()), and a Cancel button.
//
// The represented object is the VLCompareLibrariesListItem. Main thread only.

#include "Varnel/Source/Shell/VLContentViewProtocols.h"

#include "ZRAppKit/ViewControllers/ZRViewController.h"

#include "Platform/UI/Binding.h"

#include <QtCore/QPointer>

#include <memory>

class QGroupBox;
class QPushButton;
class VLCompareLibrariesListItem;
class VLLibraryPickerController;

class VLCompareLibrariesSetupController : public ZRViewController, public VLHeaderInfo
{
    PLATFORM_OBJECT(VLCompareLibrariesSetupController, ZRViewController)

public:
    explicit VLCompareLibrariesSetupController(const std::shared_ptr<ZRWindowController>& windowController);
    ~VLCompareLibrariesSetupController() override;

    // "CompareLibrariesSetup".
    QString viewNibName() const override;
    std::shared_ptr<VLCompareLibrariesListItem> compareLibrariesListItem() const;
    // The item's name, in the header bar above the setup.
    QString headerTitle() const override;

    // The item holds exactly two libraries. Observable (follows
    // "representedObject.libraries").
    bool canStartComparingLibraries() const;

    // Actions: the item's cancellation with the user's confirmation, and its start.
    void cancel(const platform::Value& sender);
    void compareLibraries(const platform::Value& sender);

    std::shared_ptr<VLLibraryPickerController> libraryPickerController() const { return m_libraryPickerController; }
    QGroupBox* libraryPickerContainerBox() const;
    void setLibraryPickerContainerBox(QGroupBox* box);
    QPushButton* compareButton() const;
    QPushButton* cancelButton() const;

protected:
    void zr_viewDidLoad() override;

private:
    std::shared_ptr<VLLibraryPickerController> m_libraryPickerController;
    QPointer<QGroupBox> m_libraryPickerContainerBox;
    QPointer<QPushButton> m_compareButton;
    QPointer<QPushButton> m_cancelButton;
    platform::Binding m_compareEnabled;
};
