#pragma once

// The description of one scripting class as the suite registry makes it:
// the registry asks a fresh one to initWithSuiteName:className:dictionary:
// through the host runtime (so a plug-in may rename classes or change their
// dictionaries on the way in) and builds its class from what comes back.
// The presentable texts a plug-in may set are kept by key path:
//
//   _moreVars.presentableNameOrNames, _moreVars.presentableDescription
//   _propertyDescriptionsByKey.<key>._presentableNameOrNames
//   _propertyDescriptionsByKey.<key>._presentableDescription
//
// Any other key path throws NSUnknownKeyException.

#include "Platform/Foundation/Class.h"

#include <map>

namespace iphotostandin {

class ScriptClassDescription : public platform::Object
{
    PLATFORM_OBJECT(ScriptClassDescription, platform::Object)
public:
    platform::Value initWithSuiteNameClassNameDictionary(const QString& suiteName, const QString& className,
                                                          const platform::Value& dictionary);
    QString suiteName() const { return m_suiteName; }
    QString describedClassName() const { return m_className; }
    const platform::Value& dictionary() const { return m_dictionary; }
    void setPresentableValue(const platform::Value& value, const QString& keyPath);
    const std::map<QString, QString>& presentableTexts() const { return m_presentable; }

private:
    QString m_suiteName;
    QString m_className;
    platform::Value m_dictionary;
    std::map<QString, QString> m_presentable;
};

} // namespace iphotostandin
