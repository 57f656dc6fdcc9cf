# The build tree and the environment tests run in: a private HOME and XDG
# folders, offscreen Qt, UTC and the C.UTF-8 locale. Sourced by scripts/test
# and scripts/run (which builds here but runs Varnel in the user's own
# environment).
varnel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
varnel_build=${VARNEL_BUILD_DIR:-$varnel_root/build}

# Builds the targets named, or the whole tree when none is.
varnel_build_tree() {
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  # One compiler cache for every clone on the machine: paths below the clone
  # are hashed relative to it and the working folder is left out of the hash,
  # so CI's fresh clone reuses what the developer's tree compiled (sources
  # are included by relative paths, and no path is compiled in: see
  # cmake/Varnel.cmake). Debug information then names the folder of the
  # clone that compiled an object first.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$varnel_root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  cmake -S "$varnel_root" -B "$varnel_build" -G Ninja ${VARNEL_CMAKE_ARGS:-} >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$varnel_build" -j "$jobs" --target "$@"
  else
    cmake --build "$varnel_build" -j "$jobs"
  fi
}

varnel_test_environment() {
  varnel_sandbox=$(mktemp -d "${TMPDIR:-/tmp}/varnel-test.XXXXXX")
  trap 'rm -rf "$varnel_sandbox"' EXIT
  mkdir -p "$varnel_sandbox"/{home,config,data,cache,state,runtime}
  chmod 700 "$varnel_sandbox/runtime"
  # Camera-sized fixture photos are made once per run and shared by the test
  # processes through this folder (tests/fixtures/FixtureCache.h).
  mkdir -p "$varnel_sandbox/fixture-cache"
  export VARNEL_FIXTURE_CACHE="$varnel_sandbox/fixture-cache"
  export HOME="$varnel_sandbox/home"
  export XDG_CONFIG_HOME="$varnel_sandbox/config"
  export XDG_DATA_HOME="$varnel_sandbox/data"
  export XDG_CACHE_HOME="$varnel_sandbox/cache"
  export XDG_STATE_HOME="$varnel_sandbox/state"
  export XDG_RUNTIME_DIR="$varnel_sandbox/runtime"
  export QT_QPA_PLATFORM=offscreen
  export TZ=UTC
  export LC_ALL=C.UTF-8
  # A Varnel a test starts checks its update feed at launch: a closed port on
  # the loopback interface, so that no test reads the internet.
  export VARNEL_UPDATE_FEED_URL=https://127.0.0.1:9/appcast.xml
  unset LANG LANGUAGE
}
