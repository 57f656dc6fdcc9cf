#pragma once

// The interface library's start-up: registers the value transformer classes
// (the shared ones, then those of `registrations`, such as the model's
// VLRegisterModelValueTransformerClasses) and then loads the transformers
// that "ValueTransformerInfo.plist" names (zr_loadTransformers), so that
// every name a form's bindings use is registered before any form is loaded.
//
// The application and the interface test mains call it once, after the
// application object exists; a static initialiser would not do, since the
// linker drops registrations nothing references. Calling it again registers
// nothing twice. Main thread.

#include <initializer_list>

using ZRTransformerRegistration = void (*)();

void ZRAppKitStartUp(std::initializer_list<ZRTransformerRegistration> registrations = {});
