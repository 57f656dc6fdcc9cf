#pragma once

// A batch of library changes as one transaction, for both library formats:
// their private parts hold the database, the open batch, what changes
// touched, and the changing()/changed() notices around a write.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/SqliteTransaction.h"

#include <memory>

namespace standin {

template <class Private>
bool beginLibraryBatch(Private& d, platform::ErrorPtr* error)
{
    if (d.batch)
        return true;
    d.changing();
    auto batch = std::make_unique<platform::SqliteTransaction>(*d.database, platform::SqliteTransactionMode::Deferred, error);
    if (!batch->isActive())
        return false;
    d.batch = std::move(batch);
    return true;
}

template <class Private>
bool endLibraryBatch(Private& d, platform::ErrorPtr* error)
{
    if (!d.batch)
        return true;
    d.changing();
    const bool committed = d.batch->commit(error);
    d.batch.reset();  // rolled back when the commit failed
    if (!committed) {
        // What the rolled-back batch left in the contents is unknown: read all again.
        d.touched.everything = true;
        return false;
    }
    d.changed();
    return true;
}

} // namespace standin
