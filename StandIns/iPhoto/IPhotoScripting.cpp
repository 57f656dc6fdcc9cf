#include "StandIns/iPhoto/IPhotoScripting.h"

#include "StandIns/iPhoto/IPhotoCommands.h"
#include "StandIns/iPhoto/PhotoApplication.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"
#include "StandIns/iPhoto/ScriptEngine.h"
#include "StandIns/iPhoto/ScriptSuite.h"

#include "Platform/Foundation/PropertyList.h"

namespace iphotostandin {

std::unique_ptr<IPhotoScripting> IPhotoScripting::create(std::shared_ptr<PhotoLibraryDatabase> database, const QString& version,
                                                         const QString& suitePath, platform::ErrorPtr* error)
{
    platform::ErrorPtr failure;
    const platform::Value suite = platform::readPropertyListFile(suitePath, nullptr, &failure);
    if (failure) {
        platform::setError(error, failure);
        return nullptr;
    }
    return createWithSuite(std::move(database), version, suite, error);
}

std::unique_ptr<IPhotoScripting> IPhotoScripting::createWithSuite(std::shared_ptr<PhotoLibraryDatabase> database, const QString& version,
                                                                  const platform::Value& suite, platform::ErrorPtr* error)
{
    std::unique_ptr<IPhotoScripting> scripting(new IPhotoScripting);
    scripting->m_suites = std::make_unique<ScriptSuiteRegistry>();
    if (!scripting->m_suites->loadSuite(suite, error))
        return nullptr;
    scripting->m_application = std::make_shared<PhotoApplication>(std::move(database), version);
    scripting->m_engine = std::make_unique<ScriptEngine>(*scripting->m_suites, scripting->m_application);
    registerIPhotoCommands(*scripting->m_engine, *scripting->m_application);
    // A command's changes, with those of the host commands it runs, are one write.
    const std::weak_ptr<PhotoApplication> application = scripting->m_application;
    scripting->m_engine->setCommandBoundary(
        [application] {
            if (const auto held = application.lock(); held && held->database())
                held->database()->beginCommand();
        },
        [application] {
            if (const auto held = application.lock(); held && held->database())
                held->database()->endCommand();
        });
    IPhotoScripting* self = scripting.get();
    scripting->m_application->setImportSettingsProvider([self] { return self->importSettings(); });
    return scripting;
}

IPhotoScripting::~IPhotoScripting() = default;

void IPhotoScripting::setCheckpoint(std::function<void(const QString& point)> checkpoint)
{
    m_checkpoint = std::move(checkpoint);
    m_application->database()->setTransactionHook(m_checkpoint);
}

ImportSettings IPhotoScripting::importSettings() const
{
    ImportSettings settings;
    const platform::Value split = m_defaults ? m_defaults(QStringLiteral("AutoSplitNonCameraImport")) : platform::Value();
    // Only "NO" (or a false boolean) turns splitting off.
    if (split.isString())
        settings.splitByCaptureDay = split.toString() != QLatin1String("NO");
    else if (split.kind() == platform::Value::Kind::Boolean)
        settings.splitByCaptureDay = split.toBool();
    settings.checkpoint = m_checkpoint;
    settings.refuses = m_refuses;
    settings.importSessionClass = m_importSessionClass;
    return settings;
}

} // namespace iphotostandin
