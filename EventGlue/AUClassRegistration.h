#pragma once

// Builds the class object of every descriptor class of the layer, so that the
// registry resource can name them (a class of a static library that nothing
// references would otherwise not be linked).
void AURegisterDescriptorClasses();
