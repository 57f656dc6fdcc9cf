#include "SharedParts/SupportRequestPanes/ZRSupportRequestController.h"

#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MutableArrayProxy.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ArrayController.h"
#include "Platform/UI/ErrorSheet.h"
#include "Platform/UI/FilePanel.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ObjectController.h"
#include "Platform/UI/PopUpButton.h"
#include "Platform/UI/TableView.h"
#include "Platform/UI/TableViewColumn.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"

#include "ui_ZRSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

ZR_REGISTER_FORM("ZRSupport", Ui::ZRSupport);

namespace zrsupportrequestcontroller {

const QString FrameDefaultsKey = QStringLiteral("NSWindow Frame Support");
constexpr int ProgressBarSteps = 1000;

// Keeps the window's frame when it closes.
class FrameKeeper : public QObject
{
public:
    FrameKeeper(QWidget* window, std::function<void()> save) : QObject(window), m_save(std::move(save))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide)
            m_save();
        return false;
    }

private:
    std::function<void()> m_save;
};

std::shared_ptr<ZRSupportLibraryObject> libraryOfValue(const platform::Value& value)
{
    if (!value.isObject())
        return nullptr;
    return std::dynamic_pointer_cast<ZRSupportLibraryObject>(value.object());
}

} // namespace zrsupportrequestcontroller

