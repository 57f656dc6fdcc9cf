#include "Varnel/Source/Duplicates/Panes/VLFindDuplicatesChooserController.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewController.h"
#include "Varnel/Source/Duplicates/VLAddToAlbumAction.h"
#include "Varnel/Source/Duplicates/VLAssignKeywordAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLFindDuplicatesListItem.h"
#include "Varnel/Source/Duplicates/VLFlagAction.h"
#include "Varnel/Source/Duplicates/VLHideAction.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"
#include "ZRAppKit/ZRAlertAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Processes/FileViewer.h"
#include "Platform/UI/Alert.h"
#include "Platform/UI/BarButtonItem.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include "ui_FindDuplicatesChooser.h"

ZR_REGISTER_FORM("FindDuplicatesChooser", Ui::FindDuplicatesChooser);

namespace vlfindduplicateschoosercontroller {

const QString LabelKey = QStringLiteral("localizedDuplicateActionControlLabel");

VLFindDuplicatesChooserController::ModifierReader& modifierReader()
{
    static VLFindDuplicatesChooserController::ModifierReader reader;
    return reader;
}

int tagOf(const QAbstractButton* button)
{
    return button->property("tag").toInt();
}

} // namespace vlfindduplicateschoosercontroller

const platform::Class& VLFindDuplicatesChooserController::staticClass()
{
    using namespace vlfindduplicateschoosercontroller;
    static const platform::Class cls(
        platform::ClassBuilder<VLFindDuplicatesChooserController>(QStringLiteral("VLFindDuplicatesChooserController"))
            .attribute<&VLFindDuplicatesChooserController::localizedDuplicateActionControlLabel>(LabelKey)
            .dependentKey(LabelKey, {QStringLiteral("selectedPhoto")})
            .attribute<&VLFindDuplicatesChooserController::headerTitle>(QStringLiteral("headerTitle"))
            .attribute<&VLFindDuplicatesChooserController::backButtonTitle>(QStringLiteral("backButtonTitle"))
            .method<&VLFindDuplicatesChooserController::applyActions>(QStringLiteral("applyActions:"))
            .method<&VLFindDuplicatesChooserController::showLogFile>(QStringLiteral("showLogFile:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFindDuplicatesChooserController);

void VLFindDuplicatesChooserController::setModifierReader(ModifierReader reader)
{
    vlfindduplicateschoosercontroller::modifierReader() = std::move(reader);
}

VLFindDuplicatesChooserController::VLFindDuplicatesChooserController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : VLDuplicateChooserViewController(windowController)
{
}

VLFindDuplicatesChooserController::~VLFindDuplicatesChooserController() = default;

QString VLFindDuplicatesChooserController::viewNibName() const
{
    return QStringLiteral("FindDuplicatesChooser");
}

const platform::Class* VLFindDuplicatesChooserController::representedObjectRequiredClass() const
{
    return &VLFindDuplicatesListItem::staticClass();
}

std::shared_ptr<VLFindDuplicatesListItem> VLFindDuplicatesChooserController::findDuplicatesListItem() const
{
    return std::dynamic_pointer_cast<VLFindDuplicatesListItem>(representedObject().object());
}

const platform::Class* VLFindDuplicatesChooserController::actionClassForTag(int tag)
{
    static const std::vector<const platform::Class*> table = {
        &VLFlagAction::staticClass(), &VLTrashAction::staticClass(), &VLHideAction::staticClass(),
        &VLAddToAlbumAction::staticClass(), &VLAssignKeywordAction::staticClass()};
    return tag >= 0 && std::size_t(tag) < table.size() ? table[std::size_t(tag)] : nullptr;
}

void VLFindDuplicatesChooserController::zr_viewDidLoad()
{
    VLDuplicateChooserViewController::zr_viewDidLoad();
    auto* ui = form<Ui::FindDuplicatesChooser>();
    if (!ui)
        return;
    m_groupFilterSegments = {ui->groupFilterZeroButton, ui->groupFilterOneButton, ui->groupFilterMultipleButton};
    m_duplicateActionSegments = {ui->flagActionButton, ui->trashActionButton, ui->hideActionButton,
                                 ui->addToAlbumActionButton, ui->assignKeywordActionButton};
    static const char* const images[] = {"flag", "move_to_trash", "hidden", "album", "keyword"};
    for (int i = 0; i < m_duplicateActionSegments.size(); ++i) {
        const QString path = platform::Bundle::main()
                                 ? platform::Bundle::main()->pathForResource(
                                       QStringLiteral("%1_black").arg(QLatin1String(images[i])), QStringLiteral("png"))
                                 : QString();
        if (!path.isEmpty())
            m_duplicateActionSegments[i]->setIcon(QIcon(path));
    }

    const std::weak_ptr<VLFindDuplicatesChooserController> weakSelf =
        std::static_pointer_cast<VLFindDuplicatesChooserController>(shared_from_this());
    for (QAbstractButton* button : m_duplicateActionSegments) {
        const int tag = vlfindduplicateschoosercontroller::tagOf(button);
        QObject::connect(button, &QAbstractButton::clicked, button, [weakSelf, tag] {
            if (const auto self = weakSelf.lock())
                self->changeActions(tag);
        });
    }
    for (QAbstractButton* button : m_groupFilterSegments) {
        const int tag = vlfindduplicateschoosercontroller::tagOf(button);
        QObject::connect(button, &QAbstractButton::clicked, button, [weakSelf, tag] {
            if (const auto self = weakSelf.lock())
                self->changeGroupFilter(tag);
        });
    }
    QLabel* label = ui->duplicateActionControlLabel;
    const auto refreshLabel = [weakSelf, label = QPointer<QLabel>(label)](platform::Object&,
                                                                           const platform::KeyValueChange&) {
        if (const auto self = weakSelf.lock(); self && label)
            label->setText(self->localizedDuplicateActionControlLabel());
    };
    // The selected photo picks the group whose actions the control shows.
    observationManager().addObserverOfObject(
        duplicateBrowserController().get(), QStringLiteral("selectedPhoto"), platform::ObservingOptions(), QString(),
        nullptr, [weakSelf, refreshLabel](platform::Object& object, const platform::KeyValueChange& change) {
            if (const auto self = weakSelf.lock()) {
                self->observeSelectedGroup();
                refreshLabel(object, change);
            }
        });
    for (const QString& key : {QStringLiteral("showGroupsWithZeroActions"), QStringLiteral("showGroupsWithOneAction"),
                              QStringLiteral("showGroupsWithMultipleActions")}) {
        observationManager().addObserverOfObject(this, key, [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock())
                self->refreshGroupFilterControls();
        });
    }
    label->setText(localizedDuplicateActionControlLabel());
    observeSelectedGroup();
    refreshGroupFilterControls();
}

void VLFindDuplicatesChooserController::observeSelectedGroup()
{
    m_selectedGroupActions.reset();
    const auto browser = duplicateBrowserController();
    if (browser && browser->selectedDuplicateGroup()) {
        const std::weak_ptr<VLFindDuplicatesChooserController> weakSelf =
            std::static_pointer_cast<VLFindDuplicatesChooserController>(shared_from_this());
        m_selectedGroupActions = platform::observe(
            *browser->selectedDuplicateGroup(), QStringLiteral("duplicateActions"), {},
            [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                if (const auto self = weakSelf.lock())
                    self->refreshActionSegmentedControl();
            });
    }
    refreshActionSegmentedControl();
}

void VLFindDuplicatesChooserController::refreshActionSegmentedControl()
{
    const auto browser = duplicateBrowserController();
    const auto group = browser ? browser->selectedDuplicateGroup() : nullptr;
    VLPhoto* photo = browser ? browser->selectedPhoto() : nullptr;
    for (QAbstractButton* button : m_duplicateActionSegments) {
        const platform::Class* actionClass = actionClassForTag(vlfindduplicateschoosercontroller::tagOf(button));
        button->setChecked(group && photo && actionClass && group->duplicateActionOfClass(*actionClass, photo));
        button->update();
    }
}

void VLFindDuplicatesChooserController::refreshGroupFilterControls()
{
    const bool flags[] = {showGroupsWithZeroActions(), showGroupsWithOneAction(), showGroupsWithMultipleActions()};
    for (QAbstractButton* button : m_groupFilterSegments) {
        const int tag = vlfindduplicateschoosercontroller::tagOf(button);
        if (tag >= 0 && tag < 3)
            button->setChecked(flags[tag]);
    }
}

void VLFindDuplicatesChooserController::changeActions(int tag)
{
    const platform::Class* actionClass = actionClassForTag(tag);
    if (actionClass && duplicateBrowserController())
        duplicateBrowserController()->toggleActionOfClass(*actionClass);
    // The control shows the actions, whatever the click did.
    refreshActionSegmentedControl();
}

void VLFindDuplicatesChooserController::changeGroupFilter(int tag)
{
    for (QAbstractButton* button : m_groupFilterSegments) {
        if (vlfindduplicateschoosercontroller::tagOf(button) != tag)
            continue;
        const bool on = button->isChecked();
        switch (tag) {
        case 0:
            setShowGroupsWithZeroActions(on);
            break;
        case 1:
            setShowGroupsWithOneAction(on);
            break;
        case 2:
            setShowGroupsWithMultipleActions(on);
            break;
        default:
            break;
        }
    }
}

QString VLFindDuplicatesChooserController::localizedDuplicateActionControlLabel() const
{
    VLPhoto* photo = selectedPhoto();
    if (!photo)
        return ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLFindDuplicatesChooserController.localizedDuplicateActionControlLabel.noSelection"),
            QStringLiteral("No Selection"));
    return ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLFindDuplicatesChooserController.localizedDuplicateActionControlLabel.selection"),
        QStringLiteral("Actions assigned to %@:"), platform::Value(photo->name()));
}

QString VLFindDuplicatesChooserController::headerTitle() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesChooserController.headerTitle"),
                                             QStringLiteral("Find Duplicates \u2013 Assign Actions"));
}

