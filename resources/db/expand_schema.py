#!/usr/bin/env python3
"""Writes the full template SQL from resources/db/bid.sql.

Two markers keep repeated DDL in one place:
  -- @family-begin ... -- @family-end <prefixes>
      the ZT_ tables between the markers are written again once per prefix
      (ZT_ replaced), right after the end line, so the families cannot drift;
  -- @views <names>
      each name becomes a view over ZT_<name> with INSTEAD OF insert, update
      and delete triggers that write the working row with the same key (the
      table's INTEGER PRIMARY KEY), column lists taken from the table.

usage: expand_schema.py IN OUT
"""
import os
import re
import sys


def fail(msg):
    sys.exit(f"expand_schema: {msg}")


def expand_families(sql):
    begin = sql.find("-- @family-begin")
    end = re.search(r"-- @family-end ([^\n]*)\n", sql)
    if begin < 0 or not end:
        fail("family markers missing")
    block = sql[begin:end.start()]
    out = sql[:end.end()]
    for prefix in end.group(1).split():
        out += f"\n-- Family {prefix}: generated from the ZT_ tables.\n" + block.replace("ZT_", prefix)
    return out + sql[end.end():]


def table_columns(sql, table):
    m = re.search(r"CREATE TABLE %s \((.*?)\n\);" % re.escape(table), sql, re.S)
    if not m:
        fail(f"no table {table} for its view")
    cols, key = [], None
    for line in m.group(1).split("\n"):
        line = line.strip().rstrip(",")
        if not line or line.startswith("--"):
            continue
        name = line.split()[0]
        cols.append(name)
        if "PRIMARY KEY" in line.upper():
            key = name
    if key is None:
        fail(f"{table} has no INTEGER PRIMARY KEY")
    return cols, key


def view_sql(sql, name):
    table = "ZT_" + name
    cols, key = table_columns(sql, table)
    names = ", ".join(cols)
    values = ", ".join("NEW." + c for c in cols)
    sets = ", ".join(f"{c} = NEW.{c}" for c in cols)
    return (f"CREATE VIEW {name} AS SELECT * FROM {table};\n"
            f"CREATE TRIGGER {name}_insert INSTEAD OF INSERT ON {name} BEGIN\n"
            f"  INSERT INTO {table} ({names})\n"
            f"  VALUES ({values});\n"
            f"END;\n"
            f"CREATE TRIGGER {name}_update INSTEAD OF UPDATE ON {name} BEGIN\n"
            f"  UPDATE {table} SET {sets}\n"
            f"  WHERE {key} = OLD.{key};\n"
            f"END;\n"
            f"CREATE TRIGGER {name}_delete INSTEAD OF DELETE ON {name} BEGIN\n"
            f"  DELETE FROM {table} WHERE {key} = OLD.{key};\n"
            f"END;\n")


def expand_views(sql):
    def one(m):
        return "\n".join(view_sql(sql, n) for n in m.group(1).split())
    return re.sub(r"-- @views ([^\n]*)\n", one, sql)


def main():
    if len(sys.argv) != 3:
        fail("usage: expand_schema.py IN OUT")
    with open(sys.argv[1], encoding="utf-8") as f:
        sql = f.read()
    sql = expand_views(expand_families(sql))
    tmp = sys.argv[2] + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(sql)
    os.replace(tmp, sys.argv[2])


main()
