#pragma once

// The duplicate finder's start-up registration: references the classes that
// stored rules, specs and prototypes name (so that the linker keeps them and
// they can be found by name) and fills the action registry in the order
// rules and editors offer the actions: trash, keyword, flag, hide, album.
// The program and the test mains call it once, on the main thread, before
// anything reads a rule; calling it again changes nothing.
void registerDuplicateClasses();
