#!/usr/bin/env node
// Checks every T-SQL text of the statement catalogue without a SQL Server: each is parsed with
// the T-SQL grammar of node-sql-parser, and every table and column it names must exist in the
// T-SQL fixture schema (fixtures/erp/*_tsql.sql) or in the service's own schema (the catalogue's
// schema entries). An entry whose text uses a construct the grammar lacks says so in its
// `grammar_gap`; it gets a narrower check: quotes and parentheses balance outside strings, the
// tables, procedures and qualified columns it names exist, and each sub-select in it passes the
// full check.
//
// Usage: node check_tsql_statements.js <velmora01 executable> <source folder>
// Exit code 0 when every entry passes, 1 otherwise (each failure names its entry).
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

let Parser;
try {
  ({ Parser } = require('node-sql-parser'));
} catch (e) {
  console.error('node-sql-parser is not installed in tools/node_modules: run scripts/deps.sh ' +
                '(it runs "npm ci --prefix tools").');
  process.exit(1);
}

const [executable, sourceDir] = process.argv.slice(2);
if (!executable || !sourceDir) {
  console.error('usage: check_tsql_statements.js <velmora01> <source folder>');
  process.exit(2);
}

const parser = new Parser();
const GRAMMAR = { database: 'TransactSQL' };

// ---- lexical helpers ----

// The text with comments replaced by blanks and, when `blankStrings`, string literals replaced
// by '' (so names inside them are not read as names). Throws when a quote or a bracket is not
// closed or parentheses do not balance.
function scan(text, blankStrings) {
  let out = '';
  let depth = 0;
  for (let i = 0; i < text.length;) {
    const c = text[i];
    const next = text[i + 1];
    if (c === '-' && next === '-') {
      while (i < text.length && text[i] !== '\n') i++;
      out += ' ';
      continue;
    }
    if (c === '/' && next === '*') {
      const end = text.indexOf('*/', i + 2);
      if (end < 0) throw new Error('unclosed comment');
      i = end + 2;
      out += ' ';
      continue;
    }
    if (c === "'" || c === '"' || c === '[') {
      const close = c === '[' ? ']' : c;
      let j = i + 1;
      for (;;) {
        if (j >= text.length) throw new Error(`unclosed ${c} at offset ${i}`);
        if (text[j] === close) {
          if (close !== ']' && text[j + 1] === close) { j += 2; continue; }
          break;
        }
        j++;
      }
      out += (blankStrings && c === "'") ? "''" : text.slice(i, j + 1);
      i = j + 1;
      continue;
    }
    if (c === '(') depth++;
    if (c === ')' && --depth < 0) throw new Error(`unbalanced ")" at offset ${i}`);
    out += c;
    i++;
  }
  if (depth !== 0) throw new Error(`${depth} unclosed "("`);
  return out;
}

// ":name" bound parameters (as the service writes them) become T-SQL variables "@name", which is
// how a parameterised statement reads to SQL Server's own parser.
function withVariables(text) {
  let out = '';
  for (let i = 0; i < text.length;) {
    const c = text[i];
    if (c === "'" || c === '[') {
      const close = c === '[' ? ']' : "'";
      let j = text.indexOf(close, i + 1);
      while (j >= 0 && close === "'" && text[j + 1] === "'") j = text.indexOf(close, j + 2);
      if (j < 0) j = text.length - 1;
      out += text.slice(i, j + 1);
      i = j + 1;
      continue;
    }
    if (c === ':' && /[A-Za-z_]/.test(text[i + 1] || '') && !/[\w:]/.test(text[i - 1] || '')) {
      out += '@';
      i++;
      continue;
    }
    out += c;
    i++;
  }
  return out;
}

const unbracket = (name) => name.replace(/^\[|\]$/g, '').replace(/^"|"$/g, '');
const NAME = String.raw`(?:\[[^\]]+\]|[A-Za-z_][\w$#@]*)`;
const QUALIFIED = String.raw`${NAME}(?:\s*\.\s*${NAME})*`;
const lastPart = (qualified) => unbracket(qualified.split(/\s*\.\s*/).pop());

// The body between the "(" at `open` and its matching ")".
function parenthesised(text, open) {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')' && --depth === 0) return text.slice(open + 1, i);
  }
  return text.slice(open + 1);
}

function topLevelSplit(text, sep) {
  const parts = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')') depth--;
    else if (text[i] === sep && depth === 0) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

// ---- schemas ----

