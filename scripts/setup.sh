#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then
# configures and builds incrementally into the given folder.
#   scripts/setup.sh BUILD_DIR [extra cmake arguments...]
# A fuzzing build (-DVK_FUZZ=ON) also needs clang and its fuzzer runtime, and
# builds only the fuzzers.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$1; shift

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev
          nlohmann-json3-dev libcli11-dev libssl-dev qt6-base-dev fonts-dejavu-core
          ccache libsqlite3-dev libpq-dev postgresql)
fuzz=false
for arg in "$@"; do [ "$arg" = "-DVK_FUZZ=ON" ] && fuzz=true; done
grep -qs '^VK_FUZZ:BOOL=ON$' "$build_dir/CMakeCache.txt" && fuzz=true
build_args=()
if $fuzz; then
  packages+=(clang libclang-rt-14-dev)
  build_args=(--target fuzzers)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq >&2
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >&2
fi

# One compiler cache for every clone on this machine: paths under the clone
# are hashed relative to it, so a fresh clone (CI's) reuses earlier builds.
export CCACHE_DIR=${CCACHE_DIR:-/var/tmp/vkstation-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >&2
fi
cmake --build "$build_dir" "${build_args[@]}" >&2
