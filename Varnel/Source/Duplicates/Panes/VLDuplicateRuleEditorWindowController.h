#pragma once

// The rule editing sheet: edits one duplicate rule in place, with no copy
// and no cancel. Its form binds the rule's own settings (name, enabled, the
// three options) through an object controller; the criteria editor
// (VLDuplicateRuleEditor) and the action-entry editor (VLRuleActionsEditor)
// sit in the two container views and write into the rule on every row
// change, so the closing button only commits the text still being edited.
//
// Made at the rule list's first edit and kept: each later edit gives it
// another rule (setDuplicateRule()), which both editors then show.
//
// Window load: the criteria editor is made with this controller, given the
// rule and the libraries, sized to ruleEditorContainerView and placed in it,
// and held under the key "ruleEditor"; then the action-entry editor, given
// the rule, placed in actionSpecEditorContainerView, under
// "actionsEditor".
//
// Form "DuplicateRuleEditorWindow" (a dialog). Held in a std::shared_ptr.
// Main thread only.

#include "ZRAppKit/ViewControllers/ZRWindowController.h"

#include "Platform/Foundation/Value.h"
#include "Platform/UI/Binding.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class VLRuleActionsEditor;
class VLDuplicateRule;
class VLDuplicateRuleEditor;
class VLLibrary;

namespace platform {
class ObjectController;
}

namespace Ui {
class DuplicateRuleEditorWindow;
}

class VLDuplicateRuleEditorWindowController : public ZRWindowController
{
    PLATFORM_OBJECT(VLDuplicateRuleEditorWindowController, ZRWindowController)

public:
    using LibraryList = std::vector<std::shared_ptr<VLLibrary>>;

    VLDuplicateRuleEditorWindowController();
    ~VLDuplicateRuleEditorWindowController() override;

    QWidget* actionSpecEditorContainerView() const;
    QWidget* ruleEditorContainerView() const;
    // Null until the window has loaded.
    std::shared_ptr<VLDuplicateRuleEditor> ruleEditor() const { return m_ruleEditor; }
    std::shared_ptr<VLRuleActionsEditor> actionsEditor() const { return m_actionsEditor; }

    LibraryList libraries() const { return m_libraries; }
    // Keeps a copy and hands it to the criteria editor.
    void setLibraries(const LibraryList& libraries);

    platform::ObjectController& duplicateRuleObjectController() const { return *m_duplicateRuleObjectController; }

    std::shared_ptr<VLDuplicateRule> duplicateRule() const { return m_duplicateRule; }
    // Makes the rule the content of the form and the represented object of
    // both editors (when they exist).
    void setDuplicateRule(const std::shared_ptr<VLDuplicateRule>& rule);

    // The closing button: commits the open edits of the form, then ends the sheet.
    void dismissEditorWindow(const platform::Value& sender);

    // The form's fields and closing button; null until the window has loaded.
    QLineEdit* nameField() const;
    QCheckBox* enabledCheckBox() const;
    QCheckBox* chooseSinglePhotoCheckBox() const;
    QCheckBox* dontApplyWithZeroPhotosCheckBox() const;
    QCheckBox* dontApplyWithMultiplePhotosCheckBox() const;
    QPushButton* doneButton() const;

protected:
    void loadWindow() override;
    void windowDidLoad() override;

private:
    std::unique_ptr<Ui::DuplicateRuleEditorWindow> m_ui;
    std::shared_ptr<VLDuplicateRuleEditor> m_ruleEditor;
    std::shared_ptr<VLRuleActionsEditor> m_actionsEditor;
    LibraryList m_libraries;
    std::shared_ptr<platform::ObjectController> m_duplicateRuleObjectController;
    std::shared_ptr<VLDuplicateRule> m_duplicateRule;
    std::vector<platform::Binding> m_bindings;
};
