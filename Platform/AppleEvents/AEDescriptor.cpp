#include "Platform/AppleEvents/AEDescriptor.h"

#include "Platform/AppleEvents/AEDescriptor_p.h"
#include "Platform/AppleEvents/MacRoman.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstring>

namespace platform {

namespace aedescriptor {

std::vector<AEKeyedItem>::const_iterator findKey(const std::vector<AEKeyedItem>& entries, FourCharCode key)
{
    return std::find_if(entries.begin(), entries.end(), [key](const AEKeyedItem& item) { return item.key == key; });
}

AEStatus takeAs(const AEDescriptor& found, FourCharCode desiredType, AEDescriptor& item)
{
    if (desiredType == aetype::Wildcard || desiredType == found.type()) {
        item = found;
        return aestatus::NoError;
    }
    return found.coerce(desiredType, item);
}

AEStatus putKeyed(std::vector<AEKeyedItem>& entries, FourCharCode key, const AEDescriptor& item)
{
    for (AEKeyedItem& entry : entries) {
        if (entry.key == key) {
            entry.value = item;
            return aestatus::NoError;
        }
    }
    entries.push_back({key, item});
    return aestatus::NoError;
}

QString printedCode(FourCharCode code)
{
    return QLatin1Char('\'') + code.description() + QLatin1Char('\'');
}

QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

QString printScalar(FourCharCode type, QByteArrayView data)
{
    if (type == aetype::SInt32) {
        if (const auto v = aeScalarOf<std::int32_t>(data))
            return QString::number(*v);
    }
    if (type == aetype::Float64) {
        if (const auto v = aeScalarOf<double>(data))
            return QString::number(*v, 'g', QLocale::FloatingPointShortest);
    }
    if (type == aetype::UnicodeText)
        return quoted(aeUnicodeText(data));
    QString value;
    if (type == aetype::SInt16 && data.size() == 2)
        value = QString::number(*aeScalarOf<std::int16_t>(data));
    else if (type == aetype::UInt32 && data.size() == 4)
        value = QString::number(*aeScalarOf<std::uint32_t>(data));
    else if (type == aetype::SInt64 && data.size() == 8)
        value = QString::number(*aeScalarOf<std::int64_t>(data));
    else if (type == aetype::Float32 && data.size() == 4)
        value = QString::number(*aeScalarOf<float>(data), 'g', QLocale::FloatingPointShortest);
    else if (type == aetype::Boolean && data.size() == 1)
        value = data[0] ? QStringLiteral("true") : QStringLiteral("false");
    else if (type == aetype::Text || type == aetype::BundleID)
        value = quoted(type == aetype::Text ? decodeMacRoman(data) : QString::fromUtf8(data));
    else if ((type == aetype::Type || type == aetype::Enumerated || type == aetype::Signature ||
              type == aetype::AbsoluteOrdinal) &&
             data.size() == 4)
        value = printedCode(*aeScalarOf<std::uint32_t>(data));
    else if (!data.isEmpty())
        value = QLatin1Char('$') + QString::fromLatin1(data.toByteArray().toHex().toUpper()) + QLatin1Char('$');
    return printedCode(type) + QLatin1Char('(') + value + QLatin1Char(')');
}

QString printKeyed(const std::vector<AEKeyedItem>& entries, const QString& marker)
{
    QStringList parts;
    parts.reserve(qsizetype(entries.size()));
    for (const AEKeyedItem& entry : entries)
        parts << marker + printedCode(entry.key) + QLatin1Char(':') + entry.value.print();
    return parts.join(QStringLiteral(", "));
}

bool sameEntries(const std::vector<AEKeyedItem>& a, const std::vector<AEKeyedItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    }
    return true;
}

bool sameItems(const AEDescriptor::Items* a, const AEDescriptor::Items* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return sameEntries(a->entries, b->entries) && sameEntries(a->attributes, b->attributes);
}

} // namespace aedescriptor

AEDescriptor AEDescriptor::create(FourCharCode type, const void* bytes, std::size_t length)
{
    return create(type, QByteArray(static_cast<const char*>(bytes), qsizetype(bytes ? length : 0)));
}

