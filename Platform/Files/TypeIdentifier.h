#pragma once

// Uniform type identifiers: reverse-DNS names for kinds of files ("public.jpeg")
// arranged in a conformance hierarchy ("public.jpeg" conforms to "public.image",
// which conforms to "public.data" and "public.content", ...), with the tags that
// name them outside: file-name extensions, four-character file types and MIME
// types.
//
// The table of known types is built into the program (TypeIdentifier.cpp).
// A tag that no known type claims gets a dynamic identifier ("dyn." followed by
// an encoding of the tag), which conforms only to the base types of its tag
// class and decodes back to its tag.
//
// Identifiers compare case-insensitively. Everything here is thread-safe.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

enum class TypeTagClass { FilenameExtension, OSType, MIMEType };

namespace TypeIdentifier {

// Well-known identifiers.
inline constexpr char Item[] = "public.item";
inline constexpr char Content[] = "public.content";
inline constexpr char Data[] = "public.data";
inline constexpr char Folder[] = "public.folder";
inline constexpr char Directory[] = "public.directory";
inline constexpr char Package[] = "com.apple.package";
inline constexpr char Image[] = "public.image";
inline constexpr char JPEG[] = "public.jpeg";
inline constexpr char CameraRawImage[] = "public.camera-raw-image";
inline constexpr char AudiovisualContent[] = "public.audiovisual-content";
inline constexpr char Movie[] = "public.movie";
inline constexpr char FileURL[] = "public.file-url";

// The identifier for a tag: the first known type whose tags include it (and
// that conforms to `conformingTo`, when given), else a dynamic identifier.
// Extensions and MIME types match case-insensitively, file types exactly.
QString preferredIdentifierForTag(TypeTagClass tagClass, const QString& tag,
                                  const QString& conformingTo = QString());
// Every known identifier claiming the tag, in table order.
QStringList identifiersForTag(TypeTagClass tagClass, const QString& tag);
// The type's first tag of the class; null when it has none. A dynamic identifier
// gives back its own tag.
QString preferredTagWithClass(const QString& identifier, TypeTagClass tagClass);

// Whether `identifier` is `other` or conforms to it, directly or through the types it conforms to.
bool conformsTo(const QString& identifier, const QString& other);
bool isDynamic(const QString& identifier);
bool isDeclared(const QString& identifier);

// The English description ("JPEG image"); a null string for unknown and dynamic types.
QString localizedDescription(const QString& identifier);

// The type of a file on disk: "public.folder" for a folder (or the package
// type for a folder whose extension names one), else the type its extension
// names; null when the path does not exist.
QString typeOfFile(const QString& path);

// The image types the program can read, in a stable order: those of Qt's image
// plug-ins installed here, and the camera RAW types, whose metadata and
// previews are read without Qt.
QStringList imageReaderTypeIdentifiers();
// The image types the program can write: those of Qt's image writer plug-ins
// installed here, in a stable order.
QStringList imageWriterTypeIdentifiers();

} // namespace TypeIdentifier
} // namespace platform
