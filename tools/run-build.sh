# Sourced by the run scripts: installs the Debian packages the programs need
# and builds the given targets in $build, showing the build as it goes. A new
# build folder is configured without the tests, which need more packages
# (./run-tests installs them and turns the tests on).
#   qarv_build SOURCE BUILD TARGET...
qarv_build() {
  local source=$1 build=$2
  shift 2
  "$source/tools/need-packages" programs
  local testing=()
  [ -f "$build/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
  echo "Building $* in $build"
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing[@]}"
  cmake --build "$build" -j"$(nproc)" --target "$@"
}
