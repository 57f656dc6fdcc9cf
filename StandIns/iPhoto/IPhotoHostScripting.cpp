#include "StandIns/iPhoto/IPhotoHostScripting.h"

#include "StandIns/iPhoto/ScriptEngine.h"
#include "StandIns/iPhoto/ScriptError.h"
#include "StandIns/iPhoto/ScriptObjectReference.h"

#include "Platform/AppleEvents/AETypes.h"

#include <optional>

namespace iphotostandin {

namespace {

platform::Value hostScriptingValue(ScriptEngine& engine, const platform::AEDescriptor& descriptor);

class HostScriptingCommand : public standinhost::HostScripting::Command
{
public:
    HostScriptingCommand(ScriptEngine& engine, const ScriptCall& call) : m_engine(engine), m_call(call) {}

    platform::Value rawParameter(platform::FourCharCode keyword) const override
    {
        const platform::AEDescriptor parameter = m_call.command->parameter(keyword);
        if (parameter.type() == platform::aetype::Null)
            return platform::Value();
        return platform::Value(parameter.flatten());
    }
    platform::Value rawParameterData(platform::FourCharCode keyword) const override
    {
        const platform::AEDescriptor parameter = m_call.command->parameter(keyword);
        if (parameter.type() == platform::aetype::Null)
            return platform::Value();
        return platform::Value(parameter.data());
    }
    platform::Value argument(const QString& name) const override
    {
        const platform::AEDescriptor descriptor = m_call.argument(name);
        if (descriptor.type() == platform::aetype::Null || !m_call.definition)
            return platform::Value();
        QString type;
        for (const SuiteArgument& argument : m_call.definition->arguments) {
            if (argument.name == name)
                type = argument.type;
        }
        // A value of another type than the suite's comes as it is, so that
        // the command can tell a wrong value from an absent one.
        try {
            if (type.startsWith(QLatin1String("NSNumber<")) && type != QLatin1String("NSNumber<Bool>")
                && (descriptor.type() == platform::aetype::Type || descriptor.type() == platform::aetype::Enumerated))
                return hostScriptingValue(m_engine, descriptor);
            return m_engine.valueFor(descriptor, type);
        } catch (const ScriptError&) {
            return hostScriptingValue(m_engine, descriptor);
        }
    }
    platform::Value directParameter() const override
    {
        const platform::AEDescriptor direct = m_call.direct();
        if (direct.type() == platform::aetype::Null)
            return platform::Value();
        return hostScriptingValue(m_engine, direct);
    }
    platform::Value specifiers(platform::FourCharCode keyword) const override
    {
        const platform::AEDescriptor parameter = m_call.command->parameter(keyword);
        if (parameter.type() == platform::aetype::Null)
            return platform::Value();
        platform::ValueArray items;
        const auto add = [&](const platform::AEDescriptor& item) {
            items.push_back(platform::Value(std::static_pointer_cast<platform::Object>(std::make_shared<ScriptObjectReference>(&m_engine, item))));
        };
        if (parameter.isList()) {
            std::int32_t count = 0;
            parameter.count(count);
            for (std::int32_t i = 1; i <= count; ++i) {
                if (const platform::AEDescriptor* item = parameter.itemAt(i))
                    add(*item);
            }
        } else {
            add(parameter);
        }
        return platform::Value(std::move(items));
    }
    platform::ValueArray directObjects() const override
    {
        platform::ValueArray objects;
        if (m_call.direct().type() == platform::aetype::Null)
            return objects;
        for (const auto& object : m_engine.objects(m_call.direct()))
            objects.push_back(platform::Value(object));
        return objects;
    }
    void setError(int number, const QString& text) override { m_error = std::make_pair(number, text); }

