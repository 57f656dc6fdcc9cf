#include "ZRAppKit/Update/ZRAppcastItem.h"

ZRAppcastItem::ZRAppcastItem(QString title, QUrl releaseNotesURL, QHash<QString, QString> enclosureAttributes)
    : m_title(std::move(title))
    , m_releaseNotesURL(std::move(releaseNotesURL))
    , m_attributes(std::move(enclosureAttributes))
{
}

QString ZRAppcastItem::attribute(const QString& name) const
{
    return m_attributes.value(name);
}

QUrl ZRAppcastItem::fileURL() const
{
    return QUrl(attribute(QStringLiteral("url")), QUrl::StrictMode);
}

std::int64_t ZRAppcastItem::length() const
{
    bool ok = false;
    const qlonglong value = attribute(QStringLiteral("length")).trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

QString ZRAppcastItem::versionString() const
{
    return attribute(QStringLiteral("varn:version"));
}

QString ZRAppcastItem::displayVersionString() const
{
    const QString display = attribute(QStringLiteral("varn:shortVersionString"));
    return display.isEmpty() ? versionString() : display;
}

QString ZRAppcastItem::minimumSystemVersion() const
{
    return attribute(QStringLiteral("varn:minimumSystemVersion"));
}

QString ZRAppcastItem::signature() const
{
    return attribute(QStringLiteral("varn:signature"));
}
