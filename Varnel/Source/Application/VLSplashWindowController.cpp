#include "Varnel/Source/Application/VLSplashWindowController.h"

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Application/VLSplashMovieDownload.h"
#include "Varnel/Source/Application/VLSplashMovieView.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"
#include "ZRAppKit/ZRImageBackgroundView.h"
#include "ZRFoundation/ZRFunctions.h"
#include "ZRFoundation/ZRURLHandler.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/ErrorSheet.h"

#include "ui_SplashScreen.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>

ZR_REGISTER_FORM("SplashScreen", Ui::SplashScreen);

namespace vlsplashwindowcontroller {

const QString MoviePath = QStringLiteral("/varn/Intro.m4v");
const QString Varn3MoviePath = QStringLiteral("/varn/Intro_varn3.m4v");

VLSplashMovieFactory& movieFactory()
{
    static VLSplashMovieFactory factory;
    return factory;
}

std::shared_ptr<VLSplashMovie> downloadMovie(const QUrl& url, platform::ErrorPtr*)
{
    return VLSplashMovieDownload::create(url);
}

void setBackground(QWidget* view, const QColor& colour)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}

} // namespace vlsplashwindowcontroller

VLSplashWindowDelegate::~VLSplashWindowDelegate() = default;

// Follows the window's closing and keeps the root view of the mode in the
// movie area's place, and the movie fitted in its root view, as they change
// size.
class VLSplashWindowController::ViewWatcher : public QObject
{
public:
    ViewWatcher(QObject* parent, std::weak_ptr<VLSplashWindowController> controller)
        : QObject(parent)
        , m_controller(std::move(controller))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto controller = m_controller.lock();
        if (!controller || !controller->m_ui)
            return false;
        if (watched == controller->window() && event->type() == QEvent::Close)
            controller->windowWillClose();
        else if (watched == controller->movieBackgroundView()
                 && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            controller->placeRootView();
        else if (watched == controller->movieRootView() && event->type() == QEvent::Resize)
            controller->movieNaturalSizeDidChange();
        return false;
    }

private:
    std::weak_ptr<VLSplashWindowController> m_controller;
};

