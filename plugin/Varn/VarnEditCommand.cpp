#include "plugin/Varn/VarnEditCommand.h"

#include "plugin/Varn/VarnError.h"
#include "plugin/Varn/VarnFileHelpers.h"
#include "plugin/Varn/VarnHost.h"
#include "plugin/Varn/VarnRecords.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

extern "C" {
const char* ZRLocalizedString(const char* key);
extern int varnMajorVersionNumber;
}

namespace varn {

namespace {

const char* const CocoaDomain = "NSCocoaErrorDomain";
const char* const POSIXDomain = "NSPOSIXErrorDomain";

std::string editFormat(const std::string& format, const std::string& value)
{
    std::string text = format;
    const std::size_t at = text.find("%@");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

std::string editLowercase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A path from the library's data, relative to one of its folders, that
// stays inside it: no "..", no absolute path, no NUL, nothing empty.
bool editIsSafeRelativePath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

HostValue editDocument()
{
    const HostValue application = send(HostValue::string("NSApplication").get(), "sharedApplication");
    const HostValue documents = send(application.get(), "documents");
    if (host->count(documents.get()) == 0)
        return HostValue();
    return HostValue(host->arrayItem(documents.get(), 0));
}

HostValue editAsk(const VarnHostValue* receiver, const char* selector, std::initializer_list<const VarnHostValue*> arguments = {})
{
    if (!receiver || !host->respondsToSelector(receiver, selector))
        return HostValue();
    return send(receiver, selector, arguments);
}

std::string editText(const HostValue& value)
{
    return value.kind() == VarnHostValueString ? value.text() : std::string();
}

// The description of a value in a message, as "%@" prints it.
std::string editDescription(const HostValue& value)
{
    switch (value.kind()) {
    case VarnHostValueNone:
        return "(null)";
    case VarnHostValueString:
        return value.text();
    case VarnHostValueInteger:
        return std::to_string(host->integerValue(value.get()));
    default: {
        const HostValue description = editAsk(value.get(), "description");
        return description.kind() == VarnHostValueString ? description.text() : "<object>";
    }
    }
}

void editFail(VarnHostCommand* command, const Error& error)
{
    host->setCommandError(command, static_cast<int>(error.code), error.localizedDescription.c_str());
}

// The photo specifier of the event: the last entry of the direct parameter.
HostValue editPhotoSpecifier(VarnHostCommand* command)
{
    const HostValue specifiers(host->commandSpecifiers(command, "----"));
    const std::size_t count = host->count(specifiers.get());
    if (count == 0)
        return HostValue();
    return HostValue(host->arrayItem(specifiers.get(), count - 1));
}

HostValue editEvaluate(const HostValue& specifier)
{
    const HostValue objects = editAsk(specifier.get(), "objectsByEvaluatingSpecifier");
    if (host->count(objects.get()) == 0)
        return HostValue();
    return HostValue(host->arrayItem(objects.get(), 0));
}

std::string editGivenPath(VarnHostCommand* command)
{
    return editText(HostValue(host->commandArgument(command, "photoPath")));
}

// Copies the given file over `destination` (replacing it in one step). A
// link is followed to its file, so that the library gets the image itself,
// never a link that points outside it (a relative one would point elsewhere
// from there); a link to nothing is an error.
FileResult editCopyFile(const std::string& source, const std::string& destination)
{
    std::string file = source;
    struct stat status{};
    if (::lstat(source.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char* resolved = ::realpath(source.c_str(), nullptr);
        if (!resolved) {
            const int reason = errno;
            return Error::withDomain(POSIXDomain, reason,
                                     "Unable to copy from " + source + " to " + destination + " (" + std::strerror(reason) + ")");
        }
        file = resolved;
        std::free(resolved);
    }
    return zr_copyPathToPathWithOptions(file, destination, VarnCopyReplaceExisting);
}

// A copy source must be a file: a folder would put a folder where the
// library keeps an image.
std::optional<Error> editRefuseFolder(const std::string& source, const std::string& destination)
{
    bool isFolder = false;
    if (varnFileExists(source, &isFolder) && isFolder)
        return Error::withDomain(POSIXDomain, 21,
                                 "Unable to copy from " + source + " to " + destination + " (" + std::strerror(21) + ")");
    return std::nullopt;
}

// ---- iPhoto 9

// Removes the replaced preview once the command's changes are saved and the
// photo's proxy state no longer names it; a kill before then leaves a file
// too many, never a preview path naming a file that is gone.
struct EditOldPreview
{
    std::string previews;
    std::string path;
    VarnHostValue* proxyState; // one reference
};

void editRemoveOldPreview(void* context)
{
    EditOldPreview* old = static_cast<EditOldPreview*>(context);
    try {
        const HostValue proxyState(old->proxyState);
        const std::string current = editText(editAsk(proxyState.get(), "fullSizePreviewPath"));
        const bool stillNamed = !current.empty() && old->previews + "/" + current == old->path;
        bool isFolder = false;
        if (stillNamed)
            log("the old preview stays: the photo still shows it");
        else if (varnFileExists(old->path, &isFolder) && isFolder)
            // A preview is a file: a folder under its name holds other files.
            log("the old preview " + old->path + " stays: it is a folder");
        else if (varnFileExists(old->path))
            if (FileResult failed = zr_removeFileAtPath(old->path))
                log("the old preview " + old->path + " could not be removed: " + failed->localizedDescription);
    } catch (...) {
        log("removing an old preview failed");
    }
    delete old;
}

// The edit state of 'ESTA' (a 32-bit integer as the descriptor holds it).
std::optional<std::int64_t> editStateParameter(VarnHostCommand* command)
{
    const HostValue data(host->commandRawParameterData(command, "ESTA"));
    if (!data)
        return std::nullopt;
    size_t length = 0;
    const void* bytes = host->dataBytes(data.get(), &length);
    if (!bytes)
        return std::nullopt;
    if (length == sizeof(std::int32_t)) {
        std::int32_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    if (length == sizeof(std::int16_t)) {
        std::int16_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    if (length == sizeof(std::int64_t)) {
        std::int64_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    return std::nullopt;
}

VarnHostValue* performIPhoto9Implementation(VarnHostCommand* command)
{
    const HostValue specifier = editPhotoSpecifier(command);
    const HostValue photo = editEvaluate(specifier);
    const std::string photoID = editDescription(editAsk(specifier.get(), "uniqueID"));

    const HostValue photoInfo = editAsk(photo.get(), "photoInfo");
    if (!photoInfo) {
        editFail(command, Error::withDescription(editFormat("Could not find photo info for ID %@", photoID)));
        return nullptr;
    }
    const HostValue version = hostRecordField(photoInfo.get(), "IPhoto9PhotoInfo", "version");
    const HostValue master = editAsk(version.get(), "master");
    const std::string imagePath = editText(editAsk(master.get(), "imagePath"));
    const HostValue database = editAsk(master.get(), "rkDatabase");
    std::string previews = editText(editAsk(database.get(), "previewsDirectoryPath"));
    while (previews.size() > 1 && previews.back() == '/')
        previews.pop_back();
    const HostValue proxyState = editAsk(version.get(), "imageProxyState");

    const std::string photoPath = editGivenPath(command);
    if (photoPath.empty()) {
        // Refresh: iPhoto takes the preview as edited outside and rebuilds
        // what it shows from it; the edit state is kept.
        const std::string current = editText(editAsk(proxyState.get(), "fullSizePreviewPath"));
        const HostValue savedState = editAsk(version.get(), "editState");
        const HostValue controller = editAsk(editDocument().get(), "controller");
        const HostValue time(host->makeReal(0));
        editAsk(controller.get(), "recordExternallyEditedImage:time:", {photoInfo.get(), time.get()});
        FileResult touched;
        if (current.empty() || !editIsSafeRelativePath(current))
            touched = Error::withDomain(POSIXDomain, 2, editFormat("Photo ID %@ has no preview to refresh", photoID));
        else
            touched = varnTouchFileAtPath(previews + "/" + current);
        editAsk(controller.get(), "updateExternallyEditedImages");
        if (savedState)
            editAsk(version.get(), "setEditState:", {savedState.get()});
        if (touched)
            editFail(command, *touched);
        return nullptr;
    }

    const std::string extension = editLowercase(varnPathExtension(photoPath));
    if (imagePath.empty()) {
        editFail(command, Error::withDescription(editFormat("Could not find image path for photo ID %@", photoID)));
        return nullptr;
    }
    if (previews.empty() || !editIsSafeRelativePath(imagePath)) {
        editFail(command, Error::withDescription(editFormat("Could not find image path for photo ID %@", photoID)));
        return nullptr;
    }
    const std::string candidateName = varnDeletingPathExtension(imagePath) + (extension.empty() ? "" : "." + extension);
    const std::string candidatePath = previews + "/" + candidateName;
    const std::string current = editText(editAsk(proxyState.get(), "fullSizePreviewPath"));

    std::string target;
    std::string relative;
    std::string oldPreview;
    if (!current.empty() && previews + "/" + current == candidatePath) {
        target = candidatePath;
        relative = candidateName;
    } else {
        target = zr_uniqueFilePathForName(varnLastPathComponent(candidatePath), varnParentPath(candidatePath));
        relative = target.substr(previews.size() + 1);
        if (!current.empty() && editIsSafeRelativePath(current))
            oldPreview = previews + "/" + current;
    }
    if (std::optional<Error> refused = editRefuseFolder(photoPath, target)) {
        editFail(command, *refused);
        return nullptr;
    }
    const std::string folder = varnParentPath(target);
    if (!varnFileExists(folder)) {
        if (FileResult failed = zr_createDirectoryAtPath(folder)) {
            editFail(command, *failed);
            return nullptr;
        }
    }
    const bool created = !varnFileExists(target);
    if (FileResult failed = editCopyFile(photoPath, target)) {
        editFail(command, *failed);
        return nullptr;
    }

    // Put back when the photo cannot be pointed at the new file.
    const HostValue savedState = editAsk(version.get(), "editState");
    if (const std::optional<std::int64_t> state = editStateParameter(command)) {
        const HostValue number(host->makeInteger(*state));
        editAsk(version.get(), "setEditState:", {number.get()});
        HostValue list(host->commandRawParameterData(command, "ELST"));
        editAsk(version.get(), "setEditListData:", {list.get()});
    } else {
        const HostValue number(host->makeInteger(2));
        editAsk(version.get(), "setEditState:", {number.get()});
    }
    const HostValue yes(host->makeBoolean(1));
    editAsk(master.get(), "setIsExternallyEditable:", {yes.get()});
    const HostValue name = HostValue::string(relative);
    editAsk(proxyState.get(), "setFullSizePreviewPath:", {name.get()});

    // A refused change is logged by the host and answers nothing: the proxy
    // state read back tells whether the photo now shows the new file.
    if (editText(editAsk(proxyState.get(), "fullSizePreviewPath")) != relative) {
        if (created)
            zr_removeFileAtPath(target);
        if (savedState)
            editAsk(version.get(), "setEditState:", {savedState.get()});
        editFail(command, Error::withDescription(editFormat("Could not set the edited image of photo ID %@", photoID)));
        return nullptr;
    }
    if (!oldPreview.empty() && oldPreview != target && varnFileExists(oldPreview)) {
        auto* old = new EditOldPreview{previews, oldPreview, host->retain(proxyState.get())};
        host->scheduleOnMainThread(0, &editRemoveOldPreview, old);
    }
    return nullptr;
}

// ---- iPhoto 8

// The host's volatile "ExternalEditorPath" set for the life of one command,
// then put back as it was there (the user's own setting is never written).
class EditorDefault
{
public:
    explicit EditorDefault(const std::string& path)
    {
        const HostValue value = HostValue::string(path);
        m_saved = HostValue(host->setVolatileDefaultsValue("ExternalEditorPath", value.get()));
    }
    ~EditorDefault() { HostValue(host->setVolatileDefaultsValue("ExternalEditorPath", m_saved.get())); }
    EditorDefault(const EditorDefault&) = delete;
    EditorDefault& operator=(const EditorDefault&) = delete;

private:
    HostValue m_saved;
};

// Selects the photo with iPhoto's own command; the error when it fails.
std::optional<Error> selectPhoto(const HostValue& specifier, const HostValue& photo)
{
    HostValue parameters(host->makeDictionary());
    if (specifier)
        host->dictionarySet(parameters.get(), "----", specifier.get());
    int number = 0;
    VarnHostValue* text = nullptr;
    HostValue(host->performHostCommandWithError("iPho", "isal", parameters.get(), &number, &text));
    const HostValue held(text);
    if (number == 0)
        return std::nullopt;
    const std::string name = editDescription(editAsk(photo.get(), "name"));
    return Error::withDomain(CocoaDomain, number, editFormat(ZRLocalizedString("Could not select photo %@"), name));
}

VarnHostValue* performIPhoto678Implementation(VarnHostCommand* command)
{
    const HostValue controller = editAsk(editDocument().get(), "controller");
    // A file that cannot be taken is an error: answering nothing would tell
    // Varnel that the photo has its edited image.
    const bool canTakeFile = controller && host->respondsToSelector(controller.get(), "updateExternallyEditedImages");
    if (!controller || !host->respondsToSelector(controller.get(), "editImageInExternalEditor:")) {
        if (!editGivenPath(command).empty())
            editFail(command, Error::withDescription("This version of iPhoto offers no external editor to take an edited image."));
        return nullptr;
    }
    if (!canTakeFile && !editGivenPath(command).empty()) {
        editFail(command, Error::withDescription("This version of iPhoto offers no external editor to take an edited image."));
        return nullptr;
    }
    const HostValue specifier = editPhotoSpecifier(command);
    const HostValue photo = editEvaluate(specifier);
    if (std::optional<Error> failed = selectPhoto(specifier, photo)) {
        editFail(command, *failed);
        return nullptr;
    }
    const std::string& editor = varnEditorPath();
    if (editor.empty()) {
        // Without it iPhoto would open the photo in the user's own editor.
        editFail(command, Error::withDescription("The plug-in carries no VarnEdit.app."));
        return nullptr;
    }
    const std::string photoPath = editGivenPath(command);
    const std::string name = editDescription(editAsk(photo.get(), "name"));

    std::optional<Error> failure;
    std::string edited;
    {
        const EditorDefault pointed(editor);
        send(controller.get(), "editImageInExternalEditor:", {nullptr});
        edited = editText(editAsk(photo.get(), "imagePath"));
        if (host->respondsToSelector(controller.get(), "updateExternallyEditedImages")) {
            bool isFolder = false;
            if (edited.empty() || !varnFileExists(edited, &isFolder) || isFolder) {
                failure = Error::withDescription(editFormat(ZRLocalizedString("Could not create edited version of the photo \"%@\""), name));
            } else if (!photoPath.empty() && varnFileExists(photoPath)) {
                // The edited file is replaced by the copy in one step: a copy
                // that fails leaves iPhoto's file as it was.
                failure = editRefuseFolder(photoPath, edited);
                if (!failure)
                    failure = editCopyFile(photoPath, edited);
                if (!failure) {
                    const FileResult touched = varnTouchFileAtPath(edited);
                    send(controller.get(), "updateExternallyEditedImages");
                    failure = touched;
                }
            } else if (!photoPath.empty()) {
                failure = Error::withDomain(POSIXDomain, 2,
                                            editFormat("Could not restore edited photo from %@ because the file could not be found.", photoPath));
            }
        }
    }
    if (failure)
        editFail(command, *failure);
    return edited.empty() ? nullptr : host->makeString(edited.c_str());
}

std::string editBundlePath()
{
    Dl_info where{};
    if (!dladdr(reinterpret_cast<void*>(&editBundlePath), &where) || !where.dli_fname)
        return {};
    std::string path = where.dli_fname; // <bundle>/Contents/MacOS/Varn
    for (int i = 0; i < 3; ++i)
        path = varnParentPath(path);
    return path;
}

} // namespace

const std::string& varnEditorPath()
{
    static const std::string path = [] {
        const std::string candidate = editBundlePath() + "/Contents/Resources/VarnEdit.app";
        bool isFolder = false;
        return varnFileExists(candidate, &isFolder) && isFolder ? candidate : std::string();
    }();
    return path;
}

VarnHostValue* performEditCommand(VarnHostCommand* command)
{
    if (varnMajorVersionNumber < 9)
        return performIPhoto678Implementation(command);
    return performIPhoto9Implementation(command);
}

} // namespace varn
