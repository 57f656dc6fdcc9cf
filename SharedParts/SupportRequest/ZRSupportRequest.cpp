#include "SharedParts/SupportRequest/ZRSupportRequest.h"

#include "SharedParts/SupportRequest/ZRBillOfMaterialsOperation.h"
#include "SharedParts/SupportRequest/ZRSupportSubmitOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogManager.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserAccount.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace zrsupportrequest {

const QString CustomerNameKey = QStringLiteral("customerName");
const QString EmailAddressKey = QStringLiteral("emailAddress");
const QString SubjectKey = QStringLiteral("subject");
const QString MessageKey = QStringLiteral("message");
const QString ScreenshotPathKey = QStringLiteral("screenshotPath");
const QString FileSpecsKey = QStringLiteral("fileSpecs");
const QString IncludeCrashLogKey = QStringLiteral("includeCrashLog");
const QString IncludeiAppCrashLogKey = QStringLiteral("includeiAppCrashLog");
const QString IncludeOperationLogsKey = QStringLiteral("includeOperationLogs");
const QString AppNameKey = QStringLiteral("appName");
const QString IAppNameKey = QStringLiteral("iAppName");
const QString SupportedFileTypesKey = QStringLiteral("supportedFileTypes");
const QString FileTypeInfoKey = QStringLiteral("fileTypeInfo");
const QString LibrariesKey = QStringLiteral("libraries");
const QString SubmitOperationKey = QStringLiteral("submitOperation");

// Task logs attached to the form: fewer than this many bytes in all, at most
// this many files; the rest goes into the archive.
constexpr std::uint64_t AttachedLogsByteLimit = 5'242'880;
constexpr int AttachedLogsCountLimit = 3;

std::mutex& accountLookupMutex()
{
    static std::mutex mutex;
    return mutex;
}

ZRSupportRequest::AccountFullNameLookup& accountLookupOverride()
{
    static ZRSupportRequest::AccountFullNameLookup lookup;
    return lookup;
}

// The full-name field of the account's password entry ("" when none).
QString passwordEntryFullName()
{
    const std::optional<platform::UserAccount> account = platform::currentUserAccount();
    return account ? account->fullName : QString();
}

QString accountFullName()
{
    ZRSupportRequest::AccountFullNameLookup lookup;
    {
        std::lock_guard lock(accountLookupMutex());
        lookup = accountLookupOverride();
    }
    return lookup ? lookup() : passwordEntryFullName();
}

void requireMainThread(const char* what)
{
    if (!platform::MainQueue::isMainThread())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("%1 belongs to the main thread").arg(QString::fromLatin1(what)));
}

struct LogEntry
{
    QString path;
    QString name;
    std::uint64_t size = 0;
    platform::Date modificationDate;
};

} // namespace zrsupportrequest

