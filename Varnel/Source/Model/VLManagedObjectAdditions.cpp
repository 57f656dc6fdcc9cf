#include "Varnel/Source/Model/VLManagedObjectAdditions.h"

#include "Platform/ObjectStore/ManagedObject.h"

platform::Value committedValueForKey(const platform::ManagedObject& object, const QString& key)
{
    const platform::ValueDictionary committed = object.committedValuesForKeys({key});
    const auto found = committed.find(key);
    if (found == committed.end() || found->second.isNull())
        return platform::Value();
    return found->second;
}
