#pragma once

// The plug-in's small file helpers (it links no file library of Varnel's).
// Each operation answers nothing on success, or the error.
//
// Replacing copies never leave the destination missing: the copy is made
// beside the destination under a hidden temporary name and then put in its
// place (an exchange of the two, else a backup rename), so that at every
// moment either the old or the new item is at the destination. A copy that
// fails leaves the old destination as it was and no temporary behind.
//
// Paths are POSIX paths (UTF-8). Any thread.

#include "plugin/Varn/VarnError.h"

#include <functional>
#include <optional>
#include <string>

namespace varn {

// Options of zr_copyPathToPathWithOptions, as bits.
enum VarnCopyOptions : unsigned {
    VarnCopyReplaceExisting = 1,    // replace what is at the destination
    VarnCopyCreateDestinationFolder = 2, // make the destination's folder when missing
};

using FileResult = std::optional<Error>;

// "%@%@.%@": the path without its extension, the string and the extension;
// without an extension the string is appended.
std::string zr_stringByAppendingStringBeforePathExtension(const std::string& path, const std::string& string);
// The first of folder/name, folder/name_2, folder/name_3 ... that does not
// exist (a dangling link exists).
std::string zr_uniqueFilePathForName(const std::string& name, const std::string& folder);

FileResult zr_copyPath(const std::string& source, const std::string& destination);
FileResult zr_copyPathToPathOverwrite(const std::string& source, const std::string& destination, bool overwrite);
FileResult zr_copyPathToPathWithOptions(const std::string& source, const std::string& destination, unsigned options);
// Makes the folder and any missing parents; an existing folder is fine.
FileResult zr_createDirectoryAtPath(const std::string& path);
// Removes the file, link or folder (with its contents).
FileResult zr_removeFileAtPath(const std::string& path);
// Sets the item's modification date to now.
FileResult varnTouchFileAtPath(const std::string& path);

bool varnFileExists(const std::string& path, bool* isFolder = nullptr);
std::string varnParentPath(const std::string& path);
std::string varnLastPathComponent(const std::string& path);
// The extension without its point; empty when there is none.
std::string varnPathExtension(const std::string& path);
std::string varnDeletingPathExtension(const std::string& path);

// Tests make the helpers fail: the hook is asked at each named point
// ("copy.data" while the copy is written, "copy.place" when it is put in
// place) and answers an errno to fail with there, or 0.
void varnSetFileFaultHook(std::function<int(const char* point)> hook);

} // namespace varn
