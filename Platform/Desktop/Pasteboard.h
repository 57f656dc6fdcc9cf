#pragma once

// Typed pasteboards over QMimeData: what a drag or the clipboard carries.
//
// A type ("com.quillfen.varn.library") is a MIME format of its own name. It
// holds one or more items, each a string of bytes, framed as a list:
//
//   offset  size  content
//        0     4  "PBi1"
//        4     4  n, the number of items, 1 to 4096, most significant byte first
//   then n times:
//              4  the item's length, most significant byte first
//              *  the item's bytes
//
// and nothing after the last item. Data that is not exactly such a list reads
// as no items at all. URLs are Qt's own "text/uri-list".
//
// Values; any thread, one thread at a time per QMimeData.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/Qt>

#include <optional>

class QMimeData;

namespace platform {

class Pasteboard
{
public:
    // The most items one type carries.
    static constexpr qsizetype maximumItemCount = 4096;

    // Puts the items under the type, replacing what it held; no items
    // removes the type. False (nothing written) for more than maximumItemCount.
    static bool writeItems(QMimeData& pasteboard, const QString& type, const QList<QByteArray>& items);
    // The items of the type, in order; none when the type is missing or its
    // data is not an item list.
    static QList<QByteArray> readItems(const QMimeData& pasteboard, const QString& type);
    // The first type of `types` that the pasteboard holds items of; null when none.
    static QString firstTypeWithItems(const QMimeData& pasteboard, const QStringList& types);

    // The URLs on the pasteboard that are local files, in order.
    static QList<QUrl> fileURLs(const QMimeData& pasteboard);
    static bool hasURLs(const QMimeData& pasteboard);

    // The framing alone, for callers that keep items elsewhere.
    static QByteArray encodeItems(const QList<QByteArray>& items);
    static std::optional<QList<QByteArray>> decodeItems(const QByteArray& data);
};

// What a drop target is given while something is dragged over it or dropped
// on it: the dragged pasteboard. The pasteboard is not owned and must outlive
// the information.
class DraggingInfo
{
public:
    explicit DraggingInfo(const QMimeData& pasteboard) : m_pasteboard(&pasteboard) {}
    const QMimeData& draggingPasteboard() const { return *m_pasteboard; }

private:
    const QMimeData* m_pasteboard;
};

// What a drop target answers while something is dragged over it: nothing,
// a copy of what is dragged, a link to it (the dragged object itself is
// referred to, as a picked library is), or a move of it (reordering).
enum class DragOperation { None, Copy, Link, Move };

// Qt's drop action for an operation; Qt::IgnoreAction for none.
Qt::DropAction dropActionForDragOperation(DragOperation operation);

} // namespace platform
