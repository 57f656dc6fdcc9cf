#pragma once

// The value transformers the test model's transformable attributes name:
// "TestIDListTransformer" (a TestIDList as little-endian 64-bit integers) and
// "TestOrderingTransformer" (any property-list value as an XML property list).
void registerTestValueTransformers();
