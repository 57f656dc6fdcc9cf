#pragma once

// The model behind the support window: who sends the request, its subject and
// message, an optional screenshot, extra files, switches for crash reports and
// task logs, and the libraries the user can add data files from. It checks the
// form, decides which files travel as attachments of the form post and which
// go into the compressed archive, starts the submission on a queue of its own,
// mirrors the submission's progress and tells its delegate the outcome.
//
// Application particulars are hooks a subclass overrides
// (pathsForFileOfType(), pathsToIncludeForFileSpec(), operationsForFileSpec(),
// requiredFilePaths(), systemProfileInformationArray(), cleanup(), and
// newRequestOfSameClass() for the copy below).
//
// Submitting (submitRequest(), main thread):
//   1. a submission in flight refuses a second one ("A support request is
//      already being sent.");
//   2. name, e-mail address, subject and message must each be non-empty, in
//      that order; the first one missing is the error;
//   3. the request takes a copy of itself (submissionCopy(): fields,
//      switches, libraries, file list), and the submit operation works on
//      that copy alone, so edits made while it runs change nothing it sends;
//   4. the operation goes on the request's submission queue; when it
//      finishes, finishSubmission() runs on the main thread and tells the
//      delegate, unless cancelSubmission() came first or another submission
//      has taken its place.
//
// Files: collectFilesToAttach() and collectFilesToCompress() are called by the
// submission on its worker thread, on the copy. Task logs are the entries of
// the log manager's folder (ZRLogManager); crash reports are looked for in
// StandardPaths::crashReportsFolder().
//
// Observable keys: the fields below; "fileSpecs" and "libraries" with indexed
// changes; "submitOperation"; "submissionProgressMessage",
// "submissionKnowsPercentComplete" and "submissionPercentComplete", which
// follow the operation's "progressMessage", "knowsPercentComplete" and
// "percentComplete" (set on the main thread).
//
// Threads: the original request belongs to the main thread; a copy belongs to
// the submission's thread. Held as std::shared_ptr (create()).

#include "SharedParts/SupportRequest/ZRSupportFileSpec.h"
#include "SharedParts/SupportRequest/ZRSupportLibraryObject.h"

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Operation;
class OperationQueue;
} // namespace platform

class ZRSupportRequest;
class ZRSupportSubmitOperation;

// Told the outcome of a submission on the main thread; both optional.
class ZRSupportRequestDelegate
{
public:
    virtual ~ZRSupportRequestDelegate() = default;
    virtual void requestDidSucceed(ZRSupportRequest& /*request*/) {}
    virtual void requestDidFail(ZRSupportRequest& /*request*/, const platform::ErrorPtr& /*error*/) {}
};

// One item of the system profile: the file holds `key` -> `value`.
struct ZRSystemProfileItem
{
    QString key;
    platform::Value value;
};

class ZRSupportRequest : public ZRObject
{
    PLATFORM_OBJECT(ZRSupportRequest, ZRObject)

public:
    // Makes the submit operation for a copy of the request; the default makes
    // a ZRSupportSubmitOperation.
    using SubmitOperationFactory =
        std::function<std::shared_ptr<ZRSupportSubmitOperation>(const std::shared_ptr<ZRSupportRequest>& copy)>;
    // The full name of the user's account ("" when there is none); the
    // default reads the password entry's full-name field.
    using AccountFullNameLookup = std::function<QString()>;

    // Empty lists and fields; create() also reads the sender.
    ZRSupportRequest();
    ~ZRSupportRequest() override;
    // A request with the sender read from the account (getInfoFromAddressBook()).
    static std::shared_ptr<ZRSupportRequest> create();

    // ---- the form (main thread)

