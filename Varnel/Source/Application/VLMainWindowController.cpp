#include "Varnel/Source/Application/VLMainWindowController.h"

#include "Varnel/Source/Application/VLMainMenu.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLMultiLibrarySearcher.h"
#include "Varnel/Source/Catalogue/VLOperationLock.h"
#include "Varnel/Source/Compare/Panes/VLMultiSearchViewController.h"
#include "Varnel/Source/Shell/VLContentViewController.h"
#include "Varnel/Source/Shell/VLHeaderView.h"
#include "Varnel/Source/Shell/VLInfoPaneController.h"
#include "Varnel/Source/Shell/VLLibraryListController.h"
#include "Varnel/Source/Shell/VLLibraryListTableView.h"
#include "Varnel/Source/Shell/VLMainWindow.h"

#include "EventGlue/CUProcessController.h"
#include "ZRAppKit/ZRResponderAdditions.h"
#include "ZRAppKit/ZRToolbarController.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRLogger.h"
#include "ZRFoundation/ZRNotificationCenterAdditions.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OldStylePropertyList.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/MenuDelegate.h"
#include "Platform/UI/SplitView.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/ToolbarItem.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "ui_MainWindow.h"

#include <QtCore/QEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vlmainwindowcontroller {

const QString ContentControllerKey = QStringLiteral("contentController");
const QString LibraryListControllerKey = QStringLiteral("libraryListController");
const QString SelectedListItemKey = QStringLiteral("selectedListItem");
const QString SearchStringKey = QStringLiteral("searchString");
const QString SearchAllLibrariesKey = QStringLiteral("searchAllLibraries");
// The zoom slider's steps over the pane's zoom value, 0 to 1.
constexpr int ZoomSteps = 1000;

// The image of an application bundle's icon ("CFBundleIconFile"); null when
// the bundle names none or its file is missing.
QImage bundleIconImage(const QString& bundlePath)
{
    if (bundlePath.isEmpty())
        return QImage();
    const auto bundle = platform::Bundle::bundleWithPath(bundlePath);
    if (!bundle)
        return QImage();
    const platform::Value iconFile = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleIconFile"));
    if (!iconFile.isString() || iconFile.toString().isEmpty())
        return QImage();
    QString path = bundle->pathForResource(iconFile.toString(), QString());
    for (const char* type : {"png", "svg", "icns"}) {
        if (!path.isNull())
            break;
        path = bundle->pathForResource(iconFile.toString(), QString::fromLatin1(type));
    }
    return path.isNull() ? QImage() : QImage(path);
}

QImage mainBundleImage(const QString& name)
{
    const QString path = platform::Bundle::main()->pathForResource(name, QStringLiteral("png"));
    return path.isNull() ? QImage() : QImage(path);
}

bool isInside(const QWidget* widget, const QWidget* container)
{
    return widget && container && (widget == container || container->isAncestorOf(widget));
}

} // namespace vlmainwindowcontroller

// Re-tiles the content view whenever it changes size: the header, the scope
// bar and the pane are placed by hand, as the window's own layout knows
// nothing of which of them show.
class VLMainWindowController::ContentViewTiler : public QObject
{
public:
    ContentViewTiler(VLMainWindowController& controller, QObject* parent)
        : QObject(parent)
        , m_controller(controller.sharedController())
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            if (const auto controller = m_controller.lock())
                controller->retileViews();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::weak_ptr<VLMainWindowController> m_controller;
};

const platform::Class& VLMainWindowController::staticClass()
{
    using namespace vlmainwindowcontroller;
    using C = VLMainWindowController;
    static const platform::Class cls(addArchiveActionMethods(addTaskActionMethods(addLibraryActionMethods(
        platform::ClassBuilder<C>(QStringLiteral("VLMainWindowController"))
            .toOne<&C::contentController>(ContentControllerKey)
            .toOne<&C::libraryListController>(LibraryListControllerKey)
            .toOne<&C::selectedListItem>(SelectedListItemKey)
            .attribute<&C::searchString>(SearchStringKey)
            .attribute<&C::searchAllLibraries>(SearchAllLibrariesKey)
            .manualNotification(ContentControllerKey)
            .manualNotification(LibraryListControllerKey)
            .manualNotification(SearchStringKey)
            .manualNotification(SearchAllLibrariesKey)
            .dependentKey(SelectedListItemKey, {LibraryListControllerKey + QStringLiteral(".selectedListItem")})
            .method<&C::validateMenuItem>(QStringLiteral("validateMenuItem:"))
            .method<&C::validateToolbarItem>(QStringLiteral("validateToolbarItem:"))
            .method<&C::validate_openLibrary>(QStringLiteral("validate_openLibrary:"))
            .method<&C::openLibrary>(QStringLiteral("openLibrary:"))))));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLMainWindowController);

