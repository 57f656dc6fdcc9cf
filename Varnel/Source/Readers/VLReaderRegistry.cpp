#include "Varnel/Source/Readers/VLReaderRegistry.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLCachedLoadOperation.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/Readers/VLXMLLoadOperation.h"

#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <algorithm>

VLReaderRegistry::VLReaderRegistry() = default;
VLReaderRegistry::~VLReaderRegistry() = default;

VLReaderRegistry& VLReaderRegistry::sharedRegistry()
{
    // Never destroyed: readers may still be chosen while the process exits.
    // The built-in readers are there from the first use on, whoever asks
    // first.
    static VLReaderRegistry* const registry = [] {
        auto* made = new VLReaderRegistry();
        made->registerBuiltInReaders();
        return made;
    }();
    return *registry;
}

void VLReaderRegistry::registerLoadOperationClass(const platform::Class& cls)
{
    if (!cls.isSubclassOf(VLArchiveLoadOperation::staticClass())) {
        platform::Exception::raise(
            platform::Exception::InternalInconsistency,
            platform::format(QStringLiteral("Tried to register load operation class %@ which is not a subclass of "
                                            "VLArchiveLoadOperation"),
                             cls.name()));
    }
    std::lock_guard lock(m_mutex);
    if (std::find(m_classes.begin(), m_classes.end(), &cls) == m_classes.end())
        m_classes.push_back(&cls);
}

std::vector<const platform::Class*> VLReaderRegistry::registeredClasses() const
{
    std::lock_guard lock(m_mutex);
    return m_classes;
}

std::int64_t VLReaderRegistry::scoreForClass(const platform::Class& cls, const std::shared_ptr<VLArchive>& archive)
{
    // A subclass declared without a class object of its own inherits the
    // nearest scoring ancestor's answer.
    for (const platform::Class* current = &cls; current; current = current->superclass()) {
        if (const auto* readerClass = dynamic_cast<const VLArchiveLoadOperationClass*>(current))
            return readerClass->scoreForLoadingArchive(archive);
    }
    return -1;
}

const platform::Class* VLReaderRegistry::bestLoadOperationClassForArchive(const std::shared_ptr<VLArchive>& archive) const
{
    const std::shared_ptr<ZRLogger> log = ZRLogManager::defaultManager()->debugLogger();
    const auto library = archive ? archive->library() : nullptr;
    if (log)
        log->logDebug(QStringLiteral("Determining loader class for library %@"),
                      library ? platform::Value(library->path()) : platform::Value());
    const platform::Class* bestClass = nullptr;
    std::int64_t bestScore = 0;
    for (const platform::Class* cls : registeredClasses()) {
        const std::int64_t score = scoreForClass(*cls, archive);
        if (log)
            log->logDebug(QStringLiteral("Score for class %@ = %ld"), cls->name(), score);
        if (score > bestScore) {
            bestClass = cls;
            bestScore = score;
        }
    }
    if (log)
        log->logDebug(QStringLiteral("Best loader class is %@"),
                      bestClass ? platform::Value(bestClass->name()) : platform::Value());
    return bestClass;
}

std::shared_ptr<VLArchiveLoadOperation> VLReaderRegistry::defaultLoadOperationForArchive(
    const std::shared_ptr<VLArchive>& archive) const
{
    const auto instanceOf = [](const platform::Class& cls) {
        return std::dynamic_pointer_cast<VLArchiveLoadOperation>(cls.createInstance());
    };
    std::vector<std::pair<const platform::Class*, std::int64_t>> willing;
    for (const platform::Class* cls : registeredClasses()) {
        const std::int64_t score = scoreForClass(*cls, archive);
        if (score > 0)
            willing.emplace_back(cls, score);
    }
    if (willing.empty())
        return nullptr;
    if (willing.size() == 1) {
        // Asked again, for the debug lines of the choice.
        const platform::Class* best = bestLoadOperationClassForArchive(archive);
        return best ? instanceOf(*best) : nullptr;
    }
    std::stable_sort(willing.begin(), willing.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    auto chain = std::make_shared<VLMultiLoadOperation>();
    chain->setLoadMode(0);
    for (const auto& [cls, score] : willing) {
        if (auto reader = instanceOf(*cls))
            chain->addLoadOperation(reader);
    }
    return chain;
}

void VLReaderRegistry::registerBuiltInReaders()
{
    // Each reader that the registry may choose adds one line here:
    //     registerLoadOperationClass(Reader::staticClass());
    // Registering again changes nothing.
    registerLoadOperationClass(VLCachedLoadOperation::staticClass());
    registerLoadOperationClass(VLXMLLoadOperation::staticClass());
    registerLoadOperationClass(VLRedRockLoadOperation::staticClass());
    registerLoadOperationClass(VLSQLiteLoadOperation::staticClass());
}

void registerReaderClasses()
{
    VLReaderRegistry::sharedRegistry().registerBuiltInReaders();
}