const platform::Class& ZRSupportRequestController::staticClass()
{
    using C = ZRSupportRequestController;
    static const platform::Class cls(platform::ClassBuilder<C>(QStringLiteral("ZRSupportRequestController"))
                                         .method<&C::submitRequest>(QStringLiteral("submitRequest:"))
                                         .method<&C::showAdvanced>(QStringLiteral("showAdvanced:"))
                                         .method<&C::addFile>(QStringLiteral("addFile:"))
                                         .method<&C::removeFile>(QStringLiteral("removeFile:"))
                                         .method<&C::dismissAdvanced>(QStringLiteral("dismissAdvanced:"))
                                         .method<&C::attachScreenshot>(QStringLiteral("attachScreenshot:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRSupportRequestController);

std::shared_ptr<ZRSupportRequestController> ZRSupportRequestController::create()
{
    auto controller = std::make_shared<ZRSupportRequestController>();
    controller->window();
    return controller;
}

ZRSupportRequestController::ZRSupportRequestController()
    : m_requestController(std::make_shared<platform::ObjectController>())
    , m_librariesArrayController(std::make_shared<platform::ArrayController>())
{
}

ZRSupportRequestController::~ZRSupportRequestController()
{
    m_observations.clear();
    m_bindings.clear();
    if (m_filesTable && m_filesTable->rowDragging())
        m_filesTable->setDraggingSource(nullptr);
    if (m_request && m_request->delegate() == this)
        m_request->setDelegate(nullptr);
    if (m_advancedSheet) {
        if (platform::Application::shared().isSheet(m_advancedSheet))
            platform::Application::shared().endSheet(m_advancedSheet, platform::ModalResponseStop);
        delete m_advancedSheet;
    }
}

// ---- parts

platform::PopUpButton* ZRSupportRequestController::fileTypePopUpButton() const
{
    return m_ui ? m_ui->fileTypePopUpButton : nullptr;
}

platform::PopUpButton* ZRSupportRequestController::libraryPopUpButton() const
{
    return m_ui ? m_ui->libraryPopUpButton : nullptr;
}

QPlainTextEdit* ZRSupportRequestController::messageTextView() const
{
    return m_ui ? m_ui->messageTextView : nullptr;
}

QLineEdit* ZRSupportRequestController::nameField() const
{
    return m_ui ? m_ui->nameField : nullptr;
}

QLineEdit* ZRSupportRequestController::emailField() const
{
    return m_ui ? m_ui->emailField : nullptr;
}

QLineEdit* ZRSupportRequestController::subjectField() const
{
    return m_ui ? m_ui->subjectField : nullptr;
}

QCheckBox* ZRSupportRequestController::includeCrashLogCheckBox() const
{
    return m_ui ? m_ui->includeCrashLogCheckBox : nullptr;
}

QCheckBox* ZRSupportRequestController::includeiAppCrashLogCheckBox() const
{
    return m_ui ? m_ui->includeiAppCrashLogCheckBox : nullptr;
}

QCheckBox* ZRSupportRequestController::includeOperationLogsCheckBox() const
{
    return m_ui ? m_ui->includeOperationLogsCheckBox : nullptr;
}

QLabel* ZRSupportRequestController::progressLabel() const
{
    return m_ui ? m_ui->progressLabel : nullptr;
}

QProgressBar* ZRSupportRequestController::progressBar() const
{
    return m_ui ? m_ui->progressBar : nullptr;
}

QLabel* ZRSupportRequestController::screenshotLabel() const
{
    return m_ui ? m_ui->screenshotLabel : nullptr;
}

QPushButton* ZRSupportRequestController::submitButton() const
{
    return m_ui ? m_ui->submitButton : nullptr;
}

// ---- window

void ZRSupportRequestController::loadWindow()
{
    // The form holds the window's view and the sheet's; each gets a window.
    QWidget form;
    const ZRFormInstance instance = ZRFormRegistry::setupForm(QStringLiteral("ZRSupport"), &form);
    Ui::ZRSupport* ui = instance.as<Ui::ZRSupport>();
    PLATFORM_ASSERT(ui);
    m_ui = std::make_unique<Ui::ZRSupport>(*ui);

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(form.windowTitle());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ui->supportView);
    window->resize(560, 720);

    auto* sheet = new QDialog;
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(m_ui->advancedSheetView);
    sheet->resize(440, 170);
    m_advancedSheet = sheet;
    setWindow(window);
}

void ZRSupportRequestController::windowDidLoad()
{
    ZRWindowController::windowDidLoad();
    std::weak_ptr<ZRSupportRequestController> weakSelf =
        std::static_pointer_cast<ZRSupportRequestController>(shared_from_this());
    auto send = [weakSelf](void (ZRSupportRequestController::*action)(const platform::Value&)) {
        return [weakSelf, action] {
            if (const auto self = weakSelf.lock())
                ((*self).*action)(platform::Value());
        };
    };
    QObject::connect(m_ui->submitButton, &QPushButton::clicked, window(), send(&ZRSupportRequestController::submitRequest));
    QObject::connect(m_ui->showAdvancedButton, &QPushButton::clicked, window(),
                     send(&ZRSupportRequestController::showAdvanced));
    QObject::connect(m_ui->attachScreenshotButton, &QPushButton::clicked, window(),
                     send(&ZRSupportRequestController::attachScreenshot));
    QObject::connect(m_ui->addFileButton, &QPushButton::clicked, m_advancedSheet.data(),
                     send(&ZRSupportRequestController::addFile));
    QObject::connect(m_ui->dismissAdvancedButton, &QPushButton::clicked, m_advancedSheet.data(),
                     send(&ZRSupportRequestController::dismissAdvanced));

    // The file table: one column of paths, file drops, and Remove on a row's menu.
    m_filesTable = std::make_unique<platform::TableView>(platform::TableView::Kind::Table, m_ui->filesTableContainer);
    auto column = std::make_shared<platform::TableViewColumn>(QStringLiteral("path"));
    column->setTitle(QStringLiteral("File"));
    m_filesTable->addTableColumn(column);
    m_filesTable->headerView()->setStretchLastSection(true);
    m_filesTable->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_filesTable->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* containerLayout = new QVBoxLayout(m_ui->filesTableContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(m_filesTable->view());
    m_filesTable->setDataSource(
        [weakSelf] {
            const auto self = weakSelf.lock();
            return self && self->m_request ? static_cast<int>(self->m_request->countOfFileSpecs()) : 0;
        },
        [weakSelf](int row, const platform::TableViewColumn&) {
            const auto self = weakSelf.lock();
            const auto entry = self && self->m_request ? self->m_request->objectInFileSpecsAtIndex(std::size_t(row)) : nullptr;
            return entry ? platform::Value(entry->path()) : platform::Value();
        });
    // Files dragged from the file manager.
    platform::TableRowDragging* dragging = m_filesTable->setDraggingSource(this);
    dragging->registerForDraggedTypes({platform::TableRowDragging::FileURLsType});
    QAbstractItemView* filesView = m_filesTable->view();
    filesView->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(filesView, &QWidget::customContextMenuRequested, filesView, [weakSelf, filesView](const QPoint& at) {
        const auto self = weakSelf.lock();
        if (!self || self->m_filesTable->clickedRow() < 0)
            return;
        QMenu menu;
        QObject::connect(menu.addAction(QStringLiteral("Remove")), &QAction::triggered, filesView, [weakSelf] {
            if (const auto strong = weakSelf.lock())
                strong->removeFile(platform::Value());
        });
        menu.exec(filesView->viewport()->mapToGlobal(at));
    });

    QObject::connect(m_ui->libraryPopUpButton, &QComboBox::currentIndexChanged, window(), [weakSelf](int index) {
        const auto self = weakSelf.lock();
        if (!self || self->m_filling)
            return;
        self->setSelectedLibrary(zrsupportrequestcontroller::libraryOfValue(
            self->m_ui->libraryPopUpButton->representedObjectOfItem(index)));
    });
    QObject::connect(m_ui->fileTypePopUpButton, &QComboBox::currentIndexChanged, window(), [weakSelf](int index) {
        const auto self = weakSelf.lock();
        if (!self || self->m_filling)
            return;
        self->setSelectedFileType(self->m_ui->fileTypePopUpButton->representedObjectOfItem(index).toString());
    });
    m_observations.push_back(platform::observe(*m_librariesArrayController, QStringLiteral("arrangedObjects"), {},
                                               [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                                   if (const auto self = weakSelf.lock())
                                                       self->reloadLibraries();
                                               }));

    new zrsupportrequestcontroller::FrameKeeper(window(), [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->saveFrame();
    });
    restoreFrame();
    bindRequest();
}

void ZRSupportRequestController::saveFrame() const
{
    if (QWidget* shown = const_cast<ZRSupportRequestController*>(this)->window())
        platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(shown->saveGeometry()),
                                                                 zrsupportrequestcontroller::FrameDefaultsKey);
}

void ZRSupportRequestController::restoreFrame()
{
    const QByteArray saved = platform::UserDefaults::standardUserDefaults()
                                 ->objectForKey(zrsupportrequestcontroller::FrameDefaultsKey)
                                 .toData();
    // Data from disk may be anything: Qt refuses what it cannot read.
    if (!saved.isEmpty())
        window()->restoreGeometry(saved);
}

// ---- the request

void ZRSupportRequestController::setRequest(const std::shared_ptr<ZRSupportRequest>& request)
{
    if (request == m_request)
        return;
    if (m_request && m_request->delegate() == this)
        m_request->setDelegate(nullptr);
    m_request = request;
    if (m_request)
        m_request->setDelegate(this);
    if (isWindowLoaded())
        bindRequest();
}

void ZRSupportRequestController::bindRequest()
{
    using platform::Binding;
    m_bindings.clear();
    // The first entries are the controller's own; the rest follow the request.
    m_observations.resize(std::min<std::size_t>(m_observations.size(), 1));
    m_requestController->setContent(m_request ? platform::Value(m_request) : platform::Value());
    if (m_request)
        m_librariesArrayController->bindContentArray(*m_request, QStringLiteral("libraries"));
    else
        m_librariesArrayController->unbindContentArray();

    platform::ObjectController& controller = *m_requestController;
    const struct {
        QWidget* widget;
        const char* keyPath;
    } fields[] = {
        {m_ui->nameField, "content.customerName"},
        {m_ui->emailField, "content.emailAddress"},
        {m_ui->subjectField, "content.subject"},
        {m_ui->includeCrashLogCheckBox, "content.includeCrashLog"},
        {m_ui->includeiAppCrashLogCheckBox, "content.includeiAppCrashLog"},
        {m_ui->includeOperationLogsCheckBox, "content.includeOperationLogs"},
        {m_ui->progressLabel, "content.submissionProgressMessage"},
    };
    if (m_request) {
        for (const auto& field : fields)
            m_bindings.push_back(Binding::bind(field.widget, QStringLiteral("value"), controller,
                                               QString::fromLatin1(field.keyPath)));
    }
    m_ui->messageTextView->setPlainText(m_request ? m_request->message() : QString());

    std::weak_ptr<ZRSupportRequestController> weakSelf =
        std::static_pointer_cast<ZRSupportRequestController>(shared_from_this());
    auto follow = [&](const char* key, std::function<void(ZRSupportRequestController&)> then) {
        if (!m_request)
            return;
        m_observations.push_back(platform::observe(*m_request, QString::fromLatin1(key), {},
                                                   [weakSelf, then](platform::Object&, const platform::KeyValueChange&) {
                                                       if (const auto self = weakSelf.lock())
                                                           then(*self);
                                                   }));
    };
    follow("fileSpecs", [](ZRSupportRequestController& self) { self.reloadFiles(); });
    follow("fileTypeInfo", [](ZRSupportRequestController& self) { self.reloadFileTypes(); });
    follow("screenshotPath", [](ZRSupportRequestController& self) { self.updateProgress(); });
    for (const char* key : {"submissionProgressMessage", "submissionKnowsPercentComplete", "submissionPercentComplete",
                            "submitOperation"})
        follow(key, [](ZRSupportRequestController& self) { self.updateProgress(); });

    // Opening: the first library and the first file type are chosen.
    const auto libraries = m_request ? m_request->libraries() : std::vector<std::shared_ptr<ZRSupportLibraryObject>>{};
    setSelectedLibrary(libraries.empty() ? nullptr : libraries.front());
    const QStringList types = m_request ? m_request->supportedFileTypes() : QStringList();
    setSelectedFileType(types.isEmpty() ? QString() : types.first());
    reloadFiles();
    reloadLibraries();
    reloadFileTypes();
    updateProgress();
}

void ZRSupportRequestController::reloadFiles()
{
    if (m_filesTable)
        m_filesTable->reloadData();
}

void ZRSupportRequestController::reloadLibraries()
{
    if (!m_ui)
        return;
    m_filling = true;
    platform::PopUpButton* popUp = m_ui->libraryPopUpButton;
    popUp->clear();
    int selected = -1;
    for (const platform::Value& value : m_librariesArrayController->arrangedObjects()) {
        const auto library = zrsupportrequestcontroller::libraryOfValue(value);
        if (!library)
            continue;
        const int index = popUp->addItemWithTitle(library->name(), 0, value);
        if (library == m_selectedLibrary)
            selected = index;
    }
    popUp->selectItemAtIndex(selected);
    m_filling = false;
    // A library that left the list is no longer chosen.
    if (selected < 0 && m_selectedLibrary)
        setSelectedLibrary(popUp->numberOfItems() > 0 ? zrsupportrequestcontroller::libraryOfValue(
                                                            popUp->representedObjectOfItem(0))
                                                      : nullptr);
}

void ZRSupportRequestController::reloadFileTypes()
{
    if (!m_ui)
        return;
    m_filling = true;
    platform::PopUpButton* popUp = m_ui->fileTypePopUpButton;
    popUp->clear();
    int selected = -1;
    const platform::ValueArray info = m_request ? m_request->fileTypeInfo() : platform::ValueArray();
    for (const platform::Value& entry : info) {
        const QString fileType = entry.value(QStringLiteral("fileType")).toString();
        const int index =
            popUp->addItemWithTitle(entry.value(QStringLiteral("localizedName")).toString(), 0, platform::Value(fileType));
        if (fileType == m_selectedFileType)
            selected = index;
    }
    popUp->selectItemAtIndex(selected);
    m_filling = false;
}

void ZRSupportRequestController::updateProgress()
{
    if (!m_ui || !m_request)
        return;
    const bool sending = m_request->submitOperation() != nullptr;
    m_ui->progressBar->setVisible(sending);
    m_ui->progressLabel->setVisible(sending);
    m_ui->submitButton->setEnabled(!sending);
    if (m_request->submissionKnowsPercentComplete()) {
        m_ui->progressBar->setRange(0, zrsupportrequestcontroller::ProgressBarSteps);
        m_ui->progressBar->setValue(
            static_cast<int>(std::lround(std::clamp(m_request->submissionPercentComplete(), 0.0f, 1.0f)
                                         * zrsupportrequestcontroller::ProgressBarSteps)));
    } else {
        m_ui->progressBar->setRange(0, 0);  // busy
    }
    const QString screenshot = m_request->screenshotPath();
    m_ui->screenshotLabel->setText(screenshot.isEmpty() ? QString() : QFileInfo(screenshot).fileName());
    m_ui->screenshotLabel->setToolTip(screenshot);
}

void ZRSupportRequestController::setSelectedFileType(const QString& fileType)
{
    m_selectedFileType = fileType;
    if (m_ui && !m_filling) {
        platform::PopUpButton* popUp = m_ui->fileTypePopUpButton;
        for (int i = 0; i < popUp->numberOfItems(); ++i) {
            if (popUp->representedObjectOfItem(i).toString() == fileType) {
                m_filling = true;
                popUp->selectItemAtIndex(i);
                m_filling = false;
            }
        }
    }
}

void ZRSupportRequestController::setSelectedLibrary(const std::shared_ptr<ZRSupportLibraryObject>& library)
{
    m_selectedLibrary = library;
    if (m_ui && !m_filling) {
        platform::PopUpButton* popUp = m_ui->libraryPopUpButton;
        for (int i = 0; i < popUp->numberOfItems(); ++i) {
            if (zrsupportrequestcontroller::libraryOfValue(popUp->representedObjectOfItem(i)) == library) {
                m_filling = true;
                popUp->selectItemAtIndex(i);
                m_filling = false;
            }
        }
    }
}

QString ZRSupportRequestController::supportEmailAddress()
{
    return platform::UserDefaults::standardUserDefaults()->stringForKey(QStringLiteral("ZRSupportEmailAddress"));
}

// ---- errors

void ZRSupportRequestController::displayError(const platform::ErrorPtr& error)
{
    if (!error)
        return;
    platform::ErrorSheet::begin(error, window(), [](std::optional<std::size_t>) {});
}

// ---- submitting

void ZRSupportRequestController::submitRequest(const platform::Value& /*sender*/)
{
    if (!m_request)
        return;
    m_requestController->commitEditing();
    m_request->setMessage(m_ui->messageTextView->toPlainText());
    displayError(m_request->submitRequest());
}

void ZRSupportRequestController::requestDidSucceed(ZRSupportRequest& request)
{
    auto alert = std::make_shared<platform::Alert>();
    alert->setAlertStyle(platform::Alert::Style::Informational);
    alert->setMessageText(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("ZRSupportRequestController.requestSuccess.message"), QStringLiteral("Request submission succeeded")));
    alert->setInformativeText(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("ZRSupportRequestController.requestSuccess.informativeText"),
        QStringLiteral("Your message has been sent to Quillfen support. You will be contacted at %@ with a response to "
                       "your inquiry."),
        request.emailAddress()));
    alert->addButtonWithTitle(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("ZRSupportRequestController.requestSuccess.okButton"), QStringLiteral("OK")));
    std::weak_ptr<ZRSupportRequestController> weakSelf =
        std::static_pointer_cast<ZRSupportRequestController>(shared_from_this());
    alert->beginSheetModalForWindow(window(), [weakSelf](int returnCode) {
        if (const auto self = weakSelf.lock())
            self->requestSuccessAlertDidDismiss(returnCode);
    });
}

