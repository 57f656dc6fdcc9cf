#pragma once

// One entry of a support request's file list: a file or folder the user
// added, or what a file type produced for a library. A submission works on
// copies of the entries (ZRSupportRequest::submissionCopy()). Fields are set
// on the thread that owns the entry.

#include "SharedParts/SupportRequest/ZRSupportLibraryObject.h"

#include "ZRFoundation/ZRObject.h"

#include <QtCore/QString>

#include <memory>

class ZRSupportFileSpec : public ZRObject
{
    PLATFORM_OBJECT(ZRSupportFileSpec, ZRObject)

public:
    ZRSupportFileSpec();
    ZRSupportFileSpec(QString path, QString fileType, std::shared_ptr<ZRSupportLibraryObject> library);
    ~ZRSupportFileSpec() override;

    // The file or folder.
    QString path() const { return m_path; }
    void setPath(const QString& path);
    // The type identifier that produced the entry; null for a file added by path.
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& fileType);
    // The library the entry belongs to; null for a file added by path.
    std::shared_ptr<ZRSupportLibraryObject> library() const { return m_library; }
    void setLibrary(const std::shared_ptr<ZRSupportLibraryObject>& library);

    // The base entries plus "path", "fileType" and "library".
    platform::ValueDictionary debugDictionary() const override;

private:
    QString m_path;
    QString m_fileType;
    std::shared_ptr<ZRSupportLibraryObject> m_library;
};
