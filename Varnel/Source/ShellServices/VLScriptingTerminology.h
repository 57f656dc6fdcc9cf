#pragma once

// The codes of Varnel's scripting terminology: its classes, their
// properties and the events it answers. The class codes are those of the
// pasteboard references (VLPasteboardReference), so one object has one code.
//
//   application 'capp'   elements: libraries ('libr')
//   library     'libr'   name, id (its GUID), file URL (settable);
//                        elements: albums, photos, events
//   album       'albm'   name, id
//   photo       'phot'   name, id
//   event       'roll'   name, id
//
// Every object also answers its class ('pcls').

#include "Platform/Foundation/FourCharCode.h"

namespace vlscripting {

using platform::fourCC;

inline constexpr platform::FourCharCode ApplicationClass = fourCC("capp");
inline constexpr platform::FourCharCode LibraryClass = fourCC("libr");
inline constexpr platform::FourCharCode AlbumClass = fourCC("albm");
inline constexpr platform::FourCharCode PhotoClass = fourCC("phot");
inline constexpr platform::FourCharCode EventClass = fourCC("roll");

inline constexpr platform::FourCharCode NameProperty = fourCC("pnam");
inline constexpr platform::FourCharCode IDProperty = fourCC("ID  ");
inline constexpr platform::FourCharCode URLProperty = fourCC("pURL");
inline constexpr platform::FourCharCode ClassProperty = fourCC("pcls");

// Object specifier forms and the property class.
inline constexpr platform::FourCharCode PropertyClass = fourCC("prop");
inline constexpr platform::FourCharCode PropertyForm = fourCC("prop");
inline constexpr platform::FourCharCode IndexForm = fourCC("indx");
inline constexpr platform::FourCharCode NameForm = fourCC("name");
inline constexpr platform::FourCharCode UniqueIDForm = fourCC("ID  ");
// Ordinals of the index form ('abso').
inline constexpr platform::FourCharCode AllOrdinal = fourCC("all ");
inline constexpr platform::FourCharCode FirstOrdinal = fourCC("firs");
inline constexpr platform::FourCharCode MiddleOrdinal = fourCC("midd");
inline constexpr platform::FourCharCode LastOrdinal = fourCC("last");
inline constexpr platform::FourCharCode AnyOrdinal = fourCC("any ");

// File URLs ('furl': the URL's text in UTF-8).
inline constexpr platform::FourCharCode FileURLType = fourCC("furl");

// Events: get, set, count and make ('core'), open ('aevt').
inline constexpr platform::FourCharCode CoreSuite = fourCC("core");
inline constexpr platform::FourCharCode GetDataEvent = fourCC("getd");
inline constexpr platform::FourCharCode SetDataEvent = fourCC("setd");
inline constexpr platform::FourCharCode CountEvent = fourCC("cnte");
inline constexpr platform::FourCharCode CreateEvent = fourCC("crel");
inline constexpr platform::FourCharCode RequiredSuite = fourCC("aevt");
inline constexpr platform::FourCharCode OpenEvent = fourCC("odoc");
// The value of set data; the class counted by count.
inline constexpr platform::FourCharCode DataParameter = fourCC("data");
inline constexpr platform::FourCharCode ClassParameter = fourCC("kocl");
// The make command's properties (a record keyed by property codes) and its
// place: an insertion location ('insl', a record of the object 'kobj' and
// the position 'kpos' towards it).
inline constexpr platform::FourCharCode PropertiesParameter = fourCC("prdt");
inline constexpr platform::FourCharCode InsertHereParameter = fourCC("insh");
inline constexpr platform::FourCharCode InsertionLocationType = fourCC("insl");
inline constexpr platform::FourCharCode InsertionObjectKey = fourCC("kobj");
inline constexpr platform::FourCharCode InsertionPositionKey = fourCC("kpos");
inline constexpr platform::FourCharCode BeforePosition = fourCC("befo");
inline constexpr platform::FourCharCode AfterPosition = fourCC("afte");
inline constexpr platform::FourCharCode BeginningPosition = fourCC("bgng");
inline constexpr platform::FourCharCode EndPosition = fourCC("end ");

// Script errors.
inline constexpr int BadKeyFormError = -10002;
inline constexpr int NotModifiableError = -10003;
inline constexpr int IllegalIndexError = -1719;

} // namespace vlscripting
