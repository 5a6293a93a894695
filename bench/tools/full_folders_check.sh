#!/bin/sh
# Exports of a working database of 400,000 lines (more than the journal loop
# sorts in memory, so that XAF 2.0 writes its sort's runs) with a full TMPDIR, a full
# data folder and a full target folder, each a small tmpfs in a mount
# namespace of its own (skipped, exit 77, where none can be made).
#     full_folders_check.sh <write_auditfile> <manual_import> <work folder>
write="$1" import="$2" work="$3/full-folders"
set -e
rm -rf "$work"
mkdir -p "$work/tmp" "$work/data" "$work/out" "$work/uit"
awk 'BEGIN { for (i = 1; i <= 400000; i++)
    printf "2024-%02d-%02d;%d;Omschrijving van regel %d;%d,50\n", 1 + i % 12, 1 + i % 28, 1000 + i % 500, i, i - 100000 }' \
    >"$work/regels.csv"
"$import" "$work/regels.csv" --fields trDt,accID,desc,amnt --into "$work/data.sqlite" --company T --year 2024 >/dev/null
unshare -m true 2>/dev/null || exit 77

# A full TMPDIR: no export needs it.
unshare -m sh -c '
    mount -t tmpfs -o size=64k none "$0/tmp" || exit 77
    for code in 20 97 95 98; do
        TMPDIR="$0/tmp" "$1" "$0/data.sqlite" $code "$0/uit/tmpdir-$code.out" >/dev/null 2>&1 || { echo "output code $code failed with TMPDIR full"; exit 1; }
    done' "$work" "$write"
# A full data folder (the database with 300 KB left beside it): the folder is named.
unshare -m sh -c '
    size=$(( $(stat -c %s "$0/data.sqlite") / 1024 + 1024 ))
    mount -t tmpfs -o size=${size}k none "$0/data" || exit 77
    cp "$0/data.sqlite" "$0/data/data.sqlite"
    dd if=/dev/zero of="$0/data/vulling" bs=1k count=$(( $(df -k --output=avail "$0/data" | tail -1) - 300 )) 2>/dev/null
    for code in 20 95 98; do
        if TMPDIR="$0/tmp" "$1" "$0/data/data.sqlite" $code "$0/uit/data-$code.out" >"$0/said.txt" 2>&1; then
            echo "output code $code: done on a full data folder"; exit 1
        fi
        grep -qF "in de map \"$0/data\": de schijf is vol" "$0/said.txt" || { echo "output code $code:"; tail -2 "$0/said.txt"; exit 1; }
        ! grep -q "SELECT\|database or disk is full" "$0/said.txt" || { echo "output code $code: SQLite text"; exit 1; }
    done
    if "$1" --ods "$0/data/data.sqlite" 95 "$0/uit/data.ods" >"$0/said.txt" 2>&1; then
        echo "OpenDocument: done on a full data folder"; exit 1
    fi
    grep -qF "in de map \"$0/data\": de schijf is vol" "$0/said.txt" || { echo "OpenDocument:"; tail -2 "$0/said.txt"; exit 1; }' "$work" "$write"
# A full target folder: the target is named, in Dutch.
unshare -m sh -c '
    mount -t tmpfs -o size=1m none "$0/out" || exit 77
    for code in 10 20 97 95 98; do
        if "$1" "$0/data.sqlite" $code "$0/out/uit-$code.out" >"$0/said.txt" 2>&1; then
            echo "output code $code: done on a full target folder"; exit 1
        fi
        grep -qF "Kan " "$0/said.txt" && grep -qF "\"$0/out/uit-$code.out\" niet opslaan: de schijf is vol" "$0/said.txt" \
            || { echo "output code $code:"; tail -2 "$0/said.txt"; exit 1; }
    done' "$work" "$write"
rm -rf "$work"