const platform::Class& ZRSupportRequest::staticClass()
{
    // Literal keys: a subclass registered in another file may build this
    // class during static initialisation, before the key constants exist.
    static const platform::Class cls(
        platform::ClassBuilder<ZRSupportRequest>(QStringLiteral("ZRSupportRequest"))
            .attribute<&ZRSupportRequest::customerName, &ZRSupportRequest::setCustomerName>(QStringLiteral("customerName"))
            .attribute<&ZRSupportRequest::emailAddress, &ZRSupportRequest::setEmailAddress>(QStringLiteral("emailAddress"))
            .attribute<&ZRSupportRequest::subject, &ZRSupportRequest::setSubject>(QStringLiteral("subject"))
            .attribute<&ZRSupportRequest::message, &ZRSupportRequest::setMessage>(QStringLiteral("message"))
            .attribute<&ZRSupportRequest::screenshotPath, &ZRSupportRequest::setScreenshotPath>(QStringLiteral("screenshotPath"))
            .orderedToMany<&ZRSupportRequest::fileSpecs>(QStringLiteral("fileSpecs"))
            .arrayAccessors<&ZRSupportRequest::countOfFileSpecs, &ZRSupportRequest::objectInFileSpecsAtIndex,
                            &ZRSupportRequest::insertObjectInFileSpecsAtIndex,
                            &ZRSupportRequest::removeObjectFromFileSpecsAtIndex,
                            &ZRSupportRequest::replaceObjectInFileSpecsAtIndex>()
            .attribute<&ZRSupportRequest::includeCrashLog, &ZRSupportRequest::setIncludeCrashLog>(QStringLiteral("includeCrashLog"))
            .attribute<&ZRSupportRequest::includeiAppCrashLog, &ZRSupportRequest::setIncludeiAppCrashLog>(
                QStringLiteral("includeiAppCrashLog"))
            .attribute<&ZRSupportRequest::includeOperationLogs, &ZRSupportRequest::setIncludeOperationLogs>(
                QStringLiteral("includeOperationLogs"))
            .attribute<&ZRSupportRequest::appName, &ZRSupportRequest::setAppName>(QStringLiteral("appName"))
            .attribute<&ZRSupportRequest::iAppName, &ZRSupportRequest::setiAppName>(QStringLiteral("iAppName"))
            .attribute<&ZRSupportRequest::supportedFileTypes, &ZRSupportRequest::setSupportedFileTypes>(
                QStringLiteral("supportedFileTypes"))
            .attribute<&ZRSupportRequest::fileTypeInfo>(QStringLiteral("fileTypeInfo"))
            .orderedToMany<&ZRSupportRequest::libraries, &ZRSupportRequest::setLibraries>(QStringLiteral("libraries"))
            .arrayAccessors<&ZRSupportRequest::countOfLibraries, &ZRSupportRequest::objectInLibrariesAtIndex,
                            &ZRSupportRequest::insertObjectInLibrariesAtIndex,
                            &ZRSupportRequest::removeObjectFromLibrariesAtIndex,
                            &ZRSupportRequest::replaceObjectInLibrariesAtIndex>()
            .toOne<&ZRSupportRequest::submitOperation>(QStringLiteral("submitOperation"))
            .attribute<&ZRSupportRequest::submissionProgressMessage>(QStringLiteral("submissionProgressMessage"))
            .attribute<&ZRSupportRequest::submissionKnowsPercentComplete>(
                QStringLiteral("submissionKnowsPercentComplete"))
            .attribute<&ZRSupportRequest::submissionPercentComplete>(QStringLiteral("submissionPercentComplete"))
            .dependentKey(QStringLiteral("submissionProgressMessage"), {QStringLiteral("submitOperation.progressMessage")})
            .dependentKey(QStringLiteral("submissionKnowsPercentComplete"),
                          {QStringLiteral("submitOperation.knowsPercentComplete")})
            .dependentKey(QStringLiteral("submissionPercentComplete"), {QStringLiteral("submitOperation.percentComplete")})
            .manualNotification(QStringLiteral("fileSpecs"))
            .manualNotification(QStringLiteral("libraries"))
            .manualNotification(QStringLiteral("supportedFileTypes")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRSupportRequest);

ZRSupportRequest::ZRSupportRequest() = default;

ZRSupportRequest::~ZRSupportRequest()
{
    m_submitObservation.reset();
    if (m_submitOperation)
        m_submitOperation->cancel();
}

std::shared_ptr<ZRSupportRequest> ZRSupportRequest::create()
{
    auto request = std::make_shared<ZRSupportRequest>();
    request->getInfoFromAddressBook();
    return request;
}

// ---- the form

void ZRSupportRequest::setCustomerName(const QString& name)
{
    assignObserved(m_customerName, name, zrsupportrequest::CustomerNameKey);
}

void ZRSupportRequest::setEmailAddress(const QString& address)
{
    assignObserved(m_emailAddress, address, zrsupportrequest::EmailAddressKey);
}

void ZRSupportRequest::setSubject(const QString& subject)
{
    assignObserved(m_subject, subject, zrsupportrequest::SubjectKey);
}

void ZRSupportRequest::setMessage(const QString& message)
{
    assignObserved(m_message, message, zrsupportrequest::MessageKey);
}

void ZRSupportRequest::setScreenshotPath(const QString& path)
{
    assignObserved(m_screenshotPath, path, zrsupportrequest::ScreenshotPathKey);
}

void ZRSupportRequest::setIncludeCrashLog(bool include)
{
    assignObserved(m_includeCrashLog, include, zrsupportrequest::IncludeCrashLogKey);
}

void ZRSupportRequest::setIncludeiAppCrashLog(bool include)
{
    assignObserved(m_includeiAppCrashLog, include, zrsupportrequest::IncludeiAppCrashLogKey);
}

void ZRSupportRequest::setIncludeOperationLogs(bool include)
{
    assignObserved(m_includeOperationLogs, include, zrsupportrequest::IncludeOperationLogsKey);
}

void ZRSupportRequest::setAppName(const QString& name)
{
    assignObserved(m_appName, name, zrsupportrequest::AppNameKey);
}

void ZRSupportRequest::setiAppName(const QString& name)
{
    assignObserved(m_iAppName, name, zrsupportrequest::IAppNameKey);
}

// ---- the file list

std::shared_ptr<ZRSupportFileSpec> ZRSupportRequest::objectInFileSpecsAtIndex(std::size_t index) const
{
    return index < m_fileSpecs.size() ? m_fileSpecs[index] : nullptr;
}

void ZRSupportRequest::insertObjectInFileSpecsAtIndex(const std::shared_ptr<ZRSupportFileSpec>& spec,
                                                      std::size_t index)
{
    if (!spec)
        return;
    index = std::min(index, m_fileSpecs.size());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, zrsupportrequest::FileSpecsKey);
    m_fileSpecs.insert(m_fileSpecs.begin() + static_cast<std::ptrdiff_t>(index), spec);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, zrsupportrequest::FileSpecsKey);
}

