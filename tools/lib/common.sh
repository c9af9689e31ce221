# Shared by the scripts in tools/: where things live and small helpers.
# Sourced, never run.

ZELK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ZELK_BUILD_DIR=${ZELK_BUILD_DIR:-$ZELK_ROOT/build}
# Built dependencies live outside the repository so that a clean clone and
# `git clean` never throw away minutes of cross-compiling.
ZELK_DEPS_CACHE=${ZELK_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelk-deps}
ZELK_JOBS=${ZELK_JOBS:-$(nproc)}

zelk_log() { printf '[zelk] %s\n' "$*" >&2; }
zelk_die() { printf '[zelk] error: %s\n' "$*" >&2; exit 1; }

# Every tool answers -h and --help with its usage and refuses what it does
# not know, before it sets up or builds anything. A tool sets ZELK_USAGE (its
# usage lines) first; then
#   zelk_usage                  prints them on standard output and ends with 0;
#   zelk_usage_error MESSAGE    says what is wrong, prints them on standard
#                               error and ends with 2;
#   zelk_no_arguments "$@"      for a tool that takes none: --help, or nothing;
#   zelk_no_options "$@"        for a tool that takes only operands: --help
#                               anywhere prints the usage, any other option
#                               is refused.
zelk_usage() { printf '%s\n' "$ZELK_USAGE"; exit 0; }
zelk_usage_error() { printf '[zelk] error: %s\n%s\n' "$1" "$ZELK_USAGE" >&2; exit 2; }
zelk_no_arguments() {
    [ $# = 0 ] && return 0
    case $1 in
        -h | --help) zelk_usage ;;
        -*) zelk_usage_error "unknown option $1" ;;
        *) zelk_usage_error "unexpected argument $1" ;;
    esac
}
zelk_no_options() {
    local argument
    for argument; do
        case $argument in
            -h | --help) zelk_usage ;;
            -*) zelk_usage_error "unknown option $argument" ;;
        esac
    done
}
# For a tool whose arguments go to CMake's configure step: only settings
# (-DNAME=VALUE, -UNAME) pass; --help prints the usage.
zelk_cmake_settings_only() {
    local argument
    for argument; do
        case $argument in
            -h | --help) zelk_usage ;;
            -D?* | -U?*) ;;
            -*) zelk_usage_error "unknown option $argument" ;;
            *) zelk_usage_error "unexpected argument $argument (CMake settings are written -DNAME=VALUE)" ;;
        esac
    done
}

# Starts an X display of the caller's own (Xvfb), the first free one from a
# random number at FIRST or above, with a screen of SIZE (e.g. 1600x1000) and
# any further Xvfb options; exports DISPLAY and sets zelk_xvfb_pid, which the
# caller ends: zelk_start_xvfb 100 1600x1000 -noreset
zelk_start_xvfb() {
    local first=$1 size=$2 display
    shift 2
    display=$(( (RANDOM % 400) + first ))
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp "$@" >/dev/null 2>&1 &
    zelk_xvfb_pid=$!
    export DISPLAY=":$display"
}

# Runs a command and says how long it took: zelk_timed "Windows build" cmake --build ...
zelk_timed() {
    local name=$1 started=$SECONDS status=0
    shift
    "$@" || status=$?
    zelk_log "$name: $((SECONDS - started)) s"
    return "$status"
}

zelk_need_root() {
    [ "$(id -u)" = 0 ] || zelk_die "installing Debian packages needs root; run this as root or install them yourself: $*"
}

# Installs those of the named Debian packages that are missing; does
# nothing (and needs no network) when all are there.
zelk_install_missing_packages() {
    local package missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ "${#missing[@]}" -gt 0 ] || return 0
    zelk_need_root "${missing[*]}"
    zelk_log "installing Debian packages: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -q update >&2
    DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends "${missing[@]}" >&2
}

# The Windows path under which Wine shows a path of this machine (drive Z:).
winepath_of() {
    local absolute
    absolute=$(realpath -m "$1")
    printf 'Z:%s' "${absolute//\//\\}"
}
