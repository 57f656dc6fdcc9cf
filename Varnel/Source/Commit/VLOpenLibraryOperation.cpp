#include "Varnel/Source/Commit/VLOpenLibraryOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "Platform/Foundation/Class.h"

const platform::Class& VLOpenLibraryOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLOpenLibraryOperation>(QStringLiteral("VLOpenLibraryOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLOpenLibraryOperation);

VLOpenLibraryOperation::VLOpenLibraryOperation(const std::shared_ptr<VLLibrary>& library, bool activateAfterLaunch,
                                               bool autoMount)
    : m_library(library)
    , m_activateAfterLaunch(activateAfterLaunch)
    , m_autoMount(autoMount)
{
}

VLOpenLibraryOperation::~VLOpenLibraryOperation() = default;

platform::ValueDictionary VLOpenLibraryOperation::userDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_userDefaults;
}

void VLOpenLibraryOperation::setUserDefaults(const platform::ValueDictionary& userDefaults)
{
    std::lock_guard lock(m_mutex);
    m_userDefaults = userDefaults;
}