void ZRSupportRequest::removeObjectFromFileSpecsAtIndex(std::size_t index)
{
    if (index >= m_fileSpecs.size())
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Removal, indexes, zrsupportrequest::FileSpecsKey);
    m_fileSpecs.erase(m_fileSpecs.begin() + static_cast<std::ptrdiff_t>(index));
    didChange(platform::KeyValueChangeKind::Removal, indexes, zrsupportrequest::FileSpecsKey);
}

void ZRSupportRequest::replaceObjectInFileSpecsAtIndex(std::size_t index,
                                                       const std::shared_ptr<ZRSupportFileSpec>& spec)
{
    if (index >= m_fileSpecs.size() || !spec)
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Replacement, indexes, zrsupportrequest::FileSpecsKey);
    m_fileSpecs[index] = spec;
    didChange(platform::KeyValueChangeKind::Replacement, indexes, zrsupportrequest::FileSpecsKey);
}

bool ZRSupportRequest::hasFileSpecWithPath(const QString& path) const
{
    return std::any_of(m_fileSpecs.begin(), m_fileSpecs.end(),
                       [&](const std::shared_ptr<ZRSupportFileSpec>& spec) { return spec->path() == path; });
}

void ZRSupportRequest::addFileOfType(const QString& fileType, const std::shared_ptr<ZRSupportLibraryObject>& library)
{
    for (const QString& path : pathsForFileOfType(fileType, library)) {
        if (path.isEmpty() || hasFileSpecWithPath(path))
            continue;
        insertObjectInFileSpecsAtIndex(std::make_shared<ZRSupportFileSpec>(path, fileType, library),
                                       m_fileSpecs.size());
    }
}

void ZRSupportRequest::addFile(const QString& path)
{
    if (path.isEmpty() || hasFileSpecWithPath(path))
        return;
    insertObjectInFileSpecsAtIndex(std::make_shared<ZRSupportFileSpec>(path, QString(), nullptr), m_fileSpecs.size());
}

// ---- file types

