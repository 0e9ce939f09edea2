#!/usr/bin/env bash
# The README's shared-folder recipe for many hosts on 1, 2 and 3 hosts of four cores each, and
# against the earlier form of one ssh login per tile. The hosts are those of the cluster test
# (tests/cluster/hosts.sh: network namespaces, each with its own sshd, pinned with taskset), so
# this needs root and at least 12 cores.
#   bash bench/cluster.sh [TILES] [OLD_TILES] [RUNS]
# TILES generated 5 m tiles (20,000 by default: hard links to four generated tiles, in sheets of
# 100) are converted by the recipe as printed, with only the list of hosts cut to 1 and 2; the
# first OLD_TILES of them (2,000) by the one-ssh-per-tile form and by the recipe on 3 hosts.
# The CSVs are removed as they appear (the batch writes 24 GB). Prints each median of RUNS (3)
# with the controller's processor time (parallel and its ssh clients) and the hosts'.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/common.sh"
. "$repo/tests/cluster/hosts.sh"

if [ "${1:-}" != --inside ]; then
    ensure_bench_build
    [ "$(nproc)" -ge 12 ] || { echo "bench/cluster.sh: needs 12 cores for three hosts of four" >&2; exit 2; }
    cluster_enter "$0" 3600 "$(dirname "$bench_bin")" "$repo/README.md" "${1:-20000}" "${2:-2000}" "${3:-3}"
fi
tiles="$5"
old_tiles="$6"
runs="$7"
cluster_setup "$2" "$3" "$4"

# --- the batch: sheets of 100 hard links; the first OLD_TILES in /srv/dem, the rest waiting ----
"$bin/quorlin2-bench" --write-tiles=/srv/tiles,gml-5m-start,gml-5m-tokyo-xy,jps-5m-tokyo >/dev/null
originals=(/srv/tiles/gml-5m-start.xml /srv/tiles/gml-5m-tokyo-xy.xml /srv/tiles/jps-5m-tokyo.xml)
mkdir -p /srv/later
for ((s = 0; s * 100 < tiles; s++)); do
    sheet="$(printf '%04d-%02d' $((5000 + s / 100)) $((s % 100)))"
    folder=/srv/dem
    [ $((s * 100)) -ge "$old_tiles" ] && folder=/srv/later
    mkdir "$folder/$sheet"
    for ((t = 0; t < 100 && s * 100 + t < tiles; t++)); do
        ln "${originals[$(((s + t) % 3))]}" "$folder/$sheet/FG-GML-$sheet-$(printf %02d "$t")-DEM5A-20161001.xml"
    done
done
chmod -R a+rX /srv/dem /srv/later
chmod 1777 /srv/csv
note "$tiles tiles in $(find /srv/dem /srv/later -mindepth 1 -maxdepth 1 | wc -l) sheets"

# the CSVs go as soon as they are whole (hidden temporary files are left to the program), until
# /srv/swept.stop appears
sweeper() {
    while [ ! -e /srv/swept.stop ]; do
        find /srv/csv -maxdepth 1 -name '[!.]*.csv' -delete -print | wc -l >>/srv/swept
        sleep 0.2
    done
}

# processor ticks of the hosts so far: every process in their PID namespaces with the children it
# has waited for (a process that ended was waited for by one that is still there, or is a zombie)
host_ticks() {
    local host namespaces=()
    for host in "${hosts[@]}"; do namespaces+=("$(readlink "/proc/${init[$host]}/ns/pid")"); done
    python3 - "${namespaces[@]}" <<'EOF'
import os, sys
wanted, total = set(sys.argv[1:]), 0
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        if os.readlink(f"/proc/{pid}/ns/pid") not in wanted:
            continue
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        continue
    total += sum(int(f) for f in fields[11:15])  # utime stime cutime cstime
print(total)
EOF
}
ticks="$(getconf CLK_TCK)"

