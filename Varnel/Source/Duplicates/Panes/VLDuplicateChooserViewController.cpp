#include "Varnel/Source/Duplicates/Panes/VLDuplicateChooserViewController.h"

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateBrowserViewController.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Duplicates/VLDuplicateAction.h"
#include "Varnel/Source/Duplicates/VLDuplicateChoiceListItem.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/Duplicates/VLTrashAction.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRUndoManager.h"

#include "Platform/Foundation/PredicateParser.h"
#include "Platform/UI/UserInterfaceItem.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace vlduplicatechooserviewcontroller {

const QString BrowserKey = QStringLiteral("duplicateBrowserController");

platform::Value analysisValue(VLDuplicateChoiceListItem* item)
{
    if (!item)
        return platform::Value();
    const auto analysis = item->duplicateAnalysis();
    return analysis ? platform::Value(std::static_pointer_cast<platform::Object>(analysis)) : platform::Value();
}

// The master a photo is a version of: its snapshot and its source image's
// path (the original of an edited version, else the master itself); none
// without a path.
std::optional<std::pair<VLArchive*, QString>> masterOf(VLPhoto* photo)
{
    VLImageFile* original = photo ? photo->sourceImage() : nullptr;
    if (!original || original->path().isEmpty())
        return std::nullopt;
    return std::make_pair(photo->archive().get(), original->path());
}

} // namespace vlduplicatechooserviewcontroller

