#pragma once

// The readers that can be chosen automatically, and the choice: given a
// snapshot, every registered reader class scores how well it reads the
// snapshot's library (VLArchiveLoadOperationClass::scoreForLoadingArchive;
// 0 or less: not at all). The best class reads alone when it is the only
// willing one; several willing classes make a fallback chain
// (VLMultiLoadOperation, load mode 0) from the highest score down.
//
// sharedRegistry() is the program's registry, holding the built-in readers
// from its first use on, and never emptied. The
// three lines of bestLoadOperationClassForArchive() go to the application's
// debug log. Classes are met in the order they were registered. Any thread.

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class Class;
}

class VLArchive;
class VLArchiveLoadOperation;

class VLReaderRegistry
{
public:
    VLReaderRegistry();
    ~VLReaderRegistry();
    VLReaderRegistry(const VLReaderRegistry&) = delete;
    VLReaderRegistry& operator=(const VLReaderRegistry&) = delete;

    static VLReaderRegistry& sharedRegistry();

    // Adds the class; twice is once. A class that is no VLArchiveLoadOperation
    // raises "Tried to register load operation class %@ which is not a
    // subclass of VLArchiveLoadOperation".
    void registerLoadOperationClass(const platform::Class& cls);
    std::vector<const platform::Class*> registeredClasses() const;
    // The readers the registry may choose: cached store, album data, iPhoto 9
    // and iPhoto 8. sharedRegistry() registers them when it is made.
    void registerBuiltInReaders();

    // The class's score for the snapshot; -1 for a class without a score of its own.
    static std::int64_t scoreForClass(const platform::Class& cls, const std::shared_ptr<VLArchive>& archive);

    // The class with the highest score above 0, the first met on a tie; null
    // when none scores above 0. Logs "Determining loader class for library
    // %@", "Score for class %@ = %ld" per class and "Best loader class is %@".
    const platform::Class* bestLoadOperationClassForArchive(const std::shared_ptr<VLArchive>& archive) const;
    // A new, unstarted reader: none, the one willing class's, or a chain in
    // load mode 0 of every willing class's by descending score.
    std::shared_ptr<VLArchiveLoadOperation> defaultLoadOperationForArchive(const std::shared_ptr<VLArchive>& archive) const;

private:
    mutable std::mutex m_mutex;
    std::vector<const platform::Class*> m_classes;
};

// Registers every reader class that the registry may choose (again: the
// shared registry has them from its first use). The classes are named in
// registerBuiltInReaders(), since a class only ever chosen through the
// registry is referenced nowhere else, and a registration of its own in its
// file would be dropped by the linker (Platform/Foundation/Class.h).
void registerReaderClasses();
