#pragma once

// Error codes, user-info keys, exception names and the logging category of
// the object-graph store. Store errors are in CocoaErrorDomain (Error.h), with
// the platform's codes, so that callers can test them by number.

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <cstdint>

namespace platform {

Q_DECLARE_LOGGING_CATEGORY(lcObjectStore)

namespace ObjectStoreErrorCode {
// A model file that cannot be read or is not a valid model.
constexpr std::int64_t FileReadNoSuchFile = 260;
constexpr std::int64_t FileReadCorruptFile = 259;
// A deleted object still has objects along a relationship whose delete rule is Deny.
constexpr std::int64_t ValidationRelationshipDeniedDelete = 1600;
// An object ID that names no object the context can reach.
constexpr std::int64_t ManagedObjectReferentialIntegrity = 133000;
// A merge met objects changed both here and by the save being merged.
constexpr std::int64_t ManagedObjectMerge = 133020;
// A store file that cannot be opened, is no store, or is of a newer format.
constexpr std::int64_t PersistentStoreInvalidType = 134000;
constexpr std::int64_t PersistentStoreIncompatibleSchema = 134020;
// A save that the store could not write (nothing was written).
constexpr std::int64_t PersistentStoreSave = 134030;
// A store operation (add, remove, migrate, read) that failed.
constexpr std::int64_t PersistentStoreOperation = 134070;
constexpr std::int64_t PersistentStoreOpen = 134080;
// The store was written for a model whose entities differ from the coordinator's.
constexpr std::int64_t PersistentStoreIncompatibleVersionHash = 134100;
constexpr std::int64_t Migration = 134110;
} // namespace ObjectStoreErrorCode

// User-info keys of validation errors.
extern const QString ValidationObjectErrorKey;   // "NSValidationErrorObject": the object
extern const QString ValidationKeyErrorKey;      // "NSValidationErrorKey": the property name
extern const QString AffectedObjectsErrorKey;    // "NSAffectedObjectsErrorKey": array of objects
// User-info key of merge errors: the objects in conflict (array).
extern const QString MergeConflictListErrorKey;  // "conflictList"

// Raised when a deleted and saved object, or one whose context has gone, is used.
extern const QString ObjectInaccessibleException;  // "NSObjectInaccessibleException"

// Throws the internal-inconsistency exception of a failed parameter check,
// "Invalid parameter not satisfying: <condition>", with the source file and
// line in the user info ("file", "line"). For generated code.
[[noreturn]] void raiseInvalidParameter(const char* condition, const char* file, int line);

} // namespace platform
