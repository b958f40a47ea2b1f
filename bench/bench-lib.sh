# Shared by the benchmark scripts (sourced, bash): timing whole processes,
# collecting samples and printing the table.
#
# Each sample is one whole process (or a sequence of them) timed by wall
# clock, with its peak resident memory from `/usr/bin/time -f %M`, after a
# `sync` (untimed), so that no run pays for the writes of the one before.
# Callers interleave ours and the peer's runs in pairs and alternate which
# goes first, so a change in machine load hits both sides alike; a row's
# ratio is the median of the pairs' ratios (the n-th sample of ours against
# the n-th of the peer), not the ratio of the two medians.

BENCH_PIN=""          # "" for all cores, "taskset -c 0" for one

bench_require() {
  local t
  for t in "$@"; do
    if ! command -v "$t" >/dev/null 2>&1; then
      echo "${0##*/}: $t is missing (scripts/setup installs it)" >&2
      exit 1
    fi
  done
  if [ ! -x /usr/bin/time ]; then
    echo "${0##*/}: /usr/bin/time is missing (package time; scripts/setup installs it)" >&2
    exit 1
  fi
}

# bench_time NAME CMD [ARG]...: syncs, runs the command once (pinned when
# asked) and appends "ms kb" to the sample list NAME. Its output goes to
# $BENCH_LOG; a failing command stops the benchmark.
bench_time() {
  local name="$1"; shift
  local mem; mem="$(mktemp)"
  sync
  local t0=$EPOCHREALTIME
  if ! /usr/bin/time -f %M -o "$mem" $BENCH_PIN "$@" >>"${BENCH_LOG:-/dev/null}" 2>&1; then
    echo "${0##*/}: failed: $*" >&2
    [ -n "${BENCH_LOG:-}" ] && tail -20 "$BENCH_LOG" >&2
    rm -f "$mem"
    exit 1
  fi
  local t1=$EPOCHREALTIME
  # The command line of each side, printed under its first table row.
  [ -e "$BENCH_SAMPLES/$name.cmd" ] || { printf '%s' "$BENCH_PIN${BENCH_PIN:+ }"; printf '%q ' "$@"; echo; } \
    >"$BENCH_SAMPLES/$name.cmd"
  local kb; kb="$(tail -1 "$mem")"
  rm -f "$mem"
  local ms; ms="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }')"
  printf '%s %s\n' "$ms" "$kb" >>"$BENCH_SAMPLES/$name"
}

# bench_synced_time NAME CMD [ARG]...: bench_time after `sync`, so the
# dirty pages of earlier runs (and of other programs) are not this run's to
# write back.
bench_synced_time() {
  sync
  bench_time "$@"
}

# bench_add NAME MS KB: a sample made from others (a sequence's sum).
bench_add() { printf '%s %s\n' "$2" "$3" >>"$BENCH_SAMPLES/$1"; }

# bench_last NAME: "ms kb" of the last sample.
bench_last() { tail -1 "$BENCH_SAMPLES/$1"; }

# bench_stats NAME: "best median peakMB count".
bench_stats() {
  sort -n -k1,1 "$BENCH_SAMPLES/$1" | awk '
    { ms[NR] = $1; if ($2 > kb) kb = $2 }
    END {
      if (NR == 0) { print "- - - 0"; exit }
      med = (NR % 2) ? ms[(NR + 1) / 2] : (ms[NR / 2] + ms[NR / 2 + 1]) / 2
      printf "%.0f %.0f %.0f %d\n", ms[1], med, kb / 1024, NR
    }'
}

bench_header() {
  printf '%-16s %-22s %-5s %8s %8s %7s  %-24s %8s %8s %7s  %6s  %s\n' \
    "case" "road" "cpus" "best" "median" "peakMB" "peer" "best" "median" "peakMB" "ratio" "load"
}

# bench_commands: the command lines timed since the last call (each sample
# list's first), with the temporary folder shown as $TMP.
bench_commands() {
  local f name
  for f in "$BENCH_SAMPLES"/*.cmd; do
    [ -e "$f" ] || continue
    name="${f##*/}"; name="${name%.cmd}"
    [ -e "$BENCH_SAMPLES/.shown.$name" ] && continue
    : >"$BENCH_SAMPLES/.shown.$name"
    printf '    %s: %s\n' "$name" "$(sed "s|${tmp:-/nonexistent}|\$TMP|g" "$f")"
  done
}

# The 1-minute load average as the row was printed.
bench_load() { cut -d' ' -f1 /proc/loadavg; }

