#include "StandIns/Skeleton/SkeletonModel.h"

#include <cstring>

using platform::AEDescriptor;
using platform::AEStatus;
using platform::FourCharCode;
using platform::fourCC;
namespace aestatus = platform::aestatus;
namespace aetype = platform::aetype;

namespace skeleton {

namespace {

AEDescriptor skeletonText(const QString& text)
{
    return AEDescriptor::create(aetype::UnicodeText, text.utf16(), text.size() * sizeof(char16_t));
}

AEDescriptor skeletonLong(std::int32_t value)
{
    return AEDescriptor::create(aetype::SInt32, &value, sizeof value);
}

bool skeletonReadLong(const AEDescriptor& descriptor, std::int32_t& value)
{
    AEDescriptor coerced;
    if (descriptor.coerce(aetype::SInt32, coerced) != aestatus::NoError)
        return false;
    return coerced.getData(&value, sizeof value) == sizeof value;
}

bool skeletonReadDouble(const AEDescriptor& descriptor, double& value)
{
    if (descriptor.type() == aetype::UnicodeText || descriptor.type() == aetype::Text)
        return false;
    AEDescriptor coerced;
    if (descriptor.coerce(aetype::Float64, coerced) != aestatus::NoError)
        return false;
    return coerced.getData(&value, sizeof value) == sizeof value;
}

QString skeletonReadText(const AEDescriptor& descriptor)
{
    AEDescriptor coerced;
    if (descriptor.coerce(aetype::UnicodeText, coerced) != aestatus::NoError)
        return QString();
    const QByteArray bytes = coerced.data();
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

FourCharCode skeletonReadCode(const AEDescriptor& descriptor)
{
    std::uint32_t code = 0;
    if (descriptor.dataSize() == sizeof code)
        descriptor.getData(&code, sizeof code);
    return FourCharCode(code);
}

QString skeletonCodeText(FourCharCode code)
{
    return QStringLiteral("'%1'").arg(code.toString());
}

} // namespace

SkeletonModel::SkeletonModel()
{
    m_albums = {
        {1, QStringLiteral("Summer"), {{11, QStringLiteral("Beach")}, {12, QStringLiteral("Sunset")}, {13, QStringLiteral("Dune")}}},
        {2, QStringLiteral("Winter"), {{21, QStringLiteral("Snow")}}},
        {3, QStringLiteral("Empty"), {}},
    };
}

std::vector<SkeletonModel::Reference> SkeletonModel::elementsOf(const Reference& container,
                                                                 FourCharCode elementClass) const
{
    std::vector<Reference> elements;
    if (container.kind == Reference::Kind::Application) {
        for (int a = 0; a < int(m_albums.size()); ++a) {
            if (elementClass == AlbumClass)
                elements.push_back({Reference::Kind::Album, a, -1, {}, {}});
            else if (elementClass == PhotoClass)
                for (int p = 0; p < int(m_albums[a].photos.size()); ++p)
                    elements.push_back({Reference::Kind::Photo, a, p, {}, {}});
        }
    } else if (container.kind == Reference::Kind::Album && elementClass == PhotoClass) {
        for (int p = 0; p < int(m_albums[container.album].photos.size()); ++p)
            elements.push_back({Reference::Kind::Photo, container.album, p, {}, {}});
    }
    return elements;
}

AEDescriptor SkeletonModel::valueOf(const Reference& reference) const
{
    if (reference.kind != Reference::Kind::Property)
        return specifierOf(reference);
    const bool isAlbum = reference.ownerKind == Reference::Kind::Album;
    const Album& album = m_albums[reference.album];
    if (reference.property == NameProperty) {
        if (reference.ownerKind == Reference::Kind::Application)
            return skeletonText(QStringLiteral("Skeleton"));
        return skeletonText(isAlbum ? album.name : album.photos[reference.photo].name);
    }
    if (reference.property == IDProperty && reference.ownerKind != Reference::Kind::Application)
        return skeletonLong(isAlbum ? album.id : album.photos[reference.photo].id);
    return AEDescriptor();
}

AEDescriptor SkeletonModel::specifierOf(const Reference& reference) const
{
    if (reference.kind == Reference::Kind::Application)
        return AEDescriptor();
    const Album& album = m_albums[reference.album];
    if (reference.kind == Reference::Kind::Album)
        return AEDescriptor::createObjectSpecifier(AlbumClass, AEDescriptor(), IDProperty, skeletonLong(album.id));
    return AEDescriptor::createObjectSpecifier(PhotoClass, AEDescriptor(), IDProperty,
                                               skeletonLong(album.photos[reference.photo].id));
}

AEDescriptor SkeletonModel::operandValue(const AEDescriptor& operand, const Reference& candidate, AEStatus& status,
                                         QString& errorText) const
{
    if (operand.type() != aetype::ObjectSpecifier)
        return operand;
    std::vector<Reference> references;
    bool many = false;
    status = resolve(operand, &candidate, references, many, errorText);
    if (status != aestatus::NoError || references.size() != 1)
        return AEDescriptor();
    return valueOf(references.front());
}

bool SkeletonModel::evaluateTest(const AEDescriptor& test, const Reference& candidate, QString& errorText,
                                 AEStatus& status) const
{
    if (test.type() == aetype::LogicalDescriptor) {
        const AEDescriptor* op = test.itemForKey(aetype::KeyLogicalOperator);
        const AEDescriptor* terms = test.itemForKey(aetype::KeyLogicalTerms);
        std::int32_t count = 0;
        if (!op || !terms || terms->count(count) != aestatus::NoError) {
            status = aestatus::WrongDataType;
            return false;
        }
        const FourCharCode logic = skeletonReadCode(*op);
        bool result = logic == fourCC("AND ");
        for (std::int32_t i = 1; i <= count; ++i) {
            const bool term = evaluateTest(*terms->itemAt(i), candidate, errorText, status);
            if (status != aestatus::NoError)
                return false;
            if (logic == fourCC("AND "))
                result = result && term;
            else if (logic == fourCC("OR  "))
                result = result || term;
            else if (logic == fourCC("NOT "))
                return !term;
        }
        return result;
    }
    if (test.type() != aetype::CompDescriptor) {
        status = aestatus::WrongDataType;
        return false;
    }
    const AEDescriptor* op = test.itemForKey(aetype::KeyCompareOperator);
    const AEDescriptor* left = test.itemForKey(aetype::KeyObject1);
    const AEDescriptor* right = test.itemForKey(aetype::KeyObject2);
    if (!op || !left || !right) {
        status = aestatus::WrongDataType;
        return false;
    }
    const AEDescriptor a = operandValue(*left, candidate, status, errorText);
    if (status != aestatus::NoError)
        return false;
    const AEDescriptor b = operandValue(*right, candidate, status, errorText);
    if (status != aestatus::NoError)
        return false;
    const FourCharCode relation = skeletonReadCode(*op);
    int order = 0;
    double x = 0, y = 0;
    const QString s = skeletonReadText(a), t = skeletonReadText(b);
    if (skeletonReadDouble(a, x) && skeletonReadDouble(b, y))
        order = x < y ? -1 : x > y ? 1 : 0;
    else
        order = s.compare(t, Qt::CaseInsensitive);
    if (relation == fourCC("=   "))
        return order == 0;
    if (relation == fourCC("<   "))
        return order < 0;
    if (relation == fourCC("<=  "))
        return order <= 0;
    if (relation == fourCC(">   "))
        return order > 0;
    if (relation == fourCC(">=  "))
        return order >= 0;
    if (relation == fourCC("bgwt"))
        return s.startsWith(t, Qt::CaseInsensitive);
    if (relation == fourCC("ends"))
        return s.endsWith(t, Qt::CaseInsensitive);
    if (relation == fourCC("cont"))
        return s.contains(t, Qt::CaseInsensitive);
    status = aestatus::WrongDataType;
    return false;
}

AEStatus SkeletonModel::resolve(const AEDescriptor& specifier, const Reference* examined,
                                std::vector<Reference>& result, bool& many, QString& errorText) const
{
    result.clear();
    many = false;
    if (specifier.type() == aetype::Null) {
        result.push_back({});
        return aestatus::NoError;
    }
    if (specifier.type() == aetype::ObjectBeingExamined) {
        if (!examined)
            return aestatus::NoSuchObject;
        result.push_back(*examined);
        return aestatus::NoError;
    }
    if (specifier.type() != aetype::ObjectSpecifier)
        return aestatus::WrongDataType;
    const AEDescriptor* want = specifier.itemForKey(aetype::KeyDesiredClass);
    const AEDescriptor* from = specifier.itemForKey(aetype::KeyContainer);
    const AEDescriptor* form = specifier.itemForKey(aetype::KeyForm);
    const AEDescriptor* data = specifier.itemForKey(aetype::KeyData);
    if (!want || !from || !form || !data)
        return aestatus::WrongDataType;
    std::vector<Reference> containers;
    bool containersMany = false;
    if (const AEStatus status = resolve(*from, examined, containers, containersMany, errorText);
        status != aestatus::NoError)
        return status;
    many = containersMany;
    const FourCharCode objectClass = skeletonReadCode(*want);
    const FourCharCode keyForm = skeletonReadCode(*form);

    for (const Reference& container : containers) {
        if (keyForm == fourCC("prop")) {
            const FourCharCode property = skeletonReadCode(*data);
            if (container.kind == Reference::Kind::Property
                || (property != NameProperty && property != IDProperty)) {
                errorText = QStringLiteral("Can't get property %1.").arg(skeletonCodeText(property));
                return aestatus::NoSuchObject;
            }
            Reference reference = container;
            reference.kind = Reference::Kind::Property;
            reference.ownerKind = container.kind;
            reference.property = property;
            result.push_back(reference);
            continue;
        }
        const std::vector<Reference> elements = elementsOf(container, objectClass);
        if (keyForm == fourCC("indx")) {
            if (data->type() == aetype::AbsoluteOrdinal) {
                const FourCharCode ordinal = skeletonReadCode(*data);
                if (ordinal == fourCC("all ")) {
                    many = true;
                    result.insert(result.end(), elements.begin(), elements.end());
                    continue;
                }
                if (elements.empty())
                    continue;
                if (ordinal == fourCC("firs"))
                    result.push_back(elements.front());
                else if (ordinal == fourCC("last"))
                    result.push_back(elements.back());
                else if (ordinal == fourCC("midd"))
                    result.push_back(elements[(elements.size() - 1) / 2]);
                else
                    return aestatus::WrongDataType;
                continue;
            }
            std::int32_t index = 0;
            if (!skeletonReadLong(*data, index))
                return aestatus::WrongDataType;
            const std::int64_t position = index > 0 ? index - 1 : std::int64_t(elements.size()) + index;
            if (index != 0 && position >= 0 && position < std::int64_t(elements.size()))
                result.push_back(elements[position]);
            continue;
        }
        if (keyForm == fourCC("name") || keyForm == fourCC("ID  ")) {
            const bool byName = keyForm == fourCC("name");
            const QString name = byName ? skeletonReadText(*data) : QString();
            std::int32_t id = 0;
            if (!byName && !skeletonReadLong(*data, id))
                return aestatus::WrongDataType;
            for (const Reference& element : elements) {
                const Album& album = m_albums[element.album];
                const bool isAlbum = element.kind == Reference::Kind::Album;
                if (byName ? (isAlbum ? album.name : album.photos[element.photo].name) == name
                           : (isAlbum ? album.id : album.photos[element.photo].id) == id) {
                    result.push_back(element);
                    break;
                }
            }
            continue;
        }
        if (keyForm == fourCC("test")) {
            many = true;
            for (const Reference& element : elements) {
                AEStatus status = aestatus::NoError;
                const bool passes = evaluateTest(*data, element, errorText, status);
                if (status != aestatus::NoError)
                    return status;
                if (passes)
                    result.push_back(element);
            }
            continue;
        }
        errorText = QStringLiteral("Key form %1 is not understood.").arg(skeletonCodeText(keyForm));
        return aestatus::WrongDataType;
    }
    if (result.empty() && !many) {
        errorText = QStringLiteral("Can't get %1.").arg(specifier.print());
        return aestatus::NoSuchObject;
    }
    return aestatus::NoError;
}

AEStatus SkeletonModel::getData(const AEDescriptor& specifier, AEDescriptor& result, QString& errorText) const
{
    std::vector<Reference> references;
    bool many = false;
    if (const AEStatus status = resolve(specifier, nullptr, references, many, errorText); status != aestatus::NoError)
        return status;
    if (!many && references.size() == 1) {
        result = valueOf(references.front());
        return aestatus::NoError;
    }
    result = AEDescriptor::createList();
    for (const Reference& reference : references)
        result.putItem(0, valueOf(reference));
    return aestatus::NoError;
}

AEStatus SkeletonModel::setData(const AEDescriptor& specifier, const AEDescriptor& value, QString& errorText)
{
    std::vector<Reference> references;
    bool many = false;
    if (const AEStatus status = resolve(specifier, nullptr, references, many, errorText); status != aestatus::NoError)
        return status;
    for (const Reference& reference : references) {
        if (reference.kind != Reference::Kind::Property || reference.property != NameProperty
            || reference.ownerKind == Reference::Kind::Application) {
            errorText = QStringLiteral("Can't set that.");
            return -10006;  // the property cannot be written
        }
        Album& album = m_albums[reference.album];
        (reference.ownerKind == Reference::Kind::Album ? album.name : album.photos[reference.photo].name) =
            skeletonReadText(value);
    }
    return aestatus::NoError;
}

AEStatus SkeletonModel::countElements(const AEDescriptor& container, FourCharCode elementClass, std::int32_t& count,
                                      QString& errorText) const
{
    std::vector<Reference> references;
    bool many = false;
    if (const AEStatus status = resolve(container, nullptr, references, many, errorText); status != aestatus::NoError)
        return status;
    count = 0;
    for (const Reference& reference : references)
        count += std::int32_t(elementsOf(reference, elementClass).size());
    return aestatus::NoError;
}

} // namespace skeleton
