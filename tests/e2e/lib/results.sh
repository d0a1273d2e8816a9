# The figures of a run, in one format: lines "result NAME VALUE" appended
# to the file KVIRL_RESULTS names (scripts/hardening builds its report
# from them). Without KVIRL_RESULTS, result does nothing.
#
# result NAME VALUE     NAME without spaces (dotted: script.what), VALUE the rest of the line

result() {
  [[ -n ${KVIRL_RESULTS:-} ]] || return 0
  printf 'result %s %s\n' "$1" "$2" >>"$KVIRL_RESULTS"
}
