#include "SharedParts/SupportRequest/ZRBillOfMaterialsOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Files/BillOfMaterials.h"
#include "Platform/Foundation/Class.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <vector>

const platform::Class& ZRBillOfMaterialsOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRBillOfMaterialsOperation>(QStringLiteral("ZRBillOfMaterialsOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRBillOfMaterialsOperation);

namespace zrbillofmaterialsoperation {

platform::BomEntry pathOnlyEntry(const QString& path, const QFileInfo& info)
{
    platform::BomEntry entry;
    entry.path = path;
    if (info.isSymLink()) {
        entry.type = platform::BomEntryType::Link;
        entry.mode = 0120000;
    } else if (info.isDir()) {
        entry.type = platform::BomEntryType::Directory;
        entry.mode = 040000;
    } else {
        entry.type = platform::BomEntryType::File;
        entry.mode = 0100000;
    }
    return entry;
}

} // namespace zrbillofmaterialsoperation

ZRBillOfMaterialsOperation::ZRBillOfMaterialsOperation(QString listingPath, QString bomPath)
    : m_listingPath(std::move(listingPath))
    , m_bomPath(std::move(bomPath))
{
}

ZRBillOfMaterialsOperation::~ZRBillOfMaterialsOperation() = default;

platform::ErrorPtr ZRBillOfMaterialsOperation::bomError() const
{
    std::lock_guard lock(m_mutex);
    return m_bomError;
}

void ZRBillOfMaterialsOperation::main()
{
    const QFileInfo root(m_listingPath);
    platform::ErrorPtr error;
    if (!root.exists() && !root.isSymLink()) {
        error = POSIXError(ENOENT, QStringLiteral("No folder to list at %1").arg(m_listingPath));
    } else {
        std::vector<platform::BomEntry> entries{zrbillofmaterialsoperation::pathOnlyEntry(QStringLiteral("."), root)};
        if (root.isDir() && !root.isSymLink()) {
            const QDir folder(m_listingPath);
            QDirIterator it(m_listingPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            std::vector<platform::BomEntry> below;
            while (it.hasNext()) {
                it.next();
                below.push_back(zrbillofmaterialsoperation::pathOnlyEntry(
                    QStringLiteral("./") + folder.relativeFilePath(it.filePath()), it.fileInfo()));
            }
            std::sort(below.begin(), below.end(),
                      [](const platform::BomEntry& a, const platform::BomEntry& b) { return a.path < b.path; });
            entries.insert(entries.end(), below.begin(), below.end());
        }
        platform::writeBillOfMaterials(m_bomPath, entries, &error);
    }
    std::lock_guard lock(m_mutex);
    m_bomError = error;
}
