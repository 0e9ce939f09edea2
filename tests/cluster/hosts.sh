# shellcheck shell=bash
# Three hosts on one machine, sourced by tests/cluster/cluster_test.sh and bench/cluster.sh:
# alpha, beta and gamma are network namespaces on a bridge of their own, each with its own
# sshd (Debian's openssh-server), user, key and home, and a PID and mount namespace of its own,
# so that killing its first process ends the whole host. The controller is the user quorlin-ctl
# in the namespace of the bridge. Everything lives in a mount and PID namespace of the run:
# users (a private /etc/passwd), /run, /tmp, /var/log and /srv, so whatever it makes is gone
# with it; traffic goes only between these namespaces.

skip() {
    echo "skipped: $*" >&2
    exit 77
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# note TEXT: TEXT after the seconds since the hosts began
note() { echo "[$(($(date +%s) - started)) s] $*"; }

# cluster_enter SCRIPT SECONDS BIN_DIR README ARGS...: skips (exit 77) where the namespaces
# cannot be made, else runs "SCRIPT --inside WORK BIN_DIR README ARGS..." in a mount, network
# and PID namespace of its own for at most SECONDS, removes WORK and exits with its status.
cluster_enter() {
    local script="$1" seconds="$2" bin readme tool work rc=0
    bin="$(realpath "$3")"
    readme="$(realpath "$4")"
    shift 4
    [ "$(id -u)" -eq 0 ] || skip "the hosts' namespaces need root"
    for tool in unshare nsenter ip setpriv parallel rsync ssh ssh-keygen zip timeout taskset; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh test)"
    done
    [ -x /usr/sbin/sshd ] || skip "sshd is not installed (openssh-server; scripts/install-deps.sh test)"
    [ -d /srv ] || skip "no /srv to lay the shared folder on"
    # a chroot or a container without the capabilities cannot make these namespaces
    timeout 10 unshare --mount --net --pid --fork --mount-proc --propagation private \
        sh -c 'ip link add qprobe type bridge && ip link del qprobe' >/dev/null 2>&1 ||
        skip "network, mount and PID namespaces cannot be made here"
    # the whole run in namespaces of its own: its end ends every process it started and every
    # mount it made; the folder that held them goes afterwards
    work="$(mktemp -d)"
    timeout -k 5 "$seconds" unshare --mount --net --pid --fork --mount-proc --propagation private \
        bash "$script" --inside "$work" "$bin" "$readme" "$@" || rc=$?
    if [ -n "${QUORLIN_CLUSTER_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
    exit "$rc"
}

# cluster_setup WORK BIN_DIR README, inside: the hosts alpha, beta and gamma up, each on four
# cores of its own where the machine has twelve, and the controller's user quorlin-ctl with the
# README's ssh settings
cluster_setup() {
    work="$1"
    bin="$2"
    readme="$3"
    started="$(date +%s)"

    # --- the file system of the test: /srv holds everything, /tmp and /run are its own -----------
    mount --bind "$work" /srv
    chmod 755 /srv
    mkdir -p /srv/tmp /srv/run /srv/log /srv/etc /srv/home /srv/keys /srv/dem /srv/csv /srv/reference
    mount --bind /srv/tmp /tmp
    chmod 1777 /tmp
    mount -t tmpfs -o size=4m,mode=755 tmpfs /run
    mkdir -m 755 /run/sshd
    mount --bind /srv/log /var/log  # sshd's lastlog and wtmp
    # quorlin2-cli on every host's PATH, as if installed, with its settings file beside it
    mount --bind "$bin" /usr/local/bin
    export TMPDIR=/tmp

    # --- users: the controller and one per host, in a private /etc/passwd ---------------------------
    hosts=(alpha beta gamma)
    cp /etc/passwd /etc/group /etc/shadow /srv/etc/
    uid=62000
    while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 10)); done
    add_user() {  # add_user NAME UID
        mkdir -m 755 "/srv/home/$1"
        echo "$1:x:$2:$2::/srv/home/$1:/bin/bash" >>/srv/etc/passwd
        echo "$1:x:$2:" >>/srv/etc/group
        echo "$1:*:19000:0:99999:7:::" >>/srv/etc/shadow
        chown "$2:$2" "/srv/home/$1"
    }
    for f in passwd group shadow; do mount --bind "/srv/etc/$f" "/etc/$f"; done
    add_user quorlin-ctl "$uid"
    for i in 0 1 2; do add_user "quorlin-${hosts[$i]}" $((uid + 1 + i)); done
    as_ctl() { setpriv --reuid "$uid" --regid "$uid" --clear-groups env -i HOME=/srv/home/quorlin-ctl \
        USER=quorlin-ctl LOGNAME=quorlin-ctl PATH=/usr/local/bin:/usr/bin:/bin TMPDIR=/tmp LC_ALL=C.UTF-8 "$@"; }
    as_ctl mkdir -m 700 /srv/home/quorlin-ctl/.ssh
    as_ctl ssh-keygen -q -t ed25519 -N '' -f /srv/home/quorlin-ctl/.ssh/id_ed25519

    # --- the network: a bridge in the test's own namespace, a veth to each host ---------------------
    ip link set lo up
    ip link add qbr0 type bridge
    ip addr add 10.77.0.1/24 dev qbr0
    ip link set qbr0 up
    declare -gA init address sshd_pid
    for i in 0 1 2; do
        host="${hosts[$i]}"
        # the host's init: its network, PID and mount namespaces end with it, and every process in
        # them; its own /proc, so that its processes see one another (ps, which GNU parallel runs)
        unshare --net --pid --mount --fork --mount-proc --kill-child sleep 600 2>/dev/null &
        for _ in $(seq 50); do
            child="$(cat "/proc/$!/task/$!/children" 2>/dev/null | tr -d ' ')"
            [ -n "$child" ] && break
            sleep 0.1
        done
        [ -n "$child" ] || fail "the namespace of $host did not start"
        init[$host]="$child"
        address[$host]="10.77.0.$((11 + i))"
        ip link add "q$host" type veth peer name eth0 netns "$child"
        ip link set "q$host" master qbr0 up
        nsenter -t "$child" -n sh -c "ip link set lo up && ip addr add ${address[$host]}/24 dev eth0 && ip link set eth0 up"
    done

    # --- an sshd per host, on its address, with its own host key and config -----------------------
    for i in 0 1 2; do
        host="${hosts[$i]}"
        d="/srv/$host"
        mkdir -m 700 "$d"
        ssh-keygen -q -t ed25519 -N '' -f "$d/host_key"
        cp /srv/home/quorlin-ctl/.ssh/id_ed25519.pub "/srv/keys/quorlin-$host"
        chmod 644 "/srv/keys/quorlin-$host"
        cat >"$d/sshd_config" <<EOF
