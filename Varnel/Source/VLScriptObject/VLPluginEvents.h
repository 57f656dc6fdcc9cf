#pragma once

// The program's own Apple events, class 'Varn', which the plug-in Varn serves
// inside iPhoto: the one place where their event IDs and parameter codes are
// written, so that a code exists once. Every sender (the commit's steps, the
// proxies, the thumbnail regeneration) builds its event here and runs it as
// a CUAppleEventOperation sub-operation with a progress share of 0.
//
//   'NEWA'  new album: '----' name (text), 'alTy' album type (type code:
//           'albm', 'fldr', 'smrt'), 'ALDT' archived data (only when given);
//           the reply's direct object names the new album
//   'ADDK'  new keyword: '----' name (text)
//   'ASSK'  assign keywords: '----' list of keyword specifiers, 'PHOT' photo
//   'ADD '  add: '----' list of photo specifiers (or one album), 'to  ' album or folder
//   'TRSH'  move to iPhoto's trash: '----' list of at most 25 photo specifiers
//   'EDIT'  replace the edited image: '----' list of one photo, 'PATH' file
//           path (text), and only with an edit state 'ESTA' (32-bit integer)
//           and 'ELST' edit list (raw bytes)
//   'RGFC'  regenerate: '----' list of photos, 'TTYP' true for thumbnails,
//           false for face tiles
//   'RVRT'  revert to the original: '----' list of one photo
//
// Values that are nothing (a null path, no edit state, null data) leave
// their parameter out. An object without specifier is an internal
// inconsistency: it would silently drop an item from the event.
//
// Threads: any; building sends nothing.

#include "EventGlue/AUObjectSpecifier.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AUAddress;
class AUAppleEvent;
class VLScriptAlbum;

class VLPluginEvents
{
public:
    static constexpr platform::FourCharCode EventClass = platform::fourCC("Varn");

    static constexpr platform::FourCharCode NewAlbum = platform::fourCC("NEWA");
    static constexpr platform::FourCharCode NewKeyword = platform::fourCC("ADDK");
    static constexpr platform::FourCharCode AssignKeywords = platform::fourCC("ASSK");
    static constexpr platform::FourCharCode Add = platform::fourCC("ADD ");
    static constexpr platform::FourCharCode MoveToTrash = platform::fourCC("TRSH");
    static constexpr platform::FourCharCode Edit = platform::fourCC("EDIT");
    static constexpr platform::FourCharCode Regenerate = platform::fourCC("RGFC");
    static constexpr platform::FourCharCode Revert = platform::fourCC("RVRT");

    static constexpr platform::FourCharCode AlbumTypeParameter = platform::fourCC("alTy");
    static constexpr platform::FourCharCode AlbumDataParameter = platform::fourCC("ALDT");
    static constexpr platform::FourCharCode PhotoParameter = platform::fourCC("PHOT");
    static constexpr platform::FourCharCode ContainerParameter = platform::fourCC("to  ");
    static constexpr platform::FourCharCode PathParameter = platform::fourCC("PATH");
    static constexpr platform::FourCharCode EditStateParameter = platform::fourCC("ESTA");
    static constexpr platform::FourCharCode EditListParameter = platform::fourCC("ELST");
    static constexpr platform::FourCharCode ThumbnailTypeParameter = platform::fourCC("TTYP");

    static constexpr platform::FourCharCode AlbumType = platform::fourCC("albm");
    static constexpr platform::FourCharCode FolderType = platform::fourCC("fldr");
    static constexpr platform::FourCharCode SmartAlbumType = platform::fourCC("smrt");

    // iPhoto's handler takes this many photos per 'TRSH' at most.
    static constexpr std::size_t MaxPhotosPerTrashEvent = 25;

    using Specifiers = std::vector<AUObjectSpecifierPtr>;

    static std::shared_ptr<AUAppleEvent> newAlbumEvent(const std::shared_ptr<AUAddress>& address, const QString& name,
                                                       platform::FourCharCode albumType, const QByteArray& data);
    static std::shared_ptr<AUAppleEvent> newKeywordEvent(const std::shared_ptr<AUAddress>& address, const QString& name);
    static std::shared_ptr<AUAppleEvent> assignKeywordsEvent(const std::shared_ptr<AUAddress>& address,
                                                             const Specifiers& keywords, const AUObjectSpecifierPtr& photo);
    static std::shared_ptr<AUAppleEvent> addEvent(const std::shared_ptr<AUAddress>& address, const Specifiers& items,
                                                  const AUObjectSpecifierPtr& container);
    // One event per 25 photos, in order; none for no photos.
    static std::vector<std::shared_ptr<AUAppleEvent>> moveToTrashEvents(const std::shared_ptr<AUAddress>& address,
                                                                        const Specifiers& photos);
    static std::shared_ptr<AUAppleEvent> editEvent(const std::shared_ptr<AUAddress>& address,
                                                   const AUObjectSpecifierPtr& photo, const QString& path,
                                                   std::optional<std::int32_t> editState, const QByteArray& editList);
    static std::shared_ptr<AUAppleEvent> regenerateEvent(const std::shared_ptr<AUAddress>& address,
                                                         const Specifiers& photos, bool thumbnails);
    static std::shared_ptr<AUAppleEvent> revertEvent(const std::shared_ptr<AUAddress>& address,
                                                     const AUObjectSpecifierPtr& photo);

    // The album that a reply to 'NEWA' names. Null, with the reply's own error,
    // or -1700 (coercion failed) when its direct object is no object specifier.
    static std::shared_ptr<VLScriptAlbum> albumFromNewAlbumReply(const std::shared_ptr<AUAppleEvent>& reply,
                                                                 platform::ErrorPtr* error);
};
