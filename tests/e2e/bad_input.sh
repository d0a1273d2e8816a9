#!/usr/bin/env bash
# Bad input, end to end: kvirl-record (the viewer's own main on the headless
# host) is pointed at files that are not figures, or not files at all. Each
# case must end with exactly its expected standard output and exit status,
# print nothing on standard error but, when the loader gave up, the one
# English line that names the file (as kvirl does), and finish in bounded
# time; the largest inputs must also leave the memory flat.
set -euo pipefail
: "${KVIRL:?}" "${KVIRL_RECORD:?}" "${KVIRL_SOURCE_DIR:?}"
source "$(dirname "${BASH_SOURCE[0]}")/lib/results.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kvirl-bad-input-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cases=0
failures=0

FATAL_OPEN=$'\nFEIL: Kunne ikke åpne filen\n'
FATAL_FORMAT=$'\nFEIL: Feil filformat\n'
NO_ADAPTER=$'\nFEIL: Fant ikke nødvendig skjermutstyr.\n\n'

show() { od -An -c "$1" | head -n 8; }

# check NAME STATUS EXPECTED_STDOUT COMMAND...: runs the command (at most
# 120 s, its maximum resident set size kept in $tmp/rss, in KB) and
# compares status, standard output byte for byte, and standard error: empty,
# or after the loader's "Kunne ikke åpne filen" or "Feil filformat" one line
# "kvirl-record: NAME: REASON" (kept in $tmp/err for the case to look at).
refused_line() {
  [[ $(wc -l <"$tmp/err") == 1 ]] && LC_ALL=C grep -qa '^kvirl-record: .*: ..*$' "$tmp/err"
}
check() {
  local name=$1 want_status=$2 want_out=$3
  shift 3
  cases=$((cases + 1))
  local status=0
  /usr/bin/time -f %M -o "$tmp/rss" timeout 120 "$@" </dev/null >"$tmp/out" 2>"$tmp/err" || status=$?
  printf '%s' "$want_out" >"$tmp/want"
  local err_ok=1
  if [[ $want_out == "$FATAL_OPEN" || $want_out == "$FATAL_FORMAT" ]]; then
    refused_line || err_ok=0
  elif [[ -s $tmp/err ]]; then
    err_ok=0
  fi
  if ((status != want_status)) || ! cmp -s "$tmp/out" "$tmp/want" || ((!err_ok)); then
    failures=$((failures + 1))
    echo "FAIL: $name: status $status (want $want_status)"
    echo "  stdout:"; show "$tmp/out"
    echo "  want:"; show "$tmp/want"
    [[ -s $tmp/err ]] && { echo "  stderr:"; head -c 2000 "$tmp/err"; echo; }
    return 0
  fi
  echo "ok: $name"
}

rss_kb() { tail -n 1 "$tmp/rss"; }

# check_flat NAME BASELINE_KB KEY: the last run used at most 16 MB more
# than the baseline run of a one-record file (a loader that held the file,
# or grew with it, would need far more); its peak is the result
# bad_input.KEY_kb.
check_flat() {
  local name=$1 baseline=$2 key=$3 used
  used=$(rss_kb)
  if ((used > baseline + 16384)); then
    failures=$((failures + 1))
    echo "FAIL: $name: maximum resident set $used KB, one-record file $baseline KB"
  else
    echo "ok: $name: memory flat ($used KB, one-record file $baseline KB)"
    result "bad_input.${key}_kb" "$used"
  fi
}


printf '1,2,3,4\n' >"$tmp/one.txt"
printf '10,20,30,15\n' >"$tmp/two.txt"
printf -- '-10,20,-30,9\n' >"$tmp/three.txt"
check "one record (baseline)" 0 "" "$KVIRL_RECORD" "$tmp/one.txt"
baseline=$(rss_kb)
result bad_input.one_record_kb "$baseline"

