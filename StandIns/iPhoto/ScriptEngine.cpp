#include "StandIns/iPhoto/ScriptEngine.h"

#include "StandIns/iPhoto/IPhotoLogging.h"
#include "StandIns/iPhoto/ScriptError.h"

#include "StandIns/Host/HostRuntime.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/TimeZone.h"

#include <cmath>

using platform::AEDescriptor;
using platform::FourCharCode;
using platform::fourCC;
namespace aestatus = platform::aestatus;
namespace aetype = platform::aetype;

namespace iphotostandin {

namespace {

constexpr FourCharCode AllPropertiesCode = fourCC("pALL");
constexpr FourCharCode NameCode = fourCC("pnam");
constexpr FourCharCode UniqueIDCode = fourCC("ID  ");

FourCharCode engineReadCode(const AEDescriptor& descriptor)
{
    std::uint32_t code = 0;
    if (descriptor.dataSize() == sizeof code)
        descriptor.getData(&code, sizeof code);
    return FourCharCode(code);
}

AEDescriptor engineCodeDescriptor(FourCharCode type, FourCharCode code)
{
    const std::uint32_t value = code.value();
    return AEDescriptor::create(type, &value, sizeof value);
}

AEDescriptor engineMissingValue()
{
    return engineCodeDescriptor(aetype::Type, aetype::MissingValue);
}

// Seconds since 1904 as the photo application counted them: a date in
// daylight-saving time of the system's zone reads one hour earlier.
constexpr double CarbonEpoch = -3061152000.0;

AEDescriptor engineDateDescriptor(platform::Date date)
{
    double seconds = std::floor(date.timeIntervalSinceReferenceDate() - CarbonEpoch);
    if (seconds < 0)
        seconds = 0;
    const platform::TimeZone zone = platform::TimeZone::system();
    const platform::Date whole(CarbonEpoch + seconds);
    if (zone.isDaylightSavingTime(whole) || zone.isDaylightSavingTime(whole.addingTimeInterval(3600)))
        seconds += 3600;
    const std::int64_t count = static_cast<std::int64_t>(seconds);
    return AEDescriptor::create(aetype::LongDateTime, &count, sizeof count);
}

std::optional<platform::Date> engineDateValue(const AEDescriptor& descriptor)
{
    AEDescriptor coerced;
    std::int64_t count = 0;
    if (descriptor.coerce(aetype::LongDateTime, coerced) != aestatus::NoError || coerced.getData(&count, sizeof count) != sizeof count)
        return std::nullopt;
    const platform::Date date(CarbonEpoch + double(count));
    return platform::TimeZone::system().isDaylightSavingTime(date) ? date.addingTimeInterval(-3600) : date;
}

QString engineUpperFirst(const QString& key)
{
    return key.isEmpty() ? key : key.left(1).toUpper() + key.mid(1);
}

[[noreturn]] void engineMissing(const QString& text)
{
    throw ScriptError(aestatus::NoSuchObject, text);
}

[[noreturn]] void engineWrongType(const QString& text)
{
    throw ScriptError(aestatus::CoercionFailed, text);
}

std::shared_ptr<platform::Object> engineObjectOf(const platform::Value& value)
{
    return value.isObject() ? value.object() : nullptr;
}

} // namespace

AEDescriptor ScriptCall::argument(const QString& name) const
{
    if (definition) {
        for (const SuiteArgument& argument : definition->arguments) {
            if (argument.name == name)
                return command->parameter(argument.code);
        }
    }
    return AEDescriptor();
}

ScriptEngine::ScriptEngine(ScriptSuiteRegistry& suites, std::shared_ptr<platform::Object> application)
    : m_suites(suites)
    , m_application(std::move(application))
{
}

void ScriptEngine::registerCommandClass(const QString& commandClass, Performer performer)
{
    m_performers[commandClass] = std::move(performer);
}

bool ScriptEngine::registerSuite(const platform::Value& suite, platform::ErrorPtr* error)
{
    if (!m_suites.loadSuite(suite, error))
        return false;
    if (m_serving)
        installHandlers();
    return true;
}

void ScriptEngine::installHandler(FourCharCode eventClass, FourCharCode eventID)
{
    if (!m_installed.insert({eventClass.value(), eventID.value()}).second)
        return;
    platform::AEEventServer::installEventHandler(eventClass, eventID, platform::AEScriptCommand::handler(
        [this](const std::shared_ptr<platform::AEScriptCommand>& command) { return perform(command); }));
}

void ScriptEngine::installHandlers()
{
    m_serving = true;
    for (const FourCharCode id : {fourCC("getd"), fourCC("setd"), fourCC("cnte")})
        installHandler(fourCC("core"), id);
    for (const SuiteCommand* command : m_suites.commands())
        installHandler(command->eventClass, command->eventID);
}

AEDescriptor ScriptEngine::handleEvent(const AEDescriptor& event)
{
    const auto command = std::make_shared<platform::AEScriptCommand>(event);
    const AEDescriptor result = perform(command);
    AEDescriptor reply = AEDescriptor::createRecord();
    command->fillReply(result, reply);
    return reply;
}

void ScriptEngine::setCommandBoundary(std::function<void()> begin, std::function<void()> end)
{
    m_commandBegins = std::move(begin);
    m_commandEnds = std::move(end);
}

AEDescriptor ScriptEngine::perform(const std::shared_ptr<platform::AEScriptCommand>& command)
{
    const bool outermost = m_depth == 0;
    if (outermost && m_commandBegins)
        m_commandBegins();
    AEDescriptor result;
    {
        // Back to the outer depth however the command ends, so that the next
        // outermost command is seen as one and its changes are written.
        struct Depth
        {
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } depth(m_depth);
        result = performOne(command);
    }
    if (outermost && m_commandEnds) {
        try {
            m_commandEnds();
        } catch (const ScriptError& error) {
            if (command->scriptErrorNumber() == 0) {
                command->setScriptErrorNumber(error.number());
                command->setScriptErrorString(error.text());
                result = AEDescriptor();
            }
        }
    }
    return result;
}

AEDescriptor ScriptEngine::performOne(const std::shared_ptr<platform::AEScriptCommand>& command)
{
    AEDescriptor eventClass, eventID;
    command->event().attribute(aetype::KeyEventClass, aetype::Type, eventClass);
    command->event().attribute(aetype::KeyEventID, aetype::Type, eventID);
    const FourCharCode theClass = engineReadCode(eventClass), theID = engineReadCode(eventID);
    ScriptCall call{command, m_suites.command(theClass, theID)};
    try {
        if (theClass == fourCC("core") && theID == fourCC("getd"))
            return getData(call);
        if (theClass == fourCC("core") && theID == fourCC("setd"))
            return setData(call);
        if (theClass == fourCC("core") && theID == fourCC("cnte"))
            return count(call);
        const auto performer = call.definition ? m_performers.find(call.definition->commandClass) : m_performers.end();
        if (performer == m_performers.end()) {
            command->setScriptErrorNumber(aestatus::EventNotHandled);
            command->setScriptErrorString(QStringLiteral("The event %1/%2 is not understood.").arg(theClass.description(), theID.description()));
            return AEDescriptor();
        }
        for (const SuiteArgument& argument : call.definition->arguments) {
            if (!argument.optional && command->parameter(argument.code).type() == aetype::Null)
                throw ScriptError(scripterror::MissingParameter, QStringLiteral("The %1 parameter is missing.").arg(argument.name));
        }
        return performer->second(*this, call);
    } catch (const ScriptError& error) {
        command->setScriptErrorNumber(error.number());
        command->setScriptErrorString(error.text());
    } catch (const platform::Exception& exception) {
        qCWarning(lcScriptEngine) << "A command failed:" << exception.what();
        command->setScriptErrorNumber(scripterror::Failed);
        command->setScriptErrorString(QString::fromUtf8(exception.what()));
    } catch (const std::exception& exception) {
        qCWarning(lcScriptEngine) << "A command failed:" << exception.what();
        command->setScriptErrorNumber(scripterror::Failed);
        command->setScriptErrorString(QString::fromUtf8(exception.what()));
    }
    return AEDescriptor();
}

namespace {

// A key's value: the object's own property, or else a method a plug-in gave
// its class through the host runtime (a scripting addition's accessor).
platform::Value engineValueForKey(const platform::Object& object, const QString& key)
{
    if (!object.objectClass().propertyForKey(key)) {
        const QString className = object.objectClass().name();
        if (standinhost::HostRuntime::implementation(className, standinhost::HostMethodSide::Instance, key)) {
            auto self = std::const_pointer_cast<platform::Object>(object.shared_from_this());
            return standinhost::HostRuntime::send(platform::Value(self), key);
        }
    }
    return object.valueForKey(key);
}

void engineSetValueForKey(platform::Object& object, const platform::Value& value, const QString& key)
{
    if (!object.objectClass().propertyForKey(key) && !key.isEmpty()) {
        const QString setter = QStringLiteral("set") + key.left(1).toUpper() + key.mid(1) + QLatin1Char(':');
        if (standinhost::HostRuntime::implementation(object.objectClass().name(), standinhost::HostMethodSide::Instance, setter)) {
            standinhost::HostRuntime::send(platform::Value(object.shared_from_this()), setter, {value});
            return;
        }
    }
    object.setValue(value, key);
}

} // namespace

const SuiteClass* ScriptEngine::suiteClassOf(const platform::Object& object) const
{
    QStringList names;
    for (const platform::Class* cls = &object.objectClass(); cls; cls = cls->superclass())
        names << cls->name();
    return m_suites.classForRuntimeClasses(names);
}

platform::ValueArray ScriptEngine::elementsOf(platform::Object& container, const SuiteProperty& relationship) const
{
    const platform::Value value = engineValueForKey(container, relationship.key);
    return value.isArray() ? value.array() : platform::ValueArray();
}

std::vector<std::shared_ptr<platform::Object>> ScriptEngine::containerObjects(const std::vector<Reference>& references) const
{
    std::vector<std::shared_ptr<platform::Object>> result;
    for (const Reference& reference : references) {
        if (!reference.property) {
            result.push_back(reference.object);
            continue;
        }
        if (reference.allProperties || reference.property->kind == SuiteProperty::Kind::Attribute)
            engineMissing(QStringLiteral("A property's value has no elements."));
        const platform::Value value = engineValueForKey(*reference.object, reference.property->key);
        if (value.isArray()) {
            for (const platform::Value& element : value.array()) {
                if (auto object = engineObjectOf(element))
                    result.push_back(std::move(object));
            }
        } else if (auto object = engineObjectOf(value)) {
            result.push_back(std::move(object));
        }
    }
    return result;
}

std::vector<ScriptEngine::Reference> ScriptEngine::resolve(const AEDescriptor& specifier, bool* manyOut)
{
    bool many = false;
    std::vector<Reference> result;
    if (specifier.type() == aetype::Null) {
        result.push_back({m_application});
        if (manyOut)
            *manyOut = false;
        return result;
    }
    if (specifier.type() != aetype::ObjectSpecifier)
        engineWrongType(QStringLiteral("Expected an object specifier but got %1.").arg(specifier.type().description()));
    const AEDescriptor* want = specifier.itemForKey(aetype::KeyDesiredClass);
    const AEDescriptor* from = specifier.itemForKey(aetype::KeyContainer);
    const AEDescriptor* form = specifier.itemForKey(aetype::KeyForm);
    const AEDescriptor* data = specifier.itemForKey(aetype::KeyData);
    if (!want || !from || !form || !data)
        engineWrongType(QStringLiteral("The object specifier is incomplete."));
    bool containersMany = false;
    const std::vector<Reference> containerReferences = resolve(*from, &containersMany);
    many = containersMany;
    const std::vector<std::shared_ptr<platform::Object>> containers = containerObjects(containerReferences);
    const FourCharCode desired = engineReadCode(*want);
    const FourCharCode keyForm = engineReadCode(*form);

    for (const std::shared_ptr<platform::Object>& container : containers) {
        const SuiteClass* cls = suiteClassOf(*container);
        if (!cls)
            engineMissing(QStringLiteral("Can't get that object's elements."));
        if (keyForm == fourCC("prop")) {
            const FourCharCode code = engineReadCode(*data);
            if (code == AllPropertiesCode) {
                result.push_back({container, nullptr, true});
                continue;
            }
            const SuiteProperty* property = m_suites.propertyWithCode(*cls, code);
            if (!property)
                engineMissing(QStringLiteral("Can't get property '%1' of %2.").arg(code.toString(), cls->name));
            result.push_back({container, property});
            continue;
        }
        const SuiteProperty* relationship = m_suites.toManyForElementCode(*cls, desired);
        if (!relationship)
            engineMissing(QStringLiteral("Can't get elements '%1' of %2.").arg(desired.toString(), cls->name));
        // The container's quick look-up, as the host runtime finds it: one a
        // plug-in gave the class, else the class's own.
        const auto lookUp = [&](const QString& form, const platform::Value& key) -> std::optional<platform::Value> {
            const QString selector = QStringLiteral("valueIn%1With%2:").arg(engineUpperFirst(relationship->key), form);
            const standinhost::HostImplementationPtr found =
                standinhost::HostRuntime::implementation(container->objectClass().name(), standinhost::HostMethodSide::Instance, selector);
            if (!found)
                return std::nullopt;
            return standinhost::HostRuntime::call(found, platform::Value(container), {key});
        };
        if (keyForm == fourCC("indx")) {
            const platform::ValueArray elements = elementsOf(*container, *relationship);
            const auto take = [&](std::size_t index) {
                if (auto object = engineObjectOf(elements[index]))
                    result.push_back({std::move(object)});
            };
            if (data->type() == aetype::AbsoluteOrdinal) {
                const FourCharCode ordinal = engineReadCode(*data);
                if (ordinal == fourCC("all ")) {
                    many = true;
                    for (std::size_t i = 0; i < elements.size(); ++i)
                        take(i);
                    continue;
                }
                if (elements.empty())
                    continue;
                if (ordinal == fourCC("firs") || ordinal == fourCC("any "))
                    take(0);
                else if (ordinal == fourCC("last"))
                    take(elements.size() - 1);
                else if (ordinal == fourCC("midd"))
                    take((elements.size() - 1) / 2);
                else
                    engineWrongType(QStringLiteral("The ordinal '%1' is not understood.").arg(ordinal.toString()));
                continue;
            }
            const std::optional<std::int64_t> index = platform::aeIntegerValue(*data);
            if (!index)
                engineWrongType(QStringLiteral("An index must be a number."));
            const std::int64_t position = *index > 0 ? *index - 1 : std::int64_t(elements.size()) + *index;
            if (*index != 0 && position >= 0 && position < std::int64_t(elements.size()))
                take(std::size_t(position));
            continue;
        }
        if (keyForm == fourCC("name")) {
            const std::optional<QString> name = platform::aeTextValue(*data);
            if (!name)
                engineWrongType(QStringLiteral("A name must be text."));
            if (const auto found = lookUp(QStringLiteral("Name"), platform::Value(*name))) {
                if (auto object = engineObjectOf(*found))
                    result.push_back({std::move(object)});
                continue;
            }
            for (const platform::Value& element : elementsOf(*container, *relationship)) {
                auto object = engineObjectOf(element);
                const SuiteClass* elementClass = object ? suiteClassOf(*object) : nullptr;
                const SuiteProperty* nameProperty = elementClass ? m_suites.propertyWithCode(*elementClass, NameCode) : nullptr;
                if (nameProperty && engineValueForKey(*object, nameProperty->key).toString() == *name) {
                    result.push_back({std::move(object)});
                    break;
                }
            }
            continue;
        }
        if (keyForm == fourCC("ID  ")) {
            const std::optional<std::int64_t> id = platform::aeIntegerValue(*data);
            if (!id)
                engineWrongType(QStringLiteral("A unique ID must be a number."));
            if (const auto found = lookUp(QStringLiteral("UniqueID"), platform::Value(static_cast<long long>(*id)))) {
                const auto object = engineObjectOf(*found);
                const SuiteClass* foundClass = object ? suiteClassOf(*object) : nullptr;
                if (foundClass && m_suites.isKindOf(*foundClass, desired))
                    result.push_back({std::move(object)});
                continue;
            }
            for (const platform::Value& element : elementsOf(*container, *relationship)) {
                auto object = engineObjectOf(element);
                const SuiteClass* elementClass = object ? suiteClassOf(*object) : nullptr;
                const SuiteProperty* idProperty = elementClass ? m_suites.propertyWithCode(*elementClass, UniqueIDCode) : nullptr;
                if (idProperty && engineValueForKey(*object, idProperty->key).toInt64() == *id) {
                    result.push_back({std::move(object)});
                    break;
                }
            }
            continue;
        }
        engineWrongType(QStringLiteral("The key form '%1' is not understood.").arg(keyForm.toString()));
    }
    if (result.empty() && !many)
        engineMissing(QStringLiteral("Can't get %1.").arg(specifier.print()));
    if (manyOut)
        *manyOut = many;
    return result;
}

std::vector<std::shared_ptr<platform::Object>> ScriptEngine::objects(const AEDescriptor& specifiers)
{
    std::vector<std::shared_ptr<platform::Object>> result;
    if (specifiers.isList()) {
        std::int32_t count = 0;
        specifiers.count(count);
        for (std::int32_t i = 1; i <= count; ++i) {
            for (auto& object : containerObjects(resolve(*specifiers.itemAt(i))))
                result.push_back(std::move(object));
        }
        return result;
    }
    return containerObjects(resolve(specifiers));
}

AEDescriptor ScriptEngine::specifierFor(const platform::Object& object) const
{
    if (&object == m_application.get())
        return AEDescriptor();
    const SuiteClass* cls = suiteClassOf(object);
    if (!cls)
        return engineMissingValue();
    if (const SuiteProperty* id = m_suites.propertyWithCode(*cls, UniqueIDCode)) {
        return AEDescriptor::createObjectSpecifier(cls->code, AEDescriptor(), fourCC("ID  "),
                                                   platform::aeIntegerDescriptor(engineValueForKey(object, id->key).toInt64()));
    }
    if (const SuiteProperty* name = m_suites.propertyWithCode(*cls, NameCode)) {
        return AEDescriptor::createObjectSpecifier(cls->code, AEDescriptor(), fourCC("name"),
                                                   platform::aeTextDescriptor(engineValueForKey(object, name->key).toString()));
    }
    return engineMissingValue();
}

AEDescriptor ScriptEngine::descriptorFor(const platform::Value& value, const QString& type) const
{
    if (value.isNone() || value.isNull())
        return engineMissingValue();
    if (value.isArray()) {
        AEDescriptor list = AEDescriptor::createList();
        const QString elementType = type == QLatin1String("NSArray") ? QString() : type;
        for (const platform::Value& element : value.array())
            list.putItem(0, descriptorFor(element, elementType));
        return list;
    }
    if (value.isObject()) {
        const auto object = value.object();
        return object ? specifierFor(*object) : engineMissingValue();
    }
    if (type == QLatin1String("NSString") || (type.isEmpty() && value.isString()))
        return platform::aeTextDescriptor(value.toString());
    if (type == QLatin1String("NSNumber<Bool>") || (type.isEmpty() && value.kind() == platform::Value::Kind::Boolean)) {
        const std::uint8_t flag = value.toBool() ? 1 : 0;
        return AEDescriptor::create(aetype::Boolean, &flag, 1);
    }
    if (type == QLatin1String("NSNumber<Double>") || type == QLatin1String("NSNumber<Float>")
        || (type.isEmpty() && value.isNumber() && value.isReal())) {
        const double number = value.toDouble();
        return AEDescriptor::create(aetype::Float64, &number, sizeof number);
    }
    if (type.startsWith(QLatin1String("NSNumber")) || (type.isEmpty() && value.isNumber()))
        return platform::aeIntegerDescriptor(value.toInt64());
    if (type == QLatin1String("NSDate") || value.isDate())
        return engineDateDescriptor(value.toDate());
    if (value.isString())
        return platform::aeTextDescriptor(value.toString());
    return engineMissingValue();
}

platform::Value ScriptEngine::valueFor(const AEDescriptor& descriptor, const QString& type) const
{
    if (type == QLatin1String("NSString")) {
        if (descriptor.type() != aetype::UnicodeText && descriptor.type() != aetype::Text)
            engineWrongType(QStringLiteral("Expected text but got %1.").arg(descriptor.type().description()));
        return platform::Value(platform::aeTextValue(descriptor).value_or(QString()));
    }
    if (type == QLatin1String("NSNumber<Bool>")) {
        AEDescriptor coerced;
        std::uint8_t flag = 0;
        if (descriptor.type() == aetype::UnicodeText || descriptor.coerce(aetype::Boolean, coerced) != aestatus::NoError
            || coerced.getData(&flag, 1) != 1)
            engineWrongType(QStringLiteral("Expected a boolean but got %1.").arg(descriptor.type().description()));
        return platform::Value(flag != 0);
    }
    if (type == QLatin1String("NSNumber<Double>") || type == QLatin1String("NSNumber<Float>")) {
        AEDescriptor coerced;
        double number = 0;
        if (descriptor.type() == aetype::UnicodeText || descriptor.coerce(aetype::Float64, coerced) != aestatus::NoError
            || coerced.getData(&number, sizeof number) != sizeof number)
            engineWrongType(QStringLiteral("Expected a number but got %1.").arg(descriptor.type().description()));
        return platform::Value(number);
    }
    if (type.startsWith(QLatin1String("NSNumber"))) {
        const std::optional<std::int64_t> number = descriptor.type() == aetype::UnicodeText ? std::nullopt : platform::aeIntegerValue(descriptor);
        if (!number)
            engineWrongType(QStringLiteral("Expected an integer but got %1.").arg(descriptor.type().description()));
        return platform::Value(static_cast<long long>(*number));
    }
    if (type == QLatin1String("NSDate")) {
        const std::optional<platform::Date> date = engineDateValue(descriptor);
        if (!date)
            engineWrongType(QStringLiteral("Expected a date but got %1.").arg(descriptor.type().description()));
        return platform::Value(*date);
    }
    if (m_suites.classNamed(type)) {
        const auto objects = const_cast<ScriptEngine*>(this)->objects(descriptor);
        if (objects.size() != 1)
            engineWrongType(QStringLiteral("Expected one %1.").arg(type));
        return platform::Value(objects.front());
    }
    engineWrongType(QStringLiteral("Values of type %1 cannot be set.").arg(type));
}

AEDescriptor ScriptEngine::valueOf(const Reference& reference) const
{
    if (reference.allProperties) {
        AEDescriptor record = AEDescriptor::createRecord();
        const SuiteClass* cls = suiteClassOf(*reference.object);
        if (!cls)
            return record;
        for (const SuiteProperty* property : m_suites.attributes(*cls)) {
            const platform::Value value = engineValueForKey(*reference.object, property->key);
            if (!value.isNone())
                record.putKeyedItem(property->code, descriptorFor(value, property->type));
        }
        return record;
    }
    if (!reference.property)
        return specifierFor(*reference.object);
    return descriptorFor(engineValueForKey(*reference.object, reference.property->key),
                         reference.property->kind == SuiteProperty::Kind::Attribute ? reference.property->type : QString());
}

AEDescriptor ScriptEngine::getData(const ScriptCall& call)
{
    bool many = false;
    const std::vector<Reference> references = resolve(call.direct(), &many);
    AEDescriptor result;
    if (!many && references.size() == 1) {
        result = valueOf(references.front());
    } else {
        result = AEDescriptor::createList();
        for (const Reference& reference : references)
            result.putItem(0, valueOf(reference));
    }
    AEDescriptor wanted;
    if (call.command->event().keyedItem(fourCC("rtyp"), aetype::Type, wanted) == aestatus::NoError) {
        const FourCharCode type = engineReadCode(wanted);
        AEDescriptor coerced;
        if (result.coerce(type, coerced) != aestatus::NoError)
            engineWrongType(QStringLiteral("Can't make the value into type '%1'.").arg(type.toString()));
        result = coerced;
    }
    return result;
}

void ScriptEngine::setValueOf(const Reference& reference, const AEDescriptor& data)
{
    const SuiteClass* cls = suiteClassOf(*reference.object);
    if (reference.allProperties) {
        if (!data.isRecord() || !cls)
            engineWrongType(QStringLiteral("All properties are set from a record."));
        platform::ValueDictionary values;
        std::int32_t count = 0;
        data.count(count);
        for (std::int32_t i = 1; i <= count; ++i) {
            FourCharCode code;
            const AEDescriptor* item = data.itemAt(i, &code);
            const SuiteProperty* property = m_suites.propertyWithCode(*cls, code);
            if (!item || !property || property->kind != SuiteProperty::Kind::Attribute || property->readOnly)
                throw ScriptError(scripterror::CantSet, QStringLiteral("Can't set property '%1' of %2.").arg(code.toString(), cls->name));
            values[property->key] = valueFor(*item, property->type);
        }
        if (reference.object->respondsToSelector(QStringLiteral("setValuesForKeysWithDictionary:"))) {
            reference.object->performSelector(QStringLiteral("setValuesForKeysWithDictionary:"), {platform::Value(values)});
        } else {
            for (const auto& [key, value] : values)
                engineSetValueForKey(*reference.object, value, key);
        }
        return;
    }
    const SuiteProperty* property = reference.property;
    if (!property || property->kind != SuiteProperty::Kind::Attribute || property->readOnly)
        throw ScriptError(scripterror::CantSet, QStringLiteral("Can't set that."));
    engineSetValueForKey(*reference.object, valueFor(data, property->type), property->key);
}

AEDescriptor ScriptEngine::setData(const ScriptCall& call)
{
    const AEDescriptor* data = call.command->event().itemForKey(fourCC("data"));
    if (!data)
        throw ScriptError(scripterror::MissingParameter, QStringLiteral("No value to set."));
    for (const Reference& reference : resolve(call.direct()))
        setValueOf(reference, *data);
    return AEDescriptor();
}

AEDescriptor ScriptEngine::count(const ScriptCall& call)
{
    AEDescriptor kind;
    if (call.command->event().keyedItem(fourCC("kocl"), aetype::Type, kind) != aestatus::NoError)
        throw ScriptError(scripterror::MissingParameter, QStringLiteral("No class to count."));
    const FourCharCode elementCode = engineReadCode(kind);
    std::int64_t total = 0;
    for (const std::shared_ptr<platform::Object>& container : containerObjects(resolve(call.direct()))) {
        const SuiteClass* cls = suiteClassOf(*container);
        const SuiteProperty* relationship = cls ? m_suites.toManyForElementCode(*cls, elementCode) : nullptr;
        if (!relationship)
            engineMissing(QStringLiteral("Can't count elements '%1'.").arg(elementCode.toString()));
        total += std::int64_t(elementsOf(*container, *relationship).size());
    }
    return platform::aeIntegerDescriptor(total);
}

} // namespace iphotostandin
