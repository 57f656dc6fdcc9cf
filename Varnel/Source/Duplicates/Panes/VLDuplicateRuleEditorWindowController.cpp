#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleEditorWindowController.h"

#include "Varnel/Source/Duplicates/Panes/VLRuleActionsEditor.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleEditor.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"

#include "Platform/Foundation/Class.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ObjectController.h"

#include "ui_DuplicateRuleEditorWindow.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QVBoxLayout>

namespace vlduplicateruleeditorwindowcontroller {

// Puts the pane's view into the container, filling it.
void placeInContainer(QWidget* view, QWidget* container)
{
    if (!view || !container)
        return;
    auto* layout = container->layout();
    if (!layout) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    view->resize(container->size());
    layout->addWidget(view);
}

} // namespace vlduplicateruleeditorwindowcontroller

const platform::Class& VLDuplicateRuleEditorWindowController::staticClass()
{
    using C = VLDuplicateRuleEditorWindowController;
    static const platform::Class cls(platform::ClassBuilder<C>(QStringLiteral("VLDuplicateRuleEditorWindowController"))
                                         .method<&C::dismissEditorWindow>(QStringLiteral("dismissEditorWindow:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateRuleEditorWindowController);

VLDuplicateRuleEditorWindowController::VLDuplicateRuleEditorWindowController()
    : m_duplicateRuleObjectController(std::make_shared<platform::ObjectController>())
{
}

VLDuplicateRuleEditorWindowController::~VLDuplicateRuleEditorWindowController()
{
    m_bindings.clear();
    if (QWidget* sheet = isWindowLoaded() ? window() : nullptr) {
        if (platform::Application::shared().isSheet(sheet))
            platform::Application::shared().endSheet(sheet, platform::ModalResponseStop);
        // Shown as a sheet, it became a child of the parent window; it goes with us.
        delete sheet;
    }
}

QWidget* VLDuplicateRuleEditorWindowController::actionSpecEditorContainerView() const
{
    return m_ui ? m_ui->actionSpecEditorContainerView : nullptr;
}

QWidget* VLDuplicateRuleEditorWindowController::ruleEditorContainerView() const
{
    return m_ui ? m_ui->ruleEditorContainerView : nullptr;
}

QLineEdit* VLDuplicateRuleEditorWindowController::nameField() const
{
    return m_ui ? m_ui->nameField : nullptr;
}

QCheckBox* VLDuplicateRuleEditorWindowController::enabledCheckBox() const
{
    return m_ui ? m_ui->enabledCheckBox : nullptr;
}

QCheckBox* VLDuplicateRuleEditorWindowController::chooseSinglePhotoCheckBox() const
{
    return m_ui ? m_ui->chooseSinglePhotoCheckBox : nullptr;
}

QCheckBox* VLDuplicateRuleEditorWindowController::dontApplyWithZeroPhotosCheckBox() const
{
    return m_ui ? m_ui->dontApplyWithZeroPhotosCheckBox : nullptr;
}

QCheckBox* VLDuplicateRuleEditorWindowController::dontApplyWithMultiplePhotosCheckBox() const
{
    return m_ui ? m_ui->dontApplyWithMultiplePhotosCheckBox : nullptr;
}

QPushButton* VLDuplicateRuleEditorWindowController::doneButton() const
{
    return m_ui ? m_ui->doneButton : nullptr;
}

void VLDuplicateRuleEditorWindowController::setLibraries(const LibraryList& libraries)
{
    m_libraries = libraries;
    if (m_ruleEditor)
        m_ruleEditor->setLibraries(m_libraries);
}

void VLDuplicateRuleEditorWindowController::setDuplicateRule(const std::shared_ptr<VLDuplicateRule>& rule)
{
    m_duplicateRule = rule;
    m_duplicateRuleObjectController->setContent(platform::Value(rule));
    if (m_ruleEditor)
        m_ruleEditor->setRepresentedObject(platform::Value(rule));
    if (m_actionsEditor)
        m_actionsEditor->setRepresentedObject(platform::Value(rule));
}

void VLDuplicateRuleEditorWindowController::dismissEditorWindow(const platform::Value& /*sender*/)
{
    m_duplicateRuleObjectController->commitEditing();
    if (QWidget* sheet = isWindowLoaded() ? window() : nullptr)
        platform::Application::shared().endSheet(sheet, platform::ModalResponseOK);
}

void VLDuplicateRuleEditorWindowController::loadWindow()
{
    auto* dialog = new QDialog;
    m_ui = std::make_unique<Ui::DuplicateRuleEditorWindow>();
    m_ui->setupUi(dialog);
    setWindow(dialog);
}

void VLDuplicateRuleEditorWindowController::windowDidLoad()
{
    using vlduplicateruleeditorwindowcontroller::placeInContainer;
    ZRWindowController::windowDidLoad();
    auto self = std::static_pointer_cast<ZRWindowController>(shared_from_this());

    m_ruleEditor = std::make_shared<VLDuplicateRuleEditor>(self);
    m_ruleEditor->setRepresentedObject(platform::Value(m_duplicateRule));
    m_ruleEditor->setLibraries(m_libraries);
    placeInContainer(m_ruleEditor->view(), m_ui->ruleEditorContainerView);
    addSubcontroller(m_ruleEditor, QStringLiteral("ruleEditor"));

    m_actionsEditor = std::make_shared<VLRuleActionsEditor>(self);
    m_actionsEditor->setRepresentedObject(platform::Value(m_duplicateRule));
    placeInContainer(m_actionsEditor->view(), m_ui->actionSpecEditorContainerView);
    addSubcontroller(m_actionsEditor, QStringLiteral("actionsEditor"));

    // The rule's own settings, through the object controller.
    platform::ObjectController& controller = *m_duplicateRuleObjectController;
    m_bindings.push_back(platform::Binding::bind(m_ui->nameField, QStringLiteral("value"), controller,
                                                 QStringLiteral("content.name")));
    m_bindings.push_back(platform::Binding::bind(m_ui->enabledCheckBox, QStringLiteral("value"), controller,
                                                 QStringLiteral("content.enabled")));
    m_bindings.push_back(platform::Binding::bind(m_ui->chooseSinglePhotoCheckBox, QStringLiteral("value"), controller,
                                                 QStringLiteral("content.chooseSinglePhoto")));
    m_bindings.push_back(platform::Binding::bind(m_ui->dontApplyWithZeroPhotosCheckBox, QStringLiteral("value"),
                                                 controller, QStringLiteral("content.dontApplyWithZeroPhotos")));
    m_bindings.push_back(platform::Binding::bind(m_ui->dontApplyWithMultiplePhotosCheckBox, QStringLiteral("value"),
                                                 controller, QStringLiteral("content.dontApplyWithMultiplePhotos")));

    std::weak_ptr<VLDuplicateRuleEditorWindowController> weakSelf =
        std::static_pointer_cast<VLDuplicateRuleEditorWindowController>(shared_from_this());
    QObject::connect(m_ui->doneButton, &QPushButton::clicked, window(), [weakSelf] {
        if (const auto strong = weakSelf.lock())
            strong->dismissEditorWindow(platform::Value());
    });
}
