#pragma once

// Shared by the property-list codecs (PropertyList*.cpp) and their tests; not
// part of the public interface.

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
