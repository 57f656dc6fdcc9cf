#pragma once

// The support window: the user writes a support request (name, e-mail
// address, subject, message, switches for crash reports and task logs, files
// to send, an optional screenshot), sends it, and sees its progress. The
// request (ZRSupportRequest) is the model and this controller its delegate.
//
// Form "ZRSupport": the window ("supportView") and the advanced sheet
// ("advancedSheetView"). The name, e-mail and subject fields and the three
// check boxes are bound through requestController (an object controller whose
// content is the request); the message is copied into the request when it is
// sent; the file table lists the request's fileSpecs; the progress line and bar
// follow submissionProgressMessage, submissionKnowsPercentComplete and
// submissionPercentComplete. The advanced sheet's pop-ups show the request's
// libraries (librariesArrayController, by name, selection selectedLibrary) and
// file types (fileTypeInfo's "localizedName", value "fileType", selection
// selectedFileType).
//
// Submitting: the open edits are committed, the message copied, and the
// request's submitRequest() called; its error is shown as a sheet. Success
// shows "Request submission succeeded" and closes the window when dismissed;
// failure shows error 83462 ("Request submission failed", its recovery
// suggestion naming the support address, the submission's error beneath) and
// keeps the form as it was.
//
// Files: files and folders dropped from the file manager are added in order
// (a file listed already is not listed twice); removeFile() removes the
// entry at the file table's clicked row, and nothing when there is no clicked
// row or it lies past the list. The advanced sheet adds a library's files of
// the chosen type and stays open until dismissed. The screenshot is chosen in
// an open panel limited to the image types the platform reads.
//
// Quitting while sending: warnUserAboutQuitting() answers 1 (terminate now)
// without a submission; otherwise it shows "Submission in progress" and answers
// 2 (later); "Continue" (1000) replies not to terminate, "Quit" (1001) cancels
// the submission and replies to terminate.
//
// The window's frame is kept in the user defaults under "NSWindow Frame
// Support". Held in a std::shared_ptr (create()). Main thread only.

#include "SharedParts/SupportRequest/ZRSupportRequest.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/UI/Binding.h"
#include "Platform/UI/TableRowDragging.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace platform {
class ArrayController;
class ObjectController;
class PopUpButton;
class TableView;
} // namespace platform

namespace Ui {
class ZRSupport;
}

class ZRSupportRequestController : public ZRWindowController,
                                   public ZRSupportRequestDelegate,
                                   public platform::TableViewDraggingSource
{
    PLATFORM_OBJECT(ZRSupportRequestController, ZRWindowController)

public:
    // The platform's termination replies.
    static constexpr int TerminateNow = 1;
    static constexpr int TerminateLater = 2;
    static constexpr int FailureErrorCode = 83462;

    // Made with its window loaded from "ZRSupport".
    static std::shared_ptr<ZRSupportRequestController> create();
    ZRSupportRequestController();
    ~ZRSupportRequestController() override;

    // "Support".
    QString windowFrameAutosaveName() const { return QStringLiteral("Support"); }

    std::shared_ptr<ZRSupportRequest> request() const { return m_request; }
    // Unless it is the current one: the old request loses its delegate, the
    // new one gets this controller and the form shows it.
    void setRequest(const std::shared_ptr<ZRSupportRequest>& request);

    QString selectedFileType() const { return m_selectedFileType; }
    void setSelectedFileType(const QString& fileType);
    std::shared_ptr<ZRSupportLibraryObject> selectedLibrary() const { return m_selectedLibrary; }
    void setSelectedLibrary(const std::shared_ptr<ZRSupportLibraryObject>& library);

    // The support address named in the failure text: the user default
    // "ZRSupportEmailAddress" (supplied with the configuration).
    static QString supportEmailAddress();

    // ---- quitting

    // 1 or 2, see above.
    int warnUserAboutQuitting();
    void quitWarningAlertDidEnd(int returnCode);
    // Hears the answer to a quit that waited (true: terminate); by default a
    // true answer quits the application.
    void setTerminationReply(std::function<void(bool terminate)> reply) { m_terminationReply = std::move(reply); }

    // ---- actions

    void displayError(const platform::ErrorPtr& error);
    void submitRequest(const platform::Value& sender);
    void showAdvanced(const platform::Value& sender);
    void advancedSheetDidEnd(int returnCode);
    void addFile(const platform::Value& sender);
    void removeFile(const platform::Value& sender);
    void dismissAdvanced(const platform::Value& sender);
    void attachScreenshot(const platform::Value& sender);

    // ---- the request's delegate

    void requestDidSucceed(ZRSupportRequest& request) override;
    void requestSuccessAlertDidDismiss(int returnCode);
    void requestDidFail(ZRSupportRequest& request, const platform::ErrorPtr& error) override;

    // ---- drops on the file table

    bool tableViewWriteRowsWithIndexesToPasteboard(platform::TableRowDragging& table, const platform::IndexSet& rows,
                                                   QMimeData& pasteboard) override;
    platform::DragOperation tableViewValidateDropProposedRowProposedDropOperation(
        platform::TableRowDragging& table, const platform::DraggingInfo& info, int row,
        platform::TableViewDropOperation operation) override;
    bool tableViewAcceptDropRowDropOperation(platform::TableRowDragging& table, const platform::DraggingInfo& info,
                                             int row, platform::TableViewDropOperation operation) override;

    // ---- parts (null until the window has loaded)

    platform::ObjectController& requestController() const { return *m_requestController; }
    platform::ArrayController& librariesArrayController() const { return *m_librariesArrayController; }
    QWidget* advancedSheet() const { return m_advancedSheet; }
    platform::PopUpButton* fileTypePopUpButton() const;
    platform::PopUpButton* libraryPopUpButton() const;
    QPlainTextEdit* messageTextView() const;
    platform::TableView* filesTableView() const { return m_filesTable.get(); }
    QLineEdit* nameField() const;
    QLineEdit* emailField() const;
    QLineEdit* subjectField() const;
    QCheckBox* includeCrashLogCheckBox() const;
    QCheckBox* includeiAppCrashLogCheckBox() const;
    QCheckBox* includeOperationLogsCheckBox() const;
    QLabel* progressLabel() const;
    QProgressBar* progressBar() const;
    QLabel* screenshotLabel() const;
    QPushButton* submitButton() const;

protected:
    void loadWindow() override;
    void windowDidLoad() override;

private:
    void bindRequest();
    void reloadFiles();
    void reloadLibraries();
    void reloadFileTypes();
    void updateProgress();
    void saveFrame() const;
    void restoreFrame();

    std::unique_ptr<Ui::ZRSupport> m_ui;
    std::shared_ptr<ZRSupportRequest> m_request;
    std::shared_ptr<platform::ObjectController> m_requestController;
    std::shared_ptr<platform::ArrayController> m_librariesArrayController;
    // Shown as a sheet it becomes a child of the window, which may delete it.
    QPointer<QWidget> m_advancedSheet;
    std::unique_ptr<platform::TableView> m_filesTable;
    QString m_selectedFileType;
    std::shared_ptr<ZRSupportLibraryObject> m_selectedLibrary;
    std::vector<platform::Binding> m_bindings;
    std::vector<platform::ObservationToken> m_observations;
    std::function<void(bool)> m_terminationReply;
    bool m_filling = false;
};
