#include "Varnel/Source/Commit/VLCommitChangesOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion8Operation.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"
#include "Varnel/Source/Commit/VLLaunchIPhotoOperation.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/ShellServices/VLFrontWindowEnforcer.h"
#include "Varnel/Source/Commit/VLTransferStats.h"
#include "Varnel/Source/VLScriptObject/VLScriptApplication.h"

#include "EventGlue/CUProcessController.h"
#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>

using platform::ErrorPtr;
using platform::Value;

const QString VLCommitSegmentCreateAlbums = QStringLiteral("createAlbums");
const QString VLCommitSegmentCreateKeywords = QStringLiteral("createKeywords");
const QString VLCommitSegmentImportEvents = QStringLiteral("importEvents");
const QString VLCommitSegmentUpdateExistingPhotos = QStringLiteral("updateExistingPhotos");
const QString VLCommitSegmentExecuteSQLStatements = QStringLiteral("executeSQLStatements");
const QString VLCommitSegmentCopyFaces = QStringLiteral("copyFaces");
const QString VLCommitSegmentRegenFaceThumbs = QStringLiteral("regenFaceThumbs");
const QString VLCommitSegmentCopyPlaces = QStringLiteral("copyPlaces");

VLCommitChangesOperationClass::VLCommitChangesOperationClass(const platform::ClassDescription& description, Maker maker)
    : platform::Class(description), m_maker(std::move(maker))
{
}

std::shared_ptr<VLCommitChangesOperation> VLCommitChangesOperationClass::makeWithArchive(
    const std::shared_ptr<VLArchive>& archive) const
{
    return m_maker ? m_maker(archive) : nullptr;
}

const VLCommitChangesOperationClass& VLCommitChangesOperation::staticClass()
{
    static const VLCommitChangesOperationClass cls(
        platform::ClassBuilder<VLCommitChangesOperation>(QStringLiteral("VLCommitChangesOperation")),
        [](const std::shared_ptr<VLArchive>& archive) { return std::make_shared<VLCommitChangesOperation>(archive); });
    return cls;
}
PLATFORM_REGISTER_CLASS(VLCommitChangesOperation);

void registerCommitChangesClasses()
{
    (void)VLCommitChangesOperation::staticClass();
    (void)VLCommitChangesVersion8Operation::staticClass();
    (void)VLCommitChangesVersion9Operation::staticClass();
}

namespace vlcommitchangesoperation {

QStringList stringList(const Value& value)
{
    QStringList list;
    if (value.isArray())
        for (const Value& item : value.array())
            if (item.isString())
                list << item.string();
    return list;
}

} // namespace vlcommitchangesoperation

// ---- making

std::shared_ptr<VLCommitChangesOperation> VLCommitChangesOperation::commitOperationForArchive(
    const std::shared_ptr<VLArchive>& archive)
{
    return commitOperationForArchive(archive, *VLVersionHelper::sharedVersionHelper(), VLIPhotoVersion());
}

std::shared_ptr<VLCommitChangesOperation> VLCommitChangesOperation::commitOperationForArchive(
    const std::shared_ptr<VLArchive>& archive, const VLVersionHelper& versionHelper,
    const std::shared_ptr<ZRVersionNumber>& installedVersion)
{
    registerCommitChangesClasses();
    const Value name =
        versionHelper.infoValueForKey(QStringLiteral("commitClassName"), VLLibraryTypeIPhoto, installedVersion.get());
    const auto* cls = name.isString() ? platform::Class::namedAs<VLCommitChangesOperationClass>(name.string()) : nullptr;
    std::shared_ptr<VLCommitChangesOperation> commit = cls ? cls->makeWithArchive(archive) : nullptr;
    if (!commit)
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("No commit changes class found for iPhoto version %@"),
                                                    installedVersion ? Value(installedVersion->versionString()) : Value()));
    return commit;
}

VLCommitChangesOperation::VLCommitChangesOperation(std::shared_ptr<VLArchive> archive)
    : m_destinationArchive(std::move(archive))
    , m_scriptApplication(std::make_shared<VLScriptApplication>())
    , m_transferStats(std::make_shared<VLTransferStats>())
{
    setKnowsPercentComplete(true);
    setPercentComplete(0.0f);
    setLocalizedTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.localizedTitle"),
                                                        QStringLiteral("Committing Changes to iPhoto Library")));
}

VLCommitChangesOperation::~VLCommitChangesOperation() = default;

// ---- state

std::shared_ptr<VLTransferStats> VLCommitChangesOperation::transferStats() const
{
    std::lock_guard lock(m_statsMutex);
    return m_transferStats;
}

void VLCommitChangesOperation::setTransferStats(const std::shared_ptr<VLTransferStats>& transferStats)
{
    std::lock_guard lock(m_statsMutex);
    m_transferStats = transferStats;
}

Value VLCommitChangesOperation::versionInfoValueForKey(const QString& key)
{
    const auto installed = VLIPhotoVersion();
    return VLVersionHelper::sharedVersionHelper()->infoValueForKey(key, VLLibraryTypeIPhoto, installed.get());
}

