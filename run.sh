#!/usr/bin/env bash
# One-step set-up on Debian 12:
#   ./run.sh demo   installs what is missing, builds, converts the bundled example
#   ./run.sh test   installs what is missing, builds, runs every test
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
          qt6-base-dev libasound2-dev
          sox libsox-fmt-all sndfile-programs libsndfile1-dev ffmpeg libxmp-dev
          timidity freepats clang libclang-rt-14-dev)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null; then sudo=(sudo); else
            echo "missing packages (run as root or install them): ${missing[*]}" >&2; return 0; fi
    fi
    echo "installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build build --parallel
}

case "${1:-demo}" in
    demo)
        install_missing
        build
        ./build/kavu-convert --list examples/loop.wav
        ./build/kavu-convert examples/loop.wav build/loop.txt
        cat build/loop.txt
        ./build/kavu-convert examples/loop.wav build/loop-copy.wav
        echo "wrote build/loop.txt and build/loop-copy.wav"
        ;;
    test)
        install_missing
        build
        ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
        ;;
    *)
        echo "usage: $0 [demo|test]" >&2
        exit 2
        ;;
esac