# --- names that are not readable figure files ---------------------------------
mkdir "$tmp/a directory"
check "a directory as file name" 255 "$FATAL_OPEN" "$KVIRL_RECORD" "$tmp/a directory"
check "a missing file" 255 "$FATAL_OPEN" "$KVIRL_RECORD" "$tmp/missing.txt"
check "an empty name" 255 "$FATAL_OPEN" "$KVIRL_RECORD" ""
long_name=$(head -c 10000 /dev/zero | tr '\0' n)
check "a name of 10000 bytes" 255 "$FATAL_OPEN" "$KVIRL_RECORD" "$long_name"
# Opens, but every read fails (EIO): a figure is never silently cut short.
check "a file whose reads fail" 255 "$FATAL_OPEN" "$KVIRL_RECORD" /proc/self/mem
if ((EUID != 0)); then
  printf '1,2,3,4\n' >"$tmp/unreadable.txt"
  chmod 000 "$tmp/unreadable.txt"
  check "a file without read permission" 255 "$FATAL_OPEN" "$KVIRL_RECORD" "$tmp/unreadable.txt"
fi

# --- contents that are not figures ---------------------------------------------
: >"$tmp/empty.txt"
check "an empty file" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" "$tmp/empty.txt"
check "/dev/null" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" /dev/null
printf ' \n\t\r\n\n' >"$tmp/blank.txt"
check "blank lines only" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" "$tmp/blank.txt"

# /dev/zero yields NUL bytes for ever: a NUL is neither whitespace nor a
# sign nor a digit, so the first record cannot begin and reading stops.
check "/dev/zero" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" /dev/zero
check_flat "/dev/zero" "$baseline" dev_zero

# An executable is binary garbage from its first byte (7Fh 'E' 'L' 'F').
check "binary garbage (an executable)" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" "$KVIRL_RECORD"
printf '12,34,\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR' >"$tmp/garbage-after-digits.txt"
check "garbage after two integers" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" "$tmp/garbage-after-digits.txt"
printf '1,2,3,4\n\xff\xfe\xfd\x80\n' >"$tmp/garbage-after-record.txt"
check "garbage after a record" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" "$tmp/garbage-after-record.txt"

# NUL bytes inside a record, and between records; after a 1Ah nothing is read.
printf '1,2\x00,3,4\n' >"$tmp/nul-before-comma.txt"
check "NUL before a comma" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" "$tmp/nul-before-comma.txt"
printf '1,\x002,3,4\n' >"$tmp/nul-after-comma.txt"
check "NUL after a comma" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" "$tmp/nul-after-comma.txt"
printf '1,2,3,4\x00\n5,6,7,8\n' >"$tmp/nul-after-record.txt"
check "NUL after the fourth integer" 255 "$FATAL_FORMAT" "$KVIRL_RECORD" "$tmp/nul-after-record.txt"
printf '1,2,3,4\n\x1a\x00\x00garbage\xff' >"$tmp/nul-after-ctrl-z.txt"
check "NUL bytes after a 1Ah (never read)" 0 "" "$KVIRL_RECORD" "$tmp/nul-after-ctrl-z.txt"

# --- large files -----------------------------------------------------------------
# 100 MB of spaces and then one record: it loads, and the memory stays flat.
head -c 104857600 /dev/zero | tr '\0' ' ' >"$tmp/spaces.txt"
printf '1,2,3,4\n' >>"$tmp/spaces.txt"
check "100 MB of spaces, then one record" 0 "" "$KVIRL_RECORD" "$tmp/spaces.txt"
check_flat "100 MB of spaces" "$baseline" spaces
rm -f "$tmp/spaces.txt"

# 3000 records with rubbish after the 2100th: 2100 points, the warning, no error.
for ((i = 0; i < 3000; i++)); do
  if ((i == 2100)); then echo 'rubbish ,,, -'; fi
  echo "$((i % 200 - 100)),$((i * 7 % 200 - 100)),$((i % 50)),$((i % 16 + 1))"
done >"$tmp/3000.txt"
check "3000 records, rubbish after the 2100th" 0 "$tmp/3000.txt: For mange punkter"$'\n' "$KVIRL_RECORD" "$tmp/3000.txt"

