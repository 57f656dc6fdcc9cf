#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupViewController.h"

#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupCellView.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupScroller.h"
#include "Varnel/Source/Duplicates/Panes/VLDuplicateGroupView.h"

#include "Varnel/Source/Browser/VLColorAdditions.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"

#include "ZRAppKit/ViewControllers/ZRFormRegistry.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/Exception.h"

#include "ui_DuplicateGroup.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <cmath>

ZR_REGISTER_FORM("DuplicateGroup", Ui::DuplicateGroup);

const platform::Class& VLDuplicateGroupViewController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateGroupViewController>(QStringLiteral("VLDuplicateGroupViewController")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateGroupViewController);

double VLDuplicateGroupViewController::photoWidthForCellWidth(double cellWidth, unsigned numPhotos)
{
    return std::floor((cellWidth - 20) / double(std::max(1u, numPhotos)));
}

double VLDuplicateGroupViewController::photoWidthForImageWidth(double imageWidth)
{
    return imageWidth + 10;
}

VLDuplicateGroupViewController::VLDuplicateGroupViewController() = default;

VLDuplicateGroupViewController::~VLDuplicateGroupViewController() = default;

void VLDuplicateGroupViewController::loadView()
{
    auto* cell = new VLDuplicateGroupCellView;
    const ZRFormInstance form = ZRFormRegistry::setupForm(QString::fromLatin1(FormName), cell);
    const auto* ui = form.as<Ui::DuplicateGroup>();
    PLATFORM_ASSERT(ui != nullptr);
    m_duplicateGroupView = ui->duplicateGroupView;
    m_duplicateGroupScrollView = ui->duplicateGroupScrollView;
    m_duplicateGroupScrollView->setHorizontalScrollBar(new VLDuplicateGroupScroller);
    m_duplicateGroupScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setView(cell);
    cell->setResizeHandler([this] { updateViewSize(); });
    m_duplicateGroupView->setDuplicateGroup(duplicateGroup());
    m_duplicateGroupView->setSelectedPhoto(m_selectedPhoto);
}

void VLDuplicateGroupViewController::setRepresentedObject(const platform::Value& object)
{
    platform::ViewController::setRepresentedObject(object);
    if (VLDuplicateGroupView* row = duplicateGroupView())
        row->setDuplicateGroup(duplicateGroup());
    updateViewSize();
}

std::shared_ptr<VLDuplicateGroup> VLDuplicateGroupViewController::duplicateGroup() const
{
    return representedObject().objectAs<VLDuplicateGroup>();
}

VLDuplicateGroupCellView* VLDuplicateGroupViewController::cellView()
{
    return static_cast<VLDuplicateGroupCellView*>(view());
}

VLDuplicateGroupView* VLDuplicateGroupViewController::duplicateGroupView()
{
    view();
    return m_duplicateGroupView.data();
}

QScrollArea* VLDuplicateGroupViewController::duplicateGroupScrollView()
{
    view();
    return m_duplicateGroupScrollView.data();
}

void VLDuplicateGroupViewController::updateViewSize()
{
    VLDuplicateGroupCellView* cell = cellView();
    VLDuplicateGroupView* row = m_duplicateGroupView.data();
    QScrollArea* scrollView = m_duplicateGroupScrollView.data();
    if (!cell || !row || !scrollView)
        return;
    const double photoWidth = photoWidthForCellWidth(cell->width(), m_numVisiblePhotosPerGroup);
    const auto group = duplicateGroup();
    const std::size_t count = group ? group->orderedPhotos().size() : 0;
    scrollView->setHorizontalScrollBarPolicy(count > m_numVisiblePhotosPerGroup ? Qt::ScrollBarAlwaysOn
                                                                                 : Qt::ScrollBarAlwaysOff);
    // The row keeps the cell's whole height: its bottom strip, where the
    // scroller sits, is the room each column leaves for it.
    const QMargins margins = cell->layout() ? cell->layout()->contentsMargins() : QMargins();
    const int rowHeight = std::max(0, cell->height() - margins.top() - margins.bottom());
    row->resize(int(std::max(0.0, photoWidth * double(count))), rowHeight);
}

void VLDuplicateGroupViewController::setBackgroundColor(const QColor& color)
{
    const double white = vlWhiteLevel(color);
    VLDuplicateGroupCellView* cell = cellView();
    cell->setLayerBackgroundColor(QColor::fromRgbF(float(white), float(white), float(white), 1.0f));
    m_backgroundColor = color;
    if (VLDuplicateGroupView* row = m_duplicateGroupView.data())
        row->setBackgroundColor(color);
    if (QScrollArea* scrollView = m_duplicateGroupScrollView.data()) {
        QPalette palette = scrollView->viewport()->palette();
        palette.setColor(QPalette::Window, color);
        scrollView->viewport()->setPalette(palette);
        scrollView->viewport()->setAutoFillBackground(true);
    }
    const QColor text = white < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    if (VLDuplicateGroupView* row = m_duplicateGroupView.data())
        row->setTextColor(text);
    cell->setBorderColor(text);
    cell->update();
}

void VLDuplicateGroupViewController::setBackgroundColor(const platform::Color& color)
{
    setBackgroundColor(vlQColor(color));
}

void VLDuplicateGroupViewController::setNoticeProvider(NoticeProvider provider)
{
    if (!provider) {
        cellView()->setNoticeProvider(nullptr);
        return;
    }
    cellView()->setNoticeProvider([this, provider = std::move(provider)] {
        const auto group = duplicateGroup();
        return group ? provider(*group) : QString();
    });
}

void VLDuplicateGroupViewController::setSelectedPhoto(VLPhoto* photo)
{
    m_selectedPhoto = photo;
    if (VLDuplicateGroupView* row = m_duplicateGroupView.data())
        row->setSelectedPhoto(photo);
}
