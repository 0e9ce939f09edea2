#!/usr/bin/env bash
# The README's GNU parallel recipes on three hosts, run exactly as the README prints them.
#   cluster_test.sh BIN_DIR README SAMPLE_TILE
# The hosts alpha, beta and gamma are network namespaces on a bridge of the test's own, each
# with its own sshd (Debian's openssh-server), user, key and home; the controller is a user of
# its own in a namespace on the same bridge. Everything lives in a mount and PID namespace of
# the test: users (a private /etc/passwd), /run, /tmp, /var/log and /srv, so whatever the test
# makes is gone with it. Checks: every CSV equals a direct run, nothing is left in the hosts'
# homes or /tmp, a host that dies mid-batch leaves the batch whole on the other two (and
# --resume-failed then runs nothing), and a host whose home is full returns no CSV that differs.
# Exits 77 (skipped) where namespaces cannot be made (not root, no CAP_NET_ADMIN, a chroot).
set -euo pipefail

skip() {
    echo "skipped: $*" >&2
    exit 77
}

if [ "${1:-}" != --inside ]; then
    [ $# -eq 3 ] || { echo "usage: $0 BIN_DIR README SAMPLE_TILE" >&2; exit 2; }
    bin="$(realpath "$1")"
    readme="$(realpath "$2")"
    sample="$(realpath "$3")"
    [ "$(id -u)" -eq 0 ] || skip "the hosts' namespaces need root"
    for tool in unshare nsenter ip setpriv parallel rsync ssh ssh-keygen zip timeout; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh test)"
    done
    [ -x /usr/sbin/sshd ] || skip "sshd is not installed (openssh-server; scripts/install-deps.sh test)"
    [ -d /srv ] || skip "no /srv to lay the shared folder on"
    # a chroot or a container without the capabilities cannot make these namespaces
    timeout 10 unshare --mount --net --pid --fork --mount-proc --propagation private \
        sh -c 'ip link add qprobe type bridge && ip link del qprobe' >/dev/null 2>&1 ||
        skip "network, mount and PID namespaces cannot be made here"
    # the whole test in namespaces of its own: its end ends every process it started and every
    # mount it made; the folder that held them goes afterwards
    work="$(mktemp -d)"
    rc=0
    timeout -k 5 150 unshare --mount --net --pid --fork --mount-proc --propagation private \
        bash "$0" --inside "$work" "$bin" "$readme" "$sample" || rc=$?
    if [ -n "${QUORLIN_CLUSTER_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
    exit "$rc"
fi

work="$2"
bin="$3"
readme="$4"
sample="$5"
started="$(date +%s)"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
note() { echo "[$(($(date +%s) - started)) s] $*"; }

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
declare -A init address sshd_pid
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
if [ -n "${QUORLIN_CLUSTER_DEBUG:-}" ]; then
    (cd /srv/home/quorlin-ctl && as_ctl bash -c "$QUORLIN_CLUSTER_DEBUG") || true
    exit 0
fi

# --- the tiles: 25 sheets of 40 tiles, copies of the sample and, where the build has the
# benchmark's tile writer, one real-sized 5 m tile a sheet; one more tile in a ZIP archive that
# stands in the shared folder as it was downloaded
sheets=()
big=""
if [ -x "$bin/quorlin2-bench" ] && "$bin/quorlin2-bench" --write-tiles=/srv/tiles,gml-5m-start >/dev/null 2>&1; then
    big=/srv/tiles/gml-5m-start.xml
fi
for s in $(seq 10 34); do
    sheet="5339-$s"
    sheets+=("$sheet")
    mkdir -p "/srv/dem/$sheet"
    for t in $(seq -w 0 39); do
        tile="$sample"
        [ -n "$big" ] && [ "$t" = 00 ] && tile="$big"
        cp "$tile" "/srv/dem/$sheet/FG-GML-$sheet-$t-DEM5A-20161001.xml"
    done
done
cp "$sample" /srv/FG-GML-5340-01-00-DEM5A-20161001.xml
zip -qj /srv/dem/5340-01.zip /srv/FG-GML-5340-01-00-DEM5A-20161001.xml
chmod -R a+rX /srv/dem
chmod 1777 /srv/csv
quorlin2() { /usr/local/bin/quorlin2-cli "$@"; }
quorlin2 --output-dir /srv/reference /srv/dem 2>/dev/null
reference_count="$(find /srv/reference -name '*.csv' | wc -l)"
note "$reference_count reference CSVs"

# the code block of the README's GNU parallel section that starts with this line
recipe() {
    awk -v first="$1" '
        /^## Many machines: GNU parallel/ { section = 1; next }
        section && /^## / { exit }
        section && !block && $0 == "    " first { block = 1 }
        block && /^$/ { exit }
        block { sub(/^    /, ""); print }' "$readme"
}
shared_recipe="$(recipe "find /srv/dem \\( -name '*.xml' -o -name '*.zip' \\) -print0 | sort -z |")"
transfer_recipe="$(recipe "cd ~/dem")"
[ -n "$shared_recipe" ] && [ -n "$transfer_recipe" ] || fail "the README's recipes were not found"

# compare_all FOLDER: every reference CSV has its twin there, byte for byte, and nothing else
compare_all() {
    local count=0 csv name
    while IFS= read -r -d '' csv; do
        name="${csv#/srv/reference/}"
        cmp -s "$csv" "$1/$name" || fail "$1/$name differs from a direct run or is missing"
        count=$((count + 1))
    done < <(find /srv/reference -name '*.csv' -print0)
    [ "$count" -eq "$reference_count" ] || fail "compared $count CSVs of $reference_count"
    [ "$(find "$1" -type f -name '*.csv' | wc -l)" -eq "$count" ] || fail "$1 holds CSVs no direct run writes"
}
# no_partial FOLDER REFERENCE: each CSV there equals the reference one of its name
no_partial() {
    local csv
    while IFS= read -r -d '' csv; do
        cmp -s "$csv" "$2/${csv#"$1"/}" || fail "$csv came back and differs from a direct run"
    done < <(find "$1" -name '*.csv' -print0)
}
# nothing_left HOST...: the hosts' homes are empty and nothing of theirs is in /tmp
nothing_left() {
    local host left
    for host in "$@"; do
        left="$(find "/srv/home/quorlin-$host" -mindepth 1 | head -5)"
        [ -z "$left" ] || fail "left in the home of $host: $left"
        left="$(find /tmp -user "quorlin-$host" | head -5)"
        [ -z "$left" ] || fail "left in /tmp by $host: $left"
    done
}
# run_as_ctl LOG COMMAND: the controller's shell runs it in its home, bounded
run_as_ctl() {
    local log="$1"
    shift
    (cd /srv/home/quorlin-ctl && as_ctl timeout -k 5 60 bash -c "$1" >"$log" 2>&1)
}
clear_outputs() {
    find /srv/csv -mindepth 1 -delete
    rm -f /srv/home/quorlin-ctl/convert.log
}

# --- 1. the shared folder, every host up ---------------------------------------------------------
run_as_ctl /srv/shared.out "$shared_recipe" || fail "the shared-folder recipe failed: $(tail -5 /srv/shared.out)"
compare_all /srv/csv
nothing_left "${hosts[@]}"
note "shared folder on three hosts: $reference_count CSVs as a direct run"

# --- 2. the transfer of whole sheets, every host up ---------------------------------------------
as_ctl mkdir /srv/home/quorlin-ctl/dem
for sheet in "${sheets[@]}"; do
    (cd "/srv/dem/$sheet" && as_ctl zip -q "/srv/home/quorlin-ctl/dem/$sheet.zip" ./*.xml)
done
transfer_reference() {  # the CSVs of the sheets, laid out as the recipe returns them
    local sheet
    rm -rf /srv/reference-sheets
    mkdir /srv/reference-sheets
    for sheet in "${sheets[@]}"; do
        quorlin2 --output-dir "/srv/reference-sheets/$sheet" "/srv/home/quorlin-ctl/dem/$sheet.zip" 2>/dev/null
    done
}
transfer_reference
compare_sheets() {  # every sheet's CSVs came back as a direct run writes them
    local csv count=0
    while IFS= read -r -d '' csv; do
        cmp -s "$csv" "/srv/home/quorlin-ctl/dem/${csv#/srv/reference-sheets/}" ||
            fail "${csv#/srv/reference-sheets/} did not come back as a direct run writes it"
        count=$((count + 1))
    done < <(find /srv/reference-sheets -name '*.csv' -print0)
    [ "$count" -eq $((${#sheets[@]} * 40)) ] || fail "compared $count sheet CSVs"
}
clear_sheets() { find /srv/home/quorlin-ctl/dem -mindepth 1 -type d -exec rm -rf {} + ; rm -f /srv/home/quorlin-ctl/dem/convert.log; }
run_as_ctl /srv/transfer.out "$transfer_recipe" || fail "the transfer recipe failed: $(tail -5 /srv/transfer.out)"
compare_sheets
nothing_left "${hosts[@]}"
note "sheets sent and returned on three hosts: every CSV as a direct run"

# --- 3. a host with a full home ---------------------------------------------------------------------
# beta's home becomes a small tmpfs: room for an archive and a few of its CSVs, not all of them
largest="$(find /srv/home/quorlin-ctl/dem -name '*.zip' -printf '%s\n' | sort -n | tail -1)"
in_beta() { nsenter -t "${init[beta]}" -m "$@"; }
in_beta mount -t tmpfs -o "size=$((largest / 1024 + 160))k,mode=755" tmpfs /srv/home/quorlin-beta
in_beta chown "$((uid + 2)):$((uid + 2))" /srv/home/quorlin-beta
clear_sheets
run_as_ctl /srv/full.out "$transfer_recipe" || true
# the jobs that failed on beta sent their archives again
sent="$(awk 'NR > 1 { sum += $5 } END { print sum }' /srv/home/quorlin-ctl/dem/convert.log)"
archives="$(find /srv/home/quorlin-ctl/dem -name '*.zip' -printf '%s\n' | awk '{ sum += $1 } END { print sum }')"
[ "$sent" -gt "$archives" ] || fail "no job failed on beta's full home ($sent bytes sent for $archives)"
no_partial /srv/home/quorlin-ctl/dem /srv/reference-sheets
compare_sheets
left="$(in_beta find /srv/home/quorlin-beta -mindepth 1 | head -5)"
[ -z "$left" ] || fail "left in the full home of beta: $left"
in_beta umount /srv/home/quorlin-beta
nothing_left "${hosts[@]}"
note "beta's home full: no CSV came back that differs from a direct run"

# --- 4. a host dies in the middle of the batch ---------------------------------------------------
# kill_host HOST: every process of the host ends and its link goes down
kill_host() {
    ip link set "q$1" down
    kill -KILL "${init[$1]}" 2>/dev/null || true
    wait "${sshd_pid[$1]}" 2>/dev/null || true
}
# gamma becomes a slow host, so that it is sure to be in the middle of a job when it dies: in its
# own mount namespace its quorlin2-cli says that it started, waits and then converts
cat >/srv/slow-cli <<EOF
#!/bin/sh
: >/run/gamma/converting
sleep 3
exec "$bin/quorlin2-cli" "\$@"
EOF
chmod 755 /srv/slow-cli
mkdir -m 700 /run/gamma
chown "$((uid + 3)):$((uid + 3))" /run/gamma
nsenter -t "${init[gamma]}" -m mount --bind /srv/slow-cli /usr/local/bin/quorlin2-cli
clear_outputs
run_as_ctl /srv/killed.out "$shared_recipe" &
batch=$!
for _ in $(seq 300); do
    [ -e /run/gamma/converting ] && break
    kill -0 "$batch" 2>/dev/null || break
    sleep 0.05
done
[ -e /run/gamma/converting ] || fail "gamma was given no job: $(tail -5 /srv/killed.out)"
kill_host gamma
note "gamma killed in the middle of a job"
wait "$batch" || fail "the batch did not finish on the other hosts: $(tail -5 /srv/killed.out)"
note "the batch ended on alpha and beta"
compare_all /srv/csv
jobs_logged="$(wc -l </srv/home/quorlin-ctl/convert.log)"
awk 'NR > 1 && $7 != 0 { bad = 1 } END { exit bad }' /srv/home/quorlin-ctl/convert.log ||
    fail "the job log holds failed jobs: $(cat /srv/home/quorlin-ctl/convert.log)"
note "resuming"
run_as_ctl /srv/resumed.out "${shared_recipe/--joblog/--resume-failed --joblog}" ||
    fail "--resume-failed after the lost host failed: $(tail -5 /srv/resumed.out)"
[ "$(wc -l </srv/home/quorlin-ctl/convert.log)" -eq "$jobs_logged" ] || fail "--resume-failed ran jobs again"
compare_all /srv/csv
nothing_left alpha beta
note "gamma lost mid-batch: every CSV from alpha and beta, --resume-failed ran nothing"

# --- the end: every process the test started, by its PID --------------------------------------------
for host in alpha beta; do kill_host "$host"; done
echo "the README's recipes on three hosts give the CSVs of a direct run ($(($(date +%s) - started)) s)"
