#include "Varnel/Source/Browser/Panes/VLPreviewViewController.h"

#include "Varnel/Source/Browser/Panes/VLArchiveViewController.h"
#include "Varnel/Source/Browser/Panes/VLGridView.h"
#include "Varnel/Source/Browser/Panes/VLGridViewController.h"
#include "Varnel/Source/Browser/Panes/VLImageBrowserViewController.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateAnalysis.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Transfer/VLPreviewableListItem.h"

#include "ZRFoundation/ZRErrorBuilder.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Processes/FileViewer.h"
#include "Platform/UI/BarButtonItem.h"

#include "ui_Preview.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

ZR_REGISTER_FORM("Preview", Ui::Preview);

namespace vlpreviewviewcontroller {

QString text(const char* key, const QString& value)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPreviewViewController.") + QLatin1String(key), value);
}

// Every word's first character upper-cased.
QString capitalizedWords(const QString& words)
{
    QStringList parts = words.split(QLatin1Char(' '));
    for (QString& part : parts)
        part = uppercaseFirst(part);
    return parts.join(QLatin1Char(' '));
}

VLPreviewViewController::FileRevealer& fileRevealer()
{
    static VLPreviewViewController::FileRevealer revealer;
    return revealer;
}

} // namespace vlpreviewviewcontroller

