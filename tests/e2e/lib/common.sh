# What the window and terminal tests' libraries (x_session.sh,
# tmux_session.sh) both use. Sourced by them; build_tool needs their fail
# and the temporary folder $tmp of their *_session_begin.
#
# poll SECONDS CMD...       runs CMD every 50 ms until it succeeds, at most SECONDS
# build_tool NAME WHAT ARGS...
#                           compiles tests/e2e/NAME.cpp to $tmp/NAME with the compiler
#                           arguments ARGS (libraries); fails the test as "cannot build the WHAT"

poll() {
  local limit=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < limit)) || return 1
    sleep 0.05
  done
}

build_tool() {
  local name=$1 what=$2
  shift 2
  c++ -std=c++20 -O1 -I"$KVIRL_SOURCE_DIR" -o "$tmp/$name" "$KVIRL_SOURCE_DIR/tests/e2e/$name.cpp" "$@" ||
    fail "cannot build the $what"
}
