#include "Platform/UI/PreviewPanel.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Imaging/Thumbnailer.h"
#include "Platform/UI/ImageBrowserThumbnailLoader.h"
#include "Platform/UI/ResponderChain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace platform {

PreviewItem::~PreviewItem() = default;
PreviewPanelDataSource::~PreviewPanelDataSource() = default;
PreviewPanelDelegate::~PreviewPanelDelegate() = default;
PreviewPanelController::~PreviewPanelController() = default;

QRectF PreviewPanelDelegate::previewPanelSourceFrameOnScreenForPreviewItem(PreviewPanel&, const PreviewItem&)
{
    return {};
}

bool PreviewPanelDelegate::previewPanelHandleEvent(PreviewPanel&, QEvent&)
{
    return false;
}

bool PreviewPanelController::acceptsPreviewPanelControl(PreviewPanel&)
{
    return false;
}

void PreviewPanelController::beginPreviewPanelControl(PreviewPanel&) {}
void PreviewPanelController::endPreviewPanelControl(PreviewPanel&) {}

// Named, not anonymous: batched builds put several sources into one unit.
namespace previewpanel {

// Pictures are kept at most this large on their longer side: enough for a
// panel filling a 4K screen, a quarter of the memory of a 64-megapixel photo.
constexpr int PreviewMaxPixelSize = 4096;
constexpr int CaptionHeight = 32;
constexpr int PictureMargin = 12;
const QSize DefaultPanelSize(760, 570 + CaptionHeight);

QImage previewPanelDecode(const ImageBrowserThumbnailLoader::Request& request)
{
    if (request.type == ImageBrowserItem::RepresentationType::MoviePath)
        return Thumbnailer::moviePoster(request.path, request.maxPixelSize);
    return Thumbnailer::previewImage(request.path, request.maxPixelSize);
}

// Decoded no larger than the panel can be: its screen, in device pixels.
int previewPanelDecodeSize(const QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return PreviewMaxPixelSize;
    const QSize available = screen->availableGeometry().size();
    const int side = int(std::ceil(std::max(available.width(), available.height()) * screen->devicePixelRatio()));
    return std::clamp(side, 256, PreviewMaxPixelSize);
}

// A page with a torn corner and a jagged crack: the file is there but gives
// no picture.
QImage drawnUnreadableImage()
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.moveTo(64, 28);
    page.lineTo(160, 28);
    page.lineTo(200, 68);
    page.lineTo(200, 228);
    page.lineTo(64, 228);
    page.closeSubpath();
    painter.setPen(QPen(QColor(170, 170, 170), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(90, 90, 90));
    painter.drawPath(page);
    painter.drawLine(QPointF(160, 28), QPointF(160, 68));
    painter.drawLine(QPointF(160, 68), QPointF(200, 68));
    painter.setPen(QPen(QColor(230, 170, 50), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF crack[] = {{64, 110}, {100, 135}, {122, 112}, {150, 150}, {172, 128}, {200, 160}};
    painter.drawPolyline(crack, 6);
    return image;
}

// A picture frame with a diagonal stroke, for when the application has no
// "missing" image of its own.
QImage drawnMissingImage()
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(170, 170, 170), 10));
    painter.setBrush(QColor(90, 90, 90));
    painter.drawRoundedRect(QRectF(28, 48, 200, 160), 14, 14);
    painter.setPen(QPen(QColor(220, 70, 60), 14, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(70, 90), QPointF(186, 166));
    painter.drawLine(QPointF(186, 90), QPointF(70, 166));
    return image;
}

void reportPreviewPanelException(const QString& where)
{
    try {
        throw;
    } catch (const std::exception& e) {
        reportCaughtException(e, where);
    } catch (...) {
        reportCaughtUnknownException(where);
    }
}

PreviewPanel* g_sharedPreviewPanel = nullptr;

} // namespace previewpanel


// ---------------------------------------------------------------------------

class PreviewPanelWindow final : public QWidget
{
public:
    explicit PreviewPanelWindow(PreviewPanel& panel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool delegateTakes(QEvent& event);

    PreviewPanel& m_panel;
};

class PreviewPanel::Private
{
public:
    explicit Private(PreviewPanel& panel);