const platform::Class& VLPreviewViewController::staticClass()
{
    using C = VLPreviewViewController;
    static const platform::Class cls(
        platform::ClassBuilder<VLPreviewViewController>(QStringLiteral("VLPreviewViewController"))
            .toOne<&C::archiveViewController>(browserKey())
            .attribute<&C::selectedItems>(QStringLiteral("selectedItems"))
            .dependentKey(QStringLiteral("selectedItems"), {QStringLiteral("archiveViewController.selectedItems")})
            .attribute<&C::viewMode, &C::setViewMode>(QStringLiteral("viewMode"))
            .dependentKey(QStringLiteral("viewMode"), {QStringLiteral("archiveViewController.viewMode")})
            .attribute<&C::zoomValue, &C::setZoomValue>(QStringLiteral("zoomValue"))
            .dependentKey(QStringLiteral("zoomValue"), {QStringLiteral("archiveViewController.zoomValue")})
            .attribute<&C::statusMessage>(QStringLiteral("statusMessage"))
            .dependentKey(QStringLiteral("statusMessage"), {QStringLiteral("archiveViewController.statusMessage")})
            .attribute<&C::headerTitle>(QStringLiteral("headerTitle"))
            .dependentKey(QStringLiteral("headerTitle"), {QStringLiteral("representedObject")})
            .attribute<&C::rightBarButtonItems>(QStringLiteral("rightBarButtonItems"))
            .dependentKey(QStringLiteral("rightBarButtonItems"), {QStringLiteral("representedObject")})
            .attribute<&C::backButtonTitle>(QStringLiteral("backButtonTitle"))
            .dependentKey(QStringLiteral("backButtonTitle"), {QStringLiteral("representedObject")})
            .method<&C::commitChanges>(QStringLiteral("commitChanges:"))
            .method<&C::cancel>(QStringLiteral("cancel:"))
            .method<&C::showDuplicates>(QStringLiteral("showDuplicates:"))
            .method<&C::showLog>(QStringLiteral("showLog:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPreviewViewController);

VLPreviewViewController::VLPreviewViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
    , m_archiveViewController(std::make_shared<VLArchiveViewController>(windowController))
{
    m_archiveViewController->setMultiLibraryMode(true);
    m_archiveViewController->setAllowDragging(false);
}

VLPreviewViewController::~VLPreviewViewController() = default;

QString VLPreviewViewController::viewNibName() const
{
    return QStringLiteral("Preview");
}

const platform::Class* VLPreviewViewController::representedObjectRequiredClass() const
{
    return &VLListItem::staticClass();
}

void VLPreviewViewController::setRepresentedObject(const platform::Value& object)
{
    if (object.hasValue() && !object.isNull() && !dynamic_cast<VLPreviewableListItem*>(object.object().get())) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("Tried to assign representedObject to view controller "
                                                  "VLPreviewViewController that doesn't conform to required "
                                                  "protocol VLPreviewableListItem"));
    }
    // The browser is a child from the first item on: adding it needs this
    // pane held in a shared pointer, which the constructor cannot see.
    if (!subcontrollerForKey(browserKey()))
        addSubcontroller(m_archiveViewController, browserKey());
    ZRViewController::setRepresentedObject(object);
    const std::shared_ptr<VLListItem> item = listItem();
    const std::shared_ptr<VLArchive> archive = item ? item->displayArchive() : nullptr;
    m_archiveViewController->setRepresentedObject(
        archive ? platform::Value(std::static_pointer_cast<platform::Object>(archive)) : platform::Value());
}

std::shared_ptr<VLListItem> VLPreviewViewController::listItem() const
{
    return std::dynamic_pointer_cast<VLListItem>(representedObject().object());
}

VLPreviewableListItem* VLPreviewViewController::previewableListItem() const
{
    return dynamic_cast<VLPreviewableListItem*>(listItem().get());
}

QWidget* VLPreviewViewController::browserContainerView() const
{
    const auto* ui = form<Ui::Preview>();
    return ui ? ui->browserContainerView : nullptr;
}

void VLPreviewViewController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    if (!subcontrollerForKey(browserKey()))
        addSubcontroller(m_archiveViewController, browserKey());
    QWidget* container = browserContainerView();
    if (!container)
        return;
    QWidget* browserView = m_archiveViewController->view();
    browserView->setGeometry(container->rect());
    container->layout()->addWidget(browserView);
    if (const auto photos = m_archiveViewController->imageBrowserController()) {
        if (const auto grid = photos->gridViewController())
            grid->setSubtitleKey(QStringLiteral("libraryName"));
    }
}

// ---- passed to and from the browser

bool VLPreviewViewController::buildShowMenu(QMenu& menu)
{
    return m_archiveViewController->buildShowMenu(menu);
}

platform::ValueArray VLPreviewViewController::selectedItems() const
{
    return m_archiveViewController->selectedItems();
}

std::int32_t VLPreviewViewController::viewMode() const
{
    return m_archiveViewController->viewMode();
}

void VLPreviewViewController::setViewMode(std::int32_t viewMode)
{
    m_archiveViewController->setViewMode(viewMode);
}

platform::PredicatePtr VLPreviewViewController::filterPredicate() const
{
    return m_archiveViewController->filterPredicate();
}

void VLPreviewViewController::setFilterPredicate(const platform::PredicatePtr& predicate)
{
    m_archiveViewController->setFilterPredicate(predicate);
}

float VLPreviewViewController::zoomValue() const
{
    return m_archiveViewController->zoomValue();
}

void VLPreviewViewController::setZoomValue(float zoomValue)
{
    m_archiveViewController->setZoomValue(zoomValue);
}

QString VLPreviewViewController::statusMessage() const
{
    return m_archiveViewController->statusMessage();
}

QStringList VLPreviewViewController::availableSortKeys() const
{
    return m_archiveViewController->availableSortKeys();
}

QString VLPreviewViewController::localizedTitleForKey(const QString& key) const
{
    return m_archiveViewController->localizedTitleForKey(key);
}

// ---- header

QString VLPreviewViewController::headerTitle() const
{
    const std::shared_ptr<VLListItem> item = listItem();
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPreviewViewController.headerTitle"),
                                             QStringLiteral("%@ — Preview"),
                                             uppercaseFirst(item ? item->localizedActionVerb() : QString()));
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VLPreviewViewController::rightBarButtonItems() const
{
    using namespace vlpreviewviewcontroller;
    const std::shared_ptr<VLListItem> item = listItem();
    VLPreviewableListItem* previewable = previewableListItem();
    if (!item || !previewable)
        return {};
    auto* self = const_cast<VLPreviewViewController*>(this);
    std::vector<std::shared_ptr<platform::BarButtonItem>> items;
    items.push_back(platform::BarButtonItem::create(capitalizedWords(item->localizedActionVerb()),
                                                    platform::BarButtonStyle::Plain, self,
                                                    QStringLiteral("commitChanges:")));
    if (previewable->duplicateAnalysis()) {
        items.push_back(platform::BarButtonItem::create(
            text("rightBarButtons.viewDuplicates", QStringLiteral("View Duplicates")), platform::BarButtonStyle::Plain,
            self, QStringLiteral("showDuplicates:")));
    }
    if (!item->logFilePath().isEmpty()) {
        items.push_back(platform::BarButtonItem::create(text("rightBarButtons.viewLog", QStringLiteral("View Log")),
                                                        platform::BarButtonStyle::Plain, self,
                                                        QStringLiteral("showLog:")));
    }
    items.push_back(platform::BarButtonItem::create(text("rightBarButtons.cancel", QStringLiteral("Cancel")),
                                                    platform::BarButtonStyle::Plain, self, QStringLiteral("cancel:")));
    return items;
}

QString VLPreviewViewController::backButtonTitle() const
{
    VLPreviewableListItem* previewable = previewableListItem();
    if (!previewable || !previewable->canChangeSettings())
        return {};
    return vlpreviewviewcontroller::text("backButtonTitle", QStringLiteral("Change Setup"));
}

void VLPreviewViewController::handleHeaderBackButtonClick()
{
    using namespace vlpreviewviewcontroller;
    const std::shared_ptr<VLListItem> item = listItem();
    VLPreviewableListItem* previewable = previewableListItem();
    if (!item || !previewable)
        return;
    const std::shared_ptr<VLDuplicateAnalysis> analysis = previewable->duplicateAnalysis();
    if (!analysis || !analysis->hasManualChanges()) {
        previewable->changeSettings();
        return;
    }
    auto builder = ZRErrorBuilder::errorBuilder();
    builder->setDomain(VLErrorDomain);
    builder->setCode(DiscardDuplicateActionsWarning);
    builder->setLocalizedDescription(
        text("duplicateChangeWarning.description", QStringLiteral("Discard custom duplicate actions")));
    builder->setLocalizedRecoverySuggestion(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLPreviewViewController.duplicateChangeWarning.recoverySuggestion"),
        QStringLiteral("You have made custom changes to the duplicate actions for this %@. If you change your "
                       "settings and generate a new preview, your custom action assignments will be lost. Are you "
                       "sure you want to change your settings?"),
        item->localizedActionNoun()));
    const std::weak_ptr<VLListItem> weakItem = item;
    builder->addRecoveryOptionWithTitle(
        text("duplicateChangeWarning.discardButton", QStringLiteral("Discard Actions")),
        [weakItem](const platform::ErrorPtr&) -> platform::ErrorPtr {
            const std::shared_ptr<VLListItem> held = weakItem.lock();
            if (auto* target = dynamic_cast<VLPreviewableListItem*>(held.get()))
                target->changeSettings();
            return nullptr;
        });
    builder->addRecoveryOptionWithTitle(text("duplicateChangeWarning.cancelButton", QStringLiteral("Cancel")),
                                        [](const platform::ErrorPtr&) -> platform::ErrorPtr { return nullptr; });
    zr_presentError(builder->generateError(), {});
}