const platform::Class& VLSplashWindowController::staticClass()
{
    using C = VLSplashWindowController;
    static const platform::Class cls(platform::ClassBuilder<C>(QStringLiteral("VLSplashWindowController"))
                                         .method<&C::showVideo>(QStringLiteral("showVideo:"))
                                         .method<&C::startUsingVarn>(QStringLiteral("startUsingVarn:"))
                                         .method<&C::findLibraries>(QStringLiteral("findLibraries:"))
                                         .method<&C::openManual>(QStringLiteral("openManual:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLSplashWindowController);

std::shared_ptr<VLSplashWindowController> VLSplashWindowController::create(const QString& formName)
{
    auto controller = std::make_shared<VLSplashWindowController>(formName);
    controller->window();
    return controller;
}

VLSplashWindowController::VLSplashWindowController(const QString& formName)
    : m_formName(formName)
    , m_varn3Installed(VLVarn3Installed())
{
}

VLSplashWindowController::~VLSplashWindowController()
{
    if (m_introMovie)
        m_introMovie->stop();
}

VLSplashMovieFactory VLSplashWindowController::setMovieFactory(VLSplashMovieFactory factory)
{
    return std::exchange(vlsplashwindowcontroller::movieFactory(), std::move(factory));
}

QUrl VLSplashWindowController::movieURL() const
{
    using namespace vlsplashwindowcontroller;
    const QString base = platform::Bundle::main()->objectForInfoDictionaryKey(movieBaseURLKey()).string();
    QUrl url(base);
    if (base.isEmpty() || !url.isValid())
        return QUrl();
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + (m_varn3Installed ? Varn3MoviePath : MoviePath));
    return url;
}

QWidget* VLSplashWindowController::splashRootView() const
{
    return m_ui ? m_ui->splashRootView : nullptr;
}

QWidget* VLSplashWindowController::movieRootView() const
{
    return m_ui ? m_ui->movieRootView : nullptr;
}

VLSplashMovieView* VLSplashWindowController::movieView() const
{
    return m_ui ? m_ui->movieView : nullptr;
}

ZRImageBackgroundView* VLSplashWindowController::movieBackgroundView() const
{
    return m_ui ? m_ui->movieBackgroundView : nullptr;
}

ZRImageBackgroundView* VLSplashWindowController::tasksBackgroundView() const
{
    return m_ui ? m_ui->tasksBackgroundView : nullptr;
}

void VLSplashWindowController::loadWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    const ZRFormInstance instance = ZRFormRegistry::setupForm(m_formName, window);
    Ui::SplashScreen* ui = instance.as<Ui::SplashScreen>();
    PLATFORM_ASSERT(ui);
    m_ui = std::make_unique<Ui::SplashScreen>(*ui);
    // The tasks and the movie area are laid out for one size.
    window->setFixedSize(window->size());
    setWindow(window);
}

void VLSplashWindowController::windowDidLoad()
{
    using namespace vlsplashwindowcontroller;
    ZRWindowController::windowDidLoad();
    QWidget* window = this->window();
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    setBackground(movieBackgroundView(), QColor::fromRgbF(1.0, 1.0, 1.0, 1.0));
    setBackground(tasksBackgroundView(), QColor::fromRgbF(0.8, 0.8, 0.8, 1.0));

    const std::weak_ptr<VLSplashWindowController> weakSelf =
        std::static_pointer_cast<VLSplashWindowController>(shared_from_this());
    const auto connectAction = [&](QPushButton* button, void (VLSplashWindowController::*action)(const platform::Value&)) {
        QObject::connect(button, &QPushButton::clicked, window, [weakSelf, action] {
            if (const auto self = weakSelf.lock())
                platform::invokeCatchingExceptions([&] { ((*self).*action)(platform::Value()); },
                                                   QStringLiteral("welcome window button"));
        });
    };
    connectAction(m_ui->showVideoButton, &VLSplashWindowController::showVideo);
    connectAction(m_ui->findLibrariesButton, &VLSplashWindowController::findLibraries);
    connectAction(m_ui->openManualButton, &VLSplashWindowController::openManual);
    connectAction(m_ui->startUsingButton, &VLSplashWindowController::startUsingVarn);

    auto* watcher = new ViewWatcher(window, weakSelf);
    window->installEventFilter(watcher);
    movieBackgroundView()->installEventFilter(watcher);
    movieRootView()->installEventFilter(watcher);
    if (QLayout* layout = window->layout())
        layout->activate();
    updateViewWithAnimation(false);
}

void VLSplashWindowController::setViewMode(std::int32_t mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    if (mode == 1)
        loadMovieIfNecessary();
    updateViewWithAnimation(true);
}

void VLSplashWindowController::updateViewWithAnimation(bool)
{
    if (m_viewMode != 0 && m_viewMode != 1)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Splash screen unknown view mode %d"), m_viewMode));
    if (!m_ui)
        return;
    QWidget* shown = m_viewMode == 0 ? splashRootView() : movieRootView();
    QWidget* hidden = m_viewMode == 0 ? movieRootView() : splashRootView();
    QWidget* area = movieBackgroundView();
    if (shown->parentWidget() != area->parentWidget())
        shown->setParent(area->parentWidget());
    hidden->hide();
    placeRootView();
    shown->show();
    shown->raise();
}

void VLSplashWindowController::placeRootView()
{
    if (m_viewMode != 0 && m_viewMode != 1)
        return;
    QWidget* shown = m_viewMode == 0 ? splashRootView() : movieRootView();
    if (shown->parentWidget() == movieBackgroundView()->parentWidget())
        shown->setGeometry(movieBackgroundView()->geometry());
}

void VLSplashWindowController::loadMovieIfNecessary()
{
    using namespace vlsplashwindowcontroller;
    if (m_introMovie)
        return;
    const QUrl url = movieURL();
    platform::ErrorPtr error;
    const VLSplashMovieFactory& factory = movieFactory();
    std::shared_ptr<VLSplashMovie> movie = factory ? factory(url, &error) : downloadMovie(url, &error);
    if (!movie) {
        movieDidFail(error);
        return;
    }
    m_introMovie = movie;
    movieView()->setMovie(movie);
    const std::weak_ptr<VLSplashWindowController> weakSelf =
        std::static_pointer_cast<VLSplashWindowController>(shared_from_this());
    const std::weak_ptr<VLSplashMovie> weakMovie = movie;
    // Only the movie of the moment reaches the window.
    const auto current = [weakSelf, weakMovie]() -> std::shared_ptr<VLSplashWindowController> {
        const auto self = weakSelf.lock();
        const auto movie = weakMovie.lock();
        return self && movie && self->m_introMovie == movie ? self : nullptr;
    };
    movie->start(VLSplashMovie::Callbacks{
        [current] {
            if (const auto self = current())
                self->movieLoadStateDidChange();
        },
        [current] {
            if (const auto self = current())
                self->movieNaturalSizeDidChange();
        },
        [current](const platform::ErrorPtr& failure) {
            if (const auto self = current())
                self->movieDidFail(failure);
        }});
}

void VLSplashWindowController::movieLoadStateDidChange()
{
    if (m_introMovie && m_introMovie->loadState() == VLSplashMovie::Playable && !m_closed)
        movieView()->play();
}

void VLSplashWindowController::movieNaturalSizeDidChange()
{
    if (!m_introMovie || !m_ui)
        return;
    const QSizeF natural = m_introMovie->naturalSize();
    if (natural.isEmpty())
        return;
    const QRectF frame = ZRRectByFittingSizeInRect(natural.width(), natural.height(), QRectF(movieRootView()->rect()));
    movieView()->setGeometry(frame.toRect());
}

void VLSplashWindowController::movieDidFail(const platform::ErrorPtr& error)
{
    if (m_introMovie) {
        m_introMovie->stop();
        m_introMovie.reset();
    }
    if (m_ui)
        movieView()->setMovie(nullptr);
    if (!error || m_closed || !isWindowLoaded())
        return;
    platform::ErrorSheet::presentError(error, window(), [](bool) {});
}

void VLSplashWindowController::showVideo(const platform::Value&)
{
    setViewMode(1);
}

void VLSplashWindowController::startUsingVarn(const platform::Value&)
{
    if (isWindowLoaded())
        window()->close();
}

void VLSplashWindowController::findLibraries(const platform::Value&)
{
    if (const auto delegate = m_delegate.lock())
        delegate->startFindLibrariesForSplashController(*this);
}

void VLSplashWindowController::openManual(const platform::Value&)
{
    ZRURLHandler handler;
    handler.setScheme(VLAppController::urlScheme());
    handler.handleURL(VLAppController::urlScheme() + QStringLiteral("://help"));
}

void VLSplashWindowController::windowWillClose()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_introMovie)
        m_introMovie->stop();
    if (m_ui)
        movieView()->stop();
    // Observers may let go of this controller: it stays until the post ends.
    const auto keep = shared_from_this();
    platform::NotificationCenter::defaultCenter()->postNotification(windowWillCloseNotification(), this);
}
