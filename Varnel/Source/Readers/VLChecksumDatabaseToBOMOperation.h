#pragma once

// The task that writes a library's checksum records as a bill of materials
// (VLChecksumBOMExport.h says how), for the main window's action that exports
// "checksum.bom" into the selected library. It shows "Processing %@" with
// each record's key and a percentage from the record count.

#include "Varnel/Source/Catalogue/VLOperation.h"

#include <QtCore/QString>

#include <memory>

class VLLibrary;

class VLChecksumDatabaseToBOMOperation : public VLOperation
{
    PLATFORM_OBJECT(VLChecksumDatabaseToBOMOperation, VLOperation)

public:
    VLChecksumDatabaseToBOMOperation();
    ~VLChecksumDatabaseToBOMOperation() override;

    const std::shared_ptr<VLLibrary>& library() const { return m_library; }
    void setLibrary(std::shared_ptr<VLLibrary> library) { m_library = std::move(library); }
    const QString& bomPath() const { return m_bomPath; }
    void setBomPath(const QString& path) { m_bomPath = path; }

    // Always none; the error is the first one met.
    platform::Value performOperationWithError(platform::ErrorPtr* error) override;

private:
    std::shared_ptr<VLLibrary> m_library;
    QString m_bomPath;
};
