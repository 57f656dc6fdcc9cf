#pragma once

// Makes the face database classes that the version table names
// ("faceDatabaseClass") known by name. They are only ever made by name, so
// without this reference the linker would drop them from the program.
// Any thread; idempotent.
void registerFaceDatabaseClasses();
