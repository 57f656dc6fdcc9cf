#include "StandIns/iPhoto/ScriptSuite.h"

#include "StandIns/iPhoto/ScriptClassDescription.h"

#include "StandIns/Host/HostRuntime.h"

#include "Platform/Foundation/PropertyList.h"

#include <algorithm>

namespace iphotostandin {

namespace {

platform::ErrorPtr suiteError(const QString& text)
{
    return platform::Error::create(QStringLiteral("org.varnel.StandIn.iPhoto"), 1,
                                   {{platform::LocalizedDescriptionKey, platform::Value(text)}});
}

QString suiteText(const platform::ValueDictionary& dictionary, const char* key)
{
    const auto found = dictionary.find(QLatin1String(key));
    return found != dictionary.end() && found->second.isString() ? found->second.toString() : QString();
}

const platform::ValueDictionary* suiteDictionary(const platform::ValueDictionary& dictionary, const char* key)
{
    const auto found = dictionary.find(QLatin1String(key));
    return found != dictionary.end() && found->second.isDictionary() ? &found->second.dictionary() : nullptr;
}

std::optional<platform::FourCharCode> suiteCode(const platform::ValueDictionary& dictionary, const char* key)
{
    return platform::FourCharCode::fromString(suiteText(dictionary, key));
}

bool suiteYes(const platform::ValueDictionary& dictionary, const char* key)
{
    const auto found = dictionary.find(QLatin1String(key));
    if (found == dictionary.end())
        return false;
    if (found->second.isString())
        return found->second.toString() == QLatin1String("YES");
    return found->second.toBool();
}

// Superclass chains longer than this are cut (a suite may name a cycle).
constexpr int MaximumClassDepth = 32;

// "Suite.Class" names the class; a plain name stays.
QString suiteClassName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

} // namespace

bool ScriptSuiteRegistry::loadSuiteFile(const QString& path, platform::ErrorPtr* error)
{
    platform::ErrorPtr failure;
    const platform::Value suite = platform::readPropertyListFile(path, nullptr, &failure);
    if (failure) {
        platform::setError(error, failure);
        return false;
    }
    return loadSuite(suite, error);
}

bool ScriptSuiteRegistry::loadSuite(const platform::Value& value, platform::ErrorPtr* error)
{
    if (!value.isDictionary()) {
        platform::setError(error, suiteError(QStringLiteral("A script suite is a dictionary")));
        return false;
    }
    const platform::ValueDictionary& suite = value.dictionary();
    const QString suiteName = suiteText(suite, "Name");
    if (suiteName.isEmpty() || m_suites.contains(suiteName)) {
        platform::setError(error, suiteError(QStringLiteral("A script suite needs a name of its own: \"%1\"").arg(suiteName)));
        return false;
    }
    std::vector<std::unique_ptr<SuiteClass>> classes;
    std::vector<std::pair<SuiteClass*, std::unique_ptr<SuiteClass>>> extensions;
    std::vector<std::unique_ptr<SuiteCommand>> commands;
    if (const auto* classList = suiteDictionary(suite, "Classes")) {
        for (const auto& [declaredName, declaredEntry] : *classList) {
            if (!declaredEntry.isDictionary())
                continue;
            auto made = std::make_shared<ScriptClassDescription>();
            const platform::Value answer = standinhost::HostRuntime::send(
                platform::Value(std::static_pointer_cast<platform::Object>(made)), QStringLiteral("initWithSuiteName:className:dictionary:"),
                {platform::Value(suiteName), platform::Value(declaredName), declaredEntry});
            const auto classDescription = answer.objectAs<ScriptClassDescription>();
            if (!classDescription || !classDescription->dictionary().isDictionary())
                continue;
            const QString name = classDescription->describedClassName();
            const platform::ValueDictionary description = classDescription->dictionary().dictionary();
            auto cls = std::make_unique<SuiteClass>();
            cls->name = name;
            cls->presentableTexts = classDescription->presentableTexts();
            cls->suite = suiteName;
            cls->superclass = suiteClassName(suiteText(description, "Superclass"));
            const auto code = suiteCode(description, "AppleEventCode");
            if (!code) {
                platform::setError(error, suiteError(QStringLiteral("Class %1 of suite %2 has no code").arg(name, suiteName)));
                return false;
            }
            cls->code = *code;
            const std::pair<const char*, SuiteProperty::Kind> groups[] = {
                {"Attributes", SuiteProperty::Kind::Attribute},
                {"ToOneRelationships", SuiteProperty::Kind::ToOne},
                {"ToManyRelationships", SuiteProperty::Kind::ToMany},
            };
            for (const auto& [group, kind] : groups) {
                const auto* properties = suiteDictionary(description, group);
                if (!properties)
                    continue;
                for (const auto& [key, propertyEntry] : *properties) {
                    if (!propertyEntry.isDictionary())
                        continue;
                    const platform::ValueDictionary& property = propertyEntry.dictionary();
                    const auto propertyCode = suiteCode(property, "AppleEventCode");
                    if (!propertyCode) {
                        platform::setError(error, suiteError(QStringLiteral("Key %1 of class %2 has no code").arg(key, name)));
                        return false;
                    }
                    cls->properties.push_back(
                        {kind, key, *propertyCode, suiteClassName(suiteText(property, "Type")), suiteYes(property, "ReadOnly")});
                }
            }
            // A class whose superclass is a class of another suite with the
            // same code extends that class: its keys join the class's own.
            const QString declaredSuperclass = suiteText(description, "Superclass");
            const qsizetype dot = declaredSuperclass.lastIndexOf(QLatin1Char('.'));
            SuiteClass* extended = nullptr;
            if (dot > 0 && declaredSuperclass.left(dot) != suiteName) {
                for (const auto& known : m_classes) {
                    if (known->name == cls->superclass && known->suite == declaredSuperclass.left(dot) && known->code == cls->code)
                        extended = known.get();
                }
            }
            if (extended)
                extensions.emplace_back(extended, std::move(cls));
            else
                classes.push_back(std::move(cls));
        }
    }
    if (const auto* commandList = suiteDictionary(suite, "Commands")) {
        for (const auto& [name, entry] : *commandList) {
            if (!entry.isDictionary())
                continue;
            const platform::ValueDictionary& description = entry.dictionary();
            auto command = std::make_unique<SuiteCommand>();
            command->name = name;
            command->suite = suiteName;
            command->commandClass = suiteText(description, "CommandClass");
            const auto eventClass = suiteCode(description, "AppleEventClassCode");
            const auto eventID = suiteCode(description, "AppleEventCode");
            if (!eventClass || !eventID) {
                platform::setError(error, suiteError(QStringLiteral("Command %1 of suite %2 has no codes").arg(name, suiteName)));
                return false;
            }
            command->eventClass = *eventClass;
            command->eventID = *eventID;
            if (const auto* arguments = suiteDictionary(description, "Arguments")) {
                for (const auto& [argumentName, argumentEntry] : *arguments) {
                    if (!argumentEntry.isDictionary())
                        continue;
                    const platform::ValueDictionary& argument = argumentEntry.dictionary();
                    const auto code = suiteCode(argument, "AppleEventCode");
                    if (!code) {
                        platform::setError(error, suiteError(QStringLiteral("Argument %1 of %2 has no code").arg(argumentName, name)));
                        return false;
                    }
                    command->arguments.push_back(
                        {argumentName, *code, suiteClassName(suiteText(argument, "Type")), suiteYes(argument, "Optional")});
                }
            }
            commands.push_back(std::move(command));
        }
    }
    m_suites << suiteName;
    for (auto& cls : classes)
        m_classes.push_back(std::move(cls));
    for (auto& [extended, extension] : extensions) {
        for (SuiteProperty& property : extension->properties) {
            const bool known = std::any_of(extended->properties.begin(), extended->properties.end(),
                                           [&](const SuiteProperty& own) { return own.key == property.key; });
            if (!known)
                extended->properties.push_back(std::move(property));
        }
    }
    for (auto& command : commands)
        m_commands.push_back(std::move(command));
    return true;
}

const SuiteClass* ScriptSuiteRegistry::classNamed(const QString& name) const
{
    for (const auto& cls : m_classes) {
        if (cls->name == name)
            return cls.get();
    }
    return nullptr;
}

const SuiteClass* ScriptSuiteRegistry::classWithCode(platform::FourCharCode code) const
{
    for (const auto& cls : m_classes) {
        if (cls->code == code)
            return cls.get();
    }
    return nullptr;
}

const SuiteClass* ScriptSuiteRegistry::classForRuntimeClasses(const QStringList& names) const
{
    for (const QString& name : names) {
        if (const SuiteClass* cls = classNamed(name))
            return cls;
    }
    return nullptr;
}

const SuiteProperty* ScriptSuiteRegistry::propertyWithCode(const SuiteClass& cls, platform::FourCharCode code) const
{
    int depth = 0;
    for (const SuiteClass* current = &cls; current && ++depth <= MaximumClassDepth; current = classNamed(current->superclass)) {
        for (const SuiteProperty& property : current->properties) {
            if (property.code == code && property.kind != SuiteProperty::Kind::ToMany)
                return &property;
        }
        for (const SuiteProperty& property : current->properties) {
            if (property.code == code)
                return &property;
        }
        if (current->superclass == current->name)
            break;
    }
    return nullptr;
}

const SuiteProperty* ScriptSuiteRegistry::propertyWithKey(const SuiteClass& cls, const QString& key) const
{
    int depth = 0;
    for (const SuiteClass* current = &cls; current && ++depth <= MaximumClassDepth; current = classNamed(current->superclass)) {
        for (const SuiteProperty& property : current->properties) {
            if (property.key == key)
                return &property;
        }
        if (current->superclass == current->name)
            break;
    }
    return nullptr;
}

bool ScriptSuiteRegistry::isKindOf(const SuiteClass& cls, platform::FourCharCode code) const
{
    int depth = 0;
    for (const SuiteClass* current = &cls; current && ++depth <= MaximumClassDepth; current = classNamed(current->superclass)) {
        if (current->code == code)
            return true;
        if (current->superclass == current->name)
            break;
    }
    return false;
}

const SuiteProperty* ScriptSuiteRegistry::toManyForElementCode(const SuiteClass& cls, platform::FourCharCode code) const
{
    int depth = 0;
    for (const SuiteClass* current = &cls; current && ++depth <= MaximumClassDepth; current = classNamed(current->superclass)) {
        for (const SuiteProperty& property : current->properties) {
            if (property.kind != SuiteProperty::Kind::ToMany)
                continue;
            if (property.code == code)
                return &property;
            const SuiteClass* element = classNamed(property.type);
            if (element && isKindOf(*element, code))
                return &property;
            // Elements of a subclass of the relationship's class.
            const SuiteClass* wanted = classWithCode(code);
            if (element && wanted && isKindOf(*wanted, element->code))
                return &property;
        }
        if (current->superclass == current->name)
            break;
    }
    return nullptr;
}

std::vector<const SuiteProperty*> ScriptSuiteRegistry::attributes(const SuiteClass& cls) const
{
    std::vector<const SuiteClass*> chain;
    for (const SuiteClass* current = &cls; current && chain.size() < std::size_t(MaximumClassDepth); current = classNamed(current->superclass))
        chain.insert(chain.begin(), current);
    std::vector<const SuiteProperty*> result;
    for (const SuiteClass* current : chain) {
        for (const SuiteProperty& property : current->properties) {
            if (property.kind == SuiteProperty::Kind::ToMany)
                continue;
            // A key declared again below replaces the one above.
            std::erase_if(result, [&](const SuiteProperty* known) { return known->key == property.key; });
            result.push_back(&property);
        }
    }
    return result;
}

const SuiteCommand* ScriptSuiteRegistry::command(platform::FourCharCode eventClass, platform::FourCharCode eventID) const
{
    // A suite added later wins over one before it.
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
        if ((*it)->eventClass == eventClass && (*it)->eventID == eventID)
            return it->get();
    }
    return nullptr;
}

std::vector<const SuiteCommand*> ScriptSuiteRegistry::commands() const
{
    std::vector<const SuiteCommand*> result;
    for (const auto& command : m_commands)
        result.push_back(command.get());
    return result;
}

QStringList ScriptSuiteRegistry::suiteNames() const
{
    return m_suites;
}

} // namespace iphotostandin
