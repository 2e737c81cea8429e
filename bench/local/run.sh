#!/usr/bin/env bash
# The offline-mode benchmark in one command, over library_bench's corpus (made when missing):
# builds local_bench in the release preset and runs it. Arguments as bench/library/run.sh takes.
BENCH=local exec "$(dirname "$0")/../library/run.sh" "$@"
