#pragma once

// What the face copy's tests share: a catalogue of libraries by path,
// the destination snapshot as the transfer leaves it (copies of source
// photos inserted with their faces), and the copy run as a commit runs it.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Commit/VLCopyFacesOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PropertyDescription.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace copyfacestest {

using namespace std::chrono_literals;

// Bounds every wait, so that a fault fails instead of hanging.
inline constexpr auto Patience = 120s;

// The catalogue: libraries by path.
class CatalogueServices : public VLContainerServices
{
public:
    std::shared_ptr<VLLibrary> libraryWithPath(const VLManagedObject&, const QString& path) const override
    {
        const auto it = libraries.find(path);
        return it == libraries.end() ? nullptr : it->second;
    }
    std::map<QString, std::shared_ptr<VLLibrary>> libraries;
};

// A task whose work the test gives: the commit around the copy.
class CommitTask : public VLOperation
{
public:
    using Body = std::function<platform::Value(CommitTask& task, platform::ErrorPtr* error)>;
    explicit CommitTask(Body body) : m_body(std::move(body)) {}
    platform::Value performOperationWithError(platform::ErrorPtr* error) override { return m_body(*this, error); }

private:
    Body m_body;
};

// Runs the main loop for the blocks queued so far.
inline void pumpMainQueue()
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([ran] { ran->store(true); });
    platform::runMainLoopUntil([ran] { return ran->load(); }, std::chrono::seconds(20));
}

// The destination's named faces by name.
inline std::map<QString, VLNamedFace*> namedFacesByName(VLArchive& archive)
{
    std::map<QString, VLNamedFace*> named;
    for (VLNamedFace* face : archive.namedFaces().value_or(std::vector<VLNamedFace*>{}))
        named[face->name()] = face;
    return named;
}

// Inserts into the destination snapshot the copy the transfer makes of a
// source photo: the id the commit's import gave it, and copies of its faces
// with the source's values, each pointing at the destination's named face of
// the same name (made new, with a temporary id, where the destination lacks it).
inline VLPhoto* insertCopiedPhoto(VLArchive& destination, std::map<QString, VLNamedFace*>& named,
                                  VLPhoto& sourcePhoto, std::int64_t id, const QString& origin)
{
    platform::ManagedObjectContext* context = destination.managedObjectContext().get();
    auto* photo = VLPhoto::insertInManagedObjectContext(context);
    photo->setId(id);
    photo->setName(sourcePhoto.name());
    photo->setOriginalLibraryPath(origin);
    for (VLDetectedFace* sourceFace : sourcePhoto.faces().toVector()) {
        auto* face = VLDetectedFace::insertInManagedObjectContext(context);
        for (const platform::AttributeDescription* attribute : sourceFace->entity()->attributes())
            face->setValue(sourceFace->valueForKey(attribute->name()), attribute->name());
        if (VLNamedFace* sourceNamed = sourceFace->namedFace()) {
            VLNamedFace*& target = named[sourceNamed->name()];
            if (!target) {
                target = VLNamedFace::insertInManagedObjectContext(context);
                target->setId(-1);
                target->setName(sourceNamed->name());
                target->setEmail(sourceNamed->email());
                target->setFullName(sourceNamed->fullName());
            }
            face->setNamedFace(target);
        }
        face->setPhoto(photo);
    }
    return photo;
}

// Runs the copy as the commit does: a sub-operation of a task on a worker
// thread, the snapshot's context handed over to that thread for the run.
// Without a logger the task has no log. Answers the task's error.
inline platform::ErrorPtr runCopyAsSubOperation(const std::shared_ptr<VLArchive>& archive,
                                                const std::shared_ptr<VLCopyFacesOperation>& copy,
                                                const std::shared_ptr<ZRLogger>& logger)
{
    const auto release = [&] {
        if (const auto context = archive->managedObjectContext())
            context->releaseFromThread();
    };
    // The main thread's own pass over the new objects runs first, so that
    // nothing of the main thread touches the context once it is handed over.
    if (const auto context = archive->managedObjectContext())
        context->processPendingChanges();
    pumpMainQueue();
    release();
    const auto commit = std::make_shared<CommitTask>([&](CommitTask& task, platform::ErrorPtr* error) {
        (void)task.performSubOperation(copy, 1.0f, error);
        release();
        return platform::Value();
    });
    if (logger)
        commit->setLogger(logger);
    commit->startInBackground();
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return commit->isFinished(); }, Patience));
    pumpMainQueue();
    return commit->operationError();
}

} // namespace copyfacestest
