#include "Varnel/Source/Duplicates/VLPropertyIndexer.h"

#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLPropertyIndexer::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLPropertyIndexer>(QStringLiteral("VLPropertyIndexer")).factory());
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPropertyIndexer);

VLPropertyIndexer::VLPropertyIndexer(const QStringList& propertyKeyPaths)
    : m_propertyKeyPaths(propertyKeyPaths)
{
}

QString VLPropertyIndexer::keyForPhoto(VLPhoto* photo) const
{
    // "name=text" per key path, joined by "&". Asked of every photo: the
    // texts are read first and the key is written once, in place.
    QString single;
    QStringList texts;
    qsizetype length = 0;
    for (const QString& name : m_propertyKeyPaths) {
        const platform::Value value = photo->valueForKey(name);
        QString text;
        if (value.isString())
            text = value.string();
        else if (value.isDate())
            text = value.toDate().description();
        else if (!value.isNone() && !value.isNull())
            text = value.description();
        if (text.isNull())
            return QString();
        length += name.size() + 2 + text.size();
        if (m_propertyKeyPaths.size() == 1)
            single = std::move(text);
        else
            texts.append(std::move(text));
    }
    QString key;  // null without key paths
    if (length > 0)
        key.reserve(length);
    for (qsizetype i = 0; i < m_propertyKeyPaths.size(); ++i) {
        const QString& text = m_propertyKeyPaths.size() == 1 ? single : texts[i];
        if (!key.isEmpty())
            key += QLatin1Char('&');
        key += m_propertyKeyPaths[i];
        key += QLatin1Char('=');
        key += text;
    }
    return key;
}

void VLPropertyIndexer::indexPhoto(VLPhoto* photo)
{
    const QString key = keyForPhoto(photo);
    if (!key.isNull())
        addPhotoToIndex(photo, platform::Value(key));
}

platform::ValueDictionary VLPropertyIndexer::debugDictionary() const
{
    platform::ValueDictionary dictionary = VLDuplicateIndexer::debugDictionary();
    platform::ValueArray keyPaths;
    for (const QString& keyPath : m_propertyKeyPaths)
        keyPaths.emplace_back(keyPath);
    dictionary[QStringLiteral("propertyKeyPaths")] = platform::Value(keyPaths);
    return dictionary;
}