void ZRSupportRequestController::requestSuccessAlertDidDismiss(int /*returnCode*/)
{
    // Closed after the sheet has gone.
    std::weak_ptr<ZRSupportRequestController> weakSelf =
        std::static_pointer_cast<ZRSupportRequestController>(shared_from_this());
    QTimer::singleShot(0, window(), [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->window()->close();
    });
}

void ZRSupportRequestController::requestDidFail(ZRSupportRequest& /*request*/, const platform::ErrorPtr& error)
{
    const QString address = supportEmailAddress();
    const QString second = address.isEmpty()
                               ? QStringLiteral("If it still does not go through, please send an e-mail to Quillfen "
                                                "support instead.")
                               : QStringLiteral("If it still does not go through, please send an e-mail to %1 instead.")
                                     .arg(address);
    const platform::ErrorPtr failure = ZRError::errorWithDomain(
        QStringLiteral("ZRErrorDomain"), FailureErrorCode,
        ZRLocalizedStringWithDefaultValue(QStringLiteral("ZRSupportRequestController.requestFailed.description"),
                                          QStringLiteral("Request submission failed")),
        ZRLocalizedStringWithDefaultValue(QStringLiteral("ZRSupportRequestController.requestFailed.recoverySuggestion"),
                                          QStringLiteral("Try submitting the request again. ") + second),
        QStringList{ZRLocalizedStringWithDefaultValue(QStringLiteral("ZRSupportRequestController.requestFailed.okButton"),
                                                      QStringLiteral("OK"))},
        nullptr, error, false);
    displayError(failure);
}

