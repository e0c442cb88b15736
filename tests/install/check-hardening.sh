#!/usr/bin/env bash
# Checks that ELF programs carry the hardening of Debian's packages, as readelf shows it:
#   - a position-independent executable (type DYN, with the PIE flag where the linker sets it);
#   - full RELRO: a GNU_RELRO segment and immediate binding (BIND_NOW, or NOW in FLAGS_1);
#   - the stack protector: __stack_chk_fail is imported;
#   - _FORTIFY_SOURCE: when the program calls a C library function that has a checked
#     variant (memcpy, read, snprintf, ...), at least one checked variant (__*_chk) is
#     imported. The compiler keeps the plain call where it cannot know a buffer's size, so
#     plain calls beside checked ones are normal; plain calls alone mean no fortification.
# Prints one line per fault, naming the program, and exits 1 when there is any.
#
# Usage: check-hardening.sh [--no-fortify] ELF...
#   --no-fortify: the programs were built without optimisation or under the sanitizers,
#   which _FORTIFY_SOURCE does not go with; the other checks still hold.
set -euo pipefail

for tool in readelf; do
  command -v "$tool" >/dev/null ||
    { echo "check-hardening: $tool is missing; scripts/install-deps installs it" >&2; exit 1; }
done
fortify=1
if [[ "${1:-}" == --no-fortify ]]; then
  fortify=0
  shift
fi
if [[ $# -eq 0 ]]; then
  echo "usage: check-hardening.sh [--no-fortify] ELF..." >&2
  exit 2
fi

faults=0
fault() {
  echo "FAIL: $1: $2" >&2
  faults=$((faults + 1))
}

# The functions the C library has checked variants of: __memcpy_chk gives memcpy.
# ldconfig is in the essential libc-bin, in /sbin, which a user's PATH may lack.
# awk reads the whole list: leaving early would end ldconfig with SIGPIPE, and the pipe fails.
libc="$(PATH="$PATH:/usr/sbin:/sbin" ldconfig -p | awk '$1 == "libc.so.6" && !found { print $NF; found = 1 }')"
if [[ -z "$libc" || ! -r "$libc" ]]; then
  echo "check-hardening: the C library (libc.so.6) was not found" >&2
  exit 1
fi
declare -A fortifiable=()
while read -r name; do
  fortifiable[$name]=1
done < <(readelf --dyn-syms --wide "$libc" | awk '$7 != "UND" { sub(/@.*/, "", $8); print $8 }' |
  sed -n 's/^__\(.*\)_chk$/\1/p')
if [[ ${#fortifiable[@]} -eq 0 ]]; then
  echo "check-hardening: $libc has no checked functions (__*_chk)" >&2
  exit 1
fi

for elf in "$@"; do
  name="$(basename "$elf")"
  faults_before=$faults
  if ! header="$(readelf --file-header --wide "$elf" 2>&1)"; then
    fault "$name" "not an ELF file: $header"
    continue
  fi
  # Whole outputs first: grep -q leaving a pipe early would fail the pipe (pipefail).
  dynamic="$(readelf --dynamic --wide "$elf")"
  segments="$(readelf --program-headers --wide "$elf")"
  symbols="$(readelf --dyn-syms --wide "$elf")"
  grep -Eq '^[[:space:]]*Type:[[:space:]]+DYN' <<<"$header" ||
    fault "$name" "not a position-independent executable ($(grep -E '^[[:space:]]*Type:' <<<"$header" | xargs))"
  # A shared library is DYN too; a PIE says so in FLAGS_1 (binutils 2.26 and later set it).
  flags_1="$(grep -F '(FLAGS_1)' <<<"$dynamic" || true)"
  if [[ -n "$flags_1" && ! "$flags_1" =~ [[:space:]]PIE([[:space:]]|$) ]]; then
    fault "$name" "type DYN without the PIE flag: a shared library, not an executable"
  fi
  grep -qw GNU_RELRO <<<"$segments" ||
    fault "$name" "no GNU_RELRO segment (link with -Wl,-z,relro)"
  grep -Eq '\(BIND_NOW\)|\(FLAGS_1\).*\bNOW\b|\(FLAGS\).*\bBIND_NOW\b' <<<"$dynamic" ||
    fault "$name" "lazy binding: no BIND_NOW nor FLAGS_1 NOW (link with -Wl,-z,now)"

  mapfile -t imported < <(awk '$7 == "UND" && $8 != "" { sub(/@.*/, "", $8); print $8 }' <<<"$symbols" | sort -u)
  stack_chk=0 checked=0 plain=()
  for symbol in "${imported[@]}"; do
    case "$symbol" in
    __stack_chk_fail) stack_chk=1 ;;
    __*_chk) checked=$((checked + 1)) ;;
    *) [[ -n "${fortifiable[$symbol]:-}" ]] && plain+=("$symbol") ;;
    esac
  done
  [[ $stack_chk -eq 1 ]] || fault "$name" "no stack protector: __stack_chk_fail is not imported (-fstack-protector-strong)"
  if [[ $fortify -eq 1 && ${#plain[@]} -gt 0 && $checked -eq 0 ]]; then
    fault "$name" "not fortified: calls ${plain[*]:0:5} but no checked variant (-D_FORTIFY_SOURCE=2 with -O2)"
  fi
  [[ $faults -eq $faults_before ]] && echo "ok: $name: PIE, full RELRO, stack protector, $checked checked function(s)"
done
exit $((faults > 0))