void ZRSupportRequest::setSupportedFileTypes(const QStringList& fileTypes)
{
    willChangeValueForKey(zrsupportrequest::SupportedFileTypesKey);
    m_supportedFileTypes = fileTypes;
    didChangeValueForKey(zrsupportrequest::SupportedFileTypesKey);
    refreshFileTypeInfo();
}

void ZRSupportRequest::refreshFileTypeInfo()
{
    const auto bundle = platform::Bundle::main();
    platform::ValueArray info;
    for (const QString& fileType : m_supportedFileTypes) {
        // An empty default: a missing entry gives the identifier itself.
        const QString name = bundle->localizedStringForKey(fileType, QString(), QStringLiteral("ZRSupportRequest"));
        info.push_back(platform::Value(platform::ValueDictionary{
            {QStringLiteral("fileType"), platform::Value(fileType)},
            {QStringLiteral("localizedName"), platform::Value(name)},
        }));
    }
    assignObserved(m_fileTypeInfo, info, zrsupportrequest::FileTypeInfoKey);
}

// ---- libraries

void ZRSupportRequest::setLibraries(const std::vector<std::shared_ptr<ZRSupportLibraryObject>>& libraries)
{
    willChangeValueForKey(zrsupportrequest::LibrariesKey);
    m_libraries.clear();
    for (const auto& library : libraries) {
        if (library)
            m_libraries.push_back(library);
    }
    didChangeValueForKey(zrsupportrequest::LibrariesKey);
}

std::shared_ptr<ZRSupportLibraryObject> ZRSupportRequest::objectInLibrariesAtIndex(std::size_t index) const
{
    return index < m_libraries.size() ? m_libraries[index] : nullptr;
}

void ZRSupportRequest::insertObjectInLibrariesAtIndex(const std::shared_ptr<ZRSupportLibraryObject>& library,
                                                      std::size_t index)
{
    if (!library)
        return;
    index = std::min(index, m_libraries.size());
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Insertion, indexes, zrsupportrequest::LibrariesKey);
    m_libraries.insert(m_libraries.begin() + static_cast<std::ptrdiff_t>(index), library);
    didChange(platform::KeyValueChangeKind::Insertion, indexes, zrsupportrequest::LibrariesKey);
}

void ZRSupportRequest::removeObjectFromLibrariesAtIndex(std::size_t index)
{
    if (index >= m_libraries.size())
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Removal, indexes, zrsupportrequest::LibrariesKey);
    m_libraries.erase(m_libraries.begin() + static_cast<std::ptrdiff_t>(index));
    didChange(platform::KeyValueChangeKind::Removal, indexes, zrsupportrequest::LibrariesKey);
}

void ZRSupportRequest::replaceObjectInLibrariesAtIndex(std::size_t index,
                                                       const std::shared_ptr<ZRSupportLibraryObject>& library)
{
    if (index >= m_libraries.size() || !library)
        return;
    const std::vector<std::size_t> indexes{index};
    willChange(platform::KeyValueChangeKind::Replacement, indexes, zrsupportrequest::LibrariesKey);
    m_libraries[index] = library;
    didChange(platform::KeyValueChangeKind::Replacement, indexes, zrsupportrequest::LibrariesKey);
}

// ---- the sender

void ZRSupportRequest::setAccountFullNameLookup(AccountFullNameLookup lookup)
{
    std::lock_guard lock(zrsupportrequest::accountLookupMutex());
    zrsupportrequest::accountLookupOverride() = std::move(lookup);
}

void ZRSupportRequest::getInfoFromAddressBook()
{
    // The full-name field may go on with office and telephone after commas.
    QString fullName = zrsupportrequest::accountFullName();
    const qsizetype comma = fullName.indexOf(u',');
    if (comma >= 0)
        fullName.truncate(comma);
    QStringList words = fullName.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return;  // a first name alone is no complete name
    const QString lastName = words.takeLast();
    setCustomerName(QStringLiteral("%1 %2").arg(words.join(u' '), lastName));
}

// ---- submission

