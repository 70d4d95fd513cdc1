#!/bin/sh
# ctest's check of the OpenAPI description (tools/check_openapi.mjs). Skips with exit code 77
# only when node itself is absent; scripts/deps.sh installs it and the validator.
# Usage: run_openapi_check.sh <velmora01 executable>
node=$(command -v node || command -v nodejs) || {
  echo "node is not installed: the OpenAPI check is skipped (scripts/deps.sh installs it)"
  exit 77
}
exec "$node" "$(dirname "$0")/check_openapi.mjs" "$@"
