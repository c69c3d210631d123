#!/bin/sh
# Compiler launcher of bench_compile_check: runs the compile command given with -fsyntax-only
# (parsing and template instantiation with every warning of the build, no code generation), then
# leaves an empty object file where the build expects the object, so that the check reruns only
# when the source or a header it includes changes.
out=""
prev=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out="$arg"
  prev="$arg"
done
"$@" -fsyntax-only || exit $?
[ -z "$out" ] || : >"$out"
