#pragma once

// One release of an update feed: an RSS 2.0 item with its title, its
// release-notes link and its enclosure. The enclosure's attributes are kept
// by their names as written ("url", "length", "varn:version"), so that the
// compatibility check can ask for "varn:iPhotoMaxVersion" and the like.
//
// Framework attributes of the enclosure:
//   "url"                          where the release is downloaded (https only)
//   "length"                       its exact size in bytes
//   "varn:version"                 its bundle version, compared with CFBundleVersion
//   "varn:shortVersionString"      its display version (the version when absent)
//   "varn:minimumSystemVersion"    the oldest system it runs on (empty: any)
//   "varn:signature"               Ed25519 signature of the file, base64
//
// Immutable once read; any thread.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>

class ZRAppcastItem
{
public:
    ZRAppcastItem(QString title, QUrl releaseNotesURL, QHash<QString, QString> enclosureAttributes);

    QString title() const { return m_title; }
    QUrl releaseNotesURL() const { return m_releaseNotesURL; }

    // The enclosure's attribute of that name as written; null when absent.
    QString attribute(const QString& name) const;
    const QHash<QString, QString>& enclosureAttributes() const { return m_attributes; }

    QUrl fileURL() const;
    // -1 when absent or not a whole number.
    std::int64_t length() const;
    QString versionString() const;
    QString displayVersionString() const;
    QString minimumSystemVersion() const;
    QString signature() const;

private:
    QString m_title;
    QUrl m_releaseNotesURL;
    QHash<QString, QString> m_attributes;
};
