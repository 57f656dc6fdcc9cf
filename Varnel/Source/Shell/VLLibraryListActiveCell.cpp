#include "Varnel/Source/Shell/VLLibraryListActiveCell.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"

#include <QtGui/QPainter>

const platform::Class& VLLibraryListActiveCell::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLLibraryListActiveCell>(QStringLiteral("VLLibraryListActiveCell")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibraryListActiveCell);

VLLibraryListActiveCell::VLLibraryListActiveCell() = default;
VLLibraryListActiveCell::~VLLibraryListActiveCell() = default;

std::shared_ptr<VLLibraryListActiveCell> VLLibraryListActiveCell::copy() const
{
    auto cell = std::make_shared<VLLibraryListActiveCell>();
    cell->setControlSize(controlSize());
    cell->setEnabled(isEnabled());
    cell->setEditable(isEditable());
    cell->setFont(font());
    cell->m_state = m_state;
    cell->m_transparent = m_transparent;
    cell->m_image = m_image;
    cell->m_controlView = m_controlView;
    return cell;
}

const QImage& VLLibraryListActiveCell::checkmarkImage()
{
    static const QImage image = [] {
        const QString path = platform::Bundle::main()->pathForResource(QStringLiteral("checkmark16"), QStringLiteral("png"));
        return path.isNull() ? QImage() : QImage(path);
    }();
    return image;
}

const QImage& VLLibraryListActiveCell::hoverImage()
{
    static const QImage image = [] {
        QImage hover(ImageSize, ImageSize, QImage::Format_ARGB32_Premultiplied);
        hover.fill(Qt::transparent);
        QPainter painter(&hover);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(0.5);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage& checkmark = checkmarkImage();
        if (!checkmark.isNull())
            painter.drawImage(QRectF(0, 0, ImageSize, ImageSize), checkmark, QRectF(checkmark.rect()));
        return hover;
    }();
    return image;
}

void VLLibraryListActiveCell::mouseEntered()
{
    m_image = hoverImage();
    if (m_controlView)
        m_controlView->updateCell(*this);
}

void VLLibraryListActiveCell::mouseExited()
{
    m_image = QImage();
    if (m_controlView)
        m_controlView->updateCell(*this);
}

void VLLibraryListActiveCell::drawWithFrame(QPainter& painter, const QRectF& frame) const
{
    if (m_transparent)
        return;
    const QImage& image = m_state ? checkmarkImage() : m_image;
    if (image.isNull())
        return;
    const QRectF target(frame.center().x() - ImageSize / 2.0, frame.center().y() - ImageSize / 2.0, ImageSize,
                        ImageSize);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target.toAlignedRect(), image);
    painter.restore();
}
