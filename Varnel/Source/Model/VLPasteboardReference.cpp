#include "Varnel/Source/Model/VLPasteboardReference.h"

#include "Varnel/Source/Model/VLModelLogging.h"

#include "Platform/Foundation/PredicateParser.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QtEndian>

namespace vlpasteboardreference {

constexpr char magic[4] = {'V', 'L', 'p', 'b'};
constexpr std::uint8_t formatVersion = 1;
constexpr qsizetype headerSize = 18;
constexpr qsizetype maxGUIDLength = 64;

bool isGUIDByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.';
}

bool isValidGUIDBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxGUIDLength)
        return false;
    for (char c : bytes) {
        if (!isGUIDByte(c))
            return false;
    }
    return true;
}

std::optional<VLPasteboardReference::Kind> kindForCode(std::uint32_t code)
{
    switch (code) {
    case static_cast<std::uint32_t>(VLPasteboardReference::Kind::Album):
        return VLPasteboardReference::Kind::Album;
    case static_cast<std::uint32_t>(VLPasteboardReference::Kind::Event):
        return VLPasteboardReference::Kind::Event;
    case static_cast<std::uint32_t>(VLPasteboardReference::Kind::Photo):
        return VLPasteboardReference::Kind::Photo;
    case static_cast<std::uint32_t>(VLPasteboardReference::Kind::Library):
        return VLPasteboardReference::Kind::Library;
    default:
        return std::nullopt;
    }
}

QString entityNameForKind(VLPasteboardReference::Kind kind)
{
    switch (kind) {
    case VLPasteboardReference::Kind::Album:
        return QStringLiteral("VLAlbum");
    case VLPasteboardReference::Kind::Event:
        return QStringLiteral("VLEvent");
    case VLPasteboardReference::Kind::Photo:
        return QStringLiteral("VLPhoto");
    case VLPasteboardReference::Kind::Library:
        return {};
    }
    return {};
}

} // namespace vlpasteboardreference

QString VLPasteboardReference::albumPasteboardType()
{
    return QStringLiteral("com.quillfen.iphoto-album");
}

QString VLPasteboardReference::eventPasteboardType()
{
    return QStringLiteral("com.quillfen.iphoto-event");
}

QString VLPasteboardReference::photoPasteboardType()
{
    return QStringLiteral("com.quillfen.varn.photo");
}

VLPasteboardReference::VLPasteboardReference(QString libraryGUID, Kind kind, std::int64_t id)
    : m_libraryGUID(std::move(libraryGUID)), m_kind(kind), m_id(id)
{
}

bool VLPasteboardReference::isValidLibraryGUID(const QString& libraryGUID)
{
    // Checked on the Latin-1 form only after ruling out wider characters.
    for (QChar c : libraryGUID) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return vlpasteboardreference::isValidGUIDBytes(libraryGUID.toLatin1());
}

QByteArray VLPasteboardReference::data() const
{
    if (!isValidLibraryGUID(m_libraryGUID))
        return {};
    const QByteArray guid = m_libraryGUID.toLatin1();
    QByteArray data(vlpasteboardreference::headerSize + guid.size(), Qt::Uninitialized);
    char* at = data.data();
    std::copy(std::begin(vlpasteboardreference::magic), std::end(vlpasteboardreference::magic), at);
    at[4] = static_cast<char>(vlpasteboardreference::formatVersion);
    qToBigEndian(static_cast<std::uint32_t>(m_kind), at + 5);
    qToLittleEndian(m_id, at + 9);
    at[17] = static_cast<char>(guid.size());
    std::copy(guid.begin(), guid.end(), at + vlpasteboardreference::headerSize);
    return data;
}

std::optional<VLPasteboardReference> VLPasteboardReference::fromData(const QByteArray& data)
{
    using namespace vlpasteboardreference;
    if (data.size() < headerSize + 1 || data.size() > headerSize + maxGUIDLength)
        return std::nullopt;
    const char* at = data.constData();
    if (!std::equal(std::begin(magic), std::end(magic), at))
        return std::nullopt;
    if (static_cast<std::uint8_t>(at[4]) != formatVersion)
        return std::nullopt;
    const std::optional<Kind> kind = kindForCode(qFromBigEndian<std::uint32_t>(at + 5));
    if (!kind)
        return std::nullopt;
    const std::int64_t id = qFromLittleEndian<std::int64_t>(at + 9);
    const auto guidLength = static_cast<std::uint8_t>(at[17]);
    if (data.size() != headerSize + guidLength)
        return std::nullopt;
    const QByteArrayView guid(at + headerSize, guidLength);
    if (!isValidGUIDBytes(guid))
        return std::nullopt;
    return VLPasteboardReference(QString::fromLatin1(guid), *kind, id);
}

platform::ManagedObject* VLPasteboardReference::resolve(const ContextResolver& resolver) const
{
    if (m_kind == Kind::Library)
        return nullptr;
    platform::ManagedObjectContext* context = resolver ? resolver(m_libraryGUID) : nullptr;
    if (!context)
        return nullptr;
    const platform::EntityDescription* entity =
        platform::EntityDescription::entityForName(vlpasteboardreference::entityNameForKind(m_kind), context);
    if (!entity)
        return nullptr;
    platform::FetchRequest request(entity);
    request.setIncludesSubentities(true);
    request.setPredicate(platform::predicateWithFormat(QStringLiteral("id == %@"), platform::Value(m_id)));
    request.setFetchLimit(1);
    platform::ErrorPtr error;
    const auto objects = context->executeFetchRequest(request, &error);
    if (!objects) {
        qCWarning(lcVLPasteboardReference, "Could not look up the %s with id %lld of library %s: %s",
                  qUtf8Printable(entity->name()), static_cast<long long>(m_id), qUtf8Printable(m_libraryGUID),
                  qUtf8Printable(error ? error->localizedDescription() : QString()));
        return nullptr;
    }
    return objects->empty() ? nullptr : objects->front();
}
