#include "StandIns/iPhoto/IPPhotoObjCProxy.h"

#include "StandIns/iPhoto/PhotoLibraryDatabase.h"
#include "StandIns/iPhoto/ScriptError.h"

#include "Platform/AppleEvents/AEStatus.h"

namespace iphotostandin {

namespace {

platform::Date photoDateArgument(const platform::Value& value)
{
    if (!value.isDate())
        throw ScriptError(platform::aestatus::CoercionFailed, QStringLiteral("A photo's date must be a date."));
    return value.toDate();
}

double photoNumberArgument(const platform::Value& value)
{
    if (!value.isNumber())
        throw ScriptError(platform::aestatus::CoercionFailed, QStringLiteral("Expected a number."));
    return value.toDouble();
}

} // namespace

const platform::Class& IPPhotoObjCProxy::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<IPPhotoObjCProxy>(QStringLiteral("IPPhotoObjCProxy"))
            .attribute<&IPPhotoObjCProxy::uniqueID>(QStringLiteral("uniqueID"))
            .attribute<&IPPhotoObjCProxy::name, &IPPhotoObjCProxy::setName>(QStringLiteral("name"))
            .attribute<&IPPhotoObjCProxy::name, &IPPhotoObjCProxy::setName>(QStringLiteral("title"))
            .attribute<&IPPhotoObjCProxy::comment, &IPPhotoObjCProxy::setComment>(QStringLiteral("comment"))
            .attribute<&IPPhotoObjCProxy::date, &IPPhotoObjCProxy::setDate>(QStringLiteral("date"))
            .attribute<&IPPhotoObjCProxy::rating, &IPPhotoObjCProxy::setRating>(QStringLiteral("rating"))
            .attribute<&IPPhotoObjCProxy::flagged, &IPPhotoObjCProxy::setFlagged>(QStringLiteral("flagged"))
            .attribute<&IPPhotoObjCProxy::hidden, &IPPhotoObjCProxy::setHidden>(QStringLiteral("hidden"))
            .attribute<&IPPhotoObjCProxy::isInTrash>(QStringLiteral("isInTrash"))
            .attribute<&IPPhotoObjCProxy::latitude, &IPPhotoObjCProxy::setLatitude>(QStringLiteral("latitude"))
            .attribute<&IPPhotoObjCProxy::longitude, &IPPhotoObjCProxy::setLongitude>(QStringLiteral("longitude"))
            .attribute<&IPPhotoObjCProxy::path>(QStringLiteral("path"))
            .attribute<&IPPhotoObjCProxy::originalPath>(QStringLiteral("originalPath"))
            .attribute<&IPPhotoObjCProxy::imageFilename>(QStringLiteral("imageFilename"))
            .orderedToMany<&IPPhotoObjCProxy::keywords>(QStringLiteral("keywords"))
            .toOne<&IPPhotoObjCProxy::event>(QStringLiteral("event"))
            .method<&IPPhotoObjCProxy::isFlaggedMethod>(QStringLiteral("isFlagged"))
            .method<&IPPhotoObjCProxy::isHiddenMethod>(QStringLiteral("isHidden"))
            .method<&IPPhotoObjCProxy::setFlagged>(QStringLiteral("setIsFlagged:"))
            .method<&IPPhotoObjCProxy::setHidden>(QStringLiteral("setIsHidden:"))
            .method<&IPPhotoObjCProxy::setValuesForKeysWithDictionary>(QStringLiteral("setValuesForKeysWithDictionary:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(IPPhotoObjCProxy);

const standin::ContentsPhoto* IPPhotoObjCProxy::record() const
{
    return m_database ? m_database->photoRecord(m_key) : nullptr;
}

QString IPPhotoObjCProxy::name() const
{
    const auto* photo = record();
    return photo ? photo->name : QString();
}

QString IPPhotoObjCProxy::comment() const
{
    const auto* photo = record();
    return photo ? photo->comment : QString();
}

platform::Value IPPhotoObjCProxy::date() const
{
    const auto* photo = record();
    return photo ? platform::Value(photo->date) : platform::Value();
}

int IPPhotoObjCProxy::rating() const
{
    const auto* photo = record();
    return photo ? photo->rating : 0;
}

bool IPPhotoObjCProxy::flagged() const
{
    const auto* photo = record();
    return photo && photo->flagged;
}

bool IPPhotoObjCProxy::hidden() const
{
    const auto* photo = record();
    return photo && photo->hidden;
}

bool IPPhotoObjCProxy::isInTrash() const
{
    const auto* photo = record();
    return photo && photo->inTrash;
}

platform::Value IPPhotoObjCProxy::latitude() const
{
    const auto* photo = record();
    return photo && photo->latitude ? platform::Value(*photo->latitude) : platform::Value();
}

platform::Value IPPhotoObjCProxy::longitude() const
{
    const auto* photo = record();
    return photo && photo->longitude ? platform::Value(*photo->longitude) : platform::Value();
}

QString IPPhotoObjCProxy::path() const
{
    const auto* photo = record();
    return photo ? photo->imagePath : QString();
}

QString IPPhotoObjCProxy::originalPath() const
{
    const auto* photo = record();
    return photo ? photo->originalPath : QString();
}

QString IPPhotoObjCProxy::imageFilename() const
{
    const auto* photo = record();
    return photo ? photo->originalFileName : QString();
}

platform::ValueArray IPPhotoObjCProxy::keywords() const
{
    platform::ValueArray result;
    if (const auto* photo = record()) {
        for (standin::Id keyword : photo->keywords)
            result.push_back(m_database->keywordForKey(keyword));
    }
    return result;
}

platform::Value IPPhotoObjCProxy::event() const
{
    const auto* photo = record();
    return photo ? m_database->eventForKey(photo->event) : platform::Value();
}

void IPPhotoObjCProxy::setName(const QString& name)
{
    setValuesForKeysWithDictionary({{QStringLiteral("name"), platform::Value(name)}});
}

void IPPhotoObjCProxy::setComment(const QString& comment)
{
    setValuesForKeysWithDictionary({{QStringLiteral("comment"), platform::Value(comment)}});
}

void IPPhotoObjCProxy::setDate(const platform::Value& date)
{
    setValuesForKeysWithDictionary({{QStringLiteral("date"), date}});
}

void IPPhotoObjCProxy::setRating(int rating)
{
    setValuesForKeysWithDictionary({{QStringLiteral("rating"), platform::Value(rating)}});
}

void IPPhotoObjCProxy::setFlagged(bool flagged)
{
    setValuesForKeysWithDictionary({{QStringLiteral("flagged"), platform::Value(flagged)}});
}

void IPPhotoObjCProxy::setHidden(bool hidden)
{
    setValuesForKeysWithDictionary({{QStringLiteral("hidden"), platform::Value(hidden)}});
}

void IPPhotoObjCProxy::setLatitude(const platform::Value& latitude)
{
    setValuesForKeysWithDictionary({{QStringLiteral("latitude"), latitude}});
}

void IPPhotoObjCProxy::setLongitude(const platform::Value& longitude)
{
    setValuesForKeysWithDictionary({{QStringLiteral("longitude"), longitude}});
}

void IPPhotoObjCProxy::setValuesForKeysWithDictionary(const platform::ValueDictionary& values)
{
    standin::PhotoChanges changes;
    for (const auto& [key, value] : values) {
        if (key == QLatin1String("name") || key == QLatin1String("title")) {
            if (!value.isString())
                throw ScriptError(platform::aestatus::CoercionFailed, QStringLiteral("A photo's title must be text."));
            changes.name = value.toString();
        } else if (key == QLatin1String("comment")) {
            if (!value.isString())
                throw ScriptError(platform::aestatus::CoercionFailed, QStringLiteral("A photo's comment must be text."));
            changes.comment = value.toString();
        } else if (key == QLatin1String("date")) {
            changes.date = photoDateArgument(value);
        } else if (key == QLatin1String("rating")) {
            changes.rating = static_cast<int>(photoNumberArgument(value));
        } else if (key == QLatin1String("flagged")) {
            changes.flagged = value.toBool();
        } else if (key == QLatin1String("hidden")) {
            changes.hidden = value.toBool();
        } else if (key == QLatin1String("latitude")) {
            changes.latitude = photoNumberArgument(value);
        } else if (key == QLatin1String("longitude")) {
            changes.longitude = photoNumberArgument(value);
        } else {
            throw ScriptError(scripterror::CantSet, QStringLiteral("Can't set the photo's %1.").arg(key));
        }
    }
    m_database->changePhoto(m_key, changes);
}

} // namespace iphotostandin