    void setController(const std::shared_ptr<PreviewPanelController>& controller);
    std::shared_ptr<PreviewPanelController> acceptingControllerInWindow(QWidget* window);
    QWidget* chainWindow() const;
    void loadCurrentItem();
    void showPictureOfCurrentItem();
    void requestPicture();
    void forgetPicture();
    void pictureArrived(const QString& key, const QImage& image);
    void placeWindow();
    void updateTitle();

    PreviewPanel& q;
    std::weak_ptr<PreviewPanelDataSource> dataSource;
    std::weak_ptr<PreviewPanelDelegate> delegate;
    std::weak_ptr<PreviewPanelController> controller;
    // The window whose responder chain is asked for a controller: the active
    // window when the panel was ordered front, or the one focus moved to.
    QPointer<QWidget> mainWindow;
    bool ordered = false;  // between orderFront() and orderOut()

    std::size_t count = 0;
    std::size_t index = 0;
    std::shared_ptr<const PreviewItem> item;
    QRectF sourceFrame;

    PreviewPanel::Content content = PreviewPanel::Content::None;
    QImage displayed;
    QString picturePath;  // the file of `displayed`, or of the picture on its way
    bool pictureIsMovie = false;
    QString pendingKey;   // the decode whose answer is awaited; empty: none
    std::uint64_t requestCount = 0;

    std::optional<QImage> missing;
    std::optional<QImage> unreadable;

    // The loader is declared after the window, so it goes first: it joins its
    // threads before the window they deliver to is destroyed.
    std::unique_ptr<PreviewPanelWindow> window;
    std::unique_ptr<ImageBrowserThumbnailLoader> loader;
};

PreviewPanel::Private::Private(PreviewPanel& panel) : q(panel)
{
    window = std::make_unique<PreviewPanelWindow>(panel);
    loader = std::make_unique<ImageBrowserThumbnailLoader>(
        [w = window.get(), this](const QString& key, const QImage& image, bool) {
            // Queued to the window: dropped with it when it goes first.
            QMetaObject::invokeMethod(
                w, [this, key, image] { pictureArrived(key, image); }, Qt::QueuedConnection);
        },
        1);
    loader->setDecoder(&previewpanel::previewPanelDecode);

    QObject::connect(qApp, &QApplication::focusChanged, window.get(), [this](QWidget*, QWidget* now) {
        // Focus moving to another window hands control to a controller there.
        if (!ordered || !now || now->window() == window.get())
            return;
        try {
            mainWindow = now->window();
            if (auto found = acceptingControllerInWindow(mainWindow); found && found != controller.lock()) {
                setController(found);
                q.reloadData();
            }
        } catch (...) {
            previewpanel::reportPreviewPanelException(QStringLiteral("preview panel focus change"));
        }
    });
}

void PreviewPanel::Private::setController(const std::shared_ptr<PreviewPanelController>& next)
{
    const std::shared_ptr<PreviewPanelController> previous = controller.lock();
    if (previous == next)
        return;
    controller.reset();
    if (previous)
        previous->endPreviewPanelControl(q);
    controller = next;
    if (next)
        next->beginPreviewPanelControl(q);
}

std::shared_ptr<PreviewPanelController> PreviewPanel::Private::acceptingControllerInWindow(QWidget* chainOf)
{
    ResponderChain chain(chainOf);
    for (Object* responder : chain.responders()) {
        auto* candidate = dynamic_cast<PreviewPanelController*>(responder);
        if (!candidate)
            continue;
        // Held weakly like the data source: only shared responders qualify.
        std::shared_ptr<Object> kept = responder->weak_from_this().lock();
        if (!kept)
            continue;
        if (candidate->acceptsPreviewPanelControl(q))
            return std::shared_ptr<PreviewPanelController>(kept, candidate);
    }
    return {};
}

QWidget* PreviewPanel::Private::chainWindow() const
{
    QWidget* active = QApplication::activeWindow();
    if (active && active != window.get())
        return active;
    return mainWindow;
}

void PreviewPanel::Private::loadCurrentItem()
{
    const auto source = dataSource.lock();
    item = source && count > 0 ? source->previewPanelPreviewItemAtIndex(q, index) : nullptr;
    const auto currentDelegate = delegate.lock();
    sourceFrame = item && currentDelegate
                      ? currentDelegate->previewPanelSourceFrameOnScreenForPreviewItem(q, *item)
                      : QRectF();
    showPictureOfCurrentItem();
    updateTitle();
    window->update();
}

void PreviewPanel::Private::showPictureOfCurrentItem()
{
    if (!item) {
        content = PreviewPanel::Content::None;
        displayed = QImage();
        forgetPicture();
        return;
    }
    const QUrl& url = item->previewItemURL;
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.isEmpty()) {
        content = PreviewPanel::Content::Missing;
        displayed = q.missingImage();
        forgetPicture();
        return;
    }
    // The same file as shown, or on its way: nothing to decode again.
    const bool shownOrComing = content == PreviewPanel::Content::Image ||
                               content == PreviewPanel::Content::MoviePoster ||
                               (content == PreviewPanel::Content::Loading && !pendingKey.isEmpty());
    if (path == picturePath && shownOrComing)
        return;
    picturePath = path;
    pictureIsMovie = Thumbnailer::kindOfFile(path) == Thumbnailer::FileKind::Movie;
    content = PreviewPanel::Content::Loading;
    displayed = QImage();
    pendingKey.clear();
    if (ordered)
        requestPicture();
}

