#pragma once

// Shared by the property-list codecs (PropertyList*.cpp) and their tests; not
// part of the public interface.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace platform::plistdetail {

// Containers nested deeper than this are refused on reading and writing: the
// codecs recurse once per level, and a crafted file must not exhaust the stack.
inline constexpr unsigned MaximumDepth = 512;

// Why a value could not be written, and where: each container on the way back
// up prepends its key or index, so building the path costs nothing on success.
struct WriteProblem {
    QString what;
    QStringList path;
    QString description() const;
};

// Readers answer None and set *problem (a short phrase) on malformed input.
Value readXmlPropertyList(const QByteArray& data, QString* problem);
Value readBinaryPropertyList(const QByteArray& data, QString* problem);

// The text forms of XML scalars: an integer (decimal with a sign, or
// hexadecimal after "0x"), a real (with nan and the infinities) and a date
// ("2010-01-01T00:00:00Z", a fraction of a second allowed before the Z).
bool parseXmlInteger(QByteArrayView text, Value* value);
bool parseXmlReal(QByteArrayView text, double* value);
bool parseXmlDate(QByteArrayView text, Date* date);

// The errors of reading: corrupt data (Cocoa 3840 with the reason), a file
// that could not be read (errno `code`), and a corrupt file (the corrupt
// error with the file's path and description).
ErrorPtr corruptPropertyListError(const QString& reason);
ErrorPtr fileReadError(int code, const QString& path);
ErrorPtr unreadablePropertyListFileError(const ErrorPtr& corrupt, const QString& path);
// Reads an open file to its end; false with errno set.
bool readWholeFile(int fd, QByteArray* data);

bool writeXmlPropertyList(const Value& value, QByteArray* out, WriteProblem* problem);
bool writeBinaryPropertyList(const Value& value, QByteArray* out, WriteProblem* problem);

// The phrase for a value kind that has no property-list form; empty when it has one.
QString unwritableKindProblem(const Value& value);

// Keyed archives store object references as UIDs; in values they appear as
// {"CF$UID": n}, their XML form. True (with *uid) for such a dictionary.
bool isUidDictionary(const Value& value, std::uint64_t* uid);
extern const QString UidKey;

// Fault injection for the atomic writer's tests: the step fails with `error`
// (an errno value) instead of running.
enum class AtomicWriteStep { CreateTemporary, Write, Sync, Rename };
struct AtomicWriteFault {
    AtomicWriteStep step;
    int error;
};
void setAtomicWriteFaultForTesting(std::optional<AtomicWriteFault> fault);

} // namespace platform::plistdetail