QString VLFindDuplicatesChooserController::backButtonTitle() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesChooserController.backButtonTitle"),
                                             QStringLiteral("Change Setup"));
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VLFindDuplicatesChooserController::rightBarButtonItems() const
{
    if (m_rightBarButtonItems.empty()) {
        auto* self = const_cast<VLFindDuplicatesChooserController*>(this);
        const auto item = [self](const char* key, const char* title, const char* action) {
            return platform::BarButtonItem::create(
                ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLFindDuplicatesChooserController.rightBarButtons.") + QLatin1String(key),
                    QLatin1String(title)),
                platform::BarButtonStyle::Plain, self, QLatin1String(action));
        };
        m_rightBarButtonItems = {item("apply", "Apply", "applyActions:"), item("viewLog", "View Log", "showLogFile:"),
                                 item("cancel", "Cancel", "cancel:")};
    }
    return m_rightBarButtonItems;
}

void VLFindDuplicatesChooserController::handleHeaderBackButtonClick()
{
    const auto item = findDuplicatesListItem();
    if (!item)
        return;
    const auto analysis = item->duplicateAnalysis();
    if (!analysis || !analysis->hasManualChanges()) {
        item->setCurrentStage(0);
        return;
    }
    const auto alert = alertWithMessageText(
        ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLFindDuplicatesChooserController.discardChanges.alertTitle"),
            QStringLiteral("Discard Action Changes")),
        ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLFindDuplicatesChooserController.discardChanges.alertMessage"),
            QStringLiteral("You have made manual changes to the actions applied to your duplicate photos. If you "
                           "change the duplicate finding setup, any changes you have made will be discarded. Do you "
                           "wish to discard your changes?")),
        {ZRLocalizedStringWithDefaultValue(
             QStringLiteral("VLFindDuplicatesChooserController.discardChanges.discardButtonTitle"),
             QStringLiteral("Discard Changes")),
         ZRLocalizedStringWithDefaultValue(
             QStringLiteral("VLFindDuplicatesChooserController.discardChanges.cancelButtonTitle"),
             QStringLiteral("Cancel"))});
    const std::weak_ptr<VLFindDuplicatesListItem> weakItem = item;
    zr_beginSheetModalForWindow(*alert, isViewLoaded() ? view()->window() : nullptr, [weakItem](int returnCode) {
        if (const auto item = weakItem.lock(); item && returnCode == 1000)
            item->setCurrentStage(0);
    });
}