// ---- quitting

int ZRSupportRequestController::warnUserAboutQuitting()
{
    if (!m_request || !m_request->submitOperation())
        return TerminateNow;
    auto alert = std::make_shared<platform::Alert>();
    alert->setMessageText(ZRLocalizedStringWithDefaultValue(QStringLiteral("ZRSupportRequestController.quitWarning.message"),
                                                            QStringLiteral("Submission in progress")));
    alert->setInformativeText(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("ZRSupportRequestController.quitWarning.informativeText"),
        QStringLiteral("Your support submission is still being sent. If you quit now, your support request will be "
                       "cancelled. Do you want to continue with your submission, or quit and cancel your submission?")));
    alert->addButtonWithTitle(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("ZRSupportRequestController.quitWarning.continueButton"), QStringLiteral("Continue")));
    alert->addButtonWithTitle(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("ZRSupportRequestController.quitWarning.quitButton"), QStringLiteral("Quit")));
    std::weak_ptr<ZRSupportRequestController> weakSelf =
        std::static_pointer_cast<ZRSupportRequestController>(shared_from_this());
    showWindow();
    alert->beginSheetModalForWindow(window(), [weakSelf](int returnCode) {
        if (const auto self = weakSelf.lock())
            self->quitWarningAlertDidEnd(returnCode);
    });
    return TerminateLater;
}