VLMainWindowController::VLMainWindowController()
    : m_iPhotoProcessController(CUProcessController::controllerWithBundleIdentifier(iPhotoBundleIdentifier()))
    , m_watcher(std::make_unique<QObject>())
{
}

VLMainWindowController::~VLMainWindowController()
{
    // Observations first: none may run into a half-destroyed window.
    observationManager().removeAllObservers();
    tearDownSearch();
    m_watcher.reset();
    // The pane lets go of its item before the window (and its view) goes: a
    // library holds the panes that watch it, and would keep this one past
    // its view otherwise.
    if (const std::shared_ptr<VLContentViewController> pane = m_contentController) {
        pane->setDelegate(std::weak_ptr<VLContentViewDelegate>());
        pane->setHeaderView(nullptr);
        pane->setRepresentedObject(platform::Value());
        removeSubcontrollerForKey(QStringLiteral("contentController"));
        m_contentController.reset();
    }
    m_toolbarController.reset();
}

std::shared_ptr<VLMainWindowController> VLMainWindowController::sharedController()
{
    return std::static_pointer_cast<VLMainWindowController>(shared_from_this());
}

void VLMainWindowController::setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager)
{
    m_libraryManager = libraryManager;
}

// ---- the window's views

VLMainWindow* VLMainWindowController::mainWindow() const
{
    return isWindowLoaded() ? dynamic_cast<VLMainWindow*>(const_cast<VLMainWindowController*>(this)->window()) : nullptr;
}

QWidget* VLMainWindowController::contentView() const
{
    return m_form ? m_form->contentView : nullptr;
}

platform::SplitView* VLMainWindowController::mainSplitView() const
{
    return m_form ? m_form->mainSplitView : nullptr;
}

platform::SplitView* VLMainWindowController::sourceSplitView() const
{
    return m_form ? m_form->sourceSplitView : nullptr;
}

QWidget* VLMainWindowController::viewModeButton() const
{
    return m_form ? m_form->viewModeButton : nullptr;
}

QLineEdit* VLMainWindowController::searchField() const
{
    return m_form ? m_form->searchField : nullptr;
}

QSlider* VLMainWindowController::zoomSlider() const
{
    return m_form ? m_form->zoomSlider : nullptr;
}

QLabel* VLMainWindowController::statusTextField() const
{
    return m_form ? m_form->statusTextField : nullptr;
}

QWidget* VLMainWindowController::bottomBar() const
{
    return m_form ? m_form->bottomBar : nullptr;
}

// ---- loading

void VLMainWindowController::loadWindow()
{
    auto* window = new VLMainWindow;
    window->setWindowTitle(QStringLiteral("Varnel"));
    auto* content = new QWidget;
    m_form = std::make_unique<Ui::MainWindow>();
    m_form->setupUi(content);
    m_designedContentSize = content->size();
    window->setCentralWidget(content);
    window->setFrameAutosaveName(QStringLiteral("MainWindow"));
    setWindow(window);
}