# --- numbers of forty digits -------------------------------------------------------
# Each field keeps the low 16 bits of the number: the figure of forty-digit
# numbers draws the same picture as its reduced twin. Every number N below
# was chosen so that N mod 2^16 (two's complement) is the value of the twin.
cat >"$tmp/forty.txt" <<'EOF'
9876543210987654321098765432109876510720,-1234567890123456789012345678901234565120,5555555555555555555555555555555555540992,3141592653589793238462643383279502819328
2718281828459045235360287471352662458518,-1618033988749894848204586834365638115328,9876543210987654321098765432109876510720,1234567890123456789012345678901234565135
5555555555555555555555555555555555541142,-3141592653589793238462643383279502884744,2718281828459045235360287471352662458368,1618033988749894848204586834365638115340
9876543210987654321098765432109876576106,-1234567890123456789012345678901234630536,5555555555555555555555555555555555541032,3141592653589793238462643383279502819338
2718281828459045235360287471352662523754,-1618033988749894848204586834365638115448,9876543210987654321098765432109876576216,1234567890123456789012345678901234565134
5555555555555555555555555555555555606428,-3141592653589793238462643383279502819388,2718281828459045235360287471352662458368,1618033988749894848204586834365638180851
+0000000000000000000000000000000000000100,-0000000000000000000000000000000000000050,0000000000000000000000000000000000000000,0000000000000000000000000000000000000009
EOF
cat >"$tmp/forty-reduced.txt" <<'EOF'
0,0,0,0
150,0,0,15
150,120,0,12
-150,120,40,10
-150,-120,-40,14
-100,-60,0,-13
100,-50,0,9
EOF
check "numbers of forty digits" 0 "" "$KVIRL_RECORD" --png "$tmp/forty.png" "$tmp/forty.txt"
check "their reduced twin" 0 "" "$KVIRL_RECORD" --png "$tmp/forty-reduced.png" "$tmp/forty-reduced.txt"
cases=$((cases + 1))
if [[ -s $tmp/forty.png ]] && cmp -s "$tmp/forty.png" "$tmp/forty-reduced.png"; then
  echo "ok: forty-digit numbers keep their low 16 bits (same picture)"
else
  failures=$((failures + 1))
  echo "FAIL: the figure of forty-digit numbers does not draw like its reduced twin"
fi

# --- many names ----------------------------------------------------------------------
NO_ROOM=": Ikke plass til flere figurer"$'\n'
check "five names, the last two missing" 0 "$tmp/gone1.txt$NO_ROOM$tmp/gone2.txt$NO_ROOM" \
  "$KVIRL_RECORD" "$tmp/one.txt" "$tmp/two.txt" "$tmp/three.txt" "$tmp/gone1.txt" "$tmp/gone2.txt"
check "a missing second name ends it; later names unread" 255 "$FATAL_OPEN" \
  "$KVIRL_RECORD" "$tmp/one.txt" "$tmp/gone1.txt" "$tmp/two.txt" "$tmp/gone2.txt" "$tmp/three.txt"
check "a missing third name, a fourth name" 255 "$FATAL_OPEN" \
  "$KVIRL_RECORD" "$tmp/one.txt" "$tmp/two.txt" "$tmp/gone1.txt" "$tmp/three.txt"

# --- names with bytes that are not ASCII: printed as given ---------------------------
odd=$tmp/$'fig-\xc3\xb8-\xff\xfe\x01.txt'
cp "$tmp/3000.txt" "$odd"
check "a non-ASCII name in the warning" 0 "$odd: For mange punkter"$'\n' "$KVIRL_RECORD" "$odd"
check "a non-ASCII name in the full-table message" 0 "$odd$NO_ROOM" \
  "$KVIRL_RECORD" "$tmp/one.txt" "$tmp/two.txt" "$tmp/three.txt" "$odd"
check "a name of 10000 bytes in the full-table message" 0 "$long_name$NO_ROOM" \
  "$KVIRL_RECORD" "$tmp/one.txt" "$tmp/two.txt" "$tmp/three.txt" "$long_name"
check "a missing non-ASCII name" 255 "$FATAL_OPEN" "$KVIRL_RECORD" "$tmp/"$'\xe5\x86'"-gone.txt"

echo "bad input: $((cases - failures)) passed, $failures failed"
result bad_input.cases "$cases"
result bad_input.failed "$failures"
((failures == 0))