class Schema {
  constructor() {
    this.tables = new Map();  // upper-case table -> Set of upper-case columns
    this.routines = new Set();
  }
  hasTable(t) { return this.tables.has(t.toUpperCase()); }
  hasColumn(t, c) {
    const cols = this.tables.get(t.toUpperCase());
    return !!cols && cols.has(c.toUpperCase());
  }
  addColumn(t, c) {
    const key = t.toUpperCase();
    if (!this.tables.has(key)) this.tables.set(key, new Set());
    this.tables.get(key).add(c.toUpperCase());
  }
  // CREATE TABLE, ALTER TABLE ... ADD, CREATE FUNCTION/PROCEDURE of a script.
  read(script) {
    const text = scan(script, true);
    const create = new RegExp(String.raw`CREATE\s+TABLE\s+(${QUALIFIED})\s*\(`, 'gi');
    for (let m; (m = create.exec(text));) {
      const table = lastPart(m[1]);
      const body = parenthesised(text, m.index + m[0].length - 1);
      this.tables.set(table.toUpperCase(), this.tables.get(table.toUpperCase()) || new Set());
      for (const item of topLevelSplit(body, ',')) {
        const first = item.trim().match(new RegExp(`^${NAME}`));
        if (!first) continue;
        const word = unbracket(first[0]);
        if (/^(CONSTRAINT|PRIMARY|FOREIGN|UNIQUE|CHECK|INDEX)$/i.test(word)) continue;
        this.addColumn(table, word);
      }
    }
    const alter = new RegExp(
        String.raw`ALTER\s+TABLE\s+(${QUALIFIED})\s+ADD\s+(?:COLUMN\s+)?(${NAME})`, 'gi');
    // Columns are added to tables created before (an unknown table stays unknown).
    for (let m; (m = alter.exec(text));)
      if (this.hasTable(lastPart(m[1]))) this.addColumn(lastPart(m[1]), unbracket(m[2]));
    const routine = new RegExp(String.raw`CREATE\s+(?:FUNCTION|PROCEDURE|PROC)\s+(${QUALIFIED})`,
                               'gi');
    for (let m; (m = routine.exec(text));) this.routines.add(lastPart(m[1]).toUpperCase());
  }
}

// ---- checks ----

const KEYWORDS = new Set(['WHERE', 'ON', 'INNER', 'LEFT', 'RIGHT', 'FULL', 'CROSS', 'JOIN', 'GROUP',
  'ORDER', 'SET', 'VALUES', 'SELECT', 'WHEN', 'THEN', 'AND', 'OR', 'USING', 'WITH', 'UNION',
  'OUTPUT', 'HAVING', 'AS', 'ELSE', 'END', 'BEGIN', 'IF', 'NOT', 'EXISTS', 'DEFAULT']);

// Upper-case alias (and table name) -> table, for the known tables a scanned text names after
// FROM, JOIN, INTO, UPDATE, TABLE, REFERENCES (also opening a parenthesised join "FROM (T A
// inner join ...") or in a comma list "..., TABLE AS alias". SQL
// Server compares these names without regard to case (the ERP's collation), so this does too.
function tableAliases(scanned, schema) {
  const aliases = new Map();
  const add = (qualified, alias) => {
    const name = lastPart(qualified);
    if (!schema.hasTable(name)) return;
    aliases.set(name.toUpperCase(), name);
    if (alias && !KEYWORDS.has(unbracket(alias).toUpperCase()))
      aliases.set(unbracket(alias).toUpperCase(), name);
  };
  const afterKeyword = new RegExp(
      String.raw`\b(?:FROM|JOIN|INTO|UPDATE|TABLE|REFERENCES)\s+(?:\(\s*)?(${QUALIFIED})` +
      String.raw`(?:\s+(?:AS\s+)?(${NAME}))?`, 'gi');
  for (let m; (m = afterKeyword.exec(scanned));) add(m[1], m[2]);
  const inList = new RegExp(String.raw`,\s*(${QUALIFIED})\s+AS\s+(${NAME})`, 'gi');
  for (let m; (m = inList.exec(scanned));) add(m[1], m[2]);
  return aliases;
}

