#!/usr/bin/env bash
# Installs Debian's sample bounces (python3-flufl.bounce, not kept in this
# repository) and runs bench_kelvane over them from a release build.
# Usage: bench/kelvane/run_corpus_bench.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build-bench}
if ! dpkg -s python3-flufl.bounce >/dev/null 2>&1; then
  apt-get install -y --no-install-recommends python3-flufl.bounce
fi
corpus=$(dirname "$(dpkg -L python3-flufl.bounce | grep '/tests/data/.*\.txt$' | head -n1)")
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target bench_kelvane
"$build_dir/bench/kelvane/bench_kelvane" "$corpus"
