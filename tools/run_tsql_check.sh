#!/bin/sh
# ctest's T-SQL check of the statement catalogue (tools/check_tsql_statements.js). Skips with
# exit code 77 only when node itself is absent; scripts/deps.sh installs it and node-sql-parser.
# Usage: run_tsql_check.sh <velmora01 executable> <source folder>
node=$(command -v node || command -v nodejs) || {
  echo "node is not installed: the T-SQL statement check is skipped (scripts/deps.sh installs it)"
  exit 77
}
exec "$node" "$(dirname "$0")/check_tsql_statements.js" "$@"
