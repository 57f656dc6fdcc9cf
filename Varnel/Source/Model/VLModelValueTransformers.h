#pragma once

// Links the snapshot model's transformer and value classes into the program
// and registers them, so that names and archives find them, and registers
// the comparator "varnStandardCompare:". Start-up calls it once, before
// zr_loadTransformers() reads ValueTransformerInfo.plist (which registers the
// fixed-name transformers it lists) and before any store opens.
void VLRegisterModelValueTransformerClasses();

// Registers the transformers named by a fixed name
// ("VLIDListValueTransformer", "VLOrdereringValueTransformer",
// "VLKeywordFilterValueTransformer") without the resource: for programs and
// tests that open snapshot stores without the start-up loading. Any thread;
// registers each once.
void VLInitializeModelValueTransformers();