// No file to decode for the current item: a decode waiting to start is
// dropped, the answer of one under way will be.
void PreviewPanel::Private::forgetPicture()
{
    picturePath.clear();
    pendingKey.clear();
    loader->setQueue({});
}

void PreviewPanel::Private::requestPicture()
{
    if (content != PreviewPanel::Content::Loading || !pendingKey.isEmpty() || picturePath.isEmpty())
        return;
    // A key of its own for every request: an answer for a file shown earlier
    // is never taken for the current one.
    pendingKey = QString::number(++requestCount) + QLatin1Char(':') + picturePath;
    ImageBrowserThumbnailLoader::Request request;
    request.key = pendingKey;
    request.type = pictureIsMovie ? ImageBrowserItem::RepresentationType::MoviePath
                                  : ImageBrowserItem::RepresentationType::Path;
    request.path = picturePath;
    request.maxPixelSize = previewpanel::previewPanelDecodeSize(*window);
    loader->setQueue({std::move(request)});
}

void PreviewPanel::Private::pictureArrived(const QString& key, const QImage& image)
{
    loader->finished(key);
    if (key != pendingKey)
        return;
    pendingKey.clear();
    if (image.isNull()) {
        // Missing only when the file is gone: one that is there but gives no
        // picture says so, so that nobody takes a damaged photo for a lost one.
        const bool exists = QFileInfo::exists(picturePath);
        content = exists ? PreviewPanel::Content::Unreadable : PreviewPanel::Content::Missing;
        displayed = exists ? q.unreadableImage() : q.missingImage();
    } else {
        content = pictureIsMovie ? PreviewPanel::Content::MoviePoster : PreviewPanel::Content::Image;
        displayed = image;
    }
    window->update();
}

void PreviewPanel::Private::placeWindow()
{
    QScreen* screen = nullptr;
    if (!sourceFrame.isNull())
        screen = QGuiApplication::screenAt(sourceFrame.center().toPoint());
    if (!screen && mainWindow)
        screen = mainWindow->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize size = previewpanel::DefaultPanelSize.boundedTo(available.size() * 9 / 10);
    window->resize(size);
    window->move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void PreviewPanel::Private::updateTitle()
{
    window->setWindowTitle(item ? item->previewItemTitle : QString());
}

// ---------------------------------------------------------------------------

PreviewPanelWindow::PreviewPanelWindow(PreviewPanel& panel) : QWidget(nullptr, Qt::Tool), m_panel(panel)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 180 + previewpanel::CaptionHeight);
    resize(previewpanel::DefaultPanelSize);
}

void PreviewPanelWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(38, 38, 38));

    const QImage displayed = m_panel.displayedImage();
    const std::size_t count = m_panel.numberOfPreviewItems();
    const auto item = m_panel.currentPreviewItem();
    const QRect pictureArea = rect().adjusted(previewpanel::PictureMargin, previewpanel::PictureMargin, -previewpanel::PictureMargin,
                                              -(previewpanel::PictureMargin + previewpanel::CaptionHeight));
    if (!displayed.isNull() && pictureArea.isValid()) {
        // Scaled to fit, never enlarged.
        const QSizeF natural = QSizeF(displayed.size()) / displayed.devicePixelRatio();
        QSizeF shown = natural;
        if (shown.width() > pictureArea.width() || shown.height() > pictureArea.height())
            shown = natural.scaled(QSizeF(pictureArea.size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(QRectF(pictureArea).center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, displayed);
        if (m_panel.content() == PreviewPanel::Content::Unreadable) {
            const QRectF message(pictureArea.left(), target.bottom() + 8, pictureArea.width(),
                                 QFontMetrics(font()).height() * 2);
            painter.setPen(QColor(230, 230, 230));
            painter.drawText(message, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                             PreviewPanel::unreadableMessage());
        }
    }

    const QRect caption(previewpanel::PictureMargin, height() - previewpanel::CaptionHeight - previewpanel::PictureMargin / 2, width() - 2 * previewpanel::PictureMargin,
                        previewpanel::CaptionHeight);
    painter.setPen(QColor(230, 230, 230));
    QString counter;
    if (count > 1)
        counter = QStringLiteral("%1 of %2").arg(m_panel.currentPreviewItemIndex() + 1).arg(count);
    const QFontMetrics metrics(font());
    const int counterWidth = counter.isEmpty() ? 0 : metrics.horizontalAdvance(counter) + previewpanel::PictureMargin;
    if (item) {
        const QString title = metrics.elidedText(item->previewItemTitle, Qt::ElideMiddle,
                                                 caption.width() - 2 * counterWidth);
        painter.drawText(caption, Qt::AlignCenter, title);
    }
    if (!counter.isEmpty()) {
        painter.setPen(QColor(160, 160, 160));
        painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter, counter);
    }
}

bool PreviewPanelWindow::delegateTakes(QEvent& event)
{
    const auto currentDelegate = m_panel.delegate();
    return currentDelegate && currentDelegate->previewPanelHandleEvent(m_panel, event);
}

void PreviewPanelWindow::keyPressEvent(QKeyEvent* event)
{
    try {
        if (delegateTakes(*event)) {
            event->accept();
            return;
        }
        const std::size_t index = m_panel.currentPreviewItemIndex();
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (index > 0)
                m_panel.setCurrentPreviewItemIndex(index - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (index + 1 < m_panel.numberOfPreviewItems())
                m_panel.setCurrentPreviewItemIndex(index + 1);
            break;
        case Qt::Key_Escape:
        case Qt::Key_Space:
            m_panel.orderOut();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
    } catch (...) {
        previewpanel::reportPreviewPanelException(QStringLiteral("preview panel key"));
    }
}

void PreviewPanelWindow::keyReleaseEvent(QKeyEvent* event)
{
    try {
        if (delegateTakes(*event)) {
            event->accept();
            return;
        }
    } catch (...) {
        previewpanel::reportPreviewPanelException(QStringLiteral("preview panel key"));
    }
    QWidget::keyReleaseEvent(event);
}

void PreviewPanelWindow::closeEvent(QCloseEvent* event)
{
    try {
        m_panel.orderOut();
    } catch (...) {
        previewpanel::reportPreviewPanelException(QStringLiteral("preview panel close"));
    }
    event->accept();
}

// ---------------------------------------------------------------------------

PreviewPanel& PreviewPanel::sharedPreviewPanel()
{
    if (!previewpanel::g_sharedPreviewPanel) {
        previewpanel::g_sharedPreviewPanel = new PreviewPanel;
        // Its window must go before the application does: when the event loop
        // ends. A program that never runs one leaves it to the end of the
        // process.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            delete std::exchange(previewpanel::g_sharedPreviewPanel, nullptr);
        });
    }
    return *previewpanel::g_sharedPreviewPanel;
}

bool PreviewPanel::sharedPreviewPanelExists()
{
    return previewpanel::g_sharedPreviewPanel != nullptr;
}

PreviewPanel::PreviewPanel() : d(std::make_unique<Private>(*this)) {}

PreviewPanel::~PreviewPanel()
{
    // The controller is told that its control ends; the panel is going.
    if (const auto current = d->controller.lock()) {
        d->controller.reset();
        try {
            current->endPreviewPanelControl(*this);
        } catch (...) {
            previewpanel::reportPreviewPanelException(QStringLiteral("preview panel end of control"));
        }
    }
}

std::shared_ptr<PreviewPanelDataSource> PreviewPanel::dataSource() const
{
    return d->dataSource.lock();
}