const platform::Class& VLDuplicateChooserViewController::staticClass()
{
    using namespace vlduplicatechooserviewcontroller;
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateChooserViewController>(QStringLiteral("VLDuplicateChooserViewController"))
            .attribute<&VLDuplicateChooserViewController::showGroupsWithZeroActions,
                       &VLDuplicateChooserViewController::setShowGroupsWithZeroActions>(
                QStringLiteral("showGroupsWithZeroActions"))
            .attribute<&VLDuplicateChooserViewController::showGroupsWithOneAction,
                       &VLDuplicateChooserViewController::setShowGroupsWithOneAction>(
                QStringLiteral("showGroupsWithOneAction"))
            .attribute<&VLDuplicateChooserViewController::showGroupsWithMultipleActions,
                       &VLDuplicateChooserViewController::setShowGroupsWithMultipleActions>(
                QStringLiteral("showGroupsWithMultipleActions"))
            .attribute<&VLDuplicateChooserViewController::zoomValue, &VLDuplicateChooserViewController::setZoomValue>(
                QStringLiteral("zoomValue"))
            .toOne<&VLDuplicateChooserViewController::duplicateBrowserController>(BrowserKey)
            .attribute<&VLDuplicateChooserViewController::statusMessage>(QStringLiteral("statusMessage"))
            .attribute<&VLDuplicateChooserViewController::selectedItems>(QStringLiteral("selectedItems"))
            .dependentKey(QStringLiteral("zoomValue"), {BrowserKey + QStringLiteral(".zoomValue")})
            .dependentKey(QStringLiteral("statusMessage"), {BrowserKey + QStringLiteral(".statusMessage")})
            .dependentKey(QStringLiteral("selectedItems"), {BrowserKey + QStringLiteral(".selectedItems")})
            .dependentKey(QStringLiteral("selectedPhoto"), {BrowserKey + QStringLiteral(".selectedPhoto")})
            .method<&VLDuplicateChooserViewController::changeSubtitle>(QStringLiteral("changeSubtitle:"))
            .method<&VLDuplicateChooserViewController::showSubmenuAction>(QStringLiteral("showSubmenuAction:"))
            .method<&VLDuplicateChooserViewController::cancel>(QStringLiteral("cancel:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateChooserViewController);

VLDuplicateChooserViewController::VLDuplicateChooserViewController(
    const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
    refreshFilterPredicate();
}

VLDuplicateChooserViewController::~VLDuplicateChooserViewController() = default;

VLDuplicateChoiceListItem* VLDuplicateChooserViewController::duplicateChoiceListItem() const
{
    return dynamic_cast<VLDuplicateChoiceListItem*>(representedObject().object().get());
}

std::shared_ptr<VLListItem> VLDuplicateChooserViewController::choiceListItem() const
{
    return std::dynamic_pointer_cast<VLListItem>(representedObject().object());
}

void VLDuplicateChooserViewController::setRepresentedObject(const platform::Value& object)
{
    ZRViewController::setRepresentedObject(object);
    if (m_duplicateBrowserController) {
        m_duplicateBrowserController->setRepresentedObject(
            vlduplicatechooserviewcontroller::analysisValue(duplicateChoiceListItem()));
        // The browser words its message for the groups when it gets a filter.
        refreshFilterPredicate();
    }
}

void VLDuplicateChooserViewController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    m_duplicateBrowserContainerView = view()->findChild<QWidget*>(QStringLiteral("duplicateBrowserContainerView"));
    willChangeValueForKey(vlduplicatechooserviewcontroller::BrowserKey);
    m_duplicateBrowserController = std::make_shared<VLDuplicateBrowserViewController>(windowController());
    didChangeValueForKey(vlduplicatechooserviewcontroller::BrowserKey);
    QWidget* browserView = m_duplicateBrowserController->view();
    if (m_duplicateBrowserContainerView) {
        if (!m_duplicateBrowserContainerView->layout())
            new QVBoxLayout(m_duplicateBrowserContainerView);
        m_duplicateBrowserContainerView->layout()->setContentsMargins(0, 0, 0, 0);
        browserView->setGeometry(m_duplicateBrowserContainerView->rect());
        m_duplicateBrowserContainerView->layout()->addWidget(browserView);
    }
    m_duplicateBrowserController->setRepresentedObject(
        vlduplicatechooserviewcontroller::analysisValue(duplicateChoiceListItem()));
    m_duplicateBrowserController->setDelegate(
        std::dynamic_pointer_cast<VLDuplicateBrowserViewControllerDelegate>(shared_from_this()));
    m_duplicateBrowserController->setFilterPredicate(m_filterPredicate);
    m_duplicateBrowserController->setGroupNoticeProvider(&VLDuplicateChooserViewController::versionsNoticeForGroup);
    addSubcontroller(m_duplicateBrowserController, vlduplicatechooserviewcontroller::BrowserKey);

    m_groupNoticeLabel = view()->findChild<QLabel*>(QStringLiteral("groupNoticeLabel"));
    const std::weak_ptr<VLDuplicateChooserViewController> weakSelf =
        std::static_pointer_cast<VLDuplicateChooserViewController>(shared_from_this());
    m_noticeSelection = platform::observe(*m_duplicateBrowserController, QStringLiteral("selectedPhoto"), {},
                                          [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                              if (const auto self = weakSelf.lock())
                                                  self->observeSelectedGroupForNotice();
                                          });
    observeSelectedGroupForNotice();
}

bool VLDuplicateChooserViewController::trashesAVersionOfOneMaster(const VLDuplicateGroup& group)
{
    using vlduplicatechooserviewcontroller::masterOf;
    const std::vector<VLPhoto*>& photos = group.orderedPhotos();
    for (VLPhoto* photo : photos) {
        if (!group.duplicateActionOfClass(VLTrashAction::staticClass(), photo))
            continue;
        const auto master = masterOf(photo);
        if (!master)
            continue;
        for (VLPhoto* other : photos) {
            if (other != photo && masterOf(other) == master)
                return true;
        }
    }
    return false;
}

QString VLDuplicateChooserViewController::versionsNoticeForGroup(const VLDuplicateGroup& group)
{
    if (!trashesAVersionOfOneMaster(group))
        return QString();
    return ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLDuplicateChooserViewController.versionsOfOneMaster.notice"),
        QStringLiteral("The photos of \u201c%@\u201d include versions of one master, made on purpose in their library, "
                       "and one of those versions is to be moved to the trash. Check that you mean to remove it."),
        platform::Value(group.name()));
}

std::size_t VLDuplicateChooserViewController::numGroupsTrashingAVersion() const
{
    VLDuplicateChoiceListItem* item = duplicateChoiceListItem();
    const auto analysis = item ? item->duplicateAnalysis() : nullptr;
    if (!analysis)
        return 0;
    std::size_t count = 0;
    for (const auto& group : analysis->duplicateGroups())
        count += group && trashesAVersionOfOneMaster(*group) ? 1 : 0;
    return count;
}

QString VLDuplicateChooserViewController::groupNotice() const
{
    return m_groupNoticeLabel && !m_groupNoticeLabel->isHidden() ? m_groupNoticeLabel->text() : QString();
}

void VLDuplicateChooserViewController::observeSelectedGroupForNotice()
{
    m_noticeGroupActions.reset();
    const auto group = m_duplicateBrowserController ? m_duplicateBrowserController->selectedDuplicateGroup() : nullptr;
    if (group) {
        const std::weak_ptr<VLDuplicateChooserViewController> weakSelf =
            std::static_pointer_cast<VLDuplicateChooserViewController>(shared_from_this());
        m_noticeGroupActions = platform::observe(*group, QStringLiteral("duplicateActions"), {},
                                                 [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                                     if (const auto self = weakSelf.lock()) {
                                                         self->refreshGroupNotice();
                                                         // The count of groups that trash a version may change.
                                                         self->willChangeValueForKey(QStringLiteral("statusMessage"));
                                                         self->didChangeValueForKey(QStringLiteral("statusMessage"));
                                                     }
                                                 });
    }
    refreshGroupNotice();
}

void VLDuplicateChooserViewController::refreshGroupNotice()
{
    if (!m_groupNoticeLabel)
        return;
    const auto group = m_duplicateBrowserController ? m_duplicateBrowserController->selectedDuplicateGroup() : nullptr;
    const QString notice = group ? versionsNoticeForGroup(*group) : QString();
    m_groupNoticeLabel->setText(notice);
    m_groupNoticeLabel->setVisible(!notice.isEmpty());
}

void VLDuplicateChooserViewController::setFlag(bool& flag, bool value, const QString& key)
{
    if (flag != value) {
        willChangeValueForKey(key);
        flag = value;
        didChangeValueForKey(key);
    }
    refreshFilterPredicate();
}

void VLDuplicateChooserViewController::setShowGroupsWithZeroActions(bool show)
{
    setFlag(m_showGroupsWithZeroActions, show, QStringLiteral("showGroupsWithZeroActions"));
}

void VLDuplicateChooserViewController::setShowGroupsWithOneAction(bool show)
{
    setFlag(m_showGroupsWithOneAction, show, QStringLiteral("showGroupsWithOneAction"));
}

void VLDuplicateChooserViewController::setShowGroupsWithMultipleActions(bool show)
{
    setFlag(m_showGroupsWithMultipleActions, show, QStringLiteral("showGroupsWithMultipleActions"));
}

void VLDuplicateChooserViewController::refreshFilterPredicate()
{
    QStringList parts;
    if (m_showGroupsWithZeroActions)
        parts << QStringLiteral("photosWithAction[SIZE] == 0");
    if (m_showGroupsWithOneAction)
        parts << QStringLiteral("photosWithAction[SIZE] == 1");
    if (m_showGroupsWithMultipleActions)
        parts << QStringLiteral("photosWithAction[SIZE] > 1");
    setFilterPredicate(parts.isEmpty() ? platform::PredicatePtr()
                                       : platform::predicateWithFormat(parts.join(QStringLiteral(" OR "))));
}

void VLDuplicateChooserViewController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    m_filterPredicate = predicate;
    if (m_duplicateBrowserController)
        m_duplicateBrowserController->setFilterPredicate(predicate);
}

