#pragma once

// Links the snapshot model's transformer and value classes into the program
// and registers them, so that names and archives can find them, and registers
// the comparator "varnStandardCompare:". Start-up
// calls it once, before zr_loadTransformers() reads ValueTransformerInfo.plist
// (which initialises the fixed-name transformers) and before any store opens.
void VLRegisterModelValueTransformerClasses();

// Registers the transformers that the model names by a fixed name
// ("VLIDListValueTransformer", "VLOrdereringValueTransformer") without the
// resource: for programs and tests that open snapshot stores without the
// start-up loading. Any thread; registers each once.
void VLInitializeModelValueTransformers();
