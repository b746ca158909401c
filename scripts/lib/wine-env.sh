# Sourced by the scripts: the project's private Wine prefix and quiet Wine.
_orvelund_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ORVELUND_BUILD_DIR=${ORVELUND_BUILD_DIR:-$_orvelund_root/build}
export WINEPREFIX=${WINEPREFIX:-$ORVELUND_BUILD_DIR/wineprefix}
export WINEARCH=win64
# Wine links the profile's Desktop, Documents... to $HOME: give it a home of its own so
# that tests never write into the real user's folders.
export HOME=$ORVELUND_BUILD_DIR/wine-home
mkdir -p "$HOME"
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko installers, no menu entries or file associations on the host, and no
# debugger: a crashing program ends at once with its exception instead of waiting in winedbg.
# No XInput: Wine's XInput DLLs poll the game controllers on a thread of their own that
# goes on running after the DLL is unloaded, and the window's toolkit unloads the one it
# found when the window closes; the process then crashes at its end (about 1 run in 8 with
# 15 windows at once). Without them the toolkit simply reads no game controller.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d;xinput1_1,xinput1_2,xinput1_3,xinput1_4,xinput9_1_0=d}
# Direct3D runs on Mesa's llvmpipe here. Its rasteriser threads now and then crash when Wine
# tears a GL context down (about 1 run in 40 under load; none in 200 without them), so
# llvmpipe rasterises on the calling thread.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}