QString VLDuplicateChooserViewController::statusMessage() const
{
    if (!m_duplicateBrowserController)
        return QString();
    const QString message = m_duplicateBrowserController->statusMessage();
    const std::size_t versions = numGroupsTrashingAVersion();
    if (versions == 0)
        return message;
    const QString note = versions == 1
        ? ZRLocalizedStringWithDefaultValue(
              QStringLiteral("VLDuplicateChooserViewController.statusMessage.versionsSingular"),
              QStringLiteral("%ld group would trash a version of one master"), long(versions))
        : ZRLocalizedStringWithDefaultValue(
              QStringLiteral("VLDuplicateChooserViewController.statusMessage.versionsPlural"),
              QStringLiteral("%ld groups would trash a version of one master"), long(versions));
    return message + QStringLiteral(" \u2013 ") + note;
}

platform::ValueArray VLDuplicateChooserViewController::selectedItems() const
{
    return m_duplicateBrowserController ? m_duplicateBrowserController->selectedItems() : platform::ValueArray();
}

VLPhoto* VLDuplicateChooserViewController::selectedPhoto() const
{
    return m_duplicateBrowserController ? m_duplicateBrowserController->selectedPhoto() : nullptr;
}

float VLDuplicateChooserViewController::zoomValue() const
{
    return m_duplicateBrowserController ? m_duplicateBrowserController->zoomValue() : 0.0f;
}

