#pragma once

// Makes sure the transformer classes of this folder are linked into the
// program and registered, so that names can find them by kind. Call once at
// start-up, before zr_loadTransformers().
void ZRRegisterValueTransformerClasses();
