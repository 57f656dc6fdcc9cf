#include "Varnel/Readers/ScavengerTestSupport.h"

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLIDList.h"
#include "Varnel/Source/VLManagedObject/VLAlbumGroup.h"
#include "Varnel/Source/VLManagedObject/VLEvent.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>

namespace scavengertest {

fixtures::LooseFile jpeg(const QString& path, std::optional<platform::Date> date, int seed)
{
    fixtures::LooseFile file;
    file.relativePath = path;
    file.content.exifDate = date;
    file.content.seed = seed;
    return file;
}

namespace {

QString relative(const QString& path, const QString& libraryPath)
{
    return path.startsWith(libraryPath + QLatin1Char('/')) ? path.mid(libraryPath.size() + 1) : path;
}

QString localText(platform::Date date, const char* format)
{
    const int offset = platform::TimeZone::system().secondsFromGMT(date);
    return date.addingTimeInterval(offset).toQDateTime().toUTC().toString(QString::fromLatin1(format));
}

} // namespace

QString photoText(VLPhoto& photo, const QString& libraryPath)
{
    QString text;
    if (VLImageFile* current = photo.image())
        text = relative(current->path(), libraryPath);
    if (VLImageFile* original = photo.originalImage()) {
        if (original != photo.image())
            text += QStringLiteral(" < ") + relative(original->path(), libraryPath);
    }
    if (!photo.isScavengedValue())
        text += QStringLiteral(" [library]");
    return text;
}

QStringList eventOutline(VLArchive& archive, const QString& libraryPath, bool dates)
{
    QHash<std::int64_t, VLPhoto*> photos;
    for (VLPhoto* photo : archive.photos().value_or(std::vector<VLPhoto*>{}))
        photos.insert(photo->idValue(), photo);
    const auto describe = [&](VLPhoto* photo) {
        QString text = photoText(*photo, libraryPath);
        if (dates) {
            const std::optional<platform::Date> date = photo->date();
            text += date ? QStringLiteral("{") + date->toQDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               + QStringLiteral("}")
                         : QStringLiteral("{}");
        }
        return text;
    };
    QStringList lines;
    QSet<std::int64_t> placed;
    for (VLEvent* event : archive.events().value_or(std::vector<VLEvent*>{})) {
        QString label = event->name();
        if (label.isEmpty()) {
            const std::optional<platform::Date> date = event->date();
            label = date ? QStringLiteral("@") + localText(*date, "yyyy-MM-dd HH:mm") : QStringLiteral("(unnamed)");
        }
        QStringList members;
        const std::shared_ptr<VLIDList> ids = event->photoIDList();
        for (std::int64_t id : ids ? ids->ids() : std::vector<std::int64_t>{}) {
            placed.insert(id);
            VLPhoto* photo = photos.value(id);
            members.append(photo ? describe(photo) : QStringLiteral("(missing %1)").arg(id));
        }
        lines.append(label + QStringLiteral(": ") + members.join(QStringLiteral(" | ")));
    }
    QStringList loose;
    for (VLPhoto* photo : archive.photos().value_or(std::vector<VLPhoto*>{})) {
        if (!placed.contains(photo->idValue()))
            loose.append(describe(photo));
    }
    if (!loose.isEmpty()) {
        loose.sort();
        lines.append(QStringLiteral("(no event): ") + loose.join(QStringLiteral(" | ")));
    }
    lines.sort();
    return lines;
}

QStringList groupNames(VLArchive& archive, std::int64_t groupID)
{
    QStringList names;
    for (VLAlbumGroup* group : archive.albumGroups().value_or(std::vector<VLAlbumGroup*>{})) {
        if (group->idValue() != groupID)
            continue;
        for (VLContainer* member : group->orderedAlbums())
            names.append(member->valueForKey(QStringLiteral("name")).toString());
    }
    return names;
}

QString recoveryProblems(VLArchive& archive, const QString& libraryPath, const QStringList& imageFiles)
{
    QStringList problems;
    QHash<QString, int> photosByPath;
    QHash<std::int64_t, int> eventsByPhoto;
    const std::vector<VLPhoto*> photos = archive.photos().value_or(std::vector<VLPhoto*>{});
    for (VLPhoto* photo : photos) {
        QSet<QString> paths;
        for (VLImageFile* file : photo->imageFiles())
            paths.insert(relative(file->path(), libraryPath));
        for (const QString& path : paths)
            ++photosByPath[path];
    }
    QHash<std::int64_t, std::int64_t> eventOfPhoto;
    for (VLEvent* event : archive.events().value_or(std::vector<VLEvent*>{})) {
        const std::shared_ptr<VLIDList> ids = event->photoIDList();
        for (std::int64_t id : ids ? ids->ids() : std::vector<std::int64_t>{}) {
            ++eventsByPhoto[id];
            eventOfPhoto.insert(id, event->idValue());
        }
    }
    for (const QString& path : imageFiles) {
        const int count = photosByPath.value(path);
        if (count != 1)
            problems.append(QStringLiteral("%1 is in %2 photos").arg(path).arg(count));
    }
    for (VLPhoto* photo : photos) {
        const int count = eventsByPhoto.value(photo->idValue());
        if (count != 1)
            problems.append(QStringLiteral("photo %1 is in %2 events").arg(photo->idValue()).arg(count));
        else if (photo->eventIDValue() != eventOfPhoto.value(photo->idValue()))
            problems.append(QStringLiteral("photo %1 names event %2").arg(photo->idValue()).arg(photo->eventIDValue()));
    }
    return problems.join(QLatin1Char('\n'));
}

} // namespace scavengertest