// Full check of a text the grammar parses: its tables and columns. Returns failure texts.
function checkNames(text, schema) {
  const problems = [];
  const scanned = scan(text, true);
  const tables = [...new Set(parser.tableList(text, GRAMMAR).map((t) => t.split('::')[2]))];
  for (const t of tables)
    if (!schema.hasTable(t)) problems.push(`unknown table ${t}`);
  const known = tables.filter((t) => schema.hasTable(t));
  const aliases = tableAliases(scanned, schema);
  const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  for (const ref of new Set(parser.columnList(text, GRAMMAR))) {
    let [, table, column] = ref.split('::');
    if (column.startsWith('@') || column === '(.*)') continue;
    const word = escape(column);
    // The grammar reports some literals ('F' AS X) as columns: a column is written outside strings.
    if (!new RegExp(String.raw`(?<![\w$#@])\[?${word}\]?(?![\w$#])`, 'i').test(scanned)) continue;
    if (table !== 'null') {
      // The grammar resolves aliases with regard to case; SQL Server (and this check) does not.
      if (!schema.hasTable(table) && aliases.has(table.toUpperCase()))
        table = aliases.get(table.toUpperCase());
      if (schema.hasTable(table)) {
        if (!schema.hasColumn(table, column)) problems.push(`unknown column ${table}.${column}`);
      } else {
        // A derived table's alias ("(select ...) AS S") has no schema entry.
        const derived = new RegExp(String.raw`\)\s*(?:AS\s+)?\[?${escape(table)}\]?\b`, 'i');
        if (!derived.test(scanned))
          problems.push(`unknown table or alias ${table} (column ${column})`);
      }
      continue;
    }
    if (known.some((t) => schema.hasColumn(t, column))) continue;
    // A name the statement defines itself (an output alias) or a type in CONVERT(type, ...).
    if (new RegExp(String.raw`\bAS\s+\[?${word}\]?(?!\w)`, 'i').test(scanned)) continue;
    if (new RegExp(String.raw`CONVERT\s*\(\s*${word}\b`, 'i').test(scanned)) continue;
    problems.push(`unknown column ${column} (in none of ${known.join(', ') || 'its tables'})`);
  }
  return problems;
}

function parses(text) {
  try {
    parser.astify(text, GRAMMAR);
    return null;
  } catch (e) {
    return String(e.message).split('\n')[0];
  }
}

// The narrower check of a text with a construct the grammar lacks.
function checkNarrowly(text, schema) {
  const problems = [];
  let scanned;
  try {
    scanned = scan(text, true);
  } catch (e) {
    return [`not well formed: ${e.message}`];
  }
  // Tables and procedures after the keywords that name them, and the aliases given to them.
  const tableRef = new RegExp(
      String.raw`\b(FROM|JOIN|INTO|UPDATE|TABLE|REFERENCES|EXEC|EXECUTE)\s+(?:\(\s*)?(${QUALIFIED})`,
      'gi');
  for (let m; (m = tableRef.exec(scanned));) {
    const name = lastPart(m[2]);
    if (KEYWORDS.has(name.toUpperCase())) continue;
    if (m[1].toUpperCase().startsWith('EXEC')) {
      if (!schema.routines.has(name.toUpperCase())) problems.push(`unknown procedure ${name}`);
    } else if (!schema.hasTable(name)) {
      problems.push(`unknown table ${name}`);
    }
  }
  const aliases = tableAliases(scanned, schema);
  const derived = new Set();
  for (let m, re = new RegExp(String.raw`\)\s*(?:AS\s+)?(${NAME})`, 'gi'); (m = re.exec(scanned));)
    derived.add(unbracket(m[1]).toUpperCase());
  // Qualified column references alias.column (schema-qualified objects "dbo.X" excepted).
  const columnRef = new RegExp(String.raw`(${NAME})\s*\.\s*(${NAME})`, 'g');
  for (let m; (m = columnRef.exec(scanned));) {
    const qualifier = unbracket(m[1]).toUpperCase();
    const column = unbracket(m[2]);
    if (qualifier === 'DBO') continue;
    if (aliases.has(qualifier)) {
      if (!schema.hasColumn(aliases.get(qualifier), column))
        problems.push(`unknown column ${aliases.get(qualifier)}.${column}`);
    } else if (!derived.has(qualifier)) {
      problems.push(`unknown table or alias ${m[1]} (column ${column})`);
    }
  }
  // Column lists of keys and indexes: REFERENCES T (c, ...) and INDEX ... ON T (c, ...).
  const lists = new RegExp(
      String.raw`\b(?:REFERENCES|INDEX\s+${NAME}\s+ON)\s+(${QUALIFIED})\s*\(([^)]*)\)`, 'gi');
  for (let m; (m = lists.exec(scanned));) {
    const table = lastPart(m[1]);
    for (const c of m[2].split(',')) {
      const column = unbracket(c.trim().split(/\s+/)[0]);
      if (column && !schema.hasColumn(table, column))
        problems.push(`unknown column ${table}.${column}`);
    }
  }
  // Key columns of a created table: PRIMARY KEY, UNIQUE and FOREIGN KEY (c, ...).
  const create = new RegExp(String.raw`CREATE\s+TABLE\s+(${QUALIFIED})\s*\(`, 'gi');
  for (let m; (m = create.exec(scanned));) {
    const table = lastPart(m[1]);
    const body = parenthesised(scanned, m.index + m[0].length - 1);
    const keys =
        /\b(?:PRIMARY\s+KEY|UNIQUE|FOREIGN\s+KEY)(?:\s+(?:NON)?CLUSTERED)?\s*\(([^)]*)\)/gi;
    for (let k; (k = keys.exec(body));) {
      for (const c of k[1].split(',')) {
        const column = unbracket(c.trim().split(/\s+/)[0]);
        if (column && !schema.hasColumn(table, column))
          problems.push(`unknown column ${table}.${column}`);
      }
    }
  }
  // The first column assigned by UPDATE ... SET / MERGE ... UPDATE SET belongs to the target.
  const assignment = new RegExp(
      String.raw`\b(?:UPDATE\s+(${QUALIFIED})(?:\s+(?:AS\s+)?${NAME})?\s+)?` +
      String.raw`SET\s+(${NAME})\s*=`, 'gi');
  const mergeTarget = scanned.match(new RegExp(String.raw`MERGE\s+INTO\s+(${QUALIFIED})`, 'i'));
  for (let m; (m = assignment.exec(scanned));) {
    const target = m[1] ? lastPart(m[1]) : (mergeTarget ? lastPart(mergeTarget[1]) : null);
    const column = unbracket(m[2]);
    if (target && schema.hasTable(target) && !schema.hasColumn(target, column) &&
        !/^(DATEFORMAT|NOCOUNT|IDENTITY_INSERT)$/i.test(column))
      problems.push(`unknown column ${target}.${column}`);
  }
  // Every statement of the batch (split at ";") and every sub-select that the grammar reads gets
  // the full check.
  const pieces = topLevelSplit(scanned, ';');
  if (pieces.length > 1)
    for (const piece of pieces)
      if (piece.trim() && parses(piece) === null) problems.push(...checkNames(piece, schema));
  for (let i = scanned.indexOf('('); i >= 0; i = scanned.indexOf('(', i + 1)) {
    const body = parenthesised(scanned, i);
    if (!/^\s*select\b/i.test(body)) continue;
    if (parses(body) === null) problems.push(...checkNames(body, schema));
  }
  return problems;
}

