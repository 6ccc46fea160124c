#!/usr/bin/env bash
# Fails when a tracked C++ source is not as the repository's .clang-format
# would write it; lists what clang-format would change.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
