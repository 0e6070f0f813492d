#!/usr/bin/env bash
# Fails when a program links, directly or through another library, one of the
# libraries it is meant to load only when first needed (HTTP, ZIP, PDF): each
# of them brings a dozen more that every start would then pay for.
#
#   check_startup_libraries.sh PROGRAM...
set -euo pipefail
status=0
for program in "$@"; do
  linked="$(ldd "$program")"
  for lazy in libcurl libzip libpoppler; do
    if grep -q "^[[:space:]]*$lazy" <<<"$linked"; then
      echo "$program links $lazy, which should be loaded at first use:" >&2
      grep "^[[:space:]]*$lazy" <<<"$linked" >&2
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "no library loaded at first use is linked: $*"
exit "$status"