ListenAddress ${address[$host]}:22
HostKey $d/host_key
PidFile none
UsePAM no
PermitRootLogin no
PasswordAuthentication no
KbdInteractiveAuthentication no
AuthenticationMethods publickey
AuthorizedKeysFile /srv/keys/%u
AllowUsers quorlin-$host
PrintMotd no
PrintLastLog no
MaxSessions 64
MaxStartups 64
EOF
        echo "${address[$host]} ssh-ed25519 $(cut -d' ' -f2 "$d/host_key.pub")" >>/srv/home/quorlin-ctl/.ssh/known_hosts
        cat >>/srv/home/quorlin-ctl/.ssh/config <<EOF
Host $host
    HostName ${address[$host]}
    User quorlin-$host
    HostKeyAlias ${address[$host]}
EOF
        # four cores a host where the machine has them, so that a host's quorlin2-cli sees four
        cores="$(nproc)"
        pin=()
        [ "$cores" -ge 12 ] && pin=(taskset -c "$((4 * i))-$((4 * i + 3))")
        nsenter -t "${init[$host]}" -n -p -m "${pin[@]}" /usr/sbin/sshd -D -e -f "$d/sshd_config" 2>"$d/sshd.log" &
        sshd_pid[$host]=$!
    done
    # the README's ssh settings, as printed, after the hosts' addresses
    awk '/^    Host alpha beta gamma$/ { on = 1 } on && /^$/ { exit } on { sub(/^    /, ""); print }' "$readme" \
        >>/srv/home/quorlin-ctl/.ssh/config
    grep -q ServerAliveInterval /srv/home/quorlin-ctl/.ssh/config || fail "no ssh settings found in the README"
    chown -R "$uid:$uid" /srv/home/quorlin-ctl/.ssh
    for host in "${hosts[@]}"; do
        for _ in $(seq 50); do
            as_ctl ssh "$host" true 2>/dev/null && break
            sleep 0.1
        done
        as_ctl ssh "$host" true || fail "cannot log in to $host: $(cat "/srv/$host/sshd.log")"
    done
    note "three hosts up"
}


# kill_host HOST: every process of the host ends and its link goes down
kill_host() {
    ip link set "q$1" down
    kill -KILL "${init[$1]}" 2>/dev/null || true
    wait "${sshd_pid[$1]}" 2>/dev/null || true
}

# recipe FIRST_LINE: the code block of the README's GNU parallel section that starts with this line
recipe() {
    awk -v first="$1" '
        /^## Many machines: GNU parallel/ { section = 1; next }
        section && /^## / { exit }
        section && !block && $0 == "    " first { block = 1 }
        block && /^$/ { exit }
        block { sub(/^    /, ""); print }' "$readme"
}