# bench_pair_ratio OURS PEER: the median of the pairs' ratios ours / peer.
# The lists must hold one sample per pair, in the order run; where they do
# not, the ratio of the medians stands in and is marked "m".
bench_pair_ratio() {
  local a="$BENCH_SAMPLES/$1" b="$BENCH_SAMPLES/$2"
  if [ "$(wc -l <"$a")" != "$(wc -l <"$b")" ]; then
    echo "${0##*/}: $1 and $2 differ in samples; ratio of the medians" >&2
    local om pm
    read -r _ om _ _ <<<"$(bench_stats "$1")"
    read -r _ pm _ _ <<<"$(bench_stats "$2")"
    awk -v a="$om" -v b="$pm" 'BEGIN { printf "%.2fm", (b > 0 ? a / b : 0) }'
    return
  fi
  paste -d' ' "$a" "$b" | awk '{ print ($3 > 0 ? $1 / $3 : 0) }' | bench_median_of | awk '{ printf "%.2f", $1 }'
}

# The median of the numbers on stdin, one a line.
bench_median_of() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_row CASE ROAD OURS PEER PEERNAME: one line of the table; the ratio
# is the median of the pairs' ratios.
bench_row() {
  local cpus="all"; [ -n "$BENCH_PIN" ] && cpus="1"
  local ob om ok on pb pm pk pn
  read -r ob om ok on <<<"$(bench_stats "$3")"
  read -r pb pm pk pn <<<"$(bench_stats "$4")"
  local ratio; ratio="$(bench_pair_ratio "$3" "$4")"
  printf '%-16s %-22s %-5s %8s %8s %7s  %-24s %8s %8s %7s  %6s  %s\n' \
    "$1" "$2" "$cpus" "$ob" "$om" "$ok" "$5" "$pb" "$pm" "$pk" "$ratio" "$(bench_load)"
  bench_commands
}

# bench_ydb_columns TABLES_TXT: "TABLE COLUMN,COLUMN,..." for each table of
# the interface file's table list (resources/db/mbydb-tables.txt).
bench_ydb_columns() {
  grep -v '^#' "$1" | while IFS= read -r line; do
    [ -n "$line" ] || continue
    echo "${line%%:*} $(echo "${line#*:}" | sed 's/ [ITNDBMY]\(,\|$\)/\1/g; s/^ *//; s/ //g')"
  done
}

# bench_item_project BUILD ITEMS DIR: standard-import's project of ITEMS
# bill items in DIR/project.sdb (exchange-walk-run make, imported by
# quarvel-run import into a copy of db/bid.sdb), its tender snapshot a copy
# of its working tables.
bench_item_project() {
  local build="$1" items="$2" dir="$3" t
  "$build/bench/exchange-walk-run" make "$dir/section.tstb" "$items"
  cp "$build/stage/db/bid.sdb" "$dir/project.sdb"
  "$build/tests/costshell/quarvel-run" import "$dir/section.tstb" --mode 4 --db "$dir/project.sdb" \
    >"$dir/make.log" 2>&1 || { cat "$dir/make.log" >&2; echo "${0##*/}: making the project failed" >&2; exit 1; }
  {
    echo "BEGIN;"
    for t in BDXX XMXX ZYXX ZYFYB ZYFYMXB FBFXQD HLB MXB CJHZB QTXMQD QTXX XMTZB; do
      echo "DELETE FROM M_$t; INSERT INTO M_$t SELECT * FROM ZT_$t;"
    done
    echo "COMMIT;"
  } | sqlite3 "$dir/project.sdb"
  rm -f "$dir/section.tstb"
}

# bench_row_derived CASE ROAD OURS_A OURS_B PEER_A PEER_B PEERNAME: both
# sides as the difference A - B within each pair: the medians of those
# differences and the median of the pairs' ratios of them (no best, no
# memory).
bench_row_derived() {
  local cpus="all"; [ -n "$BENCH_PIN" ] && cpus="1"
  local d="$BENCH_SAMPLES"
  local om pm ratio
  om="$(paste -d' ' "$d/$3" "$d/$4" | awk '{ print $1 - $3 }' | bench_median_of | awk '{ printf "%.0f", $1 }')"
  pm="$(paste -d' ' "$d/$5" "$d/$6" | awk '{ print $1 - $3 }' | bench_median_of | awk '{ printf "%.0f", $1 }')"
  ratio="$(paste -d' ' "$d/$3" "$d/$4" "$d/$5" "$d/$6" |
    awk '{ p = $5 - $7; print (p > 0 ? ($1 - $3) / p : 0) }' | bench_median_of | awk '{ printf "%.2f", $1 }')"
  printf '%-16s %-22s %-5s %8s %8s %7s  %-24s %8s %8s %7s  %6s  %s\n' \
    "$1" "$2" "$cpus" "-" "$om" "-" "$7" "-" "$pm" "-" "$ratio" "$(bench_load)"
  bench_commands
}