    QString customerName() const { return m_customerName; }
    void setCustomerName(const QString& name);
    QString emailAddress() const { return m_emailAddress; }
    void setEmailAddress(const QString& address);
    QString subject() const { return m_subject; }
    void setSubject(const QString& subject);
    QString message() const { return m_message; }
    void setMessage(const QString& message);
    // An image file to attach; null when none.
    QString screenshotPath() const { return m_screenshotPath; }
    void setScreenshotPath(const QString& path);
    bool includeCrashLog() const { return m_includeCrashLog; }
    void setIncludeCrashLog(bool include);
    bool includeiAppCrashLog() const { return m_includeiAppCrashLog; }
    void setIncludeiAppCrashLog(bool include);
    bool includeOperationLogs() const { return m_includeOperationLogs; }
    void setIncludeOperationLogs(bool include);
    // This application's name (prefix of its crash reports) and the photo
    // application's.
    QString appName() const { return m_appName; }
    void setAppName(const QString& name);
    QString iAppName() const { return m_iAppName; }
    void setiAppName(const QString& name);

    // The file list, a copy; changes go through addFile(), addFileOfType()
    // or mutableArrayValueForKey("fileSpecs").
    std::vector<std::shared_ptr<ZRSupportFileSpec>> fileSpecs() const { return m_fileSpecs; }
    std::size_t countOfFileSpecs() const { return m_fileSpecs.size(); }
    std::shared_ptr<ZRSupportFileSpec> objectInFileSpecsAtIndex(std::size_t index) const;
    void insertObjectInFileSpecsAtIndex(const std::shared_ptr<ZRSupportFileSpec>& spec, std::size_t index);
    void removeObjectFromFileSpecsAtIndex(std::size_t index);
    void replaceObjectInFileSpecsAtIndex(std::size_t index, const std::shared_ptr<ZRSupportFileSpec>& spec);

    // Adds an entry for each path of pathsForFileOfType() that no entry has yet.
    void addFileOfType(const QString& fileType, const std::shared_ptr<ZRSupportLibraryObject>& library);
    // Adds an entry for the path alone unless an entry has it.
    void addFile(const QString& path);

    // The type identifiers offered for libraries; setting them rebuilds
    // fileTypeInfo().
    QStringList supportedFileTypes() const { return m_supportedFileTypes; }
    void setSupportedFileTypes(const QStringList& fileTypes);
    // One dictionary per supported type: "fileType", "localizedName".
    platform::ValueArray fileTypeInfo() const { return m_fileTypeInfo; }
    // Display names from the main bundle's strings table "ZRSupportRequest";
    // the identifier itself when the table has none.
    void refreshFileTypeInfo();

    // The libraries offered by the window; the getter gives a copy.
    std::vector<std::shared_ptr<ZRSupportLibraryObject>> libraries() const { return m_libraries; }
    void setLibraries(const std::vector<std::shared_ptr<ZRSupportLibraryObject>>& libraries);
    std::size_t countOfLibraries() const { return m_libraries.size(); }
    std::shared_ptr<ZRSupportLibraryObject> objectInLibrariesAtIndex(std::size_t index) const;
    void insertObjectInLibrariesAtIndex(const std::shared_ptr<ZRSupportLibraryObject>& library, std::size_t index);
    void removeObjectFromLibrariesAtIndex(std::size_t index);
    void replaceObjectInLibrariesAtIndex(std::size_t index, const std::shared_ptr<ZRSupportLibraryObject>& library);