std::uint64_t VLCommitChangesOperation::relaunchIPhotoInterval() const
{
    const QString key = QStringLiteral("relaunchInterval");
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    if (!defaults->objectForKey(key).isNone()) {
        // A negative interval cannot count photos: it never relaunches, as 0.
        const std::int64_t interval = defaults->integerForKey(key);
        return interval > 0 ? static_cast<std::uint64_t>(interval) : 0;
    }
    return versionInfoValueForKey(QStringLiteral("relaunchIPhotoInterval")).toUInt64();
}

QStringList VLCommitChangesOperation::supportedPhotoAttributes() const
{
    return attributeListForKey(QStringLiteral("supportedPhotoAttributes"));
}

QStringList VLCommitChangesOperation::supportedBatchPhotoAttributes() const
{
    return attributeListForKey(QStringLiteral("supportedBatchPhotoAttributes"));
}

QStringList VLCommitChangesOperation::supportedEventAttributes() const
{
    return attributeListForKey(QStringLiteral("supportedEventAttributes"));
}

QStringList VLCommitChangesOperation::attributeListForKey(const QString& key) const
{
    // Asked for every photo: the installed iPhoto's version is read from its
    // Info.plist on each versionInfoValueForKey(), which a large library
    // would pay for thousands of times.
    std::lock_guard lock(m_attributeListsMutex);
    auto found = m_attributeLists.find(key);
    if (found == m_attributeLists.end())
        found = m_attributeLists.emplace(key, vlcommitchangesoperation::stringList(versionInfoValueForKey(key))).first;
    return found->second;
}

platform::ValueDictionary VLCommitChangesOperation::iPhotoUserDefaults() const
{
    return {
        {QStringLiteral("DPAPClient.isEnabled"), Value(QStringLiteral("NO"))},
        {QStringLiteral("AskHotPlugAction"), Value(QStringLiteral("NO"))},
        {QStringLiteral("varnSkipDupeCheck"), Value(QStringLiteral("YES"))},
    };
}

void VLCommitChangesOperation::calculateSegmentCosts()
{
    setCost(10, VLCommitSegmentCreateAlbums);
    setCost(5, VLCommitSegmentCreateKeywords);
    setCost(200, VLCommitSegmentImportEvents);
    setCost(20, VLCommitSegmentUpdateExistingPhotos);
    setCost(20, VLCommitSegmentCopyFaces);
    setCost(30, VLCommitSegmentRegenFaceThumbs);
    setCost(10, VLCommitSegmentCopyPlaces);
}

// ---- names and texts

QString VLCommitChangesOperation::textForLibrary(const QString& text)
{
    const auto carried = [](QChar c) { return c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r'; };
    if (std::all_of(text.begin(), text.end(), carried))
        return text;
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (carried(c))
            kept.append(c);
    if (!m_removedCharactersLogged.exchange(true))
        logInfoString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesOperation.log.removedCharacters"),
            QStringLiteral("Control characters that iPhoto's AlbumData.xml cannot hold were removed from the names and texts "
                           "written to the library")));
    return kept;
}

Value VLCommitChangesOperation::valueForLibrary(const Value& value)
{
    return value.isString() ? Value(textForLibrary(value.string())) : value;
}

// ---- crashes and relaunching

bool VLCommitChangesOperation::checkForIPhotoCrashWithError(const ErrorPtr& stepError, bool relaunch, ErrorPtr* error)
{
    if (VLIPhotoIsRunning()) {
        platform::setError(error, stepError);
        return false;
    }
    const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
    if (!relaunch) {
        platform::setError(error, errorWithDescription(ZRLocalizedStringWithDefaultValue(
                                      QStringLiteral("VLCommitChangesOperation.errorDescription.iPhotoCrashed"),
                                      QStringLiteral("iPhoto crashed while trying to apply changes to the library “%@”"),
                                      library ? library->name() : QString())));
        return false;
    }
    // Relaunched as in step 5, not plainly: without the commit's defaults the
    // rest would run with iPhoto's duplicate check and split imports, and
    // without the wait the plug-in's events could reach an iPhoto that has
    // not loaded it yet.
    ErrorPtr relaunchError = library ? library->clearImportFolder() : nullptr;
    if (!relaunchError)
        relaunchError = openLibrary(library, true);
    platform::setError(error, relaunchError);
    return !relaunchError;
}

ErrorPtr VLCommitChangesOperation::checkForCrashAfterItem(const ErrorPtr& itemError, const QString& crashLine)
{
    if (VLIPhotoIsRunning() || isCancelled())
        return itemError;
    if (ErrorPtr kept = logError(itemError))
        return kept;
    ErrorPtr relaunchError;
    if (checkForIPhotoCrashWithError(nullptr, true, &relaunchError)) {
        logErrorString(crashLine);
        return nullptr;
    }
    return relaunchError;
}