// ---- main ----

function main() {
  const output = execFileSync(executable, ['statements', '--dialect', 'both', '--format', 'json'],
                              { encoding: 'utf8', maxBuffer: 64 << 20 });
  const entries = JSON.parse(output);
  const tsql = entries.filter((e) => e.dialect === 'tsql');
  const sqliteCount = entries.filter((e) => e.dialect === 'sqlite').length;

  const fixtures = path.join(sourceDir, 'fixtures', 'erp');
  const schemas = { ERP: new Schema(), PALVO_LOJAS: new Schema() };
  schemas.ERP.read(fs.readFileSync(path.join(fixtures, 'erp_tsql.sql'), 'utf8'));
  schemas.ERP.read(fs.readFileSync(path.join(fixtures, 'system_views_tsql.sql'), 'utf8'));
  schemas.PALVO_LOJAS.read(fs.readFileSync(path.join(fixtures, 'palvo_lojas_tsql.sql'), 'utf8'));
  for (const e of tsql) if (e.schema) schemas.ERP.read(e.text);

  const failures = [];
  const narrower = [];
  for (const e of tsql) {
    const schema = schemas[e.database];
    if (!schema) {
      failures.push(`${e.name}: unknown database ${e.database}`);
      continue;
    }
    const text = withVariables(e.text);
    const error = parses(text);
    let problems;
    if (!e.grammar_gap) {
      problems = error === null ? checkNames(text, schema) : [`T-SQL grammar rejects it: ${error}`];
    } else if (error === null) {
      problems = [`marked as a grammar gap (${e.grammar_gap}) but the grammar parses it: ` +
                  'remove the mark so it gets the full check'];
    } else {
      narrower.push(e);
      problems = checkNarrowly(text, schema);
    }
    for (const p of new Set(problems)) failures.push(`${e.name}: ${p}`);
  }

  console.log(`Statements: T-SQL ${tsql.length}, SQLite ${sqliteCount}.`);
  console.log('T-SQL entries with a narrower check (a construct the grammar lacks): ' +
              narrower.length);
  for (const e of narrower) console.log(`  ${e.name}  [${e.grammar_gap}]`);
  if (failures.length) {
    console.log(`FAILED: ${failures.length} problem(s)`);
    for (const f of failures) console.log(`  ${f}`);
    process.exit(1);
  }
  console.log('All T-SQL statements pass.');
}

main();