    // Not owned: the window controller owns the request and outlives it.
    ZRSupportRequestDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZRSupportRequestDelegate* delegate) { m_delegate = delegate; }

    // ---- the sender

    // Name from the account's full name (up to its first comma) when it holds
    // a first and a last name; the e-mail address is left for the user.
    void getInfoFromAddressBook();
    // Replaces the account lookup (tests); an empty function restores the default.
    static void setAccountFullNameLookup(AccountFullNameLookup lookup);

    // ---- submission (main thread)

    // None when the submission has started; else the validation error, or
    // the refusal of a second submission while one is in flight.
    platform::ErrorPtr submitRequest();
    // Cancels the submission in flight; nothing is reported for it afterwards.
    void cancelSubmission();
    std::shared_ptr<ZRSupportSubmitOperation> submitOperation() const { return m_submitOperation; }
    std::shared_ptr<platform::OperationQueue> submissionQueue();
    void setSubmitOperationFactory(SubmitOperationFactory factory);

    QString submissionProgressMessage() const;
    bool submissionKnowsPercentComplete() const;
    float submissionPercentComplete() const;

    // A new request of the same class holding a copy of the form: fields,
    // switches, names, file types, libraries and copies of the file entries;
    // no delegate, no submission.
    std::shared_ptr<ZRSupportRequest> submissionCopy() const;

    // ---- files (the submission's thread, on the copy)

    // Paths for the form post: required files, the system-information file,
    // the crash reports asked for, the task logs to attach, the screenshot.
    QStringList collectFilesToAttach();
    // Paths for the archive: the task logs to compress, then each entry's
    // pathsToIncludeForFileSpec().
    QStringList collectFilesToCompress();
    // The task logs, newest first: at most three of less than 5 MiB in all
    // to attach, the rest to compress. Either list may be null.
    void getOperationLogsToAttach(QStringList* attach, QStringList* compress) const;
    // The newest crash report of the application; null when none.
    QString crashLogPathForAppName(const QString& appName) const;
    // The system-information property list in the temporary folder; null
    // when there are no items or it cannot be written.
    QString generateSystemInfoFile();
    // An operation, not started, that writes the bill of materials (paths
    // only) of the folder `listingPath` to `bomPath`, or to a free
    // "<listing name>.bom" in the temporary folder; the empty file is made
    // at once. Null when it cannot be made.
    std::shared_ptr<platform::Operation> bomTaskForListingPath(const QString& listingPath, const QString& bomPath);

    // The support configuration (the storage settings of the upload): a file
    // of its own beside the preference folder, readable by the user alone,
    // never in a preference domain, so that no attached preference file can
    // carry its keys.
    static QString supportConfigurationPath();

    // The main bundle's "ZRSupportRequestDescription.html"; null when missing.
    QString supportRequestDescriptionPath() const;

    // ---- hooks

    // Paths an entry of the type adds for the library; the base has none.
    virtual QStringList pathsForFileOfType(const QString& fileType,
                                           const std::shared_ptr<ZRSupportLibraryObject>& library);
    // Paths an entry puts into the archive; the base: the entry's path.
    virtual QStringList pathsToIncludeForFileSpec(const ZRSupportFileSpec& spec);
    // Operations to run before the entry's files are collected, and further
    // paths to compress; the base has none.
    virtual std::vector<std::shared_ptr<platform::Operation>> operationsForFileSpec(const ZRSupportFileSpec& spec,
                                                                                   QStringList* outputFiles);
    // Paths always attached; the base has none.
    virtual QStringList requiredFilePaths();
    virtual std::vector<ZRSystemProfileItem> systemProfileInformationArray();
    // After the delegate has heard the outcome; the base does nothing.
    virtual void cleanup() {}

protected:
    // An empty request of the same class, for submissionCopy().
    virtual std::shared_ptr<ZRSupportRequest> newRequestOfSameClass() const;

    void failWithError(const platform::ErrorPtr& error);
    void succeed();
    void finishSubmission(const std::shared_ptr<ZRSupportSubmitOperation>& operation);

private:
    void setSubmitOperation(const std::shared_ptr<ZRSupportSubmitOperation>& operation);
    bool hasFileSpecWithPath(const QString& path) const;

    QString m_customerName;
    QString m_emailAddress;
    QString m_subject;
    QString m_message;
    QString m_screenshotPath;
    std::vector<std::shared_ptr<ZRSupportFileSpec>> m_fileSpecs;
    bool m_includeCrashLog = false;
    bool m_includeiAppCrashLog = false;
    bool m_includeOperationLogs = false;
    QString m_appName;
    QString m_iAppName;
    QStringList m_supportedFileTypes;
    platform::ValueArray m_fileTypeInfo;
    std::vector<std::shared_ptr<ZRSupportLibraryObject>> m_libraries;
    ZRSupportRequestDelegate* m_delegate = nullptr;
    std::shared_ptr<ZRSupportSubmitOperation> m_submitOperation;
    platform::ObservationToken m_submitObservation;
    std::shared_ptr<platform::OperationQueue> m_submissionQueue;
    SubmitOperationFactory m_submitOperationFactory;
};