# bench_row_step CASE ROAD OURS_A OURS_B PEER PEERNAME: our step A - B
# (a save after the open it needs, A the run doing both, B the open alone,
# in the same pair) beside the peer's whole run: the medians and the median
# of the pairs' ratios (A - B) / PEER; the memory is A's.
bench_row_step() {
  local cpus="all"; [ -n "$BENCH_PIN" ] && cpus="1"
  local d="$BENCH_SAMPLES"
  local om pm pk ok ratio
  om="$(paste -d' ' "$d/$3" "$d/$4" | awk '{ print $1 - $3 }' | bench_median_of | awk '{ printf "%.0f", $1 }')"
  read -r _ pm pk _ <<<"$(bench_stats "$5")"
  read -r _ _ ok _ <<<"$(bench_stats "$3")"
  ratio="$(paste -d' ' "$d/$3" "$d/$4" "$d/$5" |
    awk '{ print ($5 > 0 ? ($1 - $3) / $5 : 0) }' | bench_median_of | awk '{ printf "%.2f", $1 }')"
  printf '%-16s %-22s %-5s %8s %8s %7s  %-24s %8s %8s %7s  %6s  %s\n' \
    "$1" "$2" "$cpus" "-" "$om" "$ok" "$6" "-" "$pm" "$pk" "$ratio" "$(bench_load)"
  bench_commands
}

# bench_bid_sdb TEMPLATE OUT UNITS BILLROWS [CONTENTS]: a bid's bill
# database from the template: 5 single projects, UNITS unit projects,
# BILLROWS bill rows (items and unit-price measures) with CONTENTS content
# lines among them (four a row unless given), fee and material rows; the
# tender's tables a copy of the bid's.
bench_bid_sdb() {
  cp "$1" "$2"
  sqlite3 "$2" <<SQL
BEGIN;
INSERT INTO BDXX(ID, BDMC, XMZJ) VALUES (1, '标段', 0);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5)
  INSERT INTO XMXX(XMID, XH, XMMC) SELECT i, i, '单项' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $3)
  INSERT INTO ZYXX(ZYID, XMID, XH, ZYMC, DEMC) SELECT i, 1 + i % 5, i, '单位' || i,
    CASE i % 2 WHEN 0 THEN 'RV2016' ELSE 'RV2008' END FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $4)
  INSERT INTO FBFXQD(ZMID, ZYID, XH, SJLB, XMBM, XMMC, XMTZ, JLDW, GCSL, QDZHDJ, HJ, QDRGF, QDCLF, QDJXF, QDGLF, QDLR)
  SELECT i, 1 + i % $3, i, CASE i % 5 WHEN 0 THEN 4 ELSE 2 END, printf('0101%08d', i), '清单' || i,
         '特征' || i, 'm3', 10, 100, 1000, 30, 50, 10, 6, 4 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${5:-$(( $4 * 4 ))})
  INSERT INTO HLB(HLID, ZMID, XH, CJBH, CJMC, GG, DW, HL, YSJ, SCJ, CJLB)
  SELECT i, 1 + i % $4, i, printf('04%06d', i % 500), '材料' || (i % 500), '', 't', 0.5, 100, 100, 3 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $3 * 20)
  INSERT INTO CJHZB(ID, ZYID, XH, CJBH, CJMC, GG, DW, HL, SCJ, CJLB, ZYCL)
  SELECT i, 1 + i % $3, i, printf('04%06d', i % 500), '材料' || (i % 500), '', 't', 1, 100, 3, i % 2 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $3 * 12)
  INSERT INTO ZYFYMXB(ID, ZYID, XH, FYLB, MC, SL, DJ, JE)
  SELECT i, 1 + i % $3, i, CASE i % 4 WHEN 0 THEN 21 WHEN 1 THEN 331 WHEN 2 THEN 34 ELSE 41 END,
         '费用' || i, 1, 10, 10 FROM n;
INSERT INTO ZYFYB(ZYID, XH, FYLB, FYBM, FYMC, JE, BZ) SELECT ZYID, 1, 10, '1', '分部分项工程费', 0, 'FBFX' FROM ZYXX;
INSERT INTO QTXMQD(ZYID, XH, XMMC, FYLB, HJ) SELECT ZYID, 1, '暂列金额', 31, 0 FROM ZYXX;
COMMIT;
SQL
  for t in BDXX XMXX ZYXX ZYFYB ZYFYMXB FBFXQD HLB CJHZB QTXMQD QTXX; do
    echo "INSERT INTO M_$t SELECT * FROM ZT_$t;"
  done | sqlite3 "$2"
}
