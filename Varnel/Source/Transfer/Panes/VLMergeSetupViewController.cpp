#include "Varnel/Source/Transfer/Panes/VLMergeSetupViewController.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateRuleEditor.h"
#include "Varnel/Source/Duplicates/VLDuplicateRule.h"
#include "Varnel/Source/Shell/VLAddLibraryHelper.h"
#include "Varnel/Source/Shell/VLLibraryPickerController.h"
#include "Varnel/Source/Transfer/VLMergeListItem.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"
#include "ZRAppKit/ViewControllers/ZRWindowController.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/BarButtonItem.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <algorithm>

#include "ui_MergeSetup.h"

ZR_REGISTER_FORM("MergeSetup", Ui::MergeSetup);

namespace vlmergesetupviewcontroller {

QString text(const char* key, const QString& value)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMergeSetupViewController.") + QLatin1String(key), value);
}

const QString DestinationLibrariesKey = QStringLiteral("destinationLibraries");
const QString SourcePickerKey = QStringLiteral("sourceLibrariesPickerController");
const QString DestinationPickerKey = QStringLiteral("destinationLibraryPickerController");
const QString RuleEditorKey = QStringLiteral("duplicateRuleEditor");

// A child's view filling its container.
void placeIn(QWidget* container, QWidget* child)
{
    if (!container)
        return;
    child->setGeometry(container->rect());
    container->layout()->addWidget(child);
}

} // namespace vlmergesetupviewcontroller

