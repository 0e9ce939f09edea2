#!/usr/bin/env bash
# The README's GNU parallel recipes on three hosts, run exactly as the README prints them.
#   cluster_test.sh BIN_DIR README SAMPLE_TILE
# The hosts alpha, beta and gamma are those of tests/cluster/hosts.sh. Checks: every CSV equals a direct run, nothing is left in the hosts'
# homes or /tmp, a host that dies mid-batch leaves the batch whole on the other two (and
# --resume-failed then runs nothing), and a host whose home is full returns no CSV that differs.
# Exits 77 (skipped) where namespaces cannot be made (not root, no CAP_NET_ADMIN, a chroot).
set -euo pipefail

. "$(dirname "$0")/hosts.sh"
if [ "${1:-}" != --inside ]; then
    [ $# -eq 3 ] || { echo "usage: $0 BIN_DIR README SAMPLE_TILE" >&2; exit 2; }
    cluster_enter "$0" 150 "$1" "$2" "$(realpath "$3")"
fi
sample="$5"
cluster_setup "$2" "$3" "$4"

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
