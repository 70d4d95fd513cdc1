#!/usr/bin/env node
// Validates the OpenAPI description `velmora01 openapi` prints against the OpenAPI 3.1 schema
// (@seriousme/openapi-schema-validator), then checks that every $ref in it resolves and that
// operation ids are unique. Prints the counts of paths and operations.
//
// Usage: node check_openapi.mjs <velmora01 executable>
// Exit code 0 when the document is valid, 1 otherwise (the validator's errors are printed).
import { execFileSync } from 'node:child_process';
import { exit, argv } from 'node:process';

let Validator;
try {
  ({ Validator } = await import('@seriousme/openapi-schema-validator'));
} catch (e) {
  console.error('@seriousme/openapi-schema-validator is not installed in tools/node_modules: run ' +
                'scripts/deps.sh (it runs "npm ci --prefix tools").');
  exit(1);
}

const executable = argv[2];
if (!executable) {
  console.error('usage: check_openapi.mjs <velmora01>');
  exit(2);
}

const text = execFileSync(executable, ['openapi'], { encoding: 'utf8', maxBuffer: 64 << 20 });
const document = JSON.parse(text);

const validator = new Validator();
const result = await validator.validate(document);
if (!result.valid) {
  console.error('the document is not valid OpenAPI ' + document.openapi + ':');
  console.error(JSON.stringify(result.errors, null, 2));
  exit(1);
}
try {
  validator.resolveRefs();
} catch (e) {
  console.error('a $ref does not resolve: ' + e.message);
  exit(1);
}

const verbs = ['get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace'];
const ids = new Set();
let operations = 0;
for (const [path, item] of Object.entries(document.paths)) {
  for (const verb of verbs) {
    const op = item[verb];
    if (!op) continue;
    ++operations;
    if (ids.has(op.operationId)) {
      console.error(`operationId ${op.operationId} (${verb} ${path}) is not unique`);
      exit(1);
    }
    ids.add(op.operationId);
  }
}
console.log(`valid OpenAPI ${document.openapi} (validator ${validator.version}): ` +
            `${Object.keys(document.paths).length} paths, ${operations} operations, ` +
            `${document.tags.length} classes`);
