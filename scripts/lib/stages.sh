# shellcheck shell=bash
# The runner of the stages declared in .ci/stages:
#
# stage_run NAME: waits for the caches the stage NAME needs, then runs it,
#   alone, beside the next ones, or quiet (alone, with the caches' makers
#   stopped meanwhile), as its line says.
#
# The stages of a CI run, timed: each one's wall time, the caches it needed
# as warm-caches left them (warm or made; failed or missing, and then the
# stage made it itself), and one line when a stage went past its share of
# the run's budget; stages_report prints the table.
#
# stage_beside NAME WARM-SHARE COLD-SHARE COMMAND...: starts the stage NAME
#   beside the next ones, its output kept until stage_join prints it.
# stage_join NAME: waits for the stage NAME started beside, prints its output,
#   and fails as it failed.
# stage_await NAME...: waits until scripts/warm-caches has said that each
#   cache NAME is made, warm or failed, for STAGES_AWAIT_LIMIT seconds at
#   most (then the stage makes it itself); the next stage's line says which.
# stages_cached NAME...: whether scripts/warm-caches has already found or
#   made each cache NAME (so that a stage may start now rather than later).
# stages_stop: stops the stages still running beside, and waits (two
#   minutes at most) until each has ended and cleaned up after itself.
# stages_report: the table of where the time went; a stage beside that was
#   stopped has its row too.
# stage NAME WARM-SHARE COLD-SHARE COMMAND...: runs COMMAND as the stage
#   NAME. The shares are its seconds of the budget: 20 minutes for a run
#   whose caches are warm, 60 for one on a fresh machine. A stage is cold
#   when a cache it needed was made during the run, by it or beside it, or
#   when any cache was made before it ended: the machine is a fresh one,
#   busy making the rest beside it.

STAGES_STATUS=${STAGES_STATUS:-$(mktemp)}
STAGES_TABLE=()
STAGES_START=$SECONDS
STAGE_AWAITED=()
STAGE_WAITED=0
# A fresh machine makes Qt for Windows in about 15 minutes.
STAGES_AWAIT_LIMIT=${STAGES_AWAIT_LIMIT:-2400}

stage_await() {
  local name line started=$SECONDS
  for name in "$@"; do
    until line=$(grep -m1 "^$name " "$STAGES_STATUS" 2>/dev/null); do
      # A warm-caches that ended without a word leaves the cache to the stage.
      if ! kill -0 "${WARM_CACHES_PID:-0}" 2>/dev/null; then
        line="$name missing"
        break
      fi
      if [ $((SECONDS - started)) -ge "$STAGES_AWAIT_LIMIT" ]; then
        echo "stage_await: no word on the cache $name after $STAGES_AWAIT_LIMIT s; the stage makes it" >&2
        line="$name missing"
        break
      fi
      sleep 2
    done
    STAGE_AWAITED+=("${line/ /: }")
  done
  STAGE_WAITED=$((SECONDS - started))
  echo "(waited $STAGE_WAITED s for ${*})"
}

stages_cached() {
  local name
  for name in "$@"; do
    grep -qE "^$name (warm|made)$" "$STAGES_STATUS" 2>/dev/null || return 1
  done
}

stage() {
  local name=$1 warm=$2 cold=$3 share state started seconds status=0
  shift 3
  echo "== $name"
  started=$SECONDS
  STAGE_RUNNING=$name STAGE_STARTED=$started
  "$@" || status=$?
  STAGE_RUNNING=
  # The wait for its caches counts to the stage.
  seconds=$((SECONDS - started + STAGE_WAITED))
  STAGE_WAITED=0
  state=$(printf '%s\n' "${STAGE_AWAITED[@]}" | sed '/^$/d' | paste -sd, - | sed 's/,/, /g')
  STAGE_AWAITED=()
  if grep -qE ': (made|failed|missing)' <<<"$state" || grep -q ' made$' "$STAGES_STATUS" 2>/dev/null; then
    share=$cold
  else
    share=$warm
  fi
  stages_row "$name" "$seconds s" "$share s" "${state:--}"
  if [ "$seconds" -gt "$share" ]; then
    echo "BUDGET: the stage '$name' took $seconds s, past its share of $share s."
  fi
  if [ "$status" != 0 ]; then
    echo "The stage '$name' failed (status $status)." >&2
    return "$status"
  fi
}

