#pragma once

// The host's photo object: attributes read from and written to the open
// library. Setters change the library at once (throwing ScriptError when
// it refuses); setValuesForKeysWithDictionary: changes several in one go.

#include "StandIns/iPhoto/LibraryObject.h"

#include "Platform/Foundation/Date.h"

namespace standin {
struct ContentsPhoto;
}

namespace iphotostandin {

class IPPhotoObjCProxy : public LibraryObject
{
    PLATFORM_OBJECT(IPPhotoObjCProxy, LibraryObject)
public:
    using LibraryObject::LibraryObject;

    std::int64_t uniqueID() const { return m_key + ScriptIDOffset; }
    QString name() const;
    QString comment() const;
    platform::Value date() const;
    int rating() const;
    bool flagged() const;
    bool hidden() const;
    bool isInTrash() const;
    platform::Value latitude() const;
    platform::Value longitude() const;
    QString path() const;
    QString originalPath() const;
    QString imageFilename() const;
    platform::ValueArray keywords() const;
    platform::Value event() const;

    void setName(const QString& name);
    void setComment(const QString& comment);
    void setDate(const platform::Value& date);
    void setRating(int rating);
    void setFlagged(bool flagged);
    void setHidden(bool hidden);
    void setLatitude(const platform::Value& latitude);
    void setLongitude(const platform::Value& longitude);
    // Every key of the dictionary in one change of the library.
    void setValuesForKeysWithDictionary(const platform::ValueDictionary& values);

    const standin::ContentsPhoto* record() const;

private:
    bool isFlaggedMethod() const { return flagged(); }
    bool isHiddenMethod() const { return hidden(); }
};

} // namespace iphotostandin
