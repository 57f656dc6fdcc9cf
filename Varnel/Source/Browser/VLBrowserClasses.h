#pragma once

// Links the browser's classes that are only ever made by name (the rating
// formatter of the key tables), so that the class registry finds them. The
// application calls it at start-up, before the key tables are first read;
// calling it again changes nothing. Any thread.

void VLRegisterBrowserClasses();