AEDescriptor AEDescriptor::create(FourCharCode type, const QByteArray& bytes)
{
    if (type == aetype::List)
        return createList();
    if (type == aetype::Record)
        return createRecord();
    if (type == aetype::AppleEvent) {
        AEDescriptor event;
        event.m_type = type;
        event.m_shape = Shape::AppleEvent;
        event.m_storage = std::make_shared<Items>();
        return event;
    }
    AEDescriptor descriptor;
    descriptor.m_type = type;
    descriptor.setScalarBytes(bytes);
    return descriptor;
}

void AEDescriptor::setScalarBytes(const QByteArray& bytes)
{
    if (std::uint64_t(bytes.size()) > UINT32_MAX)
        throw Exception(Exception::InvalidArgument,
                        QStringLiteral("A descriptor's data must be smaller than 4 GiB (%1 bytes given)").arg(bytes.size()));
    m_offset = 0;
    m_length = std::uint32_t(bytes.size());
    m_storage = bytes.isEmpty() ? nullptr : std::make_shared<QByteArray>(bytes);
}

AEDescriptor AEDescriptor::createList()
{
    AEDescriptor list;
    list.m_type = aetype::List;
    list.m_shape = Shape::List;
    list.m_storage = std::make_shared<Items>();
    return list;
}

AEDescriptor AEDescriptor::createRecord(FourCharCode type)
{
    if (type == aetype::List || type == aetype::AppleEvent)
        return create(type, QByteArray());
    AEDescriptor record;
    record.m_type = type;
    record.m_shape = Shape::Record;
    record.m_storage = std::make_shared<Items>();
    return record;
}

AEDescriptor AEDescriptor::createAppleEvent(FourCharCode eventClass, FourCharCode eventID, const AEDescriptor& target,
                                            std::int16_t returnID, std::int32_t transactionID)
{
    AEDescriptor event = create(aetype::AppleEvent, QByteArray());
    auto& attributes = event.items()->attributes;
    attributes.push_back({aetype::KeyEventClass, create(aetype::Type, aeBytesOf(eventClass.value()))});
    attributes.push_back({aetype::KeyEventID, create(aetype::Type, aeBytesOf(eventID.value()))});
    attributes.push_back({aetype::KeyAddress, target});
    attributes.push_back({aetype::KeyReturnID, create(aetype::SInt16, aeBytesOf(returnID))});
    attributes.push_back({aetype::KeyTransactionID, create(aetype::SInt32, aeBytesOf(transactionID))});
    return event;
}

AEDescriptor AEDescriptor::createObjectSpecifier(FourCharCode desiredClass, const AEDescriptor& container,
                                                 FourCharCode keyForm, const AEDescriptor& keyData)
{
    AEDescriptor specifier = createRecord(aetype::ObjectSpecifier);
    auto& entries = specifier.items()->entries;
    entries.push_back({aetype::KeyDesiredClass, create(aetype::Type, aeBytesOf(desiredClass.value()))});
    entries.push_back({aetype::KeyContainer, container});
    entries.push_back({aetype::KeyForm, create(aetype::Enumerated, aeBytesOf(keyForm.value()))});
    entries.push_back({aetype::KeyData, keyData});
    return specifier;
}

AEDescriptor AEDescriptor::createComparison(FourCharCode comparisonOperator, const AEDescriptor& operand1,
                                            const AEDescriptor& operand2)
{
    AEDescriptor comparison = createRecord(aetype::CompDescriptor);
    auto& entries = comparison.items()->entries;
    entries.push_back({aetype::KeyCompareOperator, create(aetype::Enumerated, aeBytesOf(comparisonOperator.value()))});
    entries.push_back({aetype::KeyObject1, operand1});
    entries.push_back({aetype::KeyObject2, operand2});
    return comparison;
}

AEStatus AEDescriptor::createLogical(FourCharCode logicalOperator, const AEDescriptor& terms, AEDescriptor& result)
{
    if (!terms.isList())
        return aestatus::WrongDataType;
    AEDescriptor logical = createRecord(aetype::LogicalDescriptor);
    auto& entries = logical.items()->entries;
    entries.push_back({aetype::KeyLogicalOperator, create(aetype::Enumerated, aeBytesOf(logicalOperator.value()))});
    entries.push_back({aetype::KeyLogicalTerms, terms});
    result = std::move(logical);
    return aestatus::NoError;
}

