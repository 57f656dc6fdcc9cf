#include "Varnel/Source/Browser/VLBadge.h"

#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include <QtCore/QHash>
#include <QtGui/QImageReader>

#include <mutex>

namespace vlbadge {

QImage firstImageAtURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return QImage();
    QImageReader reader(url.toLocalFile());
    return reader.read();  // null when unreadable
}

} // namespace vlbadge

VLBadge::VLBadge(std::int32_t badgeType, QImage badgeImage) : m_badgeImage(std::move(badgeImage)), m_badgeType(badgeType)
{
}

std::shared_ptr<VLBadge> VLBadge::badgeWithImageURL(const QUrl& imageURL, std::int32_t badgeType)
{
    return badgeWithImageURL(imageURL, QUrl(), badgeType);
}

std::shared_ptr<VLBadge> VLBadge::badgeWithImageURL(const QUrl& imageURL, const QUrl& lightImageURL,
                                                    std::int32_t badgeType)
{
    auto badge = std::make_shared<VLBadge>(badgeType, vlbadge::firstImageAtURL(imageURL));
    if (!lightImageURL.isEmpty())
        badge->setLightBadgeImage(vlbadge::firstImageAtURL(lightImageURL));
    return badge;
}

std::shared_ptr<VLBadge> VLBadge::badgeForPhotoBadge(const VLPhotoBadge& photoBadge)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<VLBadge>> made;
    const QString key = QString::number(photoBadge.badgeType()) + QLatin1Char(' ') + photoBadge.imageURL().toString();
    std::lock_guard lock(mutex);
    std::shared_ptr<VLBadge>& badge = made[key];
    if (!badge)
        badge = badgeWithImageURL(photoBadge.imageURL(), photoBadge.badgeType());
    return badge;
}

std::vector<VLBadge::Placement> VLBadge::layerWithBadges(const std::vector<std::shared_ptr<VLBadge>>& badges,
                                                         bool useLightImages, const QRectF& area)
{
    std::vector<Placement> placed;
    for (std::int32_t corner = 0; corner <= 3; ++corner) {
        int n = 0;
        for (const std::shared_ptr<VLBadge>& badge : badges) {
            if (!badge || badge->badgeType() != corner)
                continue;
            const double offset = BadgeSize * n++;
            const bool top = corner == 0 || corner == 1;
            const bool left = corner == 0 || corner == 2;
            const double x = left ? area.left() + offset : area.right() - offset - BadgeSize;
            const double y = top ? area.top() : area.bottom() - BadgeSize;
            placed.push_back({badge, QRectF(x, y, BadgeSize, BadgeSize),
                              useLightImages ? badge->lightBadgeImage() : badge->badgeImage()});
        }
    }
    return placed;
}
