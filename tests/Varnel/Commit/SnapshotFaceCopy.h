#pragma once

// A source photo's detected faces copied onto a new photo of another
// snapshot, as the transfer copies them: each copy points at the
// destination's named face of the same name, made new (with a temporary id)
// where the destination lacks it. For the commit tests and benchmarks.

#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "SharedParts/CoreData/ZRManagedObjectAdditions.h"

#include <QtCore/QString>

#include <map>
#include <vector>

namespace snapshotfaces {

// `named`: the destination's named faces by name; those made here are added.
inline void copyFaces(VLArchive& archive, VLPhoto& source, VLPhoto* photo, std::map<QString, VLNamedFace*>& named)
{
    platform::ManagedObjectContext* context = archive.managedObjectContext().get();
    std::vector<VLDetectedFace*> faces;
    for (VLDetectedFace* face : source.faces().toVector()) {
        auto* copy = dynamic_cast<VLDetectedFace*>(zr_createCopyInManagedObjectContext(*face, context));
        if (!copy)
            continue;
        if (VLNamedFace* sourceNamed = face->namedFace()) {
            VLNamedFace*& target = named[sourceNamed->name()];
            if (!target) {
                target = dynamic_cast<VLNamedFace*>(zr_createCopyInManagedObjectContext(*sourceNamed, context));
                target->setIdValue(archive.createTemporaryObjectID());
            }
            copy->setNamedFace(target);
        }
        faces.push_back(copy);
    }
    photo->setFaces(faces);
}

} // namespace snapshotfaces