std::size_t AEDescriptor::dataSize() const
{
    return m_shape == Shape::Scalar ? m_length : std::size_t(data().size());
}

QByteArrayView AEDescriptor::dataView() const
{
    if (m_shape != Shape::Scalar || !m_storage)
        return QByteArrayView();
    return QByteArrayView(buffer()->constData() + m_offset, qsizetype(m_length));
}

QByteArray AEDescriptor::data() const
{
    if (m_shape == Shape::Scalar) {
        if (m_storage && m_offset == 0 && m_length == std::size_t(buffer()->size()))
            return *buffer();
        return dataView().toByteArray();
    }
    // The contents without the type and shape that lead the flattened form.
    return flatten().mid(5);
}

std::size_t AEDescriptor::getData(void* destination, std::size_t maximum) const
{
    if (m_shape == Shape::Scalar) {
        const std::size_t length = std::min(maximum, std::size_t(m_length));
        if (length > 0)
            std::memcpy(destination, buffer()->constData() + m_offset, length);
        return length;
    }
    const QByteArray bytes = data();
    const std::size_t length = std::min(maximum, std::size_t(bytes.size()));
    if (length > 0)
        std::memcpy(destination, bytes.constData(), length);
    return length;
}

AEDescriptor::Items& AEDescriptor::mutableItems()
{
    if (!m_storage)
        m_storage = std::make_shared<Items>();
    else if (m_storage.use_count() > 1)
        m_storage = std::make_shared<Items>(*items());
    return *items();
}

AEStatus AEDescriptor::count(std::int32_t& count) const
{
    if (m_shape == Shape::Scalar)
        return aestatus::WrongDataType;
    count = std::int32_t(items()->entries.size());
    return aestatus::NoError;
}

AEStatus AEDescriptor::nthItem(std::int32_t index, FourCharCode desiredType, AEDescriptor& item,
                               FourCharCode* key) const
{
    if (m_shape == Shape::Scalar)
        return aestatus::WrongDataType;
    const auto& entries = items()->entries;
    if (index < 1 || std::size_t(index) > entries.size())
        return aestatus::BadListItem;
    const AEKeyedItem& entry = entries[std::size_t(index) - 1];
    const AEStatus status = aedescriptor::takeAs(entry.value, desiredType, item);
    if (status == aestatus::NoError && key)
        *key = entry.key;
    return status;
}

const AEDescriptor* AEDescriptor::itemAt(std::int32_t index, FourCharCode* key) const
{
    if (m_shape == Shape::Scalar || index < 1 || std::size_t(index) > items()->entries.size())
        return nullptr;
    const AEKeyedItem& entry = items()->entries[std::size_t(index) - 1];
    if (key)
        *key = entry.key;
    return &entry.value;
}

const AEDescriptor* AEDescriptor::itemForKey(FourCharCode key) const
{
    if (m_shape != Shape::Record && m_shape != Shape::AppleEvent)
        return nullptr;
    const auto it = aedescriptor::findKey(items()->entries, key);
    return it == items()->entries.end() ? nullptr : &it->value;
}

AEStatus AEDescriptor::putItem(std::int32_t index, const AEDescriptor& item)
{
    if (m_shape != Shape::List)
        return aestatus::WrongDataType;
    const std::size_t size = items()->entries.size();
    if (index == 0 || std::size_t(index) == size + 1) {
        mutableItems().entries.push_back({0, item});
        return aestatus::NoError;
    }
    if (index < 0 || std::size_t(index) > size)
        return aestatus::BadListItem;
    mutableItems().entries[std::size_t(index) - 1].value = item;
    return aestatus::NoError;
}

AEStatus AEDescriptor::insertItem(std::int32_t index, const AEDescriptor& item)
{
    if (m_shape != Shape::List)
        return aestatus::WrongDataType;
    if (index < 1 || std::size_t(index) > items()->entries.size() + 1)
        return aestatus::BadListItem;
    auto& entries = mutableItems().entries;
    entries.insert(entries.begin() + (index - 1), AEKeyedItem{0, item});
    return aestatus::NoError;
}

