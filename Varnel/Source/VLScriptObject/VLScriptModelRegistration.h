#pragma once

// Registers iPhoto's scripting model for the proxies: the proxy classes, and
// the object model "VLScriptObject.mom" from the main bundle's resources for
// "com.apple.iPhoto" (CUScriptObject::registerScriptModel()). The shell's
// start-up calls it once on the main thread before the first proxy is made;
// tests call it the same way. Once it has succeeded, a call does nothing.
//
// Null on success; the model's load error when the resource is missing or
// malformed (nothing is registered then, and a later call tries again).
// A model that names a class that does not exist is an internal
// inconsistency (an exception), as registerScriptModel() raises it.

#include "Platform/Foundation/Error.h"

platform::ErrorPtr VLRegisterScriptModel();