// ---- actions

void VLPreviewViewController::commitChanges(const platform::Value&)
{
    if (VLPreviewableListItem* previewable = previewableListItem())
        previewable->commitChanges();
}

void VLPreviewViewController::cancel(const platform::Value&)
{
    if (const std::shared_ptr<VLListItem> item = listItem())
        item->cancelWithUserConfirmation(true, nullptr);
}

void VLPreviewViewController::showDuplicates(const platform::Value&)
{
    if (VLPreviewableListItem* previewable = previewableListItem())
        previewable->showDuplicateAnalysis();
}

void VLPreviewViewController::showLog(const platform::Value&)
{
    showLogWithModifiers(QGuiApplication::keyboardModifiers());
}

void VLPreviewViewController::showLogWithModifiers(Qt::KeyboardModifiers modifiers)
{
    const std::shared_ptr<VLListItem> item = listItem();
    VLPreviewableListItem* previewable = previewableListItem();
    if (!item || !previewable)
        return;
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    if (alt && control) {
        VLListItem::openLogFile(item->logFilePath());
    } else if (alt) {
        if (const auto& revealer = vlpreviewviewcontroller::fileRevealer())
            revealer(item->logFilePath());
        else
            platform::selectFileInFileViewer(item->logFilePath(), nullptr);
    } else {
        previewable->showLogFile();
    }
}

void VLPreviewViewController::setFileRevealerForTesting(FileRevealer revealer)
{
    vlpreviewviewcontroller::fileRevealer() = std::move(revealer);
}
