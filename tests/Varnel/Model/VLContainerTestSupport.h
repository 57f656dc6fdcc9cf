#pragma once

// What the container, album, album-group, event and pasteboard tests share: a
// double of the services containers ask for (version table, catalogue, the
// snapshot's library), installed while it lives, and a collector of the
// warnings a category logs.

#include "Platform/Foundation/Value.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/VLManagedObject/VLContainer.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

#include <map>
#include <memory>

namespace vlcontainertest {

// Answers from its tables; every question is recorded.
class TestServices : public VLContainerServices
{
public:
    // Values by key, whatever the library type and version.
    std::map<QString, platform::Value> info;
    // Icon names by container type ("albm").
    std::map<QString, QString> icons;
    QString libraryPath;
    QString libraryGUID;
    // Catalogued libraries by path; display contexts by library GUID.
    std::map<QString, std::shared_ptr<VLLibrary>> libraries;
    std::map<QString, platform::ManagedObjectContext*> contexts;

    mutable QStringList askedPaths;
    mutable QString askedVersion;
    mutable std::int32_t askedLibraryType = -1;
    mutable bool askedKnownVersionsOnly = false;

    platform::Value infoValueForKey(const QString& key, std::int32_t libraryType, const ZRVersionNumber* version,
                                    bool knownVersionsOnly) const override
    {
        askedLibraryType = libraryType;
        askedVersion = version ? version->versionString() : QString();
        askedKnownVersionsOnly = knownVersionsOnly;
        const auto it = info.find(key);
        return it == info.end() ? platform::Value() : it->second;
    }
    platform::Value infoValueForObject(const VLManagedObject&, const QString& key,
                                       bool knownVersionsOnly) const override
    {
        askedKnownVersionsOnly = knownVersionsOnly;
        const auto it = info.find(key);
        return it == info.end() ? platform::Value() : it->second;
    }
    QString iconNameForContainer(const VLContainer& container) const override
    {
        const auto it = icons.find(container.containerType().toString());
        return it == icons.end() ? QString() : it->second;
    }
    std::shared_ptr<VLLibrary> libraryWithPath(const VLManagedObject&, const QString& path) const override
    {
        askedPaths << path;
        const auto it = libraries.find(path);
        return it == libraries.end() ? nullptr : it->second;
    }
    QString libraryPathForObject(const VLManagedObject&) const override { return libraryPath; }
    QString libraryGUIDForObject(const VLManagedObject&) const override { return libraryGUID; }
    platform::ManagedObjectContext* displayContextForLibraryGUID(const QString& guid) const override
    {
        const auto it = contexts.find(guid);
        return it == contexts.end() ? nullptr : it->second;
    }
};

// Installs a TestServices as the shared services while it lives.
class ScopedServices
{
public:
    ScopedServices() : m_services(std::make_shared<TestServices>()) { VLContainerServices::setShared(m_services); }
    ~ScopedServices() { VLContainerServices::setShared(nullptr); }
    TestServices* operator->() const { return m_services.get(); }
    TestServices& operator*() const { return *m_services; }

private:
    std::shared_ptr<TestServices> m_services;
};

// Collects the warnings of one logging category while it lives.
class WarningCollector
{
public:
    explicit WarningCollector(const char* category)
    {
        s_category = category;
        s_messages().clear();
        m_previous = qInstallMessageHandler(&WarningCollector::handle);
    }
    ~WarningCollector() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages(); }

private:
    static QStringList& s_messages()
    {
        static QStringList messages;
        return messages;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && context.category && qstrcmp(context.category, s_category) == 0)
            s_messages() << message;
    }
    static inline const char* s_category = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace vlcontainertest
