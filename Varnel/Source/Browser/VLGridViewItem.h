#pragma once

// What the photo grid shows for one photo: the image to draw (a file path,
// a movie for the thumbnailer to take a poster frame from, or a file path
// with the rotation the view's workers turn its small picture by), title and subtitle, a unique identifier and a version,
// the badges over the thumbnail, and the file a preview shows. It also
// notices a photo whose file is missing.
//
// The representation and the identifier are made on first request and never
// refreshed; isPhotoMissing() is known once the representation is made.
// Existence is asked with VLImageFile::fileExistsForDisplayWithTimeout(0.05),
// so a slow disk never blocks drawing: only a file known to be absent counts
// as missing (at most two checks per item, the file and then the thumbnail).
//
// Made by the grid for each photo it shows; main thread only.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class VLBadge;
class VLPhoto;

class VLGridViewItem
{
public:
    enum class RepresentationType {
        Path,       // an image file's path
        MoviePath,  // a movie file's path; the thumbnailer makes its poster frame
        // An image file's path whose picture is turned clockwise by
        // imageRotation() degrees: the view's workers decode it at the cell's
        // size and turn the small picture, so that no photo is ever read,
        // turned or kept whole on the main thread.
        RotatedPath,
    };

    static constexpr double ExistenceTimeout = 0.05;

    explicit VLGridViewItem(VLPhoto* photo);
    ~VLGridViewItem();

    // The current image decoded reduced to at most `maxPixelSize` on its
    // longer side and turned clockwise by the photo's rotation (modulo 360),
    // moved to the origin; null when unreadable. It decodes: never on the
    // main thread at more than a cell's size.
    QImage rotatedImageRepresentation(int maxPixelSize) const;
    // Makes the representation once.
    void createRepresentation();
    // The photo's badges, then the missing-file badge (with the user default
    // "showMissingPhotoBadges"), then the custom badges.
    std::vector<std::shared_ptr<VLBadge>> badges() const;

    // "<library path>.<photo id>", made once.
    QString imageUID();
    QString imageTitle() const;
    // The representation, made when needed: a path, and for RotatedPath the
    // degrees its picture is turned clockwise by (0 for the others).
    RepresentationType imageRepresentationType();
    QString imageRepresentationPath();
    int imageRotation();
    // The subtitle key's value as the key tables format it; null without a key.
    QString imageSubtitle() const;
    // For a date subtitle, the day in the locale's short form ("7/1/09"),
    // drawn when the subtitle does not fit the cell; null for other keys.
    QString imageShortSubtitle() const;
    // The photo's own preview file when it exists, else the "missing" image.
    QUrl previewItemURL() const;

    VLPhoto* photo() const { return m_photo; }
    const QString& subtitleKeyPath() const { return m_subtitleKeyPath; }
    void setSubtitleKeyPath(const QString& keyPath) { m_subtitleKeyPath = keyPath; }
    const std::optional<std::vector<std::shared_ptr<VLBadge>>>& customBadges() const { return m_customBadges; }
    void setCustomBadges(const std::optional<std::vector<std::shared_ptr<VLBadge>>>& badges) { m_customBadges = badges; }
    bool isPhotoMissing() const { return m_isPhotoMissing; }
    std::uint64_t imageVersion() const { return m_imageVersion; }
    void setImageVersion(std::uint64_t version) { m_imageVersion = version; }
    const QString& identifier() const { return m_identifier; }

    // The shared missing-file badge: bottom left, "exclamation_dark" on light
    // backgrounds and "exclamation" on dark ones.
    static std::shared_ptr<VLBadge> missingImageBadge();

private:
    VLPhoto* m_photo;
    QString m_subtitleKeyPath;
    bool m_hasRepresentation = false;
    RepresentationType m_representationType = RepresentationType::Path;
    QString m_representationPath;
    int m_rotation = 0;
    std::optional<std::vector<std::shared_ptr<VLBadge>>> m_customBadges;
    bool m_isPhotoMissing = false;
    std::uint64_t m_imageVersion = 0;
    QString m_identifier;
};
