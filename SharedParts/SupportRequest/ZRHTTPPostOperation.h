#pragma once

// Posts a multipart/form-data body (RFC 7578) to a URL and waits for the
// answer: value entries and file entries in the order added. Run with
// start() on a thread of the caller's; then postError() (none only for a
// 2xx answer) and resultData() (the answer's body).
//
// The body, built whole in memory (the support form's attachments are
// small):
//   --<boundary>\r\n
//   Content-Disposition: form-data; name="<key>"\r\n
//   \r\n
//   <value>\r\n
//   --<boundary>\r\n
//   Content-Disposition: form-data; name="<key>"; filename="<name>"\r\n
//   Content-Type: application/octet-stream\r\n
//   Content-Transfer-Encoding: binary\r\n
//   \r\n
//   <file's bytes>\r\n
//   --<boundary>--\r\n
// Names between quotes carry '"', CR and LF as %22, %0D and %0A. The
// boundary is "0xKhTmLbOuNdArY" unless those bytes occur in a part, then a
// random one. A file that cannot be read stops the post before anything is
// sent. Only https URLs are posted to.

#include "SharedParts/SupportRequest/ZRSupportTransferSettings.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Operation.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <mutex>
#include <vector>

class ZRHTTPPostOperation : public platform::Operation
{
    PLATFORM_OBJECT(ZRHTTPPostOperation, platform::Operation)

public:
    // An empty or invalid URL raises an exception ("Tried to do HTTP post to
    // nil URL").
    explicit ZRHTTPPostOperation(const QUrl& postURL);
    ~ZRHTTPPostOperation() override;

    static const QByteArray DefaultBoundary;  // "0xKhTmLbOuNdArY"

    const QUrl& postURL() const { return m_postURL; }
    void setTransferSettings(const ZRSupportTransferSettings& settings) { m_settings = settings; }

    void addValue(const QByteArray& data, const QString& key);
    // The string's UTF-8 bytes.
    void addString(const QString& string, const QString& key);
    // The name in ASCII (what has none dropped, accents taken off); a name
    // of 76 characters or more is cut to 75, keeping its extension.
    static QString attachmentFriendlyFilename(const QString& name);
    // Nothing when no file is at the path; the field is "attachment", or
    // "attachment-2", "-3", ... when taken.
    void addAttachmentAtPath(const QString& path, const QString& filename);
    // The field names in the order added.
    QStringList keys() const;

    // The body and, through `boundary`, its boundary; null and the read
    // error when a file cannot be read.
    QByteArray gatherPostBodyDataWithError(QByteArray* boundary, platform::ErrorPtr* error) const;

    platform::ErrorPtr postError() const;
    QByteArray resultData() const;

    void main() override;

private:
    struct Entry
    {
        QString key;
        QByteArray data;     // value entries
        QString filename;    // file entries
        QString filePath;    // file entries
        bool isFile = false;
    };

    QUrl m_postURL;
    ZRSupportTransferSettings m_settings;
    std::vector<Entry> m_entries;
    mutable std::mutex m_mutex;
    platform::ErrorPtr m_postError;
    QByteArray m_resultData;
};
