#!/usr/bin/env bash
# Makes the Debian package: installs what the build needs, configures the `package`
# preset (the release build without tests and benchmarks), builds only the two
# programs and their documents, and runs cpack, which leaves
# build/package/brevane_<version>_amd64.deb. Arguments go to the configure step, e.g.
# -DBREVANE_BUILD_NUMBER=000000201. Install the package with
#   sudo apt install ./build/package/brevane_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset package "$@"
cmake --build --preset package
cpack --preset package

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
deb="$PWD/build/package/brevane_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package.sh: cpack did not make $deb" >&2; exit 1; }
echo "package: $deb"
