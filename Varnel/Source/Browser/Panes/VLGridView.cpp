#include "Varnel/Source/Browser/Panes/VLGridView.h"

#include "Varnel/Source/Browser/Panes/VLGridCell.h"
#include "Varnel/Source/Browser/VLGridViewBackgroundLayer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/UI/ImageBrowserDelegate.h"

#include "Varnel/Source/Browser/VLColorAdditions.h"
#include "Varnel/Source/Browser/VLThumbnailCache.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPalette>

#include <cmath>

namespace {

QFont vlGridViewSystemFont(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(size);
    return font;
}

} // namespace

VLGridView::VLGridView(QWidget* parent)
    : platform::ImageBrowserView(parent)
    , m_backgroundColor(Qt::white)
    , m_gridViewBackgroundLayer(std::make_unique<VLGridViewBackgroundLayer>())
{
    setFailureImage(VLThumbnailCache::failureImage());
    setMissingImage(VLThumbnailCache::missingImage());
    // The grid shows no text of its own to name it by.
    setAccessibleName(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLGridView.accessibleName"), QStringLiteral("Photos")));
    updateBackgroundLayerColor();
}

VLGridView::~VLGridView()
{
    forgetGroups();  // their headers stop observing this view while it is whole
}

bool VLGridView::hasLightBackground() const
{
    return vlWhiteLevel(m_backgroundColor) > 0.5;
}

void VLGridView::updateBackgroundLayerColor()
{
    const double white = vlWhiteLevel(m_backgroundColor);
    // A coloured background is painted as the grey of its lightness.
    m_gridViewBackgroundLayer->setBackgroundColor(QColor::fromRgbF(white, white, white, 1.0));
    viewport()->update();

    TextAttributes title{vlGridViewSystemFont(TitleFontSize), QColor()};
    TextAttributes subtitle{vlGridViewSystemFont(SubtitleFontSize), QColor()};
    if (white < 0.5) {
        title.color = Qt::white;
        subtitle.color = QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3);  // light grey
    } else {
        title.color = Qt::black;
        subtitle.color = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);  // dark grey
    }
    TextAttributes highlighted = title;
    highlighted.color = Qt::white;
    setCellsTitleAttributes(title);
    setCellsSubtitleAttributes(subtitle);
    setCellsHighlightedTitleAttributes(highlighted);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, m_backgroundColor);
    colours.setColor(QPalette::Window, m_backgroundColor);
    setPalette(colours);
}

void VLGridView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    updateBackgroundLayerColor();
    const auto observers = m_backgroundObservers;  // an observer may remove itself
    for (const auto& [token, observer] : observers) {
        try {
            observer();
        } catch (const std::exception& e) {
            platform::reportCaughtException(e, QStringLiteral("grid view background observer"));
        }
    }
}

void VLGridView::setMessage(const QString& message)
{
    m_message = message;
    m_gridViewBackgroundLayer->setMessage(message);
    viewport()->update();
}

Qt::DropActions VLGridView::draggingSourceOperationMaskForLocal(bool) const
{
    return Qt::CopyAction;
}

std::unique_ptr<VLGridCell> VLGridView::newCellForRepresentedItem(const platform::ImageBrowserItem& item,
                                                                  const CellFrames& frames)
{
    return std::make_unique<VLGridCell>(this, item, frames);
}

std::uint64_t VLGridView::addBackgroundColorObserver(std::function<void()> observer)
{
    const std::uint64_t token = m_nextObserverToken++;
    m_backgroundObservers.emplace(token, std::move(observer));
    return token;
}

void VLGridView::removeBackgroundColorObserver(std::uint64_t token)
{
    m_backgroundObservers.erase(token);
}

void VLGridView::paintBackground(QPainter& painter, const QRectF& rect)
{
    m_gridViewBackgroundLayer->drawInContext(painter, rect);
}

void VLGridView::drawDisclosureGroupHeader(QPainter& painter, std::size_t groupIndex, const QRectF& rect)
{
    // The base draws titles in the palette's text colour, which does not
    // follow the grid's background.
    setHeaderTitleColor(hasLightBackground() ? QColor(Qt::black) : QColor(Qt::white));
    platform::ImageBrowserView::drawDisclosureGroupHeader(painter, groupIndex, rect);
    setHeaderTitleColor(std::nullopt);
}

void VLGridView::paintCellForeground(QPainter& painter, const platform::ImageBrowserItem& item,
                                     const CellFrames& frames)
{
    newCellForRepresentedItem(item, frames)->drawForeground(painter);
}

bool VLGridView::isOptionClick() const
{
    return !m_disableOptionClicking && currentMouseEventType() == QEvent::MouseButtonRelease &&
           (currentMouseEventModifiers() & Qt::AltModifier);
}

void VLGridView::toggleGroup(std::size_t groupIndex, bool expand, bool animates)
{
    if (!isOptionClick()) {
        platform::ImageBrowserView::toggleGroup(groupIndex, expand, animates);
        return;
    }
    // Set while every group toggles, so that none of those counts as a click.
    m_disableOptionClicking = true;
    if (expand)
        expandAllGroups();
    else
        collapseAllGroups();
    m_disableOptionClicking = false;
}

void VLGridView::keyPressEvent(QKeyEvent* event)
{
    if (event->text() == QStringLiteral(" ") && !continuesTypedText(*event)) {
        const auto d = delegate();
        bool taken = false;
        if (d)
            platform::invokeCatchingExceptions([&] { taken = d->gridViewDidReceiveSpaceKeyDown(*this); },
                                               QStringLiteral("grid view delegate"));
        if (taken) {
            event->accept();
            return;
        }
    }
    platform::ImageBrowserView::keyPressEvent(event);
}
