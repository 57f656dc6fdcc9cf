#pragma once

// The iPhoto stand-in's scripting put together: the host application over an
// open library, the suite registry with iPhoto's suite from the bundle's
// resources, the engine with iPhoto's commands, and the user defaults that
// steer imports ("AutoSplitNonCameraImport").
//
// Threads: the main thread.

#include "StandIns/iPhoto/PhotoImporter.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <functional>
#include <memory>

namespace iphotostandin {

class PhotoApplication;
class PhotoLibraryDatabase;
class ScriptEngine;
class ScriptSuiteRegistry;

class IPhotoScripting
{
public:
    // `suitePath`: iPhoto.scriptSuite.
    static std::unique_ptr<IPhotoScripting> create(std::shared_ptr<PhotoLibraryDatabase> database, const QString& version,
                                                   const QString& suitePath, platform::ErrorPtr* error);
    // With the suite's dictionary already read.
    static std::unique_ptr<IPhotoScripting> createWithSuite(std::shared_ptr<PhotoLibraryDatabase> database, const QString& version,
                                                            const platform::Value& suite, platform::ErrorPtr* error);
    ~IPhotoScripting();

    ScriptEngine& engine() { return *m_engine; }
    ScriptSuiteRegistry& suites() { return *m_suites; }
    PhotoApplication& application() { return *m_application; }
    const std::shared_ptr<PhotoApplication>& applicationObject() const { return m_application; }

    // A user default of the application's domain (None when unset).
    void setDefaultsLookup(std::function<platform::Value(const QString& key)> lookup) { m_defaults = std::move(lookup); }
    // Test controls: named points and refused import files.
    void setCheckpoint(std::function<void(const QString& point)> checkpoint);
    void setImportRefusal(std::function<bool(const QString& path)> refuses) { m_refuses = std::move(refuses); }
    // The host class whose shouldImportDuplicateOfPhoto:existingPhoto: decides ("ImportSession2").
    void setImportSessionClass(const QString& name) { m_importSessionClass = name; }

    ImportSettings importSettings() const;

private:
    IPhotoScripting() = default;

    std::unique_ptr<ScriptSuiteRegistry> m_suites;
    std::shared_ptr<PhotoApplication> m_application;
    std::unique_ptr<ScriptEngine> m_engine;
    std::function<platform::Value(const QString&)> m_defaults;
    std::function<void(const QString&)> m_checkpoint;
    std::function<bool(const QString&)> m_refuses;
    QString m_importSessionClass = QStringLiteral("ImportSession2");
};

} // namespace iphotostandin
