#include "SharedParts/SupportRequest/ZRSupportFileSpec.h"

#include "Platform/Foundation/Class.h"

namespace zrsupportfilespec {
const QString PathKey = QStringLiteral("path");
const QString FileTypeKey = QStringLiteral("fileType");
const QString LibraryKey = QStringLiteral("library");
} // namespace zrsupportfilespec

const platform::Class& ZRSupportFileSpec::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRSupportFileSpec>(QStringLiteral("ZRSupportFileSpec"))
            .factory()
            .attribute<&ZRSupportFileSpec::path, &ZRSupportFileSpec::setPath>(zrsupportfilespec::PathKey)
            .attribute<&ZRSupportFileSpec::fileType, &ZRSupportFileSpec::setFileType>(zrsupportfilespec::FileTypeKey)
            .toOne<&ZRSupportFileSpec::library, &ZRSupportFileSpec::setLibrary>(zrsupportfilespec::LibraryKey));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRSupportFileSpec);

ZRSupportFileSpec::ZRSupportFileSpec() = default;

ZRSupportFileSpec::ZRSupportFileSpec(QString path, QString fileType, std::shared_ptr<ZRSupportLibraryObject> library)
    : m_path(std::move(path))
    , m_fileType(std::move(fileType))
    , m_library(std::move(library))
{
}

ZRSupportFileSpec::~ZRSupportFileSpec() = default;

void ZRSupportFileSpec::setPath(const QString& path)
{
    assignObserved(m_path, path, zrsupportfilespec::PathKey);
}

void ZRSupportFileSpec::setFileType(const QString& fileType)
{
    assignObserved(m_fileType, fileType, zrsupportfilespec::FileTypeKey);
}

void ZRSupportFileSpec::setLibrary(const std::shared_ptr<ZRSupportLibraryObject>& library)
{
    assignObserved(m_library, library, zrsupportfilespec::LibraryKey);
}

platform::ValueDictionary ZRSupportFileSpec::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[zrsupportfilespec::PathKey] = platform::Value(m_path);
    dictionary[zrsupportfilespec::FileTypeKey] = platform::Value(m_fileType);
    dictionary[zrsupportfilespec::LibraryKey] =
        platform::ValueConversion<std::shared_ptr<ZRSupportLibraryObject>>::toValue(m_library);
    return dictionary;
}