void ZRSupportRequestController::quitWarningAlertDidEnd(int returnCode)
{
    bool terminate = false;
    if (returnCode == platform::AlertFirstButtonReturn) {
        terminate = false;
    } else if (returnCode == platform::AlertSecondButtonReturn) {
        if (m_request)
            m_request->cancelSubmission();
        terminate = true;
    } else {
        return;
    }
    if (m_terminationReply)
        m_terminationReply(terminate);
    else if (terminate)
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

// ---- files

void ZRSupportRequestController::removeFile(const platform::Value& /*sender*/)
{
    // The clicked row may be -1 (no row was clicked) or stale (past the list).
    const int row = m_filesTable ? m_filesTable->clickedRow() : -1;
    if (!m_request || row < 0 || static_cast<std::size_t>(row) >= m_request->countOfFileSpecs())
        return;
    m_request->mutableArrayValueForKey(QStringLiteral("fileSpecs")).removeObjectAtIndex(static_cast<std::size_t>(row));
}

void ZRSupportRequestController::showAdvanced(const platform::Value& /*sender*/)
{
    std::weak_ptr<ZRSupportRequestController> weakSelf =
        std::static_pointer_cast<ZRSupportRequestController>(shared_from_this());
    platform::Application::shared().beginSheet(m_advancedSheet, window(), [weakSelf](int returnCode) {
        if (const auto self = weakSelf.lock())
            self->advancedSheetDidEnd(returnCode);
    });
}

void ZRSupportRequestController::advancedSheetDidEnd(int /*returnCode*/)
{
    if (m_advancedSheet)
        m_advancedSheet->hide();
}

void ZRSupportRequestController::addFile(const platform::Value& /*sender*/)
{
    if (!m_request || !m_selectedLibrary || m_selectedFileType.isEmpty())
        return;
    m_request->addFileOfType(m_selectedFileType, m_selectedLibrary);
}

void ZRSupportRequestController::dismissAdvanced(const platform::Value& /*sender*/)
{
    if (m_advancedSheet && platform::Application::shared().isSheet(m_advancedSheet))
        platform::Application::shared().endSheet(m_advancedSheet, platform::ModalResponseOK);
}

void ZRSupportRequestController::attachScreenshot(const platform::Value& /*sender*/)
{
    auto* panel = new platform::FilePanel(platform::FilePanel::Kind::Open);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowedFileTypes(platform::TypeIdentifier::imageReaderTypeIdentifiers());
    std::weak_ptr<ZRSupportRequestController> weakSelf =
        std::static_pointer_cast<ZRSupportRequestController>(shared_from_this());
    QPointer<platform::FilePanel> guard(panel);
    panel->beginSheetModalForWindow(window(), [weakSelf, guard](int response) {
        const auto self = weakSelf.lock();
        if (!self || !guard || response != platform::ModalResponseOK || !self->m_request)
            return;
        if (!guard->path().isEmpty())
            self->m_request->setScreenshotPath(guard->path());
    });
}

bool ZRSupportRequestController::tableViewWriteRowsWithIndexesToPasteboard(platform::TableRowDragging&,
                                                                           const platform::IndexSet&, QMimeData&)
{
    return false;  // the list's rows are not dragged out
}

platform::DragOperation ZRSupportRequestController::tableViewValidateDropProposedRowProposedDropOperation(
    platform::TableRowDragging& table, const platform::DraggingInfo&, int, platform::TableViewDropOperation)
{
    // Every drop goes to the whole table.
    table.setDropRow(-1, platform::TableViewDropOperation::On);
    return m_request ? platform::DragOperation::Copy : platform::DragOperation::None;
}

bool ZRSupportRequestController::tableViewAcceptDropRowDropOperation(platform::TableRowDragging&,
                                                                     const platform::DraggingInfo& info, int,
                                                                     platform::TableViewDropOperation)
{
    if (!m_request)
        return false;
    for (const QUrl& url : platform::Pasteboard::fileURLs(info.draggingPasteboard()))
        m_request->addFile(QFileInfo(url.toLocalFile()).absoluteFilePath());
    return true;
}