# measure NAME COMMAND: one run; prints "wall controller hosts" in seconds
measure() {
    local before after start end out
    find /srv/csv -mindepth 1 -delete
    : >/srv/swept
    rm -f /srv/swept.stop
    rm -f /srv/home/quorlin-ctl/convert.log
    sweeper &
    local sweeping=$!
    before="$(host_ticks)"
    start="$(date +%s.%N)"
    out="$(cd /srv/home/quorlin-ctl && as_ctl bash -c "$2"$'\n''times' 2>/srv/"$1".err | tail -1)"
    end="$(date +%s.%N)"
    sleep 0.5  # the hosts wait for their last sessions
    after="$(host_ticks)"
    : >/srv/swept.stop
    wait "$sweeping"
    find /srv/csv -maxdepth 1 -name '[!.]*.csv' -delete -print | wc -l >>/srv/swept
    local made
    made="$(awk '{ n += $1 } END { print n }' /srv/swept)"
    [ "$made" -eq "$(find /srv/dem -name '*.xml' | wc -l)" ] || fail "$1 wrote $made CSVs: $(tail -3 "/srv/$1.err")"
    # "times": the children's user and system time, as 0m1.234s
    echo "$out" | awk -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
        -v hosts="$(((after - before)))" -v tck="$ticks" '
        function seconds(t) { split(t, p, "m"); return p[1] * 60 + p[2] }
        { printf "%.2f %.2f %.2f\n", wall, seconds($1) + seconds($2), hosts / tck }'
}

shared="$(recipe "find /srv/dem \\( -name '*.xml' -o -name '*.zip' \\) -print0 | sort -z |")"
[ -n "$shared" ] || fail "the README's shared-folder recipe was not found"
# the README's earlier form: each tile a job of its own, one ssh login each, with ssh's own
# settings (the hosts' addresses alone, not the README's)
sed '/^Host alpha beta gamma$/,$d' /srv/home/quorlin-ctl/.ssh/config >/srv/home/quorlin-ctl/.ssh/config-old
echo "    BatchMode yes" >>/srv/home/quorlin-ctl/.ssh/config-old
chown "$uid:$uid" /srv/home/quorlin-ctl/.ssh/config-old
old="find /srv/dem -name '*.xml' -o -name '*.zip' | sort |
    parallel --ssh 'ssh -F ~/.ssh/config-old' -S 8/alpha,8/beta,8/gamma --joblog convert.log \\
        quorlin2-cli --output-dir /srv/csv {}"

# median FILE COLUMN
median() { sort -g -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'; }
report() {  # report NAME: "wall controller hosts" medians
    printf '%-34s %8s s wall %8s s controller %8s s hosts\n' "$1" \
        "$(median "/srv/$1.times" 1)" "$(median "/srv/$1.times" 2)" "$(median "/srv/$1.times" 3)"
}

for ((r = 0; r < runs; r++)); do
    measure old "$old" >>/srv/old.times
    measure new-small "$shared" >>/srv/new-small.times
done
note "$old_tiles tiles: one ssh per tile against the recipe"
find /srv/later -mindepth 1 -maxdepth 1 -exec mv -t /srv/dem {} +
for ((r = 0; r < runs; r++)); do
    for n in 1 2 3; do
        list="$(IFS=,; echo "${hosts[*]:0:n}")"
        measure "hosts-$n" "${shared/-S alpha,beta,gamma/-S $list}" >>"/srv/hosts-$n.times"
    done
done
note "$tiles tiles on 1, 2 and 3 hosts"

echo
report old
report new-small
report hosts-1
report hosts-2
report hosts-3
old_wall="$(median /srv/old.times 1)"
small_wall="$(median /srv/new-small.times 1)"
one="$(median /srv/hosts-1.times 1)"
three="$(median /srv/hosts-3.times 1)"
controller="$(median /srv/hosts-3.times 2)"
host_cpu="$(median /srv/hosts-3.times 3)"
passes=0
fails=0
figure "$(verdict ge "$(ratio "$old_wall" "$small_wall")" 30)" \
    "the recipe against one ssh per tile, $old_tiles tiles on 3 hosts: $(ratio "$old_wall" "$small_wall")x faster (target >= 30x)"
figure "$(verdict ge "$(ratio "$one" "$three")" 2.5)" \
    "3 hosts against 1, $tiles tiles: $(ratio "$one" "$three")x faster (target >= 2.5x)"
figure "$(verdict le "$(ratio "$controller" "$host_cpu")" 0.10)" \
    "controller's processor time on 3 hosts: $(ratio "$controller" "$host_cpu") of the hosts' (target <= 0.10)"
for host in "${hosts[@]}"; do kill_host "$host"; done
[ "$fails" -eq 0 ]
