#pragma once

// Writes a bzip2-compressed tar archive of the given paths: "/usr/bin/tar"
// with "-c -k -j -f -" and the paths, run without a shell, its output going
// to the archive file. Absolute paths give members with their full paths
// (tar drops the leading "/"). Steps, each only while no error has occurred:
//   1. the archive's folder is made with its missing parents;
//   2. whatever is at the archive's path is removed;
//   3. an empty archive file is made ("Could not create archive to compress
//      files at %@");
//   4. tar runs; a non-zero exit status is an error ("Creating compressed
//      archive at %@ failed (%d)").
// A cancellation stops tar. Run with start(); then compressError().

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Operation.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>

class ZRCompressFilesOperation : public platform::Operation
{
    PLATFORM_OBJECT(ZRCompressFilesOperation, platform::Operation)

public:
    ZRCompressFilesOperation(QStringList filesToCompress, QString archivePath);
    ~ZRCompressFilesOperation() override;

    const QStringList& filesToCompress() const { return m_filesToCompress; }
    const QString& archivePath() const { return m_archivePath; }
    platform::ErrorPtr compressError() const;

    // The tar program; tests may point it elsewhere.
    void setTarPath(const QString& path) { m_tarPath = path; }

    void main() override;
    // Also stops tar while it runs.
    void cancel() override;

private:
    QStringList m_filesToCompress;
    QString m_archivePath;
    QString m_tarPath = QStringLiteral("/usr/bin/tar");
    mutable std::mutex m_mutex;
    platform::ErrorPtr m_compressError;
    std::shared_ptr<platform::Operation> m_tar;  // while it runs
};