void VLMainWindowController::windowDidLoad()
{
    ZRWindowController::windowDidLoad();
    VLMainWindow* window = mainWindow();
    window->setDelegate(shared_from_this());
    // Before the first layout: the split views' delegates take part in it.
    setupBehaviour();

    // 1. The split views keep their dividers under their names.
    mainSplitView()->setAutosaveName(QStringLiteral("MainSplitView"));
    sourceSplitView()->setAutosaveName(QStringLiteral("SourceSplitView"));
    sourceSplitView()->setMinimumWidth(LibraryListMinimumWidth);
    mainSplitView()->setStretchFactor(0, 0);
    mainSplitView()->setStretchFactor(1, 1);
    mainSplitView()->setSizes({LibraryListMinimumWidth + 60, 800});
    sourceSplitView()->setSizes({400, 240});
    mainSplitView()->adjustSubviews();
    sourceSplitView()->adjustSubviews();

    // 2-3. The bottom border and the zoom slider, which follows every move.
    bottomBar()->setFixedHeight(BottomBorderHeight);
    zoomSlider()->setTracking(true);

    // 4.
    createIcons();

    // 5. The library list fills the top of the left column.
    m_libraryListController = std::make_shared<VLLibraryListController>(sharedController());
    m_libraryListController->setLibraryManager(m_libraryManager);
    addSubcontroller(m_libraryListController, QStringLiteral("libraryListController"));
    auto* listLayout = new QVBoxLayout(m_form->libraryListView);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_libraryListController->view());

    // 6.
    m_multiLibrarySearcher = VLMultiLibrarySearcher::create(m_libraryManager);

    contentView()->installEventFilter(new ContentViewTiler(*this, contentView()));
    setupMainMenu();
    setupBottomBar();
    setupSearchField();

    // 7.
    setupToolbar();
    setupInfoPane();
    refreshContent();
    refreshInfoPane();
    refreshHeaderView();
    setupObservations();
    setupViewModeControl();

    // 8.
    if (m_libraryManager) {
        if (const std::shared_ptr<VLLibrary> active = m_libraryManager->activeLibrary())
            m_libraryListController->selectListItem(active, true, true);
    }

    // The frame the window had when it last closed; the first time, the
    // form's own size within the screen (else the window would open at its
    // minimum). Full screen is the start's own decision ("mainWindowFullScreen"),
    // not the saved frame's.
    if (window->restoreStateFromUserDefaults()) {
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    } else {
        QSize size = m_designedContentSize.expandedTo(window->minimumSizeHint());
        if (const QScreen* screen = window->screen())
            size = size.boundedTo(screen->availableGeometry().size());
        window->resize(size);
    }
}