    const std::optional<std::pair<int, QString>>& error() const { return m_error; }

private:
    ScriptEngine& m_engine;
    const ScriptCall& m_call;
    std::optional<std::pair<int, QString>> m_error;
};

// A plain value as an event parameter.
platform::AEDescriptor hostScriptingDescriptor(ScriptEngine& engine, const platform::Value& value)
{
    if (value.isArray()) {
        platform::AEDescriptor list = platform::AEDescriptor::createList();
        for (const platform::Value& item : value.array())
            list.putItem(0, hostScriptingDescriptor(engine, item));
        return list;
    }
    if (const auto specifier = value.objectAs<ScriptObjectReference>())
        return specifier->descriptor();
    if (const auto object = value.object())
        return engine.specifierFor(*object);
    return engine.descriptorFor(value, QString());
}

// A command's result as a plain value: texts, booleans, numbers, lists, the
// objects a specifier names; anything else as its flattened form.
platform::Value hostScriptingValue(ScriptEngine& engine, const platform::AEDescriptor& descriptor)
{
    const platform::FourCharCode type = descriptor.type();
    if (type == platform::aetype::Null)
        return platform::Value();
    if (descriptor.isList()) {
        platform::ValueArray items;
        std::int32_t count = 0;
        descriptor.count(count);
        for (std::int32_t i = 1; i <= count; ++i) {
            if (const platform::AEDescriptor* item = descriptor.itemAt(i))
                items.push_back(hostScriptingValue(engine, *item));
        }
        return platform::Value(std::move(items));
    }
    if (const auto text = platform::aeTextValue(descriptor); text && (type == platform::aetype::UnicodeText || type == platform::aetype::Text))
        return platform::Value(*text);
    if (type == platform::aetype::Boolean)
        return engine.valueFor(descriptor, QStringLiteral("NSNumber<Bool>"));
    if (type == platform::aetype::Float64)
        return engine.valueFor(descriptor, QStringLiteral("NSNumber<Double>"));
    if (type == platform::aetype::Type || type == platform::aetype::Enumerated) {
        std::uint32_t code = 0;
        if (descriptor.getData(&code, sizeof code) == sizeof code)
            return platform::Value(static_cast<long long>(code));
    }
    if (const auto number = platform::aeIntegerValue(descriptor))
        return platform::Value(static_cast<long long>(*number));
    if (type == platform::aetype::ObjectSpecifier) {
        platform::ValueArray objects;
        for (const auto& object : engine.objects(descriptor))
            objects.push_back(platform::Value(object));
        return objects.size() == 1 ? objects.front() : platform::Value(std::move(objects));
    }
    return platform::Value(descriptor.flatten());
}

} // namespace

bool IPhotoHostScripting::registerSuite(const platform::Value& suite, const QString&, QString* problem)
{
    platform::ErrorPtr error;
    if (m_engine.registerSuite(suite, &error))
        return true;
    if (problem)
        *problem = error ? error->localizedDescription() : QStringLiteral("the suite was refused");
    return false;
}

void IPhotoHostScripting::registerCommandClass(const QString& commandClass, CommandPerformer perform)
{
    m_engine.registerCommandClass(commandClass, [perform](ScriptEngine& engine, const ScriptCall& call) {
        HostScriptingCommand command(engine, call);
        platform::Value result;
        try {
            result = perform(command);
        } catch (const std::exception& exception) {
            // A plug-in's fault is the command's failure, never its success.
            throw ScriptError(scripterror::Failed, QString::fromUtf8(exception.what()));
        }
        if (command.error())
            throw ScriptError(command.error()->first, command.error()->second);
        if (result.isNone() || result.isNull())
            return platform::AEDescriptor();
        return hostScriptingDescriptor(engine, result);
    });
}

platform::Value IPhotoHostScripting::performCommand(platform::FourCharCode eventClass, platform::FourCharCode eventID,
                                                    const platform::ValueDictionary& parameters, QString* problem, int* errorNumber)
{
    if (errorNumber)
        *errorNumber = 0;
    platform::AEDescriptor event = platform::AEDescriptor::createAppleEvent(eventClass, eventID, platform::AEDescriptor(), 1, 0);
    for (const auto& [keyword, value] : parameters) {
        const auto code = platform::FourCharCode::fromString(keyword);
        if (!code) {
            if (problem)
                *problem = QStringLiteral("\"%1\" is no parameter keyword").arg(keyword);
            return platform::Value();
        }
        event.putKeyedItem(*code, hostScriptingDescriptor(m_engine, value));
    }
    const auto command = std::make_shared<platform::AEScriptCommand>(event);
    const platform::AEDescriptor result = m_engine.perform(command);
    if (command->scriptErrorNumber() != 0) {
        if (errorNumber) {
            *errorNumber = static_cast<int>(command->scriptErrorNumber());
            if (problem)
                *problem = command->scriptErrorString();
        } else if (problem) {
            *problem = QStringLiteral("%1 (%2)").arg(command->scriptErrorString()).arg(command->scriptErrorNumber());
        }
        return platform::Value();
    }
    return hostScriptingValue(m_engine, result);
}

} // namespace iphotostandin
