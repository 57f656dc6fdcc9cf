#include "Platform/Desktop/Pasteboard.h"

#include <QtCore/QMimeData>
#include <QtCore/QtEndian>

namespace platform {

namespace {

constexpr char itemListMagic[4] = {'P', 'B', 'i', '1'};
constexpr qsizetype countSize = 4;
constexpr qsizetype lengthSize = 4;

} // namespace

QByteArray Pasteboard::encodeItems(const QList<QByteArray>& items)
{
    if (items.isEmpty() || items.size() > maximumItemCount)
        return {};
    QByteArray data(itemListMagic, 4);
    char word[4];
    qToBigEndian(static_cast<quint32>(items.size()), word);
    data.append(word, countSize);
    for (const QByteArray& item : items) {
        qToBigEndian(static_cast<quint32>(item.size()), word);
        data.append(word, lengthSize);
        data.append(item);
    }
    return data;
}

std::optional<QList<QByteArray>> Pasteboard::decodeItems(const QByteArray& data)
{
    if (data.size() < 4 + countSize || !data.startsWith(QByteArrayView(itemListMagic, 4)))
        return std::nullopt;
    const char* at = data.constData();
    const quint32 count = qFromBigEndian<quint32>(at + 4);
    if (count == 0 || count > static_cast<quint32>(maximumItemCount))
        return std::nullopt;
    QList<QByteArray> items;
    qsizetype offset = 4 + countSize;
    for (quint32 index = 0; index < count; ++index) {
        if (data.size() - offset < lengthSize)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(at + offset);
        offset += lengthSize;
        if (static_cast<quint64>(data.size() - offset) < length)
            return std::nullopt;
        items.append(data.mid(offset, length));
        offset += length;
    }
    if (offset != data.size())
        return std::nullopt;
    return items;
}

bool Pasteboard::writeItems(QMimeData& pasteboard, const QString& type, const QList<QByteArray>& items)
{
    if (items.size() > maximumItemCount)
        return false;
    if (items.isEmpty()) {
        pasteboard.removeFormat(type);
        return true;
    }
    pasteboard.setData(type, encodeItems(items));
    return true;
}

QList<QByteArray> Pasteboard::readItems(const QMimeData& pasteboard, const QString& type)
{
    if (!pasteboard.hasFormat(type))
        return {};
    return decodeItems(pasteboard.data(type)).value_or(QList<QByteArray>());
}

QString Pasteboard::firstTypeWithItems(const QMimeData& pasteboard, const QStringList& types)
{
    for (const QString& type : types) {
        if (!readItems(pasteboard, type).isEmpty())
            return type;
    }
    return {};
}

QList<QUrl> Pasteboard::fileURLs(const QMimeData& pasteboard)
{
    QList<QUrl> urls;
    for (const QUrl& url : pasteboard.urls()) {
        if (url.isLocalFile())
            urls.append(url);
    }
    return urls;
}

bool Pasteboard::hasURLs(const QMimeData& pasteboard)
{
    return pasteboard.hasUrls();
}

} // namespace platform

Qt::DropAction platform::dropActionForDragOperation(DragOperation operation)
{
    switch (operation) {
    case DragOperation::Copy:
        return Qt::CopyAction;
    case DragOperation::Link:
        return Qt::LinkAction;
    case DragOperation::Move:
        return Qt::MoveAction;
    case DragOperation::None:
        break;
    }
    return Qt::IgnoreAction;
}