ErrorPtr VLCommitChangesOperation::beginStepInIPhoto(const QString& step, const std::function<ErrorPtr()>& firstEvent)
{
    ErrorPtr error;
    for (int relaunches = 0;; ++relaunches) {
        if (VLIPhotoIsRunning()) {
            error = firstEvent ? firstEvent() : nullptr;
            if (!error || VLIPhotoIsRunning() || isCancelled())
                return error;
        }
        if (ErrorPtr cancelled = checkForCancellation())
            return cancelled;
        ErrorPtr relaunchError = error;
        if (relaunches == VLCommitMaxRelaunchesBeforeStep || !checkForIPhotoCrashWithError(nullptr, true, &relaunchError)) {
            const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
            const QString crashed = ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.errorDescription.iPhotoCrashed"),
                QStringLiteral("iPhoto crashed while trying to apply changes to the library “%@”"),
                library ? library->name() : QString());
            const QString notWritten = ZRLocalizedStringWithDefaultValue(
                QStringLiteral("VLCommitChangesOperation.errorDescription.iPhotoCrashedBeforeStep"),
                QStringLiteral("%@ and the changes after it were not written."), step.left(1).toUpper() + step.mid(1));
            const QString description = crashed + QStringLiteral(": ") + notWritten;
            if (!relaunchError)
                return errorWithDescription(description);
            return ZRError::errorWithDomainCodeDescriptionUnderlyingError(VLErrorDomain, -1, description, relaunchError);
        }
        logErrorString(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLCommitChangesOperation.log.stepCrash"),
            QStringLiteral("iPhoto unexpectedly quit before %@, restarting iPhoto and continuing…"), step));
        error = nullptr;
    }
}

void VLCommitChangesOperation::relaunchiPhotoWithoutCustomPrefs()
{
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLCommitChangesOperation.relaunchiPhotoProgress"),
                                                            QStringLiteral("Restoring iPhoto prefs…")));
    ErrorPtr error;
    if (VLIPhotoIsRunning())
        error = quitIPhotoAndWait();
    if (!error) {
        (void)performSubOperation(std::make_shared<VLLaunchIPhotoOperation>(), 0.0f, &error);
        VLFrontWindowEnforcer::sharedEnforcer()->stopEnforcing();
    }
    // The commit's result is decided; a failed relaunch only leaves iPhoto
    // with the commit's launch defaults, which the user should learn of.
    if (error)
        (void)logError(error);
}

// ---- the commit

Value VLCommitChangesOperation::performOperationWithError(ErrorPtr* outError)
{
    // Step 1, the segment costs, ran in ZROperation::main().
    const auto library = m_destinationArchive ? m_destinationArchive->library() : nullptr;
    // The steps go over the snapshot's albums, events and photos through its
    // lookup caches, which take no object inserted after an earlier lookup: a
    // new album inserted so would be made in iPhoto but never filled. Emptied,
    // they fill afresh with the change.
    if (m_destinationArchive)
        m_destinationArchive->emptyObjectCaches();
    ErrorPtr error;
    if (VLIPhotoIsRunning())
        (void)quitIPhotoAndWait();
    error = quitApertureIfNecessaryForLibrary(library);
    if (!error)
        error = performPreProcessing();
    if (!error)
        error = openLibrary(library, true);
    using Step = ErrorPtr (VLCommitChangesOperation::*)();
    for (const Step step : {&VLCommitChangesOperation::createNewAlbums, &VLCommitChangesOperation::buildAlbumHierarchy,
                            &VLCommitChangesOperation::createNewKeywords, &VLCommitChangesOperation::importEvents,
                            &VLCommitChangesOperation::applyChangesToExistingPhotos,
                            &VLCommitChangesOperation::correctAlbumOrdering,
                            &VLCommitChangesOperation::performPostProcessing}) {
        if (error)
            break;
        error = (this->*step)();
    }

    if (isCancelled())
        (void)CUProcessController::controllerWithBundleIdentifier(VLIPhotoBundleIdentifier)->quitProcess();
    else
        relaunchiPhotoWithoutCustomPrefs();

    platform::setError(outError, error);
    cleanup();
    return Value();
}

// ---- steps and hooks of later work and of the version forms

ErrorPtr VLCommitChangesOperation::performPreProcessing()
{
    return nullptr;
}

ErrorPtr VLCommitChangesOperation::correctAlbumOrdering()
{
    return nullptr;
}

ErrorPtr VLCommitChangesOperation::performPostProcessing()
{
    return nullptr;
}

ErrorPtr VLCommitChangesOperation::prepareToCopyPhotoAttributes()
{
    return nullptr;
}

ErrorPtr VLCommitChangesOperation::backupFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>&)
{
    return nullptr;
}

ErrorPtr VLCommitChangesOperation::restoreFacesDatabaseForLibrary(const std::shared_ptr<VLLibrary>&)
{
    return nullptr;
}

void VLCommitChangesOperation::cleanup()
{
}