void VLFindDuplicatesChooserController::applyActions(const platform::Value&)
{
    if (const auto item = findDuplicatesListItem())
        zr_presentError(item->applyDuplicateChoices(), {});
}

void VLFindDuplicatesChooserController::showLogFile(const platform::Value&)
{
    const auto item = findDuplicatesListItem();
    if (!item)
        return;
    const auto& reader = vlfindduplicateschoosercontroller::modifierReader();
    const Qt::KeyboardModifiers modifiers = reader ? reader() : QGuiApplication::queryKeyboardModifiers();
    if (modifiers.testFlag(Qt::AltModifier) && modifiers.testFlag(Qt::ControlModifier)) {
        VLListItem::openLogFile(item->logFilePath());
    } else if (modifiers.testFlag(Qt::AltModifier)) {
        platform::ErrorPtr error;
        platform::selectFileInFileViewer(item->logFilePath(), &error);
    } else {
        item->showLogFile();
    }
}

bool VLFindDuplicatesChooserController::duplicateBrowserViewController(VLDuplicateBrowserViewController&,
                                                                       const platform::Class& actionClass, VLPhoto*,
                                                                       const std::shared_ptr<VLDuplicateGroup>&,
                                                                       platform::ErrorPtr*)
{
    for (const platform::Class* registered : VLDuplicateAction::registeredActionClasses()) {
        if (registered == &actionClass)
            return true;
    }
    return false;
}
