#include "Varnel/Source/Browser/VLGridViewItem.h"

#include "Varnel/Source/Browser/VLBadge.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Imaging/Thumbnailer.h"

namespace vlgridviewitem {

bool existsForDisplay(VLImageFile* file)
{
    return file && !file->path().isEmpty() && file->fileExistsForDisplayWithTimeout(VLGridViewItem::ExistenceTimeout);
}

QUrl resourceURL(const QString& name, const QString& extension)
{
    const auto bundle = platform::Bundle::main();
    const QString path = bundle ? bundle->pathForResource(name, extension) : QString();
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace vlgridviewitem

VLGridViewItem::VLGridViewItem(VLPhoto* photo) : m_photo(photo) {}

VLGridViewItem::~VLGridViewItem() = default;

QImage VLGridViewItem::rotatedImageRepresentation(int maxPixelSize) const
{
    VLImageFile* file = m_photo ? m_photo->image() : nullptr;
    if (!file)
        return QImage();
    // Turned as given, modulo 360 (450 turns like 90); the turned extent
    // starts at the origin.
    return platform::Thumbnailer::rotated(platform::Thumbnailer::thumbnail(file->path(), maxPixelSize),
                                          m_photo->rotationValue());
}

void VLGridViewItem::createRepresentation()
{
    if (m_hasRepresentation || !m_photo)
        return;
    m_hasRepresentation = true;
    VLImageFile* file = nullptr;
    if (m_photo->isMovie()) {
        file = m_photo->originalImage() ? m_photo->originalImage() : m_photo->image();
        if (vlgridviewitem::existsForDisplay(file)) {
            m_representationType = RepresentationType::MoviePath;
            m_representationPath = file->path();
            return;
        }
    } else {
        file = m_photo->image();
        if (vlgridviewitem::existsForDisplay(file)) {
            m_representationPath = file->path();
            if (!m_photo->originalImage() && m_photo->rotationValue() != 0) {
                m_representationType = RepresentationType::RotatedPath;
                m_rotation = m_photo->rotationValue();
            } else {
                m_representationType = RepresentationType::Path;
            }
            return;
        }
    }
    m_isPhotoMissing = true;
    m_representationType = RepresentationType::Path;
    VLImageFile* thumbnail = m_photo->thumbnailImage();
    if (vlgridviewitem::existsForDisplay(thumbnail))
        m_representationPath = thumbnail->path();
    else
        m_representationPath = file ? file->path() : QString();
}

std::vector<std::shared_ptr<VLBadge>> VLGridViewItem::badges() const
{
    std::vector<std::shared_ptr<VLBadge>> made;
    if (m_photo) {
        for (const auto& photoBadge : m_photo->badges()) {
            if (photoBadge)
                made.push_back(VLBadge::badgeForPhotoBadge(*photoBadge));
        }
    }
    if (m_isPhotoMissing
        && platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("showMissingPhotoBadges")))
        made.push_back(missingImageBadge());
    if (m_customBadges)
        made.insert(made.end(), m_customBadges->begin(), m_customBadges->end());
    return made;
}

QString VLGridViewItem::imageUID()
{
    if (m_identifier.isNull() && m_photo) {
        QString libraryPath;
        if (const std::shared_ptr<VLArchive> archive = m_photo->archive()) {
            if (const std::shared_ptr<VLLibrary> library = archive->library())
                libraryPath = library->path();
        }
        m_identifier = platform::format(QStringLiteral("%@.%@"), libraryPath, m_photo->valueForKey(QStringLiteral("id")));
    }
    return m_identifier;
}

QString VLGridViewItem::imageTitle() const
{
    return m_photo ? m_photo->name() : QString();
}

VLGridViewItem::RepresentationType VLGridViewItem::imageRepresentationType()
{
    createRepresentation();
    return m_representationType;
}

QString VLGridViewItem::imageRepresentationPath()
{
    createRepresentation();
    return m_representationPath;
}

int VLGridViewItem::imageRotation()
{
    createRepresentation();
    return m_rotation;
}

QString VLGridViewItem::imageSubtitle() const
{
    if (!m_photo || m_subtitleKeyPath.isEmpty())
        return QString();
    const platform::Value value = m_photo->displayStringForKey(m_subtitleKeyPath);
    if (value.isNone() || value.isNull())
        return QString();
    return value.isString() ? value.string() : value.description();
}

QString VLGridViewItem::imageShortSubtitle() const
{
    if (!m_photo || m_subtitleKeyPath.isEmpty())
        return QString();
    const auto formatter = std::dynamic_pointer_cast<platform::DateFormatter>(
        VLManagedObject::formatterForKey(VLPhoto::staticClass(), m_subtitleKeyPath));
    const platform::Value value = m_photo->valueForKeyPath(m_subtitleKeyPath);
    if (!formatter || !value.isDate())
        return QString();
    // The day alone in the locale's short form, in the formatter's zone.
    platform::DateFormatter shortForm;
    shortForm.setLocale(formatter->localeIdentifier());
    shortForm.setTimeZone(formatter->timeZone());
    shortForm.setDateStyle(platform::DateFormatter::Style::Short);
    return shortForm.stringForObjectValue(value);
}

QUrl VLGridViewItem::previewItemURL() const
{
    const QUrl own = m_photo ? m_photo->previewItemURL() : QUrl();
    if (own.isLocalFile() && platform::FileManager().fileExistsAtPath(own.toLocalFile()))
        return own;
    return vlgridviewitem::resourceURL(QStringLiteral("missing"), QStringLiteral("png"));
}

std::shared_ptr<VLBadge> VLGridViewItem::missingImageBadge()
{
    static const std::shared_ptr<VLBadge> badge = VLBadge::badgeWithImageURL(
        vlgridviewitem::resourceURL(QStringLiteral("exclamation_dark"), QStringLiteral("png")),
        vlgridviewitem::resourceURL(QStringLiteral("exclamation"), QStringLiteral("png")), 2);
    return badge;
}
