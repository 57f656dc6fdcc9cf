#pragma once

// Downloads a release's enclosure and proves it comes from the maker before
// anyone sees it:
//
//   1. the enclosure's "url" must be https, its "length" a positive size, and
//      both its signature and the application's public key present: otherwise
//      nothing is fetched;
//   2. the file goes into a new private folder (mkdtemp, mode 0700) below the
//      given parent; redirects may not lead to a less safe scheme; a transfer
//      that stalls for the timeout is ended;
//   3. a file that grows past "length" is cut off at once; one that ends
//      shorter is refused;
//   4. the Ed25519 signature is checked over the whole file.
//
// The completion runs once, on the main thread: with the verified file's
// path, or with the error after the private folder has been deleted. A
// download destroyed or cancelled before it completes deletes its folder as
// well. Nothing downloaded is ever opened or run here. Main thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtNetwork/QSslConfiguration>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class ZRAppcastItem;

class ZRUpdateDownload
{
public:
    struct Settings
    {
        QNetworkAccessManager* manager = nullptr;  // not owned; must outlive the download
        std::optional<QSslConfiguration> sslConfiguration;
        int transferTimeoutMilliseconds = 30000;
        QString parentFolder;                       // made when missing
        QString publicKey;                          // base64 Ed25519 key
    };
    using Completion = std::function<void(const QString& verifiedFilePath, const platform::ErrorPtr& error)>;
    using ProgressHandler = std::function<void(std::int64_t received, std::int64_t expected)>;

    ZRUpdateDownload(std::shared_ptr<const ZRAppcastItem> item, Settings settings);
    ~ZRUpdateDownload();
    ZRUpdateDownload(const ZRUpdateDownload&) = delete;
    ZRUpdateDownload& operator=(const ZRUpdateDownload&) = delete;

    void setProgressHandler(ProgressHandler handler);
    // Once; a refusal of step 1 completes from the event loop as well.
    void start(Completion completion);
    // Completes with a DownloadFailed error unless already completed.
    void cancel();

    // The private folder while the download runs, and after success.
    QString folderPath() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