const platform::Class& VLMergeSetupViewController::staticClass()
{
    using C = VLMergeSetupViewController;
    using namespace vlmergesetupviewcontroller;
    static const platform::Class cls(
        platform::ClassBuilder<C>(QStringLiteral("VLMergeSetupViewController"))
            .toOne<&C::mergeListItem>(QStringLiteral("mergeListItem"))
            .dependentKey(QStringLiteral("mergeListItem"), {QStringLiteral("representedObject")})
            .toOne<&C::libraryManager>(QStringLiteral("libraryManager"))
            .dependentKey(QStringLiteral("libraryManager"), {QStringLiteral("representedObject.libraryManager")})
            .orderedToMany<&C::destinationLibraries, &C::setDestinationLibraries>(DestinationLibrariesKey)
            .dependentKey(DestinationLibrariesKey,
                          {QStringLiteral("representedObject.destinationLibrary"),
                           QStringLiteral("representedObject.destinationLibraryPath"),
                           QStringLiteral("representedObject.destinationType")})
            .attribute<&C::headerTitle>(QStringLiteral("headerTitle"))
            .attribute<&C::rightBarButtonItems>(QStringLiteral("rightBarButtonItems"))
            .method<&C::createDestinationLibrary>(QStringLiteral("createDestinationLibrary:"))
            .method<&C::previewMerge>(QStringLiteral("previewMerge:"))
            .method<&C::cancel>(QStringLiteral("cancel:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMergeSetupViewController);

VLMergeSetupViewController::VLMergeSetupViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLMergeSetupViewController::~VLMergeSetupViewController()
{
    // The pickers' bindings observe this pane; they end before it does.
    if (m_sourceLibrariesPickerController)
        m_sourceLibrariesPickerController->unbind(QStringLiteral("libraries"));
    if (m_destinationLibraryPickerController)
        m_destinationLibraryPickerController->unbind(QStringLiteral("libraries"));
}

QString VLMergeSetupViewController::viewNibName() const
{
    return QStringLiteral("MergeSetup");
}

const platform::Class* VLMergeSetupViewController::representedObjectRequiredClass() const
{
    return &VLMergeListItem::staticClass();
}

void VLMergeSetupViewController::setRepresentedObject(const platform::Value& object)
{
    // Another item's type is no switch.
    m_changingItem = true;
    ZRViewController::setRepresentedObject(object);
    m_changingItem = false;
    const auto item = mergeListItem();
    if (m_duplicateRuleEditor) {
        const auto manager = libraryManager();
        m_duplicateRuleEditor->setLibraries(manager ? manager->libraries() : VLDuplicateRuleEditor::LibraryList());
        m_duplicateRuleEditor->setRepresentedObject(item && item->duplicateRule()
                                                        ? platform::Value(item->duplicateRule())
                                                        : platform::Value());
    }
    for (const auto& picker : {m_sourceLibrariesPickerController, m_destinationLibraryPickerController}) {
        if (picker)
            picker->setLibraryManager(libraryManager());
    }
    refreshDestinationLibraryDummy();
    refreshDestinationLibraryPicker();
}

std::shared_ptr<VLMergeListItem> VLMergeSetupViewController::mergeListItem() const
{
    return std::dynamic_pointer_cast<VLMergeListItem>(representedObject().object());
}

std::shared_ptr<VLLibraryManager> VLMergeSetupViewController::libraryManager() const
{
    const auto item = mergeListItem();
    return item ? item->libraryManager() : nullptr;
}

QUrl VLMergeSetupViewController::destinationLibraryURL() const
{
    const auto item = mergeListItem();
    return item && !item->destinationLibraryPath().isEmpty() ? QUrl::fromLocalFile(item->destinationLibraryPath())
                                                             : QUrl();
}

platform::ValueArray VLMergeSetupViewController::destinationLibraries() const
{
    const auto item = mergeListItem();
    if (!item)
        return {};
    if (item->destinationType() == VLMergeListItem::NewDestination) {
        if (item->destinationLibraryPath().isEmpty() || !m_destinationLibraryDummy)
            return {};
        return {platform::Value(std::static_pointer_cast<platform::Object>(m_destinationLibraryDummy))};
    }
    if (const auto library = item->destinationLibrary())
        return {platform::Value(std::static_pointer_cast<platform::Object>(library))};
    return {};
}

void VLMergeSetupViewController::setDestinationLibraries(const platform::ValueArray& libraries)
{
    if (const auto item = mergeListItem())
        item->setDestinationLibrary(libraries.empty() ? nullptr : libraries.front().objectAs<VLLibrary>());
}

QSizeF VLMergeSetupViewController::minimumSize() const
{
    return QSizeF(800, 600);
}

QString VLMergeSetupViewController::headerTitle() const
{
    return vlmergesetupviewcontroller::text("headerTitle", QStringLiteral("Merge Libraries — Setup"));
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VLMergeSetupViewController::rightBarButtonItems() const
{
    using namespace vlmergesetupviewcontroller;
    if (m_rightBarButtonItems.empty()) {
        auto* self = const_cast<VLMergeSetupViewController*>(this);
        m_rightBarButtonItems = {
            platform::BarButtonItem::create(text("rightBarButtons.preview", QStringLiteral("Preview")),
                                            platform::BarButtonStyle::Plain, self, QStringLiteral("previewMerge:")),
            platform::BarButtonItem::create(text("rightBarButtons.cancel", QStringLiteral("Cancel")),
                                            platform::BarButtonStyle::Plain, self, QStringLiteral("cancel:"))};
    }
    return m_rightBarButtonItems;
}

// ---- actions

void VLMergeSetupViewController::createDestinationLibrary(const platform::Value&)
{
    const auto item = mergeListItem();
    askForNewLibraryLocation(item ? item->destinationType() : VLMergeListItem::ExistingDestination);
}

void VLMergeSetupViewController::askForNewLibraryLocation(std::int32_t typeOnCancel)
{
    using namespace vlmergesetupviewcontroller;
    const auto item = mergeListItem();
    if (!item)
        return;
    // The folder the sheet opens in; nothing is taken in one that is missing.
    const QString stored =
        platform::UserDefaults::standardUserDefaults()->stringForKey(VLAddLibraryHelper::NewLibraryDefaultDirectoryKey);
    const QString folder =
        stored.isEmpty() ? platform::StandardPaths::picturesFolder() : platform::stringByExpandingTildeInPath(stored);
    const QString defaultName = text("defaultLibraryName", QStringLiteral("Merged Library"));
    const QString name = QFileInfo(folder).isDir()
        ? QFileInfo(uniqueFilePathForName(currentThreadFileManager(), defaultName, folder)).fileName()
        : defaultName;
    const auto windowController = this->windowController();
    QWidget* window = windowController ? windowController->window() : nullptr;
    const std::weak_ptr<VLMergeListItem> weakItem = item;
    VLAddLibraryHelper::addLibraryHelper()->beginNewLibrarySheetWithName(
        name, text("createLibraryPrompt", QStringLiteral("Create")), window, nullptr,
        [weakItem](const QUrl& url, bool) {
            if (const auto held = weakItem.lock())
                held->setDestinationLibraryPath(url.toLocalFile());
        },
        [weakItem, typeOnCancel] {
            if (const auto held = weakItem.lock())
                held->setDestinationType(typeOnCancel);
        });
}

void VLMergeSetupViewController::previewMerge(const platform::Value&)
{
    const auto item = mergeListItem();
    if (!item)
        return;
    item->setShowPreview(true);
    zr_presentError(item->beginTransfer(), {});
}

void VLMergeSetupViewController::cancel(const platform::Value&)
{
    if (const auto item = mergeListItem())
        item->cancelWithUserConfirmation(true);
}

void VLMergeSetupViewController::refreshDestinationLibraryDummy()
{
    if (!m_destinationLibraryDummy)
        return;
    const auto item = mergeListItem();
    m_destinationLibraryDummy->setName(item ? QFileInfo(item->destinationLibraryPath()).completeBaseName() : QString());
}

void VLMergeSetupViewController::refreshDestinationLibraryPicker()
{
    const auto item = mergeListItem();
    if (m_destinationLibraryPickerController)
        m_destinationLibraryPickerController->setEnabled(!item
                                                         || item->destinationType() != VLMergeListItem::NewDestination);
    refreshControls();
}

// ---- parts

const Ui::MergeSetup* VLMergeSetupViewController::setupForm() const
{
    return form<Ui::MergeSetup>();
}

QWidget* VLMergeSetupViewController::sourceLibrariesContainerView() const
{
    const auto* ui = setupForm();
    return ui ? ui->sourceLibrariesContainerView : nullptr;
}

QWidget* VLMergeSetupViewController::destinationLibraryContainerView() const
{
    const auto* ui = setupForm();
    return ui ? ui->destinationLibraryContainerView : nullptr;
}

QWidget* VLMergeSetupViewController::ruleEditorContainerView() const
{
    const auto* ui = setupForm();
    return ui ? ui->ruleEditorContainerView : nullptr;
}

// ---- loading

void VLMergeSetupViewController::zr_viewDidLoad()
{
    using namespace vlmergesetupviewcontroller;
    ZRViewController::zr_viewDidLoad();
    const auto item = mergeListItem();

    m_destinationLibraryDummy = std::make_shared<VLListItem>();
    m_destinationLibraryDummy->setIcon(VLListItem::bundleIcon(QStringLiteral("library")));
    refreshDestinationLibraryDummy();

    m_sourceLibrariesPickerController = std::make_shared<VLLibraryPickerController>(windowController());
    m_sourceLibrariesPickerController->setIsVertical(true);
    m_sourceLibrariesPickerController->setAcceptsFileDrops(true);
    m_sourceLibrariesPickerController->setLibraryManager(libraryManager());
    placeIn(sourceLibrariesContainerView(), m_sourceLibrariesPickerController->view());
    m_sourceLibrariesPickerController->bind(QStringLiteral("libraries"), *this,
                                            QStringLiteral("representedObject.sourceLibraries"));
    m_sourceLibrariesPickerController->setEmptyDisplayMessage(
        text("sourcePicker.emptyMessage",
             QStringLiteral("To copy photos from one or more libraries, drag and drop them here")));
    addSubcontroller(m_sourceLibrariesPickerController, SourcePickerKey);

    m_destinationLibraryPickerController = std::make_shared<VLLibraryPickerController>(windowController());
    m_destinationLibraryPickerController->setIsVertical(false);
    m_destinationLibraryPickerController->setAcceptsFileDrops(true);
    m_destinationLibraryPickerController->setLibraryManager(libraryManager());
    if (QWidget* container = destinationLibraryContainerView()) {
        m_destinationLibraryPickerController->setMinItemWidth(container->rect().width());
        m_destinationLibraryPickerController->setMaxItemWidth(std::max(container->rect().width(), 200));
    }
    m_destinationLibraryPickerController->refreshCollectionViewSettings();
    placeIn(destinationLibraryContainerView(), m_destinationLibraryPickerController->view());
    m_destinationLibraryPickerController->bind(QStringLiteral("libraries"), *this, DestinationLibrariesKey);
    m_destinationLibraryPickerController->setEmptyDisplayMessage(
        text("destinationPicker.emptyMessage", QStringLiteral("Drop the destination library here")));
    addSubcontroller(m_destinationLibraryPickerController, DestinationPickerKey);
    refreshDestinationLibraryPicker();

    m_duplicateRuleEditor = std::make_shared<VLDuplicateRuleEditor>(windowController());
    const auto manager = libraryManager();
    m_duplicateRuleEditor->setLibraries(manager ? manager->libraries() : VLDuplicateRuleEditor::LibraryList());
    placeIn(ruleEditorContainerView(), m_duplicateRuleEditor->view());
    addSubcontroller(m_duplicateRuleEditor, RuleEditorKey);
    m_duplicateRuleEditor->setRepresentedObject(item && item->duplicateRule() ? platform::Value(item->duplicateRule())
                                                                              : platform::Value());
    connectControls();
    refreshControls();
}

void VLMergeSetupViewController::setupObservations()
{
    ZRViewController::setupObservations();
    const std::weak_ptr<VLMergeSetupViewController> weakSelf =
        std::static_pointer_cast<VLMergeSetupViewController>(shared_from_this());
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.destinationLibraryPath"),
        [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock()) {
                self->refreshDestinationLibraryDummy();
                self->refreshControls();
            }
        });
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.destinationType"),
        platform::ObservingOptions(platform::ObservingOption::Old) | platform::ObservingOption::New, QString(), nullptr,
        [weakSelf](platform::Object&, const platform::KeyValueChange& change) {
            if (const auto self = weakSelf.lock())
                self->destinationTypeDidChange(change);
        });
}

void VLMergeSetupViewController::destinationTypeDidChange(const platform::KeyValueChange& change)
{
    const platform::Value& before = change.oldValue;
    const platform::Value& after = change.newValue;
    // A new item (or none) is no switch.
    if (m_changingItem || !before.hasValue() || before.isNull() || !after.hasValue() || after.isNull()) {
        refreshControls();
        return;
    }
    if (before.toInt() != VLMergeListItem::NewDestination && after.toInt() == VLMergeListItem::NewDestination)
        askForNewLibraryLocation(before.toInt());
    refreshDestinationLibraryPicker();
}

// ---- the form's controls, bound to the item by hand

void VLMergeSetupViewController::refreshControls()
{
    auto* ui = form<Ui::MergeSetup>();
    const auto item = mergeListItem();
    if (!ui || !item)
        return;
    m_refreshingControls = true;
    const bool isNew = item->destinationType() == VLMergeListItem::NewDestination;
    ui->existingDestinationButton->setChecked(!isNew);
    ui->newDestinationButton->setChecked(isNew);
    ui->chooseLocationButton->setEnabled(isNew);
    const QUrl url = destinationLibraryURL();
    // A long path keeps its both ends; the whole of it is the tool tip.
    const QString path = url.isEmpty() ? QString() : QDir::toNativeSeparators(url.toLocalFile());
    const int room = std::max(ui->destinationPathField->width(), 320);
    ui->destinationPathField->setText(
        ui->destinationPathField->fontMetrics().elidedText(path, Qt::ElideMiddle, room));
    ui->destinationPathField->setToolTip(path);
    ui->combineAlbumContentsButton->setChecked(item->combineAlbumContents());
    ui->copyLibraryAlbumButton->setChecked(item->copyLibraryAlbum());
    ui->eliminateDuplicatesButton->setChecked(item->eliminateDuplicates());
    ui->analyzeOriginalsButton->setChecked(item->analyzeOriginals());
    ui->enableFilenameDateIndexingButton->setChecked(item->enableFilenameDateIndexing());
    const bool eliminate = item->eliminateDuplicates();
    ui->analyzeOriginalsButton->setEnabled(eliminate);
    ui->enableFilenameDateIndexingButton->setEnabled(eliminate);
    if (m_duplicateRuleEditor)
        m_duplicateRuleEditor->view()->setEnabled(eliminate);
    m_refreshingControls = false;
}

void VLMergeSetupViewController::connectControls()
{
    auto* ui = form<Ui::MergeSetup>();
    if (!ui)
        return;
    const std::weak_ptr<VLMergeSetupViewController> weakSelf =
        std::static_pointer_cast<VLMergeSetupViewController>(shared_from_this());
    // Each control edits the item, unless the pane itself is setting it.
    const auto onToggle = [weakSelf](QAbstractButton* button, void (VLMergeListItem::*setter)(bool)) {
        QObject::connect(button, &QAbstractButton::toggled, button, [weakSelf, setter](bool on) {
            const auto self = weakSelf.lock();
            const auto item = self ? self->mergeListItem() : nullptr;
            if (!item || self->m_refreshingControls)
                return;
            ((*item).*setter)(on);
            self->refreshControls();
        });
    };
    onToggle(ui->combineAlbumContentsButton, &VLMergeListItem::setCombineAlbumContents);
    onToggle(ui->copyLibraryAlbumButton, &VLMergeListItem::setCopyLibraryAlbum);
    onToggle(ui->eliminateDuplicatesButton, &VLMergeListItem::setEliminateDuplicates);
    onToggle(ui->analyzeOriginalsButton, &VLMergeListItem::setAnalyzeOriginals);
    onToggle(ui->enableFilenameDateIndexingButton, &VLMergeListItem::setEnableFilenameDateIndexing);
    const auto onType = [weakSelf](QRadioButton* button, std::int32_t type) {
        QObject::connect(button, &QRadioButton::toggled, button, [weakSelf, type](bool on) {
            const auto self = weakSelf.lock();
            const auto item = self ? self->mergeListItem() : nullptr;
            if (on && item && !self->m_refreshingControls)
                item->setDestinationType(type);
        });
    };
    onType(ui->existingDestinationButton, VLMergeListItem::ExistingDestination);
    onType(ui->newDestinationButton, VLMergeListItem::NewDestination);
    QObject::connect(ui->chooseLocationButton, &QPushButton::clicked, ui->chooseLocationButton, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->createDestinationLibrary(platform::Value());
    });
}
