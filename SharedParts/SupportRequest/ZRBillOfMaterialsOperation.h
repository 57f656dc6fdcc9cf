#pragma once

// Writes the bill of materials of a folder tree with paths only (no owners,
// sizes or checksums): "." for the folder and "./<relative path>" for each
// item below it, links not followed, in path order. A support request makes
// it (ZRSupportRequest::bomTaskForListingPath()); it is started by whoever
// wants the file. bomError() holds the outcome once it has finished.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Operation.h"

#include <QtCore/QString>

#include <mutex>

class ZRBillOfMaterialsOperation : public platform::Operation
{
    PLATFORM_OBJECT(ZRBillOfMaterialsOperation, platform::Operation)

public:
    ZRBillOfMaterialsOperation(QString listingPath, QString bomPath);
    ~ZRBillOfMaterialsOperation() override;

    const QString& listingPath() const { return m_listingPath; }
    const QString& bomPath() const { return m_bomPath; }
    platform::ErrorPtr bomError() const;

    void main() override;

private:
    QString m_listingPath;
    QString m_bomPath;
    mutable std::mutex m_mutex;
    platform::ErrorPtr m_bomError;
};