void PreviewPanel::setDataSource(const std::shared_ptr<PreviewPanelDataSource>& dataSource)
{
    d->dataSource = dataSource;
}

std::shared_ptr<PreviewPanelDelegate> PreviewPanel::delegate() const
{
    return d->delegate.lock();
}

void PreviewPanel::setDelegate(const std::shared_ptr<PreviewPanelDelegate>& delegate)
{
    d->delegate = delegate;
}

std::shared_ptr<PreviewPanelController> PreviewPanel::currentController() const
{
    return d->controller.lock();
}

void PreviewPanel::orderFront(const std::shared_ptr<PreviewPanelController>& sender)
{
    if (QWidget* active = QApplication::activeWindow(); active && active != d->window.get())
        d->mainWindow = active;
    const bool wasOrdered = d->ordered;
    d->ordered = true;
    std::shared_ptr<PreviewPanelController> next;
    if (sender && sender->acceptsPreviewPanelControl(*this))
        next = sender;
    else
        next = d->acceptingControllerInWindow(d->chainWindow());
    if (next)
        d->setController(next);
    reloadData();
    if (!wasOrdered || !d->window->isVisible()) {
        d->placeWindow();
        d->window->show();
    }
    d->window->raise();
    d->window->activateWindow();
    d->requestPicture();
}

void PreviewPanel::orderOut()
{
    if (!d->ordered && !d->window->isVisible())
        return;
    d->ordered = false;
    d->window->hide();
    d->setController(nullptr);
    // A decode still running is not wanted any more.
    d->loader->setQueue({});
    if (d->content == Content::Loading)
        d->pendingKey.clear();
}

bool PreviewPanel::isVisible() const
{
    return d->ordered && d->window->isVisible();
}

void PreviewPanel::updateController()
{
    if (auto found = d->acceptingControllerInWindow(d->chainWindow()); found && found != d->controller.lock()) {
        d->setController(found);
        reloadData();
    }
}

void PreviewPanel::reloadData()
{
    const auto source = d->dataSource.lock();
    d->count = source ? source->numberOfPreviewItemsInPreviewPanel(*this) : 0;
    d->index = d->count == 0 ? 0 : std::min(d->index, d->count - 1);
    d->loadCurrentItem();
}

std::size_t PreviewPanel::numberOfPreviewItems() const
{
    return d->count;
}

std::size_t PreviewPanel::currentPreviewItemIndex() const
{
    return d->index;
}

void PreviewPanel::setCurrentPreviewItemIndex(std::size_t index)
{
    d->index = d->count == 0 ? 0 : std::min(index, d->count - 1);
    d->loadCurrentItem();
}

std::shared_ptr<const PreviewItem> PreviewPanel::currentPreviewItem() const
{
    return d->item;
}

void PreviewPanel::refreshCurrentPreviewItem()
{
    d->loadCurrentItem();
}

PreviewPanel::Content PreviewPanel::content() const
{
    return d->content;
}

QImage PreviewPanel::displayedImage() const
{
    return d->displayed;
}

QRectF PreviewPanel::sourceFrameOnScreen() const
{
    return d->sourceFrame;
}

QImage PreviewPanel::missingImage() const
{
    if (!d->missing) {
        QImage image;
        if (const auto bundle = Bundle::main()) {
            const QString path = bundle->pathForResource(QStringLiteral("missing"), QStringLiteral("png"));
            if (!path.isEmpty())
                image = QImage(path);
        }
        d->missing = image.isNull() ? previewpanel::drawnMissingImage() : image;
    }
    return *d->missing;
}

QImage PreviewPanel::unreadableImage() const
{
    if (!d->unreadable)
        d->unreadable = previewpanel::drawnUnreadableImage();
    return *d->unreadable;
}

QString PreviewPanel::unreadableMessage()
{
    return QCoreApplication::translate("PreviewPanel", "This file cannot be read: it is damaged, of a kind that cannot be shown, or too large to decode.");
}

void PreviewPanel::setMissingImage(const QImage& image)
{
    d->missing = image.isNull() ? std::optional<QImage>() : std::optional<QImage>(image);
    if (d->content == Content::Missing) {
        d->displayed = missingImage();
        d->window->update();
    }
}

QWidget* PreviewPanel::window() const
{
    return d->window.get();
}

} // namespace platform
