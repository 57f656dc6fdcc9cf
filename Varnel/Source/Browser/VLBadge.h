#pragma once

// A small picture in one corner of a thumbnail: flagged, hidden, alias, a
// missing file, or one a grid's data source adds. It has an image for light
// backgrounds and, optionally, one for dark backgrounds (lightBadgeImage(),
// which answers the light-background image while none is set).
//
// layerWithBadges() lays a list out over a thumbnail area: per corner type
// (0 top left, 1 top right, 2 bottom left, 3 bottom right), in list order, a
// 24 x 24 square in the corner, each next one 24 further towards the middle;
// other types get no place. A badge without an image keeps its place and
// draws nothing. Drawing is the grid's.
//
// Immutable once shared (the shared badges are made once per process); any
// thread may read a shared badge.

#include <QtCore/QRectF>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>
#include <vector>

class VLPhotoBadge;

class VLBadge
{
public:
    static constexpr double BadgeSize = 24.0;

    VLBadge(std::int32_t badgeType, QImage badgeImage);

    // The first image of each file (a file that cannot be read gives none).
    static std::shared_ptr<VLBadge> badgeWithImageURL(const QUrl& imageURL, std::int32_t badgeType);
    static std::shared_ptr<VLBadge> badgeWithImageURL(const QUrl& imageURL, const QUrl& lightImageURL,
                                                      std::int32_t badgeType);
    // The badge of one of a photo's badges, made once per image and type.
    static std::shared_ptr<VLBadge> badgeForPhotoBadge(const VLPhotoBadge& photoBadge);

    const QImage& badgeImage() const { return m_badgeImage; }
    void setBadgeImage(const QImage& image) { m_badgeImage = image; }
    // The image for dark backgrounds; badgeImage() while none is set.
    const QImage& lightBadgeImage() const { return m_lightBadgeImage.isNull() ? m_badgeImage : m_lightBadgeImage; }
    void setLightBadgeImage(const QImage& image) { m_lightBadgeImage = image; }
    std::int32_t badgeType() const { return m_badgeType; }
    void setBadgeType(std::int32_t badgeType) { m_badgeType = badgeType; }

    // One placed badge: its square inside the area (y from the top) and the
    // image to draw there (null: nothing).
    struct Placement {
        std::shared_ptr<const VLBadge> badge;
        QRectF rect;
        QImage image;
    };
    // The places of the badges over `area`, corner by corner (0, 1, 2, 3),
    // with the dark-background images when `useLightImages`.
    static std::vector<Placement> layerWithBadges(const std::vector<std::shared_ptr<VLBadge>>& badges,
                                                  bool useLightImages, const QRectF& area);

private:
    QImage m_badgeImage;
    QImage m_lightBadgeImage;
    std::int32_t m_badgeType;
};