std::shared_ptr<platform::OperationQueue> ZRSupportRequest::submissionQueue()
{
    if (!m_submissionQueue)
        m_submissionQueue = platform::OperationQueue::create(QStringLiteral("ZRSupportRequest.submissionQueue"));
    return m_submissionQueue;
}

void ZRSupportRequest::setSubmitOperationFactory(SubmitOperationFactory factory)
{
    m_submitOperationFactory = std::move(factory);
}

void ZRSupportRequest::setSubmitOperation(const std::shared_ptr<ZRSupportSubmitOperation>& operation)
{
    assignObserved(m_submitOperation, operation, zrsupportrequest::SubmitOperationKey);
}

platform::ErrorPtr ZRSupportRequest::submitRequest()
{
    zrsupportrequest::requireMainThread("submitRequest");
    if (m_submitOperation)
        return errorWithDescription(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("ZRSupportRequest.submissionInProgress"),
            QStringLiteral("A support request is already being sent.")));

    const struct {
        const QString& value;
        const char* key;
        const char* text;
    } requiredFields[] = {
        {m_customerName, "ZRSupportRequest.nameMissing", "Please enter your name."},
        {m_emailAddress, "ZRSupportRequest.emailMissing", "Please enter an e-mail address."},
        {m_subject, "ZRSupportRequest.subjectMissing", "Please enter a subject for your message."},
        {m_message, "ZRSupportRequest.messageMissing", "Please enter a message describing your problem."},
    };
    for (const auto& field : requiredFields) {
        if (field.value.isEmpty())
            return errorWithDescription(ZRLocalizedStringWithDefaultValue(QString::fromLatin1(field.key),
                                                                          QString::fromLatin1(field.text)));
    }

    const std::shared_ptr<ZRSupportRequest> copy = submissionCopy();
    std::shared_ptr<ZRSupportSubmitOperation> operation =
        m_submitOperationFactory ? m_submitOperationFactory(copy) : std::make_shared<ZRSupportSubmitOperation>(copy);
    PLATFORM_ASSERT(operation);
    setSubmitOperation(operation);

    std::weak_ptr<ZRSupportRequest> weakThis = std::static_pointer_cast<ZRSupportRequest>(shared_from_this());
    std::weak_ptr<ZRSupportSubmitOperation> weakOperation = operation;
    m_submitObservation = platform::observe(
        *operation, QStringLiteral("isFinished"), {}, [weakThis, weakOperation](platform::Object&, const platform::KeyValueChange&) {
            auto finished = weakOperation.lock();
            if (!finished || !finished->isFinished())
                return;
            platform::MainQueue::async([weakThis, finished] {
                if (auto self = weakThis.lock())
                    self->finishSubmission(finished);
            });
        });
    submissionQueue()->addOperation(operation);
    return nullptr;
}

void ZRSupportRequest::finishSubmission(const std::shared_ptr<ZRSupportSubmitOperation>& operation)
{
    // A cancelled submission, or one another has replaced, is not reported.
    if (!operation || operation != m_submitOperation)
        return;
    m_submitObservation.reset();
    if (const platform::ErrorPtr error = operation->submissionError())
        failWithError(error);
    else
        succeed();
    if (m_submitOperation == operation)
        setSubmitOperation(nullptr);
}

void ZRSupportRequest::cancelSubmission()
{
    zrsupportrequest::requireMainThread("cancelSubmission");
    if (!m_submitOperation)
        return;
    m_submitOperation->cancel();
    m_submitObservation.reset();
    setSubmitOperation(nullptr);
}

void ZRSupportRequest::failWithError(const platform::ErrorPtr& error)
{
    if (m_delegate)
        m_delegate->requestDidFail(*this, error);
    cleanup();
}

void ZRSupportRequest::succeed()
{
    if (m_delegate)
        m_delegate->requestDidSucceed(*this);
    cleanup();
}

QString ZRSupportRequest::submissionProgressMessage() const
{
    return m_submitOperation ? m_submitOperation->progressMessage() : QString();
}

