#pragma once

// The photo application's own scripting commands, performed for the command
// classes iPhoto.scriptSuite names:
//   select           'iPho'/'isal' ----: objects        the selection becomes them
//   remove           'iPho'/'remv' ----: photos         to the trash; with 'from'
//                                                        (an album) out of that album
//   add              'iPho'/'iadd' ----: photos, 'insh'  appended to the album
//   assign keyword   'iPho'/'akwd' 'strg': a name       to the selected photos; the
//                                                        keyword must exist
//   reverse geocode  'iPho'/'geoc' ----: photos         recorded, nothing looked up
//   import           'core'/'cimp' 'impt': paths, 'forc' answered at once; the
//                                                        import runs on a worker
// None of them makes an album or a keyword.

namespace iphotostandin {

class PhotoApplication;
class ScriptEngine;

void registerIPhotoCommands(ScriptEngine& engine, PhotoApplication& application);

} // namespace iphotostandin