void VLDuplicateChooserViewController::setZoomValue(float zoomValue)
{
    if (m_duplicateBrowserController)
        m_duplicateBrowserController->setZoomValue(zoomValue);
}

QSizeF VLDuplicateChooserViewController::minimumSize() const
{
    return m_duplicateBrowserController ? m_duplicateBrowserController->minimumSize() : QSizeF();
}

bool VLDuplicateChooserViewController::buildShowMenu(QMenu& menu)
{
    return m_duplicateBrowserController && m_duplicateBrowserController->buildShowMenu(menu);
}

void VLDuplicateChooserViewController::changeSubtitle(const platform::Value& sender)
{
    const auto* item = dynamic_cast<platform::UserInterfaceItem*>(sender.object().get());
    if (item && m_duplicateBrowserController)
        m_duplicateBrowserController->setSubtitleKey(item->representedObject().toString());
}

void VLDuplicateChooserViewController::showSubmenuAction(const platform::Value&)
{
}

void VLDuplicateChooserViewController::cancel(const platform::Value&)
{
    if (const auto item = choiceListItem())
        item->cancelWithUserConfirmation(true);
}

bool VLDuplicateChooserViewController::validateMenuItem(platform::UserInterfaceItem* item)
{
    if (!item)
        return false;
    if (item->action() == QLatin1String("changeSubtitle:")) {
        const QString key = m_duplicateBrowserController ? m_duplicateBrowserController->subtitleKey() : QString();
        item->setState(item->representedObject().toString() == key);
        return true;
    }
    if (item->action() == QLatin1String("showSubmenuAction:")) {
        item->setTitle(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLDuplicateChooserViewController.showSubtitleMenu.title"), QStringLiteral("Show Subtitle")));
        return true;
    }
    return false;
}

QStringList VLDuplicateChooserViewController::viewStatePropertyKeyPaths() const
{
    return {QStringLiteral("zoomValue"), QStringLiteral("showGroupsWithZeroActions"),
            QStringLiteral("showGroupsWithOneAction"), QStringLiteral("showGroupsWithMultipleActions")};
}

void VLDuplicateChooserViewController::loadViewState(const platform::ValueDictionary& state)
{
    ZRViewController::loadViewState(state);
    if (!undoManager())
        setUndoManager(std::make_shared<ZRUndoManager>());
    if (const auto browser = subcontrollerForKey(vlduplicatechooserviewcontroller::BrowserKey))
        browser->setUndoManager(undoManager());
}

bool VLDuplicateChooserViewController::duplicateBrowserViewController(VLDuplicateBrowserViewController&,
                                                                      const platform::Class&, VLPhoto*,
                                                                      const std::shared_ptr<VLDuplicateGroup>&,
                                                                      platform::ErrorPtr*)
{
    return true;
}
