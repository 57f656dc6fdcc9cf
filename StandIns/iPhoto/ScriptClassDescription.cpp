#include "StandIns/iPhoto/ScriptClassDescription.h"

#include "Platform/Foundation/Exception.h"

namespace iphotostandin {

const platform::Class& ScriptClassDescription::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ScriptClassDescription>(QStringLiteral("NSScriptClassDescription"))
            .factory()
            .method<&ScriptClassDescription::initWithSuiteNameClassNameDictionary>(
                QStringLiteral("initWithSuiteName:className:dictionary:"))
            .method<&ScriptClassDescription::describedClassName>(QStringLiteral("className"))
            .method<&ScriptClassDescription::setPresentableValue>(QStringLiteral("setValue:forKeyPath:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ScriptClassDescription);

platform::Value ScriptClassDescription::initWithSuiteNameClassNameDictionary(const QString& suiteName, const QString& className,
                                                                              const platform::Value& dictionary)
{
    m_suiteName = suiteName;
    m_className = className;
    m_dictionary = dictionary;
    return platform::Value::fromObject(this);
}

void ScriptClassDescription::setPresentableValue(const platform::Value& value, const QString& keyPath)
{
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    const bool general = parts.size() == 2 && parts[0] == QLatin1String("_moreVars")
                         && (parts[1] == QLatin1String("presentableNameOrNames") || parts[1] == QLatin1String("presentableDescription"));
    const bool property = parts.size() == 3 && parts[0] == QLatin1String("_propertyDescriptionsByKey") && !parts[1].isEmpty()
                          && (parts[2] == QLatin1String("_presentableNameOrNames") || parts[2] == QLatin1String("_presentableDescription"));
    if (!general && !property)
        throw platform::Exception(QStringLiteral("NSUnknownKeyException"),
                                  QStringLiteral("[NSScriptClassDescription setValue:forKeyPath:]: not key value coding-compliant for %1").arg(keyPath));
    m_presentable[keyPath] = value.toString();
}

} // namespace iphotostandin