# Creates the prefix once; later calls reuse it. With ORVELUND_DEVICE_SCRATCH set, its ports
# point at scratch files there (see orvelund_scratch_ports).
orvelund_wine_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$WINEPREFIX/.orvelund-ready" ]; then
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        wine wineboot -i >/dev/null 2>&1 || true
        wine wineboot -s >/dev/null 2>&1 || true
        if [ -n "${ORVELUND_DEVICE_SCRATCH:-}" ]; then orvelund_scratch_ports; fi
        timeout 60 wineserver -w || wineserver -k >/dev/null 2>&1 || true
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wine prefix creation failed" >&2; return 1; }
        # Real folders instead of links into the home folder.
        local profile link
        for profile in "$WINEPREFIX"/drive_c/users/*/; do
            for link in "$profile"*; do
                if [ -L "$link" ]; then
                    rm -f "$link"
                    mkdir -p "$link"
                fi
            done
        done
        touch "$WINEPREFIX/.orvelund-ready"
    fi
}

# Says on standard error that $1 took longer than 5 s, since the time $2 ($EPOCHREALTIME).
orvelund_report_slow() {
    local took
    took=$(awk -v a="$2" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    awk -v t="$took" 'BEGIN { exit !(t > 5) }' && echo "$1 took $took s" >&2
    return 0
}

# Whether a Windows program of this prefix whose command line matches the pattern $1 runs.
orvelund_world_runs() {
    local pid
    for pid in $(pgrep -f "$1"); do
        grep -qxzF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && return 0
    done
    return 1
}

# Whether the world's services (services.exe) run: they start with the first Windows program
# of a world.
orvelund_services_running() {
    orvelund_world_runs 'services\.exe'
}

# The prefix's wineserver, its services and the desktop, started before the programs that
# use them with their output on /dev/null: the services keep the output handles of the
# program that started them for as long as the world lives, and CTest (or a test reading a
# program's output to its end) waits for every writer to close, so a test's own programs
# must not be the ones that start them. The desktop is the world's first program and starts
# the services. The test starts only once both run: under load Wine may fail that first
# start (then the desktop is started again, or a program with no output starts the
# services), and a desktop still starting when the test has ended would come up after the
# world's server was stopped and start another.
orvelund_start_wineserver() {
    wineserver -p
    local attempt
    for attempt in 1 2 3; do
        if ! orvelund_world_runs 'explorer\.exe'; then
            wine explorer /desktop >/dev/null 2>&1 </dev/null &
            disown
        elif ! orvelund_services_running; then
            wine cmd /c exit >/dev/null 2>&1 </dev/null
        fi
        for _ in $(seq 1 1000); do
            orvelund_world_runs 'explorer\.exe' && orvelund_services_running && return 0
            sleep 0.01
        done
    done
    orvelund_world_runs 'explorer\.exe' || echo "the world's desktop (explorer.exe) did not start" >&2
    orvelund_services_running || echo "the world's services did not start" >&2
    return 1
}

# Starts openbox on the world's display, as every player's desktop has a window manager
# (without one Wine waits up to 2 s for each closed window to be withdrawn, and runs move
# loops of its own); returns once it has claimed the screen, with its pid in
# ORVELUND_WM_PID.
orvelund_start_window_manager() {
    openbox --sm-disable >/dev/null 2>&1 </dev/null &
    ORVELUND_WM_PID=$!
    local check
    for _ in $(seq 1 3000); do
        kill -0 "$ORVELUND_WM_PID" 2>/dev/null || break
        # The property outlives a manager that has ended: its check window must exist too.
        check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)
        if [[ $check == *"window id"* ]] && xprop -id "${check##* }" _NET_WM_NAME >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.01
    done
    echo "the window manager (openbox) did not start on $DISPLAY" >&2
    return 1
}

# The serial and parallel ports (COM1-COM9, LPT1-LPT9) and their aliases AUX and PRN of
# the prefix, pointed at empty scratch files in $ORVELUND_DEVICE_SCRATCH: a program that
# opens a device name must never reach a port of the host. The registry values make Wine's
# mount manager create the same links whenever it starts; the links are also set at once.
# Needs a running wineserver.
orvelund_scratch_ports() {
    mkdir -p "$ORVELUND_DEVICE_SCRATCH"
    local reg name
    reg=$ORVELUND_DEVICE_SCRATCH/ports.reg
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n' >"$reg"
    for name in $_orvelund_ports; do
        case $name in
        com* | lpt*) printf '"%s"="%s"\n' "${name^^}" "$ORVELUND_DEVICE_SCRATCH/$name" >>"$reg" ;;
        esac
    done
    wine regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1 </dev/null || true
    orvelund_port_links
}

_orvelund_ports="aux prn $(echo com{1..9} lpt{1..9})"

# The empty scratch files and the prefix's links to them.
orvelund_port_links() {
    local name
    mkdir -p "$ORVELUND_DEVICE_SCRATCH"
    for name in $_orvelund_ports; do
        : >"$ORVELUND_DEVICE_SCRATCH/$name"
        ln -sfn "$ORVELUND_DEVICE_SCRATCH/$name" "$WINEPREFIX/dosdevices/$name"
    done
}

# Starts a private Xvfb on a free display (1920 x 1080) and exports DISPLAY. Without key
# repeat: a loaded machine may deliver a key's release half a second after its press, and
# the server would then add repeated presses to what the tests typed.
orvelund_start_xvfb() {
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -r 3>"$fd_file" >/dev/null 2>&1 &
    ORVELUND_XVFB_PID=$!
    for _ in $(seq 1 1000); do
        [ -s "$fd_file" ] && break
        sleep 0.01
    done
    local display
    display=$(head -n1 "$fd_file")
    rm -f "$fd_file"
    [ -n "$display" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$display"
}

orvelund_stop_xvfb() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${ORVELUND_XVFB_PID:-}" ]; then
        kill "$ORVELUND_XVFB_PID" 2>/dev/null || true
        wait "$ORVELUND_XVFB_PID" 2>/dev/null || true
    fi
}

# Small disks for the full-disk tests, mounted under the folder $1: drives T: and U: of the
# prefix, 1 MiB each, and S:, 8 MiB, for the free-space tests, which fill it to the byte
# they need. Needs root for the mounts; without it the drives are missing and those tests
# skip.
orvelund_small_disks() {
    local letter dir size
    for letter in t u s; do
        dir=$1/small-disk-$letter
        size=1m
        [ "$letter" = s ] && size=8m
        mkdir -p "$dir"
        if ! mountpoint -q "$dir"; then
            mount -t tmpfs -o size=$size tmpfs "$dir" 2>/dev/null || continue
        fi
        ln -sfn "$dir" "$WINEPREFIX/dosdevices/$letter:"
    done
}

orvelund_remove_small_disks() {
    local letter dir
    for letter in t u s; do
        dir=$1/small-disk-$letter
        rm -f "$WINEPREFIX/dosdevices/$letter:"
        if mountpoint -q "$dir"; then umount "$dir" 2>/dev/null || umount -l "$dir" || true; fi
    done
}

# The prefix every test starts from, made once: a fresh prefix whose ports point at scratch
# files. Tests never run in it; each gets a copy of its own (scripts/internal/isolated).
ORVELUND_TEMPLATE_PREFIX=$ORVELUND_BUILD_DIR/wineprefix-template
ORVELUND_TEMPLATE_PORTS=$ORVELUND_BUILD_DIR/wineprefix-template-ports

orvelund_template_prefix() {
    (
        export WINEPREFIX=$ORVELUND_TEMPLATE_PREFIX
        export ORVELUND_DEVICE_SCRATCH=$ORVELUND_TEMPLATE_PORTS
        orvelund_wine_prefix
    )
}

# Whether the scripts/internal/isolated that made the test folder $1 still runs.
orvelund_run_alive() {
    local owner
    [ -f "$1/owner" ] || return 1
    owner=$(cat "$1/owner" 2>/dev/null)
    [ -n "$owner" ] && [ "$owner" != "$$" ] && kill -0 "$owner" 2>/dev/null &&
        grep -q isolated "/proc/$owner/cmdline" 2>/dev/null
}

# Ends the world of $WINEPREFIX at once: every process started with it (its Windows
# programs, their Wine loaders, its wineserver) is killed (SIGKILL), and the server's socket
# folder, which a killed server leaves, removed. (`wineserver -k` asks the server to end its
# processes and then polls for its end with growing pauses: about 0.75 s a world.)
orvelund_kill_world() {
    local pid pids=() server_dirs=() dir
    for pid in $(pgrep -f 'wineserver|\.exe|wine'); do
        [ "$pid" = "$$" ] && continue
        grep -qxzF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null || continue
        case $(cat "/proc/$pid/comm" 2>/dev/null) in
        wineserver*)
            dir=$(readlink "/proc/$pid/cwd" 2>/dev/null)
            [[ $dir == */server-* ]] && server_dirs+=("$dir")
            ;;
        Xvfb | openbox | python* | bash | ctest) continue ;;
        esac
        pids+=("$pid")
    done
    [ ${#pids[@]} -eq 0 ] && return 0
    kill -9 "${pids[@]}" 2>/dev/null
    local alive
    for _ in $(seq 1 500); do
        # a zombie whose parent has not reaped it yet counts as gone
        alive=0
        for pid in "${pids[@]}"; do
            [ -e "/proc/$pid" ] && [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" != Z ] && alive=1
        done
        [ "$alive" = 0 ] && break
        sleep 0.01
    done
    for dir in "${server_dirs[@]}"; do rm -rf "$dir"; done
    return 0
}

# Ends what a test run in the folder $1 (scripts/internal/isolated) started: its wineserver with
# every program of its prefix, its Xvfb, its small disks and the prefix's overlay.
orvelund_release_run() {
    local run=$1 pid pid_file
    [ -d "$run" ] || return 0
    if [ -f "$run/prefix/system.reg" ]; then
        WINEPREFIX=$run/prefix orvelund_kill_world
    fi
    # The window manager, then its display. Not children when this is a later run cleaning
    # up after a killed one.
    for pid_file in "$run/wm.pid" "$run/xvfb.pid"; do
        [ -f "$pid_file" ] || continue
        pid=$(cat "$pid_file")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 500); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
        rm -f "$pid_file"
    done
    [ -d "$run/prefix/dosdevices" ] && WINEPREFIX=$run/prefix orvelund_remove_small_disks "$run"
    if mountpoint -q "$run/prefix"; then
        for _ in $(seq 1 20); do
            umount "$run/prefix" 2>/dev/null && break
            sleep 0.2
        done
        if mountpoint -q "$run/prefix"; then umount -l "$run/prefix" || true; fi
    fi
}
