#!/bin/sh
# A second "build" that differs from the first in one byte: it runs the
# program named by BERMIFIER_REAL, then adds a byte to every map it leaves.
# builds_agree must tell the two apart.
"$BERMIFIER_REAL" "$@"
status=$?
for map in *.map; do
  if [ -f "$map" ]; then printf 'x' >>"$map"; fi
done
exit "$status"
