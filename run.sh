#!/usr/bin/env bash
# One-step set-up on Debian 12:
#   ./run.sh demo   installs what is missing, builds, converts the bundled example
#   ./run.sh test   installs what is missing, builds, runs every test
#   ./run.sh package  builds the Debian package and checks it
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
          qt6-base-dev libasound2-dev
          sox libsox-fmt-all sndfile-programs libsndfile1-dev ffmpeg libxmp-dev
          timidity freepats awesfx clang libclang-rt-14-dev clang-format clang-tidy
          shared-mime-info desktop-file-utils xdg-utils xvfb xauth fluidsynth timgm6mb-soundfont
          man-db groff-base libxml2-utils dpkg-dev flac vorbis-tools opus-tools lame)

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

# build DIR [CMAKE OPTIONS...]; BUILD_TARGET limits what is built.
build() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
    cmake --build "$dir" --parallel ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}

TESTS_RUN=0
run_tests() {
    local log="$1/ctest.log"
    ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" --timeout 900 | tee "$log"
    local status=${PIPESTATUS[0]}
    local n; n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    TESTS_RUN=$((TESTS_RUN + ${n:-0}))
    return "$status"
}

# Every fuzz target for a short while, seeded with files the project's own writers, sox
# and the test fixtures make.
fuzz_smoke() {
    CXX=clang++ build build-fuzz -DKAVU_FUZZ=ON -DKAVU_TESTS=OFF -DKAVU_GUI=OFF -DKAVU_WERROR=ON
    tests/fuzz/make_seeds.sh build/kavu-convert build-fuzz/seeds build/tests/kavu_fuzz_seeds
    local seconds=${KAVU_FUZZ_SECONDS:-20}
    # Real files beside the checkout seed every target too (read in place, never written).
    local shared=()
    [ -d ../shared/corpus ] && for d in ../shared/corpus/*/; do shared+=("$d"); done
    for target in build-fuzz/tests/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        local name; name=$(basename "$target")
        local corpus="build-fuzz/corpus/$name"
        mkdir -p "$corpus"
        echo "fuzzing $name for ${seconds}s"
        # Any single allocation above 256 MiB, or an input taking over 2 s, is a finding.
        "$target" -max_total_time="$seconds" -max_len=65536 -malloc_limit_mb=256 -rss_limit_mb=2048 -timeout=2 \
            -dict=tests/fuzz/kavu.dict "$corpus" build-fuzz/seeds tests/fuzz/regressions "${shared[@]}" \
            >"build-fuzz/$name.log" 2>&1 || { tail -n 40 "build-fuzz/$name.log"; return 1; }
    done
}

case "${1:-demo}" in
    demo)
        install_missing
        BUILD_TARGET=kavu-convert build build
        ./build/kavu-convert --list examples/loop.wav
        ./build/kavu-convert --item 0x80000001 examples/loop.wav build/loop.txt
        cat build/loop.txt
        ./build/kavu-convert examples/loop.wav build/loop-copy.wav
        echo "wrote build/loop.txt and build/loop-copy.wav"
        ;;
    test)
        install_missing
        build build -DKAVU_WERROR=ON
        # clang-format and clang-tidy over the production code report nothing.
        tools/lint.sh build
        run_tests build
        # The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, built with
        # clang: GCC 12 with both sanitizers miscomputes the addresses of thread-local
        # variables (the error texts) in some functions and the tests then fail on correct code.
        CXX=clang++ build build-asan -DKAVU_SANITIZE=ON -DKAVU_GUI=OFF -DKAVU_WERROR=ON
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
        fuzz_smoke
        echo "tests: $TESTS_RUN passed, 0 failed"
        ;;
    package)
        install_missing
        build build-package -DKAVU_TESTS=OFF -DKAVU_WERROR=ON
        rm -f build-package/kavu_*.deb
        (cd build-package && cpack -G DEB)
        # package_tags: what this build put in the package (gui, loaders)
        tools/check_package.sh build-package/kavu_*.deb tests/install/expected_files.txt $(cat build-package/package_tags)
        ;;
    *)
        echo "usage: $0 [demo|test|package]" >&2
        exit 2
        ;;
esac