bool ZRSupportRequest::submissionKnowsPercentComplete() const
{
    return m_submitOperation ? m_submitOperation->knowsPercentComplete() : false;
}

float ZRSupportRequest::submissionPercentComplete() const
{
    return m_submitOperation ? m_submitOperation->percentComplete() : 0.0f;
}

std::shared_ptr<ZRSupportRequest> ZRSupportRequest::newRequestOfSameClass() const
{
    return std::make_shared<ZRSupportRequest>();
}

std::shared_ptr<ZRSupportRequest> ZRSupportRequest::submissionCopy() const
{
    std::shared_ptr<ZRSupportRequest> copy = newRequestOfSameClass();
    copy->m_customerName = m_customerName;
    copy->m_emailAddress = m_emailAddress;
    copy->m_subject = m_subject;
    copy->m_message = m_message;
    copy->m_screenshotPath = m_screenshotPath;
    copy->m_fileSpecs.clear();
    for (const auto& spec : m_fileSpecs)
        copy->m_fileSpecs.push_back(std::make_shared<ZRSupportFileSpec>(spec->path(), spec->fileType(), spec->library()));
    copy->m_includeCrashLog = m_includeCrashLog;
    copy->m_includeiAppCrashLog = m_includeiAppCrashLog;
    copy->m_includeOperationLogs = m_includeOperationLogs;
    copy->m_appName = m_appName;
    copy->m_iAppName = m_iAppName;
    copy->m_supportedFileTypes = m_supportedFileTypes;
    copy->m_fileTypeInfo = m_fileTypeInfo;
    copy->m_libraries = m_libraries;
    return copy;
}

// ---- files

void ZRSupportRequest::getOperationLogsToAttach(QStringList* attach, QStringList* compress) const
{
    platform::FileManager& manager = currentThreadFileManager();
    const QString folder = ZRLogManager::defaultManager()->logFolderPath();
    std::vector<zrsupportrequest::LogEntry> entries;
    if (const auto names = manager.contentsOfDirectoryAtPath(folder, nullptr)) {
        for (const QString& name : *names) {
            const QString path = QDir(folder).filePath(name);
            const auto status = manager.statusOfItemAtPath(path, false, nullptr);
            if (!status)
                continue;  // its attributes cannot be read
            entries.push_back({path, name, status->size, status->modificationDate});
        }
    }
    // Newest first; equal dates in name order, so that the split is the same each time.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.modificationDate != b.modificationDate)
            return a.modificationDate > b.modificationDate;
        return a.name < b.name;
    });

    std::uint64_t total = 0;
    int attached = 0;
    for (const auto& entry : entries) {
        total += entry.size;
        if (total < zrsupportrequest::AttachedLogsByteLimit && attached < zrsupportrequest::AttachedLogsCountLimit) {
            ++attached;
            if (attach)
                attach->append(entry.path);
        } else if (compress) {
            compress->append(entry.path);
        }
    }
}

QString ZRSupportRequest::crashLogPathForAppName(const QString& appName) const
{
    if (appName.isEmpty())
        return QString();
    const QString folder = platform::StandardPaths::crashReportsFolder();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return QString();
    // An entry counts when it, links resolved, is a file inside the folder:
    // a link pointing elsewhere never sends a file from outside.
    auto resolved = [&](const QString& name) -> QString {
        const QString target = QFileInfo(QDir(folder).filePath(name)).canonicalFilePath();
        if (target.isEmpty() || !target.startsWith(canonicalFolder + u'/') || !QFileInfo(target).isFile())
            return QString();
        return target;
    };

    auto names = currentThreadFileManager().contentsOfDirectoryAtPath(folder, nullptr);
    if (!names)
        return QString();
    std::sort(names->begin(), names->end());
    const QString prefix = appName + u'_';
    for (auto it = names->crbegin(); it != names->crend(); ++it) {
        if (!it->startsWith(prefix))
            continue;
        const QString path = resolved(*it);
        if (!path.isEmpty())
            return path;
    }
    const QString crashLogName = appName + QStringLiteral(".crash.log");
    if (names->contains(crashLogName))
        return resolved(crashLogName);
    return QString();
}