declare -A BESIDE_PIDS=() BESIDE_LOGS=()

STAGES_DECLARED=${STAGES_DECLARED:-.ci/stages}

stage_run() {
  local name=$1 row needs runs warm cold command
  row=$(grep -v '^#' "$STAGES_DECLARED" | awk -F'|' -v n="$name" '{ k = $1; sub(/ +$/, "", k) } k == n' | head -n1)
  [ -n "$row" ] || { echo "stage_run: no stage '$name' in $STAGES_DECLARED" >&2; return 2; }
  IFS='|' read -r _ needs runs warm cold command <<<"$row"
  read -r -a needs <<<"$needs"
  [ "${needs[*]}" = - ] || stage_await "${needs[@]}"
  read -r runs warm cold <<<"$runs $warm $cold"
  case $runs in
    beside) stage_beside "$name" "$warm" "$cold" eval "$command" ;;
    # Alone, the caches' makers stopped meanwhile: the stage counts CPU
    # ticks, which any other load inflates, even at the lowest priority.
    quiet)
      local status=0
      kill -STOP -- "-${WARM_CACHES_PID:-0}" 2>/dev/null || true
      stage "$name" "$warm" "$cold" eval "$command" || status=$?
      kill -CONT -- "-${WARM_CACHES_PID:-0}" 2>/dev/null || true
      return "$status"
      ;;
    *) stage "$name" "$warm" "$cold" eval "$command" ;;
  esac
}

stage_beside() {
  local name=$1 log
  log=$(mktemp)
  # In a process group of its own, which a failed run stops whole.
  set -m
  (
    status=0
    stage "$name" "${@:2}" || status=$?
    printf '%s\n' "${STAGES_TABLE[-1]}" >"$log.row"
    exit "$status"
  ) >"$log" 2>&1 &
  BESIDE_PIDS[$name]=$!
  BESIDE_LOGS[$name]=$log
  set +m
  # Its wait for caches is its own, not the next stage's.
  STAGE_AWAITED=()
  STAGE_WAITED=0
  echo "== $name: started beside the next stages"
}

stage_join() {
  local name=$1 status=0 log=${BESIDE_LOGS[$1]}
  wait "${BESIDE_PIDS[$name]}" || status=$?
  unset "BESIDE_PIDS[$name]"
  cat "$log"
  if [ -s "$log.row" ]; then
    STAGES_TABLE+=("$(cat "$log.row")")
  fi
  rm -f "$log" "$log.row"
  [ "$status" = 0 ] || echo "The stage '$name' failed (status $status)." >&2
  return "$status"
}

# group_end PGID: stops the process group PGID and waits until it is gone.
group_end() {
  local waited
  [ -n "$1" ] || return 0
  kill -- "-$1" 2>/dev/null || true
  kill -CONT -- "-$1" 2>/dev/null || true # a stopped process takes its TERM once it runs
  for waited in $(seq 240); do
    pgrep -g "$1" >/dev/null || return 0
    [ "$waited" != 200 ] || kill -KILL -- "-$1" 2>/dev/null || true
    sleep 0.5
  done
  echo "stages: the processes of group $1 did not end: $(pgrep -g "$1" | paste -sd' ')" >&2
}

stages_stop() {
  local name
  for name in "${!BESIDE_PIDS[@]}"; do
    group_end "${BESIDE_PIDS[$name]}"
    wait "${BESIDE_PIDS[$name]}" 2>/dev/null || true
    stages_row "$name" - - "stopped, cleaned up"
    rm -f "${BESIDE_LOGS[$name]}" "${BESIDE_LOGS[$name]}.row"
    unset "BESIDE_PIDS[$name]"
  done
}

# stages_row NAME TIME SHARE CACHES: a row of the table.
stages_row() {
  STAGES_TABLE+=("$(printf '%-28s %7s  %7s  %s' "$@")")
}

stages_report() {
  # A stage stopped in the middle of its run, alone.
  if [ -n "${STAGE_RUNNING:-}" ]; then
    stages_row "$STAGE_RUNNING" "$((SECONDS - STAGE_STARTED)) s" - stopped
    STAGE_RUNNING=
  fi
  echo
  echo "== Where the time went"
  printf '%-28s %7s  %7s  %s\n' stage time share caches
  printf '%s\n' "${STAGES_TABLE[@]}"
  printf '%-28s %7s\n' total "$((SECONDS - STAGES_START)) s"
}
