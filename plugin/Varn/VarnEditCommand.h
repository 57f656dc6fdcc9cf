#pragma once

// 'Varn'/'EDIT' (VARNEditScriptCommand): gives a photo a new edited image,
// or without a file makes iPhoto refresh the photo's images.
//
// iPhoto 9: the file is copied into the library's previews folder beside
// the master's path and the photo's version is pointed at it, with its edit
// state. The copy goes under a name of its own unless it replaces the
// current preview in place; the old preview is removed only after the
// command's changes were saved and the version no longer names it, so that
// no state of the library names a preview that is gone.
//
// iPhoto 8: iPhoto's external-editor feature makes the edited-version file
// and opens it with VarnEdit (set as "ExternalEditorPath" in the host's
// volatile defaults for the length of the command: never in the user's
// preferences); the file is then replaced by the given one.
//
// Main thread, as every script command.

#include "plugin/HostInterface/VarnHostInterface.h"

#include <string>

namespace varn {

VarnHostValue* performEditCommand(VarnHostCommand* command);

// The editor iPhoto 8 is pointed at: the bundle's resource VarnEdit.app;
// empty when the bundle carries none. Found once per process.
const std::string& varnEditorPath();

} // namespace varn