AEStatus AEDescriptor::deleteItem(std::int32_t index)
{
    if (m_shape == Shape::Scalar)
        return aestatus::WrongDataType;
    if (index < 1 || std::size_t(index) > items()->entries.size())
        return aestatus::BadListItem;
    auto& entries = mutableItems().entries;
    entries.erase(entries.begin() + (index - 1));
    return aestatus::NoError;
}

AEStatus AEDescriptor::keyedItem(FourCharCode key, FourCharCode desiredType, AEDescriptor& item) const
{
    if (m_shape != Shape::Record && m_shape != Shape::AppleEvent)
        return aestatus::WrongDataType;
    const auto it = aedescriptor::findKey(items()->entries, key);
    if (it == items()->entries.end())
        return aestatus::DescriptorNotFound;
    return aedescriptor::takeAs(it->value, desiredType, item);
}

AEStatus AEDescriptor::putKeyedItem(FourCharCode key, const AEDescriptor& item)
{
    if (m_shape != Shape::Record && m_shape != Shape::AppleEvent)
        return aestatus::WrongDataType;
    return aedescriptor::putKeyed(mutableItems().entries, key, item);
}

AEStatus AEDescriptor::deleteKeyedItem(FourCharCode key)
{
    if (m_shape != Shape::Record && m_shape != Shape::AppleEvent)
        return aestatus::WrongDataType;
    const auto it = aedescriptor::findKey(items()->entries, key);
    if (it == items()->entries.end())
        return aestatus::DescriptorNotFound;
    auto& entries = mutableItems().entries;
    entries.erase(entries.begin() + (it - items()->entries.begin()));
    return aestatus::NoError;
}

AEStatus AEDescriptor::attribute(FourCharCode key, FourCharCode desiredType, AEDescriptor& item) const
{
    if (m_shape != Shape::AppleEvent)
        return aestatus::WrongDataType;
    const auto it = aedescriptor::findKey(items()->attributes, key);
    if (it == items()->attributes.end())
        return aestatus::DescriptorNotFound;
    return aedescriptor::takeAs(it->value, desiredType, item);
}

AEStatus AEDescriptor::putAttribute(FourCharCode key, const AEDescriptor& item)
{
    if (m_shape != Shape::AppleEvent)
        return aestatus::WrongDataType;
    return aedescriptor::putKeyed(mutableItems().attributes, key, item);
}

AEStatus AEDescriptor::countAttributes(std::int32_t& count) const
{
    if (m_shape != Shape::AppleEvent)
        return aestatus::WrongDataType;
    count = std::int32_t(items()->attributes.size());
    return aestatus::NoError;
}

QString AEDescriptor::print() const
{
    switch (m_shape) {
    case Shape::Scalar:
        return aedescriptor::printScalar(m_type, dataView());
    case Shape::List: {
        QStringList parts;
        for (const AEKeyedItem& entry : items()->entries)
            parts << entry.value.print();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Shape::Record: {
        const QString body = QLatin1Char('{') + aedescriptor::printKeyed(items()->entries, QString()) + QLatin1Char('}');
        return m_type == aetype::Record ? body : aedescriptor::printedCode(m_type) + body;
    }
    case Shape::AppleEvent: {
        AEDescriptor eventClass, eventID;
        std::uint32_t classCode = 0, idCode = 0;
        if (attribute(aetype::KeyEventClass, aetype::Type, eventClass) == aestatus::NoError)
            eventClass.getData(&classCode, sizeof classCode);
        if (attribute(aetype::KeyEventID, aetype::Type, eventID) == aestatus::NoError)
            eventID.getData(&idCode, sizeof idCode);
        QString body = aedescriptor::printKeyed(items()->entries, QString());
        const QString attributes = aedescriptor::printKeyed(items()->attributes, QStringLiteral("&"));
        if (!body.isEmpty() && !attributes.isEmpty())
            body += QStringLiteral("; ");
        return aedescriptor::printedCode(classCode) + QLatin1Char('\\') + aedescriptor::printedCode(idCode) +
               QLatin1Char('{') + body + attributes + QLatin1Char('}');
    }
    }
    return QString();
}

bool AEDescriptor::operator==(const AEDescriptor& other) const
{
    return m_type == other.m_type && m_shape == other.m_shape && dataView() == other.dataView() &&
           (m_shape == Shape::Scalar || aedescriptor::sameItems(items(), other.items()));
}

} // namespace platform