QString ZRSupportRequest::generateSystemInfoFile()
{
    const std::vector<ZRSystemProfileItem> items = systemProfileInformationArray();
    if (items.empty())
        return QString();
    platform::ValueDictionary info;
    for (const auto& item : items)
        info[item.key] = item.value;
    const QString path = QDir(platform::StandardPaths::temporaryFolder()).filePath(QStringLiteral("systemInfo.plist"));
    // Written atomically: a file renamed into place never writes through a
    // link someone left at the path.
    if (!platform::writePropertyListFile(platform::Value(info), path, platform::PropertyListFormat::Xml, nullptr))
        return QString();
    return path;
}

QStringList ZRSupportRequest::collectFilesToAttach()
{
    QStringList paths = requiredFilePaths();
    const QString systemInfoPath = generateSystemInfoFile();
    if (!systemInfoPath.isEmpty())
        paths.append(systemInfoPath);
    if (m_includeCrashLog) {
        const QString path = crashLogPathForAppName(m_appName);
        if (!path.isEmpty())
            paths.append(path);
    }
    if (m_includeiAppCrashLog) {
        const QString path = crashLogPathForAppName(m_iAppName);
        if (!path.isEmpty())
            paths.append(path);
    }
    if (m_includeOperationLogs)
        getOperationLogsToAttach(&paths, nullptr);
    if (!m_screenshotPath.isEmpty())
        paths.append(m_screenshotPath);
    return paths;
}

QStringList ZRSupportRequest::collectFilesToCompress()
{
    QStringList paths;
    if (m_includeOperationLogs)
        getOperationLogsToAttach(nullptr, &paths);
    for (const auto& spec : m_fileSpecs)
        paths.append(pathsToIncludeForFileSpec(*spec));
    return paths;
}

std::shared_ptr<platform::Operation> ZRSupportRequest::bomTaskForListingPath(const QString& listingPath,
                                                                            const QString& bomPath)
{
    QString path = bomPath;
    QFile::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
    if (path.isEmpty()) {
        const QString name = QFileInfo(listingPath).fileName() + QStringLiteral(".bom");
        path = uniqueFilePathForName(currentThreadFileManager(), name, platform::StandardPaths::temporaryFolder());
        // A fresh name in a shared folder: refuse whatever appeared there meanwhile.
        mode = QIODevice::WriteOnly | QIODevice::NewOnly;
    }
    QFile file(path);
    if (!file.open(mode))
        return nullptr;
    file.close();
    return std::make_shared<ZRBillOfMaterialsOperation>(listingPath, path);
}

QString ZRSupportRequest::supportConfigurationPath()
{
    return platform::StandardPaths::configHome() + QStringLiteral("/Varnel/SupportRequest.plist");
}

QString ZRSupportRequest::supportRequestDescriptionPath() const
{
    return platform::Bundle::main()->pathForResource(QStringLiteral("ZRSupportRequestDescription"),
                                                     QStringLiteral("html"));
}

// ---- hooks

QStringList ZRSupportRequest::pathsForFileOfType(const QString& /*fileType*/,
                                                 const std::shared_ptr<ZRSupportLibraryObject>& /*library*/)
{
    return {};
}

QStringList ZRSupportRequest::pathsToIncludeForFileSpec(const ZRSupportFileSpec& spec)
{
    return {spec.path()};
}

std::vector<std::shared_ptr<platform::Operation>> ZRSupportRequest::operationsForFileSpec(
    const ZRSupportFileSpec& /*spec*/, QStringList* /*outputFiles*/)
{
    return {};
}

QStringList ZRSupportRequest::requiredFilePaths()
{
    return {};
}

std::vector<ZRSystemProfileItem> ZRSupportRequest::systemProfileInformationArray()
{
    return {};
}