void VLMainWindowController::setupToolbar()
{
    auto* search = new platform::ToolbarItem(QStringLiteral("searchField"));
    search->setLabel(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMainWindowController.searchField.label"),
                                                       QStringLiteral("Search")));
    search->setPaletteLabel(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLMainWindowController.searchField.paletteLabel"), QStringLiteral("Search")));
    const QSize searchSize = searchField()->minimumSize();
    search->setView(searchField());
    search->setMinSize(searchSize);
    search->setMaxSize(searchSize);
    search->setVisibilityPriority(1000);

    auto* viewMode = new platform::ToolbarItem(QStringLiteral("viewMode"));
    viewMode->setLabel(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLMainWindowController.viewModeToolbarItem.label"), QStringLiteral("View")));
    viewMode->setPaletteLabel(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLMainWindowController.viewModeToolbarItem.paletteLabel"), QStringLiteral("View")));
    const QSize viewModeSize = viewModeButton()->minimumSize();
    viewMode->setView(viewModeButton());
    viewMode->setMinSize(viewModeSize);
    viewMode->setMaxSize(viewModeSize);
    viewMode->setVisibilityPriority(1000);
    platform::UserInterfaceItem::of(viewMode).setTarget(this);

    platform::ErrorPtr error;
    const QString path = platform::Bundle::main()->pathForResource(QStringLiteral("MainWindow"), QStringLiteral("toolbar"));
    const platform::Value list = path.isNull() ? platform::Value() : platform::readAnyPropertyListFile(path, &error);
    m_toolbarController = std::make_unique<ZRToolbarController>(
        QStringLiteral("MainWindow"), list.isDictionary() ? list.dictionary() : platform::ValueDictionary(), window(),
        nullptr,
        ZRToolbarController::CustomToolbarItems{{QStringLiteral("searchField"), search},
                                                {QStringLiteral("viewMode"), viewMode}});
    m_form->toolbarViews->hide();
}

void VLMainWindowController::setupInfoPane()
{
    m_infoController = std::make_shared<VLInfoPaneController>(sharedController());
    auto* layout = new QVBoxLayout(m_form->infoPaneView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_infoController->view());
}

void VLMainWindowController::setupMainMenu()
{
    platform::ErrorPtr error;
    const platform::Value list = vlmainmenu::readMainMenu(&error);
    const vlmainmenu::IdentifiedItems items = vlmainmenu::buildMenuBar(*mainWindow()->menuBar(), list, window());
    if (const auto sort = items.find(QStringLiteral("sort")); sort != items.end())
        setSortMenuItem(sort->second);
    if (const auto show = items.find(QStringLiteral("show")); show != items.end())
        setShowMenuItem(show->second);
}

QMenu* VLMainWindowController::menuNamed(const QString& title) const
{
    const VLMainWindow* window = mainWindow();
    if (!window)
        return nullptr;
    for (QAction* action : window->menuBar()->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

void VLMainWindowController::setupBottomBar()
{
    zoomSlider()->setRange(0, vlmainwindowcontroller::ZoomSteps);
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    QObject::connect(zoomSlider(), &QSlider::valueChanged, m_watcher.get(), [weakSelf](int value) {
        const auto self = weakSelf.lock();
        if (!self || self->m_settingZoom || !self->m_contentController)
            return;
        self->m_contentController->setZoomValue(float(value) / float(vlmainwindowcontroller::ZoomSteps));
    });
    refreshZoomSlider();
    refreshStatusLine();
}

void VLMainWindowController::refreshZoomSlider()
{
    QSlider* slider = zoomSlider();
    if (!slider)
        return;
    const bool canZoom = m_contentController && m_contentController->canZoom();
    slider->setEnabled(canZoom);
    m_settingZoom = true;
    slider->setValue(canZoom ? int(std::lround(m_contentController->zoomValue() * vlmainwindowcontroller::ZoomSteps)) : 0);
    m_settingZoom = false;
}

void VLMainWindowController::refreshStatusLine()
{
    if (QLabel* status = statusTextField())
        status->setText(m_contentController ? m_contentController->statusMessage() : QString());
}

// ---- icons

void VLMainWindowController::createIcons()
{
    using namespace vlmainwindowcontroller;
    QImage launch = m_iPhotoProcessController ? bundleIconImage(m_iPhotoProcessController->appURL()) : QImage();
    if (launch.isNull())
        launch = mainBundleImage(QStringLiteral("LaunchIPhoto"));
    if (launch.isNull()) {
        m_launchIcon = QIcon();
        m_quitIcon = QIcon();
        return;
    }
    m_launchIcon = QIcon(QPixmap::fromImage(launch));

    QImage quit(launch.size(), QImage::Format_ARGB32_Premultiplied);
    quit.fill(Qt::transparent);
    {
        QPainter painter(&quit);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect whole(QPoint(0, 0), launch.size());
        const QImage overlay = mainBundleImage(QStringLiteral("quit_iPhoto_overlay"));
        if (!overlay.isNull())
            painter.drawImage(whole, overlay);
        // The lower right quarter (y grows downwards here).
        const QRect quarter(launch.width() / 2, launch.height() / 2, launch.width() / 2, launch.height() / 2);
        painter.drawImage(quarter, launch);
    }
    m_quitIcon = QIcon(QPixmap::fromImage(quit));
}

// ---- observations

void VLMainWindowController::setupObservations()
{
    using namespace vlmainwindowcontroller;
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    ZRObservationManager& observations = observationManager();

    observations.addObserverOfObject(
        m_libraryListController.get(), SelectedListItemKey, platform::ObservingOption::New | platform::ObservingOption::Old,
        QString(), nullptr, [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            if (const auto self = weakSelf.lock()) {
                self->refreshContent();
                self->refreshInfoPane();
                self->refreshSearchScopeBar();
            }
        });

    auto center = platform::NotificationCenter::defaultCenter();
    addLifetimeObserver(*center, *this, CUProcessDidQuitNotification, m_iPhotoProcessController.get(), nullptr,
                        [weakSelf](const platform::Notification&) {
                            if (const auto self = weakSelf.lock())
                                self->iPhotoQuit();
                        });
    addLifetimeObserver(*center, *this, CUProcessDidLaunchNotification, m_iPhotoProcessController.get(), nullptr,
                        [weakSelf](const platform::Notification&) {
                            if (const auto self = weakSelf.lock())
                                self->iPhotoLaunched();
                        });
    addLifetimeObserver(*center, *this, platform::ApplicationDidBecomeActiveNotification, nullptr, nullptr,
                        [weakSelf](const platform::Notification&) {
                            if (const auto self = weakSelf.lock())
                                self->applicationDidBecomeActive();
                        });
    addLifetimeObserver(*center, *this, platform::ApplicationDidResignActiveNotification, nullptr, nullptr,
                        [weakSelf](const platform::Notification&) {
                            if (const auto self = weakSelf.lock())
                                self->applicationDidResignActive();
                        });
    addLifetimeObserver(*center, *this, platform::ApplicationWillTerminateNotification, nullptr, nullptr,
                        [weakSelf](const platform::Notification&) {
                            if (const auto self = weakSelf.lock())
                                self->applicationWillTerminate();
                        });
    addLifetimeObserver(*center, *this, platform::WindowDidEndSheetNotification, this, nullptr,
                        [weakSelf](const platform::Notification&) {
                            if (const auto self = weakSelf.lock())
                                self->windowDidEndSheet();
                        });

    // The first responder: the focus moving into, out of or within the window.
    QObject::connect(qApp, &QApplication::focusChanged, m_watcher.get(), [weakSelf](QWidget* old, QWidget* now) {
        const auto self = weakSelf.lock();
        QWidget* window = self && self->isWindowLoaded() ? self->window() : nullptr;
        if (!window)
            return;
        if ((old && old->window() == window) || (now && now->window() == window))
            self->refreshInfoPane();
    });

    observations.addObserverOfObject(this, ContentControllerKey + QStringLiteral(".minimumSize"),
                                     [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                         if (const auto self = weakSelf.lock())
                                             self->recalculateMinimumWindowSize();
                                     });
    observations.addObserverOfObject(this, ContentControllerKey + QStringLiteral(".selectedItems"),
                                     [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                         if (const auto self = weakSelf.lock())
                                             self->refreshInfoPane();
                                     });
    observations.addObserverOfObject(this, ContentControllerKey + QStringLiteral(".headerTitle"),
                                     [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                         if (const auto self = weakSelf.lock()) {
                                             self->refreshHeaderView();
                                             self->recalculateMinimumWindowSize();
                                         }
                                     });
    observations.addObserverOfObject(VLOperationLock::defaultLock().get(), QStringLiteral("currentOperation"),
                                     [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                         if (const auto self = weakSelf.lock())
                                             self->validateToolbar();
                                     });

    // The bottom bar follows the pane.
    observations.addObserverOfObject(this, ContentControllerKey + QStringLiteral(".zoomValue"),
                                     [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                         if (const auto self = weakSelf.lock())
                                             self->refreshZoomSlider();
                                     });
    observations.addObserverOfObject(this, ContentControllerKey + QStringLiteral(".canZoom"),
                                     [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                         if (const auto self = weakSelf.lock())
                                             self->refreshZoomSlider();
                                     });
    observations.addObserverOfObject(this, ContentControllerKey + QStringLiteral(".statusMessage"),
                                     [weakSelf](platform::Object&, const platform::KeyValueChange&) {
                                         if (const auto self = weakSelf.lock())
                                             self->refreshStatusLine();
                                     });
}

void VLMainWindowController::windowDidEndSheet()
{
    if (QLineEdit* field = searchField())
        field->setEnabled(m_contentController && m_contentController->canSearch());
    if (QWidget* control = viewModeButton())
        control->setEnabled(m_contentController && m_contentController->canChangeViewMode());
}

void VLMainWindowController::validateToolbar()
{
    if (m_toolbarController && m_toolbarController->toolbar())
        m_toolbarController->toolbar()->validateVisibleItems();
}

void VLMainWindowController::iPhotoLaunched()
{
    validateToolbar();
    if (const auto log = ZRLogManager::defaultManager()->debugLogger())
        log->logDebugString(QStringLiteral("iPhoto launched"));
}

void VLMainWindowController::iPhotoQuit()
{
    validateToolbar();
    if (const auto log = ZRLogManager::defaultManager()->debugLogger())
        log->logDebugString(QStringLiteral("iPhoto quit"));
}

// ---- content

bool VLMainWindowController::shouldDoMultiSearch() const
{
    return std::dynamic_pointer_cast<VLLibrary>(selectedListItem()) != nullptr && !m_searchString.isNull()
        && m_searchAllLibraries;
}

void VLMainWindowController::refreshContent()
{
    const std::shared_ptr<VLListItem> selected = selectedListItem();
    const VLContentViewControllerClass* wanted = nullptr;
    if (shouldDoMultiSearch())
        wanted = &VLMultiSearchViewController::staticClass();
    else if (selected)
        wanted = VLContentViewController::viewControllerClassForListItemClass(&selected->objectClass());

    const platform::Class* current = m_contentController ? &m_contentController->objectClass() : nullptr;
    if (current != wanted) {
        bool leftMultiSearch = false;
        std::shared_ptr<VLContentViewController> old = m_contentController;
        QWidget* oldView = nullptr;
        if (old) {
            old->setDelegate(std::weak_ptr<VLContentViewDelegate>());
            old->setHeaderView(nullptr);
            old->setRepresentedObject(platform::Value());
            removeSubcontrollerForKey(QStringLiteral("contentController"));
            oldView = old->isViewLoaded() ? old->view() : nullptr;
        }
        std::shared_ptr<VLContentViewController> pane;
        if (wanted) {
            pane = wanted->makeWithWindowController(sharedController());
            QWidget* view = pane->view();
            view->setGeometry(contentView()->rect());
            replaceContentView(oldView, view);
            addSubcontroller(pane, QStringLiteral("contentController"));
            pane->setDelegate(std::static_pointer_cast<VLContentViewDelegate>(sharedController()));
            if (QAction* sort = sortMenuItem(); sort && sort->menu())
                platform::MenuDelegate::attach(sort->menu(), pane);
            if (QAction* show = showMenuItem(); show && show->menu())
                platform::MenuDelegate::attach(show->menu(), pane);
        } else {
            replaceContentView(oldView, nullptr);
        }
        refreshSearchScopeBar();
        recalculateMinimumWindowSize();
        leftMultiSearch = std::dynamic_pointer_cast<VLMultiSearchViewController>(old) != nullptr;

        willChangeValueForKey(vlmainwindowcontroller::ContentControllerKey);
        m_contentController = pane;
        didChangeValueForKey(vlmainwindowcontroller::ContentControllerKey);
        refreshFilterPredicate();
        if (auto multiSearch = std::dynamic_pointer_cast<VLMultiSearchViewController>(pane)) {
            m_multiLibrarySearcher->setFilterPredicate(m_filterPredicate);
            multiSearch->setMultiLibrarySearcher(m_multiLibrarySearcher);
        } else if (pane) {
            pane->setFilterPredicate(m_filterPredicate);
        }
        old.reset();
        // Leaving the search of all libraries frees the snapshots it loaded:
        // its searchers stop holding them (they get the predicate again with
        // the next such pane), and the catalogue drops what nobody holds,
        // before the new pane takes its item and holds what it shows.
        if (leftMultiSearch) {
            if (m_multiLibrarySearcher)
                m_multiLibrarySearcher->setFilterPredicate(nullptr);
            if (m_libraryManager)
                m_libraryManager->discardAllLoadedDisplayArchives();
        }
    }

    if (m_contentController) {
        const platform::Value item = selected ? platform::Value(std::static_pointer_cast<platform::Object>(selected))
                                              : platform::Value();
        if (m_contentController->representedObject().object() != item.object()) {
            m_contentController->setRepresentedObject(item);
            refreshSearchScopeBar();
        }
    }
    retileViews();
    refreshZoomSlider();
    refreshStatusLine();
}

void VLMainWindowController::replaceContentView(QWidget* oldView, QWidget* newView)
{
    // Views are exchanged at once: the platform's cross-fade has no counterpart.
    if (oldView && oldView->parentWidget() == contentView()) {
        oldView->hide();
        oldView->setParent(nullptr);
    }
    if (newView) {
        newView->setParent(contentView());
        newView->show();
    }
}

void VLMainWindowController::refreshInfoPane()
{
    if (!m_infoController || !isWindowLoaded())
        return;
    QWidget* responder = window()->focusWidget();
    if (!responder || !m_infoController->isViewLoaded()
        || vlmainwindowcontroller::isInside(responder, m_infoController->view()))
        return;
    VLLibraryListTableView* table = m_libraryListController ? m_libraryListController->listTableView() : nullptr;
    if (table && vlmainwindowcontroller::isInside(responder, table->view())) {
        platform::ValueArray items;
        if (const auto selected = selectedListItem())
            items.push_back(platform::Value(std::static_pointer_cast<platform::Object>(selected)));
        m_infoController->setSelectedItems(items);
    } else {
        m_infoController->setSelectedItems(m_contentController ? m_contentController->selectedItems()
                                                               : platform::ValueArray());
    }
}

// ---- header and tiling

VLHeaderView* VLMainWindowController::headerView()
{
    if (!m_headerView) {
        m_headerView = new VLHeaderView(contentView());
        m_headerView->setGeometry(0, 0, contentView() ? contentView()->width() : 0, VLHeaderView::Height);
        m_headerView->hide();
    }
    return m_headerView;
}

void VLMainWindowController::refreshHeaderView()
{
    retileViews();
    if (m_contentController)
        m_contentController->setHeaderView(headerView());
}

void VLMainWindowController::retileViews()
{
    QWidget* content = contentView();
    if (!content)
        return;
    QRect free = content->rect();
    VLHeaderView* header = headerView();
    if (!m_contentController || m_contentController->headerTitle().isNull()) {
        header->hide();
    } else {
        header->setGeometry(free.x(), free.y(), free.width(), VLHeaderView::Height);
        header->show();
        header->raise();
        free.setTop(free.top() + VLHeaderView::Height);
    }
    if (QWidget* scopeBar = searchScopeBar()) {
        if (m_searchString.isEmpty() || !m_contentController || !m_contentController->canSearch()) {
            scopeBar->hide();
        } else {
            const int height = scopeBar->height();
            if (scopeBar->parentWidget() != content)
                scopeBar->setParent(content);
            scopeBar->setGeometry(free.x(), free.y(), free.width(), height);
            scopeBar->show();
            free.setTop(free.top() + height);
        }
    }
    if (m_contentController && m_contentController->isViewLoaded())
        m_contentController->view()->setGeometry(free);
}

QSizeF VLMainWindowController::minContentSize() const
{
    QSizeF size = m_contentController ? m_contentController->minimumSize() : QSizeF(0, 0);
    if (m_headerView && !m_headerView->isHidden()) {
        size.setWidth(std::max(size.width(), m_headerView->minimumWidth()));
        size.setHeight(size.height() + VLHeaderView::Height);
    }
    if (size.width() <= 0 && size.height() <= 0)
        size = QSizeF(DefaultContentMinimum, DefaultContentMinimum);
    return size;
}

void VLMainWindowController::recalculateMinimumWindowSize()
{
    if (!isWindowLoaded() || !m_form)
        return;
    const QSizeF content = minContentSize();
    QSize minimum(int(std::ceil(content.width())) + LibraryListMinimumWidth,
                  int(std::ceil(content.height())) + BottomBorderHeight);
    QWidget* windowContent = mainWindow()->centralWidget();
    QWidget* frame = window();
    // A minimum the screen cannot hold would push the window past its edges:
    // the window keeps to the screen's available size instead.
    if (const QScreen* screen = frame->screen()) {
        const QSize around = frame->size() - windowContent->size();
        minimum = minimum.boundedTo(screen->availableGeometry().size() - around).expandedTo(QSize(0, 0));
    }
    windowContent->setMinimumSize(minimum);
    // The split view keeps the list and the content above their minimums
    // (the divider is taken from the content's share).
    contentView()->setMinimumSize(
        std::max(0, minimum.width() - LibraryListMinimumWidth - mainSplitView()->handleWidth()),
        std::max(0, minimum.height() - BottomBorderHeight));

    const int listWidth = mainSplitView()->count() > 0 ? mainSplitView()->widget(0)->width() : LibraryListMinimumWidth;
    const QSize needed(minimum.width() - LibraryListMinimumWidth + listWidth, minimum.height());
    const int growWidth = std::max(0, needed.width() - windowContent->width());
    const int growHeight = std::max(0, needed.height() - windowContent->height());
    if (growWidth == 0 && growHeight == 0)
        return;
    QSize grown = frame->size() + QSize(growWidth, growHeight);
    // Never past the screen, unless the window is already larger.
    if (const QScreen* screen = frame->screen()) {
        const QSize available = screen->availableGeometry().size();
        grown = grown.boundedTo(available.expandedTo(frame->size()));
    }
    // The top edge stays: Qt keeps the top left corner.
    frame->resize(grown);
}

bool VLMainWindowController::displayError(const platform::ErrorPtr& error)
{
    if (!error)
        return true;
    QWidget* frame = window();
    frame->show();
    frame->raise();
    frame->activateWindow();
    // The sheet's end does nothing.
    zr_presentError(*this, error, frame, [](const platform::ErrorPtr&) {});
    return true;
}

void VLMainWindowController::windowFinishedRestoringState(VLMainWindow&)
{
    VLLibraryListTableView* table = m_libraryListController ? m_libraryListController->listTableView() : nullptr;
    if (table && table->view())
        table->view()->setFocus(Qt::OtherFocusReason);
}

// ---- selection

std::shared_ptr<VLListItem> VLMainWindowController::selectedListItem() const
{
    return m_libraryListController ? m_libraryListController->selectedListItem() : nullptr;
}

void VLMainWindowController::setSelectedListItem(const std::shared_ptr<VLListItem>& item)
{
    if (m_libraryListController)
        m_libraryListController->setSelectedListItem(item);
}

std::shared_ptr<VLLibrary> VLMainWindowController::selectedLibrary() const
{
    return std::dynamic_pointer_cast<VLLibrary>(selectedListItem());
}

std::vector<std::shared_ptr<VLListItem>> VLMainWindowController::allListItems() const
{
    return m_libraryListController ? m_libraryListController->listItems() : std::vector<std::shared_ptr<VLListItem>>();
}

void VLMainWindowController::addListItem(const std::shared_ptr<VLListItem>& item, bool select)
{
    if (!m_libraryListController || !item)
        return;
    m_libraryListController->addListItem(item);
    if (select)
        m_libraryListController->setSelectedListItem(item);
}

bool VLMainWindowController::contentViewController(VLContentViewController&, const std::shared_ptr<VLListItem>& listItem,
                                                   bool select)
{
    addListItem(listItem, select);
    return true;
}

void VLMainWindowController::setSortMenuItem(QAction* item)
{
    if (m_sortMenuItem && m_sortMenuItem->menu())
        platform::MenuDelegate::attach(m_sortMenuItem->menu(), std::weak_ptr<platform::MenuDelegate>());
    m_sortMenuItem = item;
    if (item && item->menu() && m_contentController)
        platform::MenuDelegate::attach(item->menu(), m_contentController);
}

void VLMainWindowController::setShowMenuItem(QAction* item)
{
    if (m_showMenuItem && m_showMenuItem->menu())
        platform::MenuDelegate::attach(m_showMenuItem->menu(), std::weak_ptr<platform::MenuDelegate>());
    m_showMenuItem = item;
    if (item && item->menu() && m_contentController)
        platform::MenuDelegate::attach(item->menu(), m_contentController);
}

// ---- validation

bool VLMainWindowController::validateMenuItem(platform::UserInterfaceItem* item)
{
    return item && zr_validateUserInterfaceItem(*this, *item);
}

bool VLMainWindowController::validateToolbarItem(platform::UserInterfaceItem* item)
{
    return item && zr_validateUserInterfaceItem(*this, *item);
}

bool VLMainWindowController::validate_openLibrary(platform::UserInterfaceItem* item)
{
    if (item) {
        auto* toolbarItem = dynamic_cast<platform::ToolbarItem*>(item->qAction());
        const auto clicked = m_libraryListController ? m_libraryListController->clickedListItem() : nullptr;
        const auto clickedLibrary = std::dynamic_pointer_cast<VLLibrary>(clicked);
        if (m_iPhotoProcessController && m_iPhotoProcessController->isRunning()) {
            if (toolbarItem) {
                toolbarItem->setLabel(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLMainWindowController.quitIPhotoToolbarLabel"), QStringLiteral("Quit iPhoto")));
                toolbarItem->setIcon(m_quitIcon);
            } else {
                item->setTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMainWindowController.quitIPhotoMenuTitle"),
                                                                 QStringLiteral("Quit iPhoto")));
            }
        } else if (clickedLibrary) {
            if (toolbarItem) {
                toolbarItem->setLabel(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLMainWindowController.openLibraryToolbarLabel"), QStringLiteral("Open iPhoto")));
                toolbarItem->setIcon(m_launchIcon);
            } else {
                item->setTitle(ZRLocalizedStringWithDefaultValue(
                    QStringLiteral("VLMainWindowController.openLibraryNameMenuTitle"), QStringLiteral("Open Library “%@”"),
                    clickedLibrary->name()));
            }
        } else if (!toolbarItem) {
            item->setTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLMainWindowController.openLibraryMenuTitle"),
                                                             QStringLiteral("Open Library")));
        }
    }
    return VLOperationLock::defaultLock()->currentOperation() == nullptr;
}

void VLMainWindowController::openLibrary(const platform::Value&)
{
    if (m_iPhotoProcessController && m_iPhotoProcessController->isRunning()) {
        quitIPhoto();
        return;
    }
    std::shared_ptr<VLLibrary> library = selectedLibrary();
    if (!library && m_libraryManager)
        library = m_libraryManager->activeLibrary();
    if (!library || !m_libraryManager)
        return;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    const bool activate = !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
    const std::weak_ptr<VLMainWindowController> weakSelf = sharedController();
    // The handler may run on the task's worker thread.
    m_libraryManager->openLibrary(library, activate, true, [weakSelf](const platform::ErrorPtr& error) {
        if (!error)
            return;
        platform::MainQueue::async([weakSelf, error] {
            if (const auto self = weakSelf.lock())
                self->displayError(error);
        });
    });
}
